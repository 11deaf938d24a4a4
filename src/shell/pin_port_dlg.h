#pragma once
// "Pins & Ports": the view of the pins-and-ports editor (io/pin_edit.h). The port list on top, the pins of
// the current port in a grid whose second column the user edits (the pin descriptions), and a group box with
// the current pin's range and its configure button. Descriptions typed in the grid are stored when another
// port or pin is chosen and when the dialog closes, with OK or Cancel (a cell still being edited included).

#include <functional>

#include <QDialog>
#include <QWidget>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace mx {

class TDefault_Dlg;
class TPinEdit;
class TPropPage;

// The panel: built in code over an editor model.
class TPinEditView : public QWidget {
    Q_OBJECT
public:
    explicit TPinEditView(TPinEdit& model, QWidget* parent = nullptr);
    ~TPinEditView() override;

    TPinEdit& Model() const { return m_model; }
    // Port list filled from the model; the current port's pins shown.
    void Reload();
    void ShowPortPins();
    void ShowPinInfo();
    void StoreDescriptions();
    void PinGridClick();
    void PortListClick(int row);
    void ConfigureClick();
    // The columns as wide as their headers and cells need, at least the form's 60 and 150.
    void FitColumns();
    static constexpr int kLeastColumnWidths[2] = {60, 150};

    // Shows the pages of the built-in configuration (default: the shared property dialog).
    std::function<int(TPropPage&)> ShowPage;

    QListWidget* PortList = nullptr;
    QTableWidget* PinGrid = nullptr;
    QGroupBox* GroupBox = nullptr;
    QPushButton* ConfigBtn = nullptr;
    QLabel* RangeLabel = nullptr;

private:
    TPinEdit& m_model;
    int m_gridPort = -1; // the port whose pins the grid holds
};

class TPinPortDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPinPortDlg(TPinEdit& model, QWidget* parent = nullptr);

    TPinEditView* PinEdit = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // Modal show, titled "Pins & Ports" whichever device page asked. Returns 1 (OK) or 2 (Cancel).
    int ShowFor();

public slots:
    void done(int result) override;
};

// Makes the program's pins-and-ports dialog over PinEditor() as a child of the property dialog (it lives as
// long) and binds the property dialog's pin button to it.
void InstallPinPortDialog(TDefault_Dlg& propertyDialog);
// The installed dialog, or nullptr.
TPinPortDlg* PinPortDialog();

} // namespace mx
