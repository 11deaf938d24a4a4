#pragma once
// The file dialogs of the instrument elements (the plotter's "Save as...", the projector's picture list).
// The default is the platform's file dialog; tests install a function that answers a name.

#include <functional>

#include <QString>

class QWidget;

namespace mx {

// `filter` in the Windows form "Text (*.EXT)|*.EXT"; answers the chosen path, empty when cancelled.
using FileChooser = std::function<QString(QWidget* parent, const QString& filter, const QString& fileName, bool save)>;
FileChooser SetFileChooser(FileChooser chooser);
QString ChooseFile(QWidget* parent, const QString& filter, const QString& fileName, bool save);

} // namespace mx
