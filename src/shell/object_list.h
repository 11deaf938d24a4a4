#pragma once
// "Konfiguration": the circuit's components as a tree (macros as branches), so that a property page can be
// opened from a list. Components adjustable at run time are drawn bold in dark green outside a run.

#include <QDialog>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace mx {

class TBauteil;
class TPlatine;

class TObjektliste : public QDialog {
    Q_OBJECT
public:
    explicit TObjektliste(QWidget* parent = nullptr);

    QTreeWidget* VTree = nullptr;
    QPushButton* Button1 = nullptr;

    // Clears the tree and fills it with the sheet's components; a macro's node holds its sheet's components.
    void SetSheet(TPlatine* sheet);
    TPlatine* Sheet() const { return m_sheet; }
    // The object a node carries.
    static TBauteil* NodeObject(const QTreeWidgetItem* item);
    // Drawn bold and dark green (unless selected): the node's object is adjustable at run time and no run
    // is active.
    static bool Highlighted(const QTreeWidgetItem* item);
    // Opens the property page of the selected node's component (macros open nothing).
    void VTreeDblClick();

protected:
    bool event(QEvent* event) override;

private:
    TPlatine* m_sheet = nullptr;
};

} // namespace mx
