#pragma once
// "Konfiguration": the circuit's components and panel elements as a tree (macros as branches), so that a
// property page can be opened from a list. Those adjustable at run time are drawn bold in dark green outside a
// run.

#include <QDialog>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace mx {

class IFrontElement;
class TBauteil;
class TPlatine;

class TObjektliste : public QDialog {
    Q_OBJECT
public:
    explicit TObjektliste(QWidget* parent = nullptr);

    QTreeWidget* VTree = nullptr;
    QPushButton* Button1 = nullptr;

    // Clears the tree and fills it from the sheet (FillObjectTree): components and their panel elements,
    // sorted, with macros as branches; during a run and in a compiled program only what is adjustable then.
    void SetSheet(TPlatine* sheet);
    TPlatine* Sheet() const { return m_sheet; }
    // The component (or macro) a node carries, and the panel element of an element node.
    static TBauteil* NodeObject(const QTreeWidgetItem* item);
    static IFrontElement* NodeElement(const QTreeWidgetItem* item);
    // Drawn bold and dark green (unless selected): the node's component or element is adjustable at run time
    // and no run is active.
    static bool Highlighted(const QTreeWidgetItem* item);
    // Opens the property page of the selected node's component or element (macros open nothing).
    void VTreeDblClick();

protected:
    bool event(QEvent* event) override;

private:
    void fitToEntries();
    TPlatine* m_sheet = nullptr;
};

} // namespace mx
