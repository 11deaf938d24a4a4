#pragma once
// Connection settings of a project's devices (which port, COM number, device index ... each one uses), kept
// in an INI file with one section per hardware component, and the model of the connections dialog that edits
// them for the whole project at once, also in a compiled program whose circuit cannot be edited.

#include <array>
#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/types.h"

namespace mx {

class IniFile;
class TPlatine;
class TPropPage;
class TIOBauteil;

// "<sheet number>.<designator prefix><designator number>", e.g. "1.LPT1".
QString HardwareSectionName(int sheetNumber, const TIOBauteil& component);

// Every hardware component's SaveConnection / LoadConnection: the sheet's components in object order, then
// each macro's inner sheet in object order with the next sheet number, depth first. The main sheet is number
// 1; `sheetNumber` is the current sheet's number and is advanced past every macro sheet.
void WriteHardwareIni(TPlatine& sheet, IniFile& file, int& sheetNumber);
void ReadHardwareIni(TPlatine& sheet, IniFile& file, int& sheetNumber);
void WriteHardwareIni(TPlatine& top, IniFile& file);
void ReadHardwareIni(TPlatine& top, IniFile& file);

// The dialog's temporary file, "TEMP-<process id>.INI" in the user's private temporary folder (one per
// process: two instances with their dialogs open at once must not share it).
QString TempConnectionFile();
// A compiled program's connection file, "Settings/HARDWARE.INI" beside it (written to the per-user copy when
// the program folder is read-only).
QString CompiledConnectionFile();
QString CompiledConnectionWriteFile();
// The compiler and the compiled program: write (after deleting the old file) or read the file.
bool SaveCompiledConnections(TPlatine& top, const QString& file);
bool LoadCompiledConnections(TPlatine& top, const QString& file);

// The MIDI device lists of the device pages and of the connections dialog: "Kein" translated, then each
// device's name cut to 32 characters. A device stores its list index, device id + 1 (0 = none).
std::vector<AnsiString> MidiDeviceChoices(const std::vector<QString>& names);

class THardwareConnections {
public:
    using Row = std::array<QString, 4>; // section, device name, connection kind, value

    // Row 0 is the header.
    std::vector<Row> Grid;

    // Fills the grid from a connection file: one row per connection key found, keys in a fixed order.
    void LoadConnections(const QString& file);
    // Writes each row's value back into the key it was read from; keys not in the file are never created.
    void SaveConnections(const QString& file);

    int DataRowCount() const { return int(Grid.size()) - 1; }
    // The list lines: the four columns joined by ";", a MIDI index shown as the device name (0 as "Kein").
    QStringList ListLines() const;
    QString DisplayValue(int gridRow) const;
    QStringList HeaderCaptions() const;
    // The change button: at least one row selected and all of one kind.
    bool CanChange(const std::vector<int>& gridRows) const;
    // Edits the selected rows through one property row for their kind; `interact` shows the page (default the
    // shared property dialog). True when the grid changed.
    bool EditRows(const std::vector<int>& gridRows, const std::function<int(TPropPage&)>& interact = {});

private:
    std::vector<QString> m_keys; // parallel to Grid: the key each row was read from
    std::vector<AnsiString> m_midiIn, m_midiOut; // the devices' choice lists
};

// The main window's command: writes every device's connection into the temporary file, shows the dialog
// (`show` answers the modal result) and on OK writes the rows back and lets every device read its connection.
// The file is deleted before and after. Returns the modal result.
int EditHardwareConnections(TPlatine& top, const std::function<int(THardwareConnections&)>& show);

} // namespace mx
