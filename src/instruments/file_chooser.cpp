#include "instruments/file_chooser.h"

#include <QFileDialog>

namespace mx {

namespace {

// "Text (*.EXT)|*.EXT|..." → "Text (*.EXT);;...": the Qt form takes the descriptions, which carry the
// patterns in brackets.
QString qtFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + (parts[i].contains(QLatin1Char('(')) ? QString() : QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')'));
    return out.join(QStringLiteral(";;"));
}

QString platformDialog(QWidget* parent, const QString& filter, const QString& fileName, bool save)
{
    const QString name = fileName.contains(QLatin1Char('*')) ? QString() : fileName;
    return save ? QFileDialog::getSaveFileName(parent, QString(), name, qtFilter(filter))
                : QFileDialog::getOpenFileName(parent, QString(), name, qtFilter(filter));
}

FileChooser& chooser()
{
    static FileChooser c = platformDialog;
    return c;
}

} // namespace

FileChooser SetFileChooser(FileChooser c)
{
    FileChooser previous = std::move(chooser());
    chooser() = c ? std::move(c) : FileChooser(platformDialog);
    return previous;
}

QString ChooseFile(QWidget* parent, const QString& filter, const QString& fileName, bool save)
{
    return chooser()(parent, filter, fileName, save);
}

} // namespace mx
