#pragma once
// The tree of the object list: a sheet's components (and the panel elements bound to them) that the user may
// configure from a list, with macros as branches. The shell shows it; the nodes carry their objects.

#include <vector>

#include <QString>

namespace mx {

class IFrontElement;
class TBauteil;
class TPlatine;
struct TClassInfo;

struct TObjectTreeNode {
    QString Text;
    TBauteil* Object = nullptr;        // a component, or the macro of a branch
    IFrontElement* Element = nullptr;  // a panel element bound to a component
    std::vector<TObjectTreeNode> Children;
};

// Adds the sheet's objects of class `cls` (or a descendant) to `nodes`, visiting them from the last to the
// first: a macro adds a branch "Name (designator)" filled from its inner sheet, dropped when it stays empty;
// a component with a property page adds "label (designator)" ("Pin name (designator)" for a macro pin), and
// one with a bound element adds "label (designator) (panel->element)" for the element. With `running` only
// components adjustable at run time, and elements whose run-time option is on, are added. The nodes are then
// sorted by their text.
void FillObjectTree(const TPlatine& sheet, std::vector<TObjectTreeNode>& nodes, const TClassInfo& cls,
                    bool running);

} // namespace mx
