#include "ui/file_dialog.h"

#include "ui/file_names.h"

#include <QDir>
#include <QFileDialog>
#include <QUrl>

FileDialogRequest fileDialogRequest(FileDialogMode mode, const QString& title,
                                    const QString& filter)
{
    return {mode, title, filter, QDir::currentPath(), QString()};
}

QString toolkitNameFilter(const QString& filter)
{
    const qsizetype bar = filter.indexOf(u'|');
    if (bar < 0)
        return filter;
    const QString description = filter.left(bar);
    const QStringList patterns = filter.mid(bar + 1).split(u';', Qt::SkipEmptyParts);
    return description + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

QString SystemFileDialog::run(QWidget* owner, const FileDialogRequest& request)
{
    const bool save = request.mode == FileDialogMode::Save;
    QFileDialog dialog(owner, request.title, request.initialFolder);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(toolkitNameFilter(request.filter));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // The URLs keep a name's bytes where the dialog has them (the desktop's
    // own dialogs); the toolkit's has decoded them already.
    const QList<QUrl> chosen = dialog.selectedUrls();
    if (chosen.isEmpty())
        return QString();
    const std::optional<QString> local = localFileOf(chosen.constFirst());
    return recoverToolkitName(local ? *local : dialog.selectedFiles().value(0));
}
