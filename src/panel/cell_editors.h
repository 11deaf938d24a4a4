#pragma once
// A grid's cell editor still open holds text its cells have not taken yet: Alt+O, Enter or the close box ends
// a dialog without the focus leaving the editor. A dialog with an editable grid commits the open editors
// before it reads its grid, whichever way it closes.

class QWidget;

namespace mx {

// Hands the text of every cell editor open in the item views inside `root` (or in `root` itself) to its
// cell, as leaving the cell would, and closes the editor.
void CommitCellEditors(QWidget& root);

} // namespace mx
