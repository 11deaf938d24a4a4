#pragma once

namespace mx {

// A file dialog left with Abbrechen, Escape or its close box leaves the folder the next file dialog opens in
// as it was: Qt moves its program-wide last folder with every folder the user passes, also in a dialog that
// is cancelled, and keeps it across starts. Every file dialog shows its filters as the program wrote them
// (given in the form of QtFileFilter) and proposes the name it was given, extension included.
void WatchFileDialogFolders();

} // namespace mx
