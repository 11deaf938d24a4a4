#pragma once

#include <QString>

namespace mx {

// The program words a file dialog's filters as "Text|patterns|Text|patterns..." ("Datei (*.*)|*.*",
// "Projektdatei|*.prj", patterns separated by ";"). The Qt form gives each text its patterns once more in
// brackets ("Datei (*.*) (*.*)"): the dialog reads the patterns from the last brackets and, with its filter
// details hidden (as every file dialog of ours has them), shows the text alone, as the program words it. A
// text without patterns ("*.bib") is its own pattern.
QString QtFileFilter(const QString& filter);

} // namespace mx
