#pragma once
// Editing commands on the selected elements of a design in design mode (align, properties, frame and
// background, web settings, delete and duplicate decorations, add decorations) and the design's context
// menu that offers them.

#include <functional>
#include <string>
#include <vector>

#include <QMenu>

namespace mx {

class TDesign;
class TFP_Element;
struct TRatioBasis;

enum TAlignType : int {
    alLeftEdges = 0,
    alRightEdges = 1,
    alTopEdges = 2,
    alBottomEdges = 3,
    alHorizontalCentres = 4,
    alVerticalCentres = 5
};

// The commands below mark the project modified when they change the design.

// One selected element snaps to the grid (only with a grid of 2 or more); several line up with the one
// selected last. Every element ends unselected.
void AlignSelection(TDesign& design, int type);
// Removes the selected elements (the menu offers it only for decorations).
void DeleteSelection(TDesign& design);
// Copies each selected element through a memory stream (version 255) 4 px right of and below its source;
// the copies are unbound; every element is renumbered.
TFP_Element* DuplicateElement(TDesign& design, TFP_Element* source);
void DuplicateSelection(TDesign& design);
// The first selected element's properties, then (on OK, after a question) copies them to the others;
// nothing selected: the design's properties handler.
void EditSelectionProperties(TDesign& design);
void EditSelectionFrame(TDesign& design);
void EditSelectionWeb(TDesign& design);
// Gives the elements of a design, sorted by web order, the numbers 1, 2, ... (published ones only).
void RenumberWebOrder(TDesign& design);
// Copies an element's data into another one through a memory stream with version 255.
void CopyElementData(TFP_Element& from, TFP_Element& to);
// After a dialog: the width that keeps the element's aspect ratio for its height, when its ratio or frame
// width is no longer `before` (the dialog changed its type or frame). An element left as it was keeps its
// size, so a page closed without a change changes nothing. True when the width changed.
bool KeepAspectRatio(TFP_Element& element, const TRatioBasis& before);
// Shows an element's dialog (`show` answers its modal result) and fits the element to its aspect ratio after
// it, when the element is still there: what the dialog's event loop lets happen meanwhile (a run's start,
// another panel or design shown, the project replaced) may take the element's frame or the element away.
int EditKeepingAspectRatio(TFP_Element& element, const std::function<int()>& show);

TFP_Element* AddLabel(TDesign& design);
TFP_Element* AddShape(TDesign& design);
TFP_Element* AddFrame(TDesign& design);
TFP_Element* AddBitmap(TDesign& design);
TFP_Element* AddScale(TDesign& design);

// The panels (tabs) a root design may move its selection to; given by the front-panel window.
struct DesignPanelTabs {
    std::function<int()> count;
    std::function<QString(int)> caption;
    // "Add new front panel".
    std::function<void()> addPanel;
    std::function<void()> moveSelectionToNewPanel;
    // Moves the selection to the tab and shows that tab.
    std::function<void(int)> moveSelectionToPanel;
};

// The context menu of a design. Items are built once; enabled states and the panel items ("NEUEFP",
// "FPLSUB") are renewed each time the menu opens.
class TDesignMenu : public QMenu {
public:
    explicit TDesignMenu(TDesign& design);
    // Set for the root design by the front-panel window; empty for nested designs.
    DesignPanelTabs Tabs;
    // Renews the enabled states and the panel items (the opening handler).
    void Prepare();
    QAction* Item(int index) const { return m_items.at(std::size_t(index)); }

private:
    TDesign& m_design;
    std::vector<QAction*> m_items;
};

// Gives the design its context menu (shown on a right click in design mode) and returns it.
TDesignMenu* InstallDesignContextMenu(TDesign& design);
TDesignMenu* DesignContextMenu(const TDesign& design);

} // namespace mx
