#include "shell/file_dialog_folders.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QUrl>

#include <unordered_map>

namespace mx {

namespace {

class FileDialogFolders : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if ((e->type() != QEvent::Show && e->type() != QEvent::Hide) || e->spontaneous())
            return false;
        auto* dialog = qobject_cast<QFileDialog*>(watched);
        if (!dialog)
            return false;
        if (e->type() == QEvent::Show) {
            // Each filter reads as the program wrote it ("Datei (*.*)", "Projektdatei"), without the patterns
            // the dialog reads from it added once more (QtFileFilter). Re-applying the filters puts the first
            // filter's extension into the name field ("neu.csv" would become "neu.*", another file): the name
            // the dialog was given stays as given.
            if (!dialog->testOption(QFileDialog::HideNameFilterDetails)) {
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                const QString given = name ? name->text() : QString();
                const QString selected = dialog->selectedNameFilter();
                dialog->setOption(QFileDialog::HideNameFilterDetails);
                dialog->selectNameFilter(selected);
                if (name && name->text() != given)
                    name->setText(given);
            }
            // The folder it opens in is the program's last folder at this moment.
            if (m_start.find(dialog) == m_start.end())
                connect(dialog, &QObject::destroyed, this, [this, dialog] { m_start.erase(dialog); });
            m_start[dialog] = dialog->directoryUrl();
        } else if (dialog->result() == QDialog::Accepted) {
            m_accepted = dialog->directoryUrl();
        } else {
            // Setting a dialog's folder sets the program's last folder, which Qt also stores when the dialog
            // goes.
            const auto it = m_start.find(dialog);
            const QUrl back = !m_accepted.isEmpty() ? m_accepted : it != m_start.end() ? it->second : QUrl();
            if (!back.isEmpty())
                dialog->setDirectoryUrl(back);
        }
        return false;
    }

private:
    std::unordered_map<QObject*, QUrl> m_start;
    QUrl m_accepted;
};

} // namespace

void WatchFileDialogFolders()
{
    static QPointer<FileDialogFolders> watcher;
    if (watcher || !qApp)
        return;
    watcher = new FileDialogFolders(qApp);
    qApp->installEventFilter(watcher);
}

} // namespace mx
