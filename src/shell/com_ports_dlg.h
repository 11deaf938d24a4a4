#pragma once
// The serial-ports dialog: which device file each COM number of the projects stands for. It lists the serial
// devices present and the numbers COM1 … COM100 with their files, and writes the changed entries into
// "Settings/ComPorts.ini" on OK. A number without an entry uses /dev/ttyS<n-1>.

#include <QDialog>
#include <QStringList>

class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;

namespace mx {

class TComPorts_Dlg : public QDialog {
public:
    // `devices` are the serial devices offered (by default those present now).
    explicit TComPorts_Dlg(QWidget* parent = nullptr, const QStringList& devices = QStringList(),
                           bool listDevices = true);

    // The file of a COM number as edited; empty while it uses the default.
    QString Mapping(int comNumber) const;
    // Sets the file of a number; an empty path returns it to the default. false for a path that is not
    // absolute or a number outside 1 … 100.
    bool SetMapping(int comNumber, const QString& devicePath);
    // The selected COM number, 0 when none.
    int SelectedCom() const;
    void SelectCom(int comNumber);
    // Writes the entries that changed; false (after a message) when the file cannot be written.
    bool Save();
    // Shows the dialog modally and saves on OK; returns 1 (OK) or 2 (Cancel).
    int Execute();

    QTreeWidget* Grid = nullptr;       // COM number, device file
    QListWidget* DeviceList = nullptr; // serial devices present
    QLineEdit* PathEdit = nullptr;     // the file for the selected number
    QPushButton* AssignBtn = nullptr;  // PathEdit → selected number
    QPushButton* DefaultBtn = nullptr; // selected number → default
    QPushButton* RefreshBtn = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    void fillDevices(const QStringList& devices);
    void showRow(int comNumber);
    void assignClick();
    // Gives the number the file the edit shows when it was typed or picked there and not assigned yet;
    // false (after a message) when that file is refused.
    bool assignTyped(int comNumber);

    QStringList m_loaded; // index n-1: the file read from the map, empty for the default
    QStringList m_edited;
};

// The main window's command; returns the modal result.
int ShowComPortsDialog(QWidget* parent = nullptr);

} // namespace mx
