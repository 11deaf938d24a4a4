/*
 * Asks for a file name through one replaceable function, which starts as the platform's dialog;
 * SetFileChooser swaps it and ChooseFile calls it.
 */
#include "instruments/file_chooser.h"

#include <QFileDialog>

#include "core/file_filter.h"

namespace mx {

namespace {

QString platformDialog(QWidget* parent, const QString& filter, const QString& fileName, bool save)
{
    // A name containing '*' is a pattern, so the dialog then starts without a name.
    const QString name = fileName.contains(QLatin1Char('*')) ? QString() : fileName;
    return save ? QFileDialog::getSaveFileName(parent, QString(), name, QtFileFilter(filter))
                : QFileDialog::getOpenFileName(parent, QString(), name, QtFileFilter(filter));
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
    // An empty function reinstalls the platform dialog, so ChooseFile always has something to
    // call.
    chooser() = c ? std::move(c) : FileChooser(platformDialog);
    return previous;
}

QString ChooseFile(QWidget* parent, const QString& filter, const QString& fileName, bool save)
{
    return chooser()(parent, filter, fileName, save);
}

} // namespace mx
