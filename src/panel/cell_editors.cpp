#include "panel/cell_editors.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QPointer>

namespace mx {

namespace {

void commit(QAbstractItemView& view)
{
    const QModelIndex current = view.currentIndex();
    if (!current.isValid())
        return;
    QPointer<QWidget> editor = view.indexWidget(current);
    QAbstractItemDelegate* delegate = view.itemDelegateForIndex(current);
    if (!editor || !delegate)
        return;
    // The view's own slots: the delegate writes the editor's text into the model, then the view lets go of
    // the editor (it keeps one the program set on the cell for good).
    emit delegate->commitData(editor);
    if (editor)
        emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

} // namespace

void CommitCellEditors(QWidget& root)
{
    if (auto* view = qobject_cast<QAbstractItemView*>(&root))
        commit(*view);
    for (QAbstractItemView* view : root.findChildren<QAbstractItemView*>())
        commit(*view);
}

} // namespace mx
