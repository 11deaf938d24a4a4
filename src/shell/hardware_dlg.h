#pragma once
// The hardware-connections dialog (every device connection of the project in one list) and the manufacturer
// dialog (three web links per device class). The models live in io/; these are their windows.

#include <vector>

#include <QDialog>

class QTreeWidget;
class QPushButton;
class QLineEdit;
class QGroupBox;

namespace mx {

class THardwareConnections;
struct TManufacturerLinks;
class TPlatine;

class THardware_Dlg : public QDialog {
public:
    explicit THardware_Dlg(QWidget* parent = nullptr);

    // Shows the model's rows modally and edits them in place; returns 1 (OK) or 2 (Cancel).
    int Execute(THardwareConnections& model);

    // The grid rows (from 1) of the selected list lines.
    std::vector<int> SelectedRows() const;
    void SelectRows(const std::vector<int>& gridRows);
    // The change button's action: edits the selected rows (nothing while the button is disabled).
    void ChangeClick();
    void Rebuild();

    QTreeWidget* NewGrid = nullptr;
    QPushButton* ChangeBtn = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateChangeButton();
    THardwareConnections* m_model = nullptr;
};

// The manufacturer dialog: three editable links, each opened in the browser by its button; the first link
// that is set opens when the dialog is shown.
class THerstellerDlg : public QDialog {
public:
    explicit THerstellerDlg(TManufacturerLinks& links, QWidget* parent = nullptr);
    // Copies the edited links back into the model (closing in any way keeps them).
    void TakeLinks();

    QGroupBox* Group = nullptr;
    QLineEdit* LinkEdit[3] = {};
    QPushButton* LinkBtn[3] = {};

protected:
    void showEvent(QShowEvent* event) override;

private:
    TManufacturerLinks& m_links;
    bool m_shown = false;
};

// The main window's command on the project's top sheet; returns the modal result.
int ShowHardwareConnections(TPlatine& top, QWidget* parent = nullptr);
// Installs THerstellerDlg as the manufacturer dialog behind ShowManufacturerLinks.
void InstallManufacturerDialog(QWidget* parent = nullptr);

} // namespace mx
