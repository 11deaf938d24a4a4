/*
 * Moves the connection settings of a circuit's devices to and from INI files, one section per
 * device, and lets the user edit them as a table. EditHardwareConnections writes a temporary file,
 * THardwareConnections turns it into rows and writes changed values back, and the devices whose
 * sections differ then reload. Section names come from the order in which sheets are walked, so
 * writing and reading must go over the same circuit. Grid and m_keys run in parallel with row 0 as
 * the header, and a row's kind decides how it is edited.
 */
#include "io/hardware_connections.h"

#include <map>

#include <QCoreApplication>
#include <QFile>

#include "core/folders.h"
#include "core/macro.h"
#include "core/property_page.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "io/device_helpers.h"
#include "io/hardware_component.h"
#include "platform/hw_backends.h"
#include "platform/ini_file.h"
#include "platform/message.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace mx {

namespace {

// `key` is the name in the INI file, `kind` the text in the third column, by which EditRows picks
// its editor. Kinds are not unique: "Device" and "DeviceIndex" both become "ID", so a row has to
// remember its key as well.
struct KeyKind {
    const char* key;
    const char* kind;
};

// The order in which a section's keys become rows.
constexpr KeyKind kLoadOrder[] = {
    {"Basisadresse", "PORT"}, {"COM", "COM"},         {"LPT", "LPT"},         {"Device", "ID"},
    {"SerialNo", "SERIALNO"}, {"DeviceIndex", "ID"},  {"Joystick#", "JOYST"}, {"MIDIIN", "MIDI IN"},
    {"MIDIOUT", "MIDI OUT"},  {"ADDRESS", "ADDRESS"},
};

template <class Fn> void forEachHardware(TPlatine& sheet, int& sheetNumber, Fn fn)
{
    // Kept because the recursion below advances sheetNumber. The sheet's own devices come first,
    // then its macros in depth: if sheet 1 holds macros A and C, and A holds B, then A is 2, B is
    // 3 and C is 4. A macro without devices uses up a number too.
    const int own = sheetNumber;
    for (const auto& obj : sheet.Objects())
        if (auto* hw = dynamic_cast<TBTHardware*>(obj.get()); hw && hw->Device)
            fn(*hw, HardwareSectionName(own, *hw));
    for (const auto& obj : sheet.Objects())
        if (auto* macro = dynamic_cast<TMakro*>(obj.get())) {
            ++sheetNumber;
            forEachHardware(*macro->InnerSheet(), sheetNumber, fn);
        }
}

// Blanks around the number are accepted, so " 3 " gives 3. On failure `value` becomes 0, which is
// also a valid choice, so callers must test the result.
bool parseIndex(const QString& text, int& value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}

} // namespace

// Sheet 2 with a component of prefix "K" and number 5 gives "2.K5". Renumbering a component or
// adding a macro ahead of it changes the name, and an older file no longer matches.
QString HardwareSectionName(int sheetNumber, const TIOBauteil& component)
{
    return QString::number(sheetNumber) + QLatin1Char('.') + AnsiToQ(component.ShortName) +
           QString::number(component.Number);
}

// On entry `sheetNumber` is the number of this sheet, on return the last number given to a nested
// one.
void WriteHardwareIni(TPlatine& sheet, IniFile& file, int& sheetNumber)
{
    forEachHardware(sheet, sheetNumber, [&](TBTHardware& hw, const QString& section) {
        hw.Device->SaveConnection(file, section);
    });
}

void ReadHardwareIni(TPlatine& sheet, IniFile& file, int& sheetNumber)
{
    forEachHardware(sheet, sheetNumber, [&](TBTHardware& hw, const QString& section) {
        // Called for every device found, whether or not the file has a section for it.
        hw.Device->LoadConnection(file, section);
    });
}

void WriteHardwareIni(TPlatine& top, IniFile& file)
{
    int n = 1;
    WriteHardwareIni(top, file, n);
}

void ReadHardwareIni(TPlatine& top, IniFile& file)
{
    int n = 1;
    ReadHardwareIni(top, file, n);
}

QString TempConnectionFile()
{
    // The process number keeps several running instances from sharing one file.
    return GetTempFolder() + QStringLiteral("TEMP-%1.INI").arg(QCoreApplication::applicationPid());
}
QString CompiledConnectionFile()
{
    return ProgramPath(QStringLiteral("Settings\\HARDWARE.INI"));
}
QString CompiledConnectionWriteFile()
{
    return WritableProgramPath(QStringLiteral("Settings\\HARDWARE.INI"));
}

bool SaveCompiledConnections(TPlatine& top, const QString& file)
{
    // Starting from an empty file keeps sections of devices that have left the circuit from
    // surviving in it.
    QFile::remove(file);
    IniFile ini(file);
    WriteHardwareIni(top, ini);
    return ini.UpdateFile();
}

bool LoadCompiledConnections(TPlatine& top, const QString& file)
{
    // Without a file the devices keep their connections; no LoadConnection is called.
    if (!QFile::exists(file))
        return false;
    IniFile ini(file);
    ReadHardwareIni(top, ini);
    return true;
}

std::vector<AnsiString> MidiDeviceChoices(const std::vector<QString>& names)
{
    // Entry 0 stands for no device, so a stored value is the position in the list plus one: with
    // two names, 2 selects the second. Names are cut to 32 characters.
    std::vector<AnsiString> items{TranslateU("Kein")};
    for (const QString& n : names)
        items.push_back(QToAnsi(n.left(32)));
    return items;
}

// ---- the dialog's model
// ---------------------------------------------------------------------------------------

QStringList THardwareConnections::HeaderCaptions() const
{
    // The order of the columns is the same in all languages: section, name, kind, value. The rest
    // of the class addresses them by these positions.
    switch (LanguageIndex()) {
    case kEnglish:
        return {QStringLiteral("Designation"), QStringLiteral("Name"), QStringLiteral("Connection"),
                QStringLiteral("Value")};
    case kFrench:
        return {QStringLiteral("Désignation"), QStringLiteral("Nom"), QStringLiteral("Connexion"),
                QStringLiteral("Valeur")};
    default:
        return {QStringLiteral("Bezeichnung"), QStringLiteral("Name"), QStringLiteral("Verbindung"),
                QStringLiteral("Wert")};
    }
}

void THardwareConnections::LoadConnections(const QString& file)
{
    IniFile ini(file);
    const QStringList sections = ini.ReadSections();
    const QStringList header = HeaderCaptions();
    Grid.assign(1, Row{header[0], header[1], header[2], header[3]});
    m_keys.assign(1, QString());
    // Fetched once per load, so DisplayValue and EditRows work with the same list even if a device
    // is plugged in meanwhile.
    m_midiIn = MidiDeviceChoices(GetDeviceInventory().MidiInputs());
    m_midiOut = MidiDeviceChoices(GetDeviceInventory().MidiOutputs());
    if (sections.isEmpty()) {
        Grid.push_back({QStringLiteral("-"),
                        Lang3Q("Projekt verwendet keine Hardware", "No hardware devices in project",
                               "Aucun module matériel dans le projet"),
                        QStringLiteral("-"), QStringLiteral("-")});
        // The empty key makes SaveConnections pass over this row, and its kind "-" has no editor
        // in EditRows.
        m_keys.emplace_back();
        return;
    }
    for (const QString& section : sections) {
        const QString name = ini.ReadString(section, QStringLiteral("Name"));
        // A section gives one row for each of these keys it contains: with "COM" and "Device" it
        // fills two rows, with none of them it does not appear.
        for (const KeyKind& kk : kLoadOrder) {
            const QString key = QString::fromLatin1(kk.key);
            if (!ini.ValueExists(section, key))
                continue;
            Grid.push_back({section, name, QString::fromLatin1(kk.kind), ini.ReadString(section, key)});
            m_keys.push_back(key);
        }
    }
}

void THardwareConnections::SaveConnections(const QString& file)
{
    // Opened on the existing file and not cleared, so keys that have no row, such as "Name", stay
    // as they are.
    IniFile ini(file);
    for (std::size_t r = 1; r < Grid.size(); ++r) {
        const QString& section = Grid[r][0];
        const QString& key = r < m_keys.size() ? m_keys[r] : QString();
        // Each row goes back into the key it came from; a section with two connection keys keeps both.
        if (key.isEmpty() || !ini.ValueExists(section, key))
            continue;
        ini.WriteString(section, key, Grid[r][3]);
    }
    ini.UpdateFile();
}

QString THardwareConnections::DisplayValue(int row) const
{
    if (row < 1 || row >= int(Grid.size()))
        return {};
    const Row& r = Grid[row];
    const std::vector<AnsiString>* names = r[2] == QLatin1String("MIDI IN")    ? &m_midiIn
                                           : r[2] == QLatin1String("MIDI OUT") ? &m_midiOut
                                                                               : nullptr;
    int index = 0;
    // A MIDI value is shown as the device's name; text that is no number, or a number beyond the
    // list, falls through and is shown as stored.
    if (names && parseIndex(r[3], index) && index >= 0 && index < int(names->size()))
        return AnsiToQ((*names)[std::size_t(index)]);
    return r[3];
}

QStringList THardwareConnections::ListLines() const
{
    QStringList lines;
    for (int r = 1; r < int(Grid.size()); ++r)
        lines << (Grid[r][0] + QLatin1Char(';') + Grid[r][1] + QLatin1Char(';') + Grid[r][2] +
                  QLatin1Char(';') + DisplayValue(r));
    return lines;
}

bool THardwareConnections::CanChange(const std::vector<int>& rows) const
{
    if (rows.empty())
        return false;
    // All rows must share the first one's kind, because EditRows gives a single value to all of
    // them. Row 0 is refused as the header.
    for (int r : rows)
        if (r < 1 || r >= int(Grid.size()) || Grid[r][2] != Grid[rows.front()][2])
            return false;
    return true;
}

// Shows one page filled from the first row and writes the confirmed value into every chosen row of
// Grid; the file changes later, in SaveConnections. True means that at least one value is
// different now.
bool THardwareConnections::EditRows(const std::vector<int>& rows,
                                    const std::function<int(TPropPage&)>& interact)
{
    if (!CanChange(rows))
        return false;
    const Row& first = Grid[rows.front()];
    const QString kind = first[2];
    TPropPage page;
    page.Caption = QToAnsi(rows.size() == 1 ? first[1] : kind);
    page.HelpContext = 0;

    // Tells which variable holds the answer: `index` for List, `text` for Hex and Text.
    enum { List, Hex, Text } mode;
    int index = 0;
    AnsiString text = QToAnsi(first[3]);
    std::vector<AnsiString> items;
    std::vector<int> numbers; // joystick numbers behind the list entries (entry 0 = none)
    int width = 120;
    const AnsiString none = TranslateU("Kein");
    if (kind == QLatin1String("PORT") || kind == QLatin1String("ID")) {
        mode = Hex;
        page.AddEditRow(QToAnsi(kind), text, 4, 120);
    } else if (kind == QLatin1String("SERIALNO") || kind == QLatin1String("ADDRESS")) {
        mode = Text;
        page.AddEditRow(QToAnsi(kind), text, 15, 120);
    } else if (kind == QLatin1String("COM") || kind == QLatin1String("LPT") ||
               kind == QLatin1String("JOYST") || kind == QLatin1String("MIDI IN") ||
               kind == QLatin1String("MIDI OUT")) {
        mode = List;
        if (!parseIndex(first[3], index)) {
            ShowMessage(QStringLiteral("'%1' is not a valid integer value").arg(first[3]), QString(),
                        MB_OK | MB_ICONERROR);
            return false;
        }
        if (kind == QLatin1String("COM") || kind == QLatin1String("LPT")) {
            items.push_back(none);
            // With "Kein" as entry 0 the list position equals the port number, so COM3 is entry 3
            // and needs no translation.
            const int n = kind == QLatin1String("COM") ? 99 : 3;
            for (int i = 1; i <= n; ++i)
                items.push_back(QToAnsi(kind) + std::to_string(i));
        } else if (kind == QLatin1String("JOYST")) {
            width = 200;
            items.push_back(none);
            numbers.push_back(0);
            for (int n : GetDeviceInventory().Joysticks()) {
                items.push_back("Joystick #" + std::to_string(n));
                numbers.push_back(n);
            }
            // The value is the joystick number; the list shows the joysticks present, and one that cannot be
            // read now stays chosen, as on the device's page.
            int position = -1;
            // Turns the joystick number into a list position. With joysticks 1 and 3 present
            // `numbers` is {0, 1, 3}: value 3 gives position 2, while value 2 is not found and is
            // appended at position 3.
            for (std::size_t i = 0; i < numbers.size(); ++i)
                if (numbers[i] == index)
                    position = int(i);
            if (position < 0) {
                items.push_back("Joystick #" + std::to_string(index));
                numbers.push_back(index);
                position = int(numbers.size()) - 1;
            }
            index = position;
        } else {
            // The same list as the device's own page, "Kein" first: a choice here is the choice there.
            width = 200;
            items = kind == QLatin1String("MIDI IN") ? m_midiIn : m_midiOut;
        }
        page.AddComboRow(QToAnsi(kind), index, items, width);
    } else {
        return false;
    }

    // Copied before the page runs, because the page writes the user's input into `index` and
    // `text`.
    const int shownIndex = index;
    const AnsiString shownText = text;
    const int result = interact ? page.Run(interact) : page.ShowModal();
    if (result != kPropOk)
        return false;
    // A single row confirmed as shown keeps its value as it stands (a joystick not plugged in, an address
    // not written with four digits); on several rows OK gives every one the value shown.
    if (rows.size() == 1 && (mode == List ? index == shownIndex : text == shownText))
        return false;
    QString value;
    switch (mode) {
    case List:
        // `numbers` is filled for joysticks alone and turns the position back into a joystick
        // number; a position outside the list gives 0, no joystick. For the other lists the
        // position is the value.
        if (!numbers.empty())
            value = QString::number(index >= 0 && index < int(numbers.size()) ? numbers[index] : 0);
        else
            value = QString::number(index);
        break;
    case Hex:
        // Brings the input to four digits, so "378" is stored as "0378".
        value = AnsiToQ(WordToHex4(HexToWord(text)));
        break;
    case Text:
        value = AnsiToQ(text);
        break;
    }
    bool changed = false;
    for (int r : rows) {
        // Compared before the assignment; a row that already held the value does not count as
        // changed.
        changed |= Grid[r][3] != value;
        Grid[r][3] = value;
    }
    return changed;
}

int EditHardwareConnections(TPlatine& top, const std::function<int(THardwareConnections&)>& show)
{
    const QString file = TempConnectionFile();
    QFile::remove(file);
    {
        // The block ends this object's life before the model opens the same file.
        IniFile ini(file);
        WriteHardwareIni(top, ini);
        ini.UpdateFile();
    }
    THardwareConnections model;
    model.LoadConnections(file);
    // Without a `show` function the result counts as cancelled and no device is touched.
    const int result = show ? show(model) : kPropCancel;
    if (result == kPropOk) {
        // The sections as written from the devices, read before SaveConnections overwrites them,
        // for the comparison below.
        std::map<QString, QStringList> shown;
        {
            const IniFile before(file);
            for (const QString& section : before.ReadSections())
                shown[section] = before.ReadSectionValues(section);
        }
        model.SaveConnections(file);
        // Only a device whose connection the dialog changed reads it back: a read sets its ports up again,
        // which would change a device the user left alone.
        IniFile ini(file);
        // Starts at 1 again, as WriteHardwareIni did, so that each device meets the section it
        // wrote.
        int sheetNumber = 1;
        forEachHardware(top, sheetNumber, [&](TBTHardware& hw, const QString& section) {
            if (ini.ReadSectionValues(section) != shown[section])
                hw.Device->LoadConnection(ini, section);
        });
    }
    QFile::remove(file);
    return result;
}

} // namespace mx
