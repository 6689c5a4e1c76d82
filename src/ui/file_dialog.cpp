#include "ui/file_dialog.h"

#include "ui/file_names.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

namespace {

// The toolkit's dialog lists a file whose name is not UTF-8 under a name that
// names no file, and then refuses to open it; this one opens it where that
// name stands for exactly one file of its folder. Saving keeps the toolkit's
// own checks, so that its question before replacing a file is asked of the
// very name written.
class SystemDialog final : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        const QStringList chosen = selectedFiles();
        if (acceptMode() == AcceptOpen && chosen.size() == 1 &&
            !QFileInfo::exists(chosen.front()) && fileExists(recoverToolkitName(chosen.front()))) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};

} // namespace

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
    SystemDialog dialog(owner, request.title, request.initialFolder);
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
    const QString name = local ? *local : dialog.selectedFiles().value(0);
    return save ? name : recoverToolkitName(name);
}
