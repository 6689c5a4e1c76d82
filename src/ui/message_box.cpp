/*
 * Builds the text a window shows when a picture cannot be loaded, and shows warnings through the
 * toolkit's own warning box.
 */
#include "ui/message_box.h"

#include "core/result.h"
#include "ui/file_names.h"

#include <QMessageBox>

QString cannotLoadText(const QString& path, const Failure& failure)
{
    return QStringLiteral("Cannot load %1: %2")
        .arg(printableText(path), QString::fromStdString(failure.why));
}

void SystemMessageBox::warn(QWidget* owner, const QString& title, const QString& text)
{
    QMessageBox::warning(owner, title, text);
}
