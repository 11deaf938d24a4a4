/*
 * Runs the hardware connection table from devices on a sheet to an ini file and back.
 * WriteHardwareIni stores each placed device in a section of its own, THardwareConnections loads
 * the file into Grid, EditRows changes rows through a callback that plays the user, and
 * SaveConnections and ReadHardwareIni carry the values back to the file and the devices. The
 * fixture supplies class registration, a temporary folder and a sheet with nested macros. Grid row
 * 0 is the header, so data rows and the numbers passed to EditRows start at 1.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/core_classes.h"
#include "core/folders.h"
#include "core/macro.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "io/hardware_component.h"
#include "io/hardware_connections.h"
#include "io/register_io.h"
#include "platform/hw_backends.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "support/device_harness.h"
#include "support/fake_device.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

// A device on a COM port: its connection key is "COM".
class FakeSerial : public TFakeDevice {
public:
    using inherited = TFakeDevice;
    static const TClassInfo& StaticClassInfo()
    {
        // The factory only constructs the object and does not run Create(), so a device made
        // through it has no name until Create() is called.
        static const TClassInfo info{"FakeSerial", &TFakeDevice::StaticClassInfo(),
                                     []() -> TPersistent* { return new FakeSerial(); }};
        return info;
    }
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    void Create() override
    {
        // The inherited part runs first so that the name set afterwards is the one that stays.
        inherited::Create();
        Name = "Serial box";
    }
    // These letters form the middle of the section name, as in 2.SER1.
    AnsiString Praefix() const override { return "SER"; }
    void SaveConnection(IniFile& file, const QString& section) override
    {
        file.WriteString(section, "Name", "Serial box");
        // BaseAddress holds the COM number here, not a port address, and goes out in decimal: 3 is
        // stored as "3".
        file.WriteInteger(section, "COM", BaseAddress);
    }
    void LoadConnection(IniFile& file, const QString& section) override
    {
        // A missing key gives 0. The ports are updated after the assignment because they have to
        // follow the new number.
        BaseAddress = file.ReadInteger(section, "COM", 0);
        UpdatePorts();
    }
};

class Connections : public ::testing::Test {
protected:
    // Runs before each test, so the table and the registrations are set up repeatedly in one
    // process. A failed assertion here keeps the test body from running.
    void SetUp() override
    {
        BuildTranslationTable();
        RegisterCoreClasses();
        RegisterIoClasses();
        RegisterFakeDevices();
        ASSERT_TRUE(dir.isValid());
    }

    // Puts a hardware component on the sheet and gives it a device of type D. The base address is
    // a port for TFakeDevice and a COM number for FakeSerial.
    template <class D> static TBTHardware* place(TPlatine& sheet, int base)
    {
        auto* hw = static_cast<TBTHardware*>(sheet.Add(TBTHardware::CreateForClass("TBTHardware")));
        auto dev = NewObject<TFakeDevice>();
        std::unique_ptr<TIOInterface> device;
        if constexpr (std::is_same_v<D, FakeSerial>) {
            auto s = std::make_unique<FakeSerial>();
            // make_unique runs nothing but the constructor, so Create() has to be called by hand
            // to give the device its name.
            s->Create();
            device = std::move(s);
        } else {
            device = std::move(dev);
        }
        // The address is set before SetDevice because the local pointer is empty once the device
        // has been moved into the component.
        device->BaseAddress = base;
        hw->SetDevice(std::move(device));
        return hw;
    }

    // Main sheet: a device at 0378 and a macro A holding a serial device on COM 3 and a nested macro C with a
    // device; then a macro B with a device.
    void build(TPlatine& top)
    {
        lpt = place<TFakeDevice>(top, 0x378);
        auto* a = top.AddNew<TMakro>();
        serial = place<FakeSerial>(*a->InnerSheet(), 3);
        auto* c = a->InnerSheet()->AddNew<TMakro>();
        nested = place<TFakeDevice>(*c->InnerSheet(), 0x300);
        auto* b = top.AddNew<TMakro>();
        last = place<TFakeDevice>(*b->InnerSheet(), 0x310);
        top.AddNew<TMakro>(); // an empty macro still takes a number
        // Placed after the macros but still on the main sheet, so its section is 1.FAKE2: the
        // first number belongs to the sheet, the last one counts devices within it.
        lastTop = place<TFakeDevice>(top, 0x320);
    }

    QTemporaryDir dir;
    // Set by build(). A second call redirects them to the components of the sheet built last.
    TBTHardware *lpt = nullptr, *serial = nullptr, *nested = nullptr, *last = nullptr, *lastTop = nullptr;
};

} // namespace

// The sheets count as main 1, A 2, C inside A 3 and B 4. C comes before B because a macro's inner
// sheets are numbered before its next sibling.
TEST_F(Connections, SectionsAreNumberedDepthFirstThroughMacros)
{
    TPlatine top;
    build(top);
    const QString file = dir.filePath("c.ini");
    {
        IniFile ini(file);
        WriteHardwareIni(top, ini);
        EXPECT_EQ(ini.ReadSections(), (QStringList{"1.FAKE1", "1.FAKE2", "2.SER1", "3.FAKE1", "4.FAKE1"}));
        EXPECT_EQ(ini.ReadString("1.FAKE1", "Basisadresse"), "0378");
        EXPECT_EQ(ini.ReadString("2.SER1", "COM"), "3");
        EXPECT_EQ(ini.ReadString("3.FAKE1", "Basisadresse"), "0300");
        EXPECT_EQ(ini.ReadString("4.FAKE1", "Basisadresse"), "0310");
        // Only the file changes here; the devices keep their addresses until ReadHardwareIni. The
        // lower-case digits also have to be read as hexadecimal, giving 0x2F8.
        ini.WriteString("3.FAKE1", "Basisadresse", "02f8");
        ini.WriteString("2.SER1", "COM", "7");
        // The changes must be on disk before a second IniFile opens the same path below.
        ini.UpdateFile();
    }
    IniFile ini(file);
    ReadHardwareIni(top, ini);
    EXPECT_EQ(nested->Device->BaseAddress, 0x2F8);
    EXPECT_EQ(serial->Device->BaseAddress, 7);
    EXPECT_EQ(lpt->Device->BaseAddress, 0x378);
}

TEST_F(Connections, RowsEditsAndWriteBack)
{
    // The column headings and the "None" entry are compared as English text, so the language is
    // fixed before the model loads.
    ScopedLanguage english(kEnglish);
    TPlatine top;
    build(top);
    const QString file = dir.filePath("c.ini");
    {
        IniFile ini(file);
        WriteHardwareIni(top, ini);
        // A section with two connection keys (a device written by a newer driver).
        ini.WriteString("4.FAKE1", "SerialNo", "AB12");
        ini.UpdateFile();
    }
    THardwareConnections model;
    model.LoadConnections(file);
    // Header, five sections with one connection key each, and one row more for the second key of
    // 4.FAKE1: 1 + 5 + 1 = 7. The Name entry fills a column and gets no row. The assertion is
    // fatal because Grid is indexed below.
    ASSERT_EQ(model.Grid.size(), 7u);
    EXPECT_EQ(model.Grid[0], (THardwareConnections::Row{"Designation", "Name", "Connection", "Value"}));
    EXPECT_EQ(model.Grid[1], (THardwareConnections::Row{"1.FAKE1", "Fake device", "PORT", "0378"}));
    EXPECT_EQ(model.Grid[3], (THardwareConnections::Row{"2.SER1", "Serial box", "COM", "3"}));
    EXPECT_EQ(model.Grid[5][2], "PORT");
    EXPECT_EQ(model.Grid[6], (THardwareConnections::Row{"4.FAKE1", "Fake device", "SERIALNO", "AB12"}));
    // ListLines leaves the header out, so its entry 0 is Grid row 1.
    EXPECT_EQ(model.ListLines()[0], "1.FAKE1;Fake device;PORT;0378");

    EXPECT_FALSE(model.CanChange({1, 3})); // different kinds
    EXPECT_FALSE(model.CanChange({}));
    EXPECT_TRUE(model.CanChange({1, 2}));

    // One row: the caption is the device name; "3bc" is stored as four hexadecimal digits.
    AnsiString caption;
    // The callback stands in for the dialog: it fills in the page and returns the button pressed.
    // EditRows returns true if a row changed, and the edit field is found by the row's kind.
    EXPECT_TRUE(model.EditRows({1}, [&](TPropPage& page) {
        caption = page.Caption;
        PageRecorder::Find<TEditProp>(page, "PORT")->Text = "3bc";
        return kPropOk;
    }));
    EXPECT_EQ(caption, "Fake device");
    EXPECT_EQ(model.Grid[1][3], "03BC");

    // Several rows: the caption is the kind; COM rows offer "None", COM1..COM99 and store the index.
    EXPECT_TRUE(model.EditRows({3}, [&](TPropPage& page) {
        auto* combo = PageRecorder::Find<TComboProp>(page, "COM");
        // With "None" at position 0, the position in the list equals the COM number: the stored 3
        // selects entry 3.
        EXPECT_EQ(combo->ItemIndex, 3);
        EXPECT_EQ(combo->Items.size(), 100u);
        EXPECT_EQ(combo->Items[0], "None");
        combo->ItemIndex = 12;
        return kPropOk;
    }));
    EXPECT_EQ(model.Grid[3][3], "12");
    EXPECT_TRUE(model.EditRows({2, 4}, [&](TPropPage& page) {
        caption = page.Caption;
        PageRecorder::Find<TEditProp>(page, "PORT")->Text = "2E8";
        return kPropOk;
    }));
    EXPECT_EQ(caption, "PORT");
    EXPECT_EQ(model.Grid[4][3], "02E8");
    // Several rows confirmed on the value shown (the first row's): every one takes it.
    EXPECT_TRUE(model.EditRows({2, 4, 1}, [&](TPropPage& page) {
        // "First" means first in the list passed, not the lowest row: row 2 holds 02E8, while row
        // 1 still holds 03BC.
        EXPECT_EQ(PageRecorder::Find<TEditProp>(page, "PORT")->Text, "02E8");
        return kPropOk;
    }));
    EXPECT_EQ(model.Grid[1][3], "02E8");
    // All three rows hold 02E8 by now, so OK changes nothing and the result is false, just as for
    // Cancel.
    EXPECT_FALSE(model.EditRows({2, 4, 1}, [&](TPropPage&) { return kPropOk; })) << "no row changed";
    // Puts row 1 back to 03BC, the value that the Cancel check and the saved file are compared
    // with.
    EXPECT_TRUE(model.EditRows({1}, [&](TPropPage& page) {
        PageRecorder::Find<TEditProp>(page, "PORT")->Text = "3bc";
        return kPropOk;
    }));
    EXPECT_FALSE(model.EditRows({1}, [](TPropPage&) { return kPropCancel; }));
    EXPECT_EQ(model.Grid[1][3], "03BC");

    model.SaveConnections(file);
    IniFile ini(file);
    // The row is shown as PORT but goes back under the key it was read from, Basisadresse.
    EXPECT_EQ(ini.ReadString("1.FAKE1", "Basisadresse"), "03BC");
    EXPECT_EQ(ini.ReadString("2.SER1", "COM"), "12");
    // Each row went back into its own key: the section with two keys keeps both values.
    EXPECT_EQ(ini.ReadString("4.FAKE1", "Basisadresse"), "0310");
    EXPECT_EQ(ini.ReadString("4.FAKE1", "SerialNo"), "AB12");
    EXPECT_FALSE(ini.ValueExists("1.FAKE1", "COM")); // keys not in the file are never created
}

// A COM row is edited by list position, so its text must convert to a number first. "abc" does
// not, and EditRows gives up with one message before any page appears.
TEST_F(Connections, ListValuesThatAreNoNumberAbandonTheEdit)
{
    const QString file = dir.filePath("c.ini");
    {
        IniFile ini(file);
        ini.WriteString("1.SER1", "Name", "Serial box");
        ini.WriteString("1.SER1", "COM", "abc");
        ini.UpdateFile();
    }
    THardwareConnections model;
    model.LoadConnections(file);
    MessageCapture capture;
    // A false result alone could also mean that the page was shown and nothing changed; the flag
    // tells the two apart.
    bool shown = false;
    EXPECT_FALSE(model.EditRows({1}, [&](TPropPage&) {
        shown = true;
        return kPropOk;
    }));
    EXPECT_FALSE(shown);
    EXPECT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(model.Grid[1][3], "abc");
}

TEST_F(Connections, JoysticksAndMidiDevices)
{
    FakeDeviceInventory inventory;
    // The gap makes joystick number and list position differ: joystick 3 is entry 2, after "None"
    // and joystick 1.
    inventory.joysticks = {1, 3};
    inventory.midiInputs = {"Keyboard", "Synth"};
    inventory.midiOutputs = {"Out A"};
    // Holds a pointer to the inventory, which is therefore declared first and destroyed last.
    ScopedDeviceInventory scoped(&inventory);
    const QString file = dir.filePath("c.ini");
    {
        IniFile ini(file);
        ini.WriteString("1.JS1", "Name", "Joystick");
        ini.WriteString("1.JS1", "Joystick#", "3");
        ini.WriteString("1.MIDI1", "Name", "Thru");
        // 1 means device id 0, "Keyboard". The 5 stored for 1.MIDI2 lies beyond the two entries
        // "None" and "Out A", so the number itself is listed.
        ini.WriteString("1.MIDI1", "MIDIIN", "1");
        ini.WriteString("1.MIDI1", "MIDIOUT", "0");
        ini.WriteString("1.MIDI2", "Name", "Out");
        ini.WriteString("1.MIDI2", "MIDIOUT", "5");
        ini.UpdateFile();
    }
    // The MIDI lists are those of the devices' pages, "Kein" in the UI language first: a device stores its
    // device id + 1, and 0 is none.
    struct Case {
        int language;
        const char* none;
    };
    for (const Case& c : {Case{kGerman, "Kein"}, Case{kEnglish, "None"}, Case{kFrench, "Aucun"}}) {
        ScopedLanguage language(c.language);
        THardwareConnections model;
        model.LoadConnections(file);
        EXPECT_EQ(model.ListLines(),
                  (QStringList{"1.JS1;Joystick;JOYST;3", "1.MIDI1;Thru;MIDI IN;Keyboard",
                               QStringLiteral("1.MIDI1;Thru;MIDI OUT;") + c.none,
                               "1.MIDI2;Out;MIDI OUT;5"})); // outside the list: the number
        // OK on the choice as shown changes no row.
        EXPECT_FALSE(model.EditRows({2}, [&](TPropPage& page) {
            auto* combo = PageRecorder::Find<TComboProp>(page, "MIDI IN");
            EXPECT_EQ(combo->Items, (std::vector<AnsiString>{c.none, "Keyboard", "Synth"}));
            EXPECT_EQ(combo->ItemIndex, 1);
            EXPECT_EQ(combo->Width, 200);
            return kPropOk;
        }));
        // Grid keeps the stored number; the device name appears only in the text from ListLines.
        EXPECT_EQ(model.Grid[2][3], "1");
    }

    // The language scopes of the loop have ended, so the expected "none" entry below comes from
    // TranslateU instead of a fixed word.
    THardwareConnections model;
    model.LoadConnections(file);
    // The joystick list names the joysticks present; the value stays the joystick's number.
    EXPECT_TRUE(model.EditRows({1}, [&](TPropPage& page) {
        auto* combo = PageRecorder::Find<TComboProp>(page, "JOYST");
        EXPECT_EQ(combo->Items, (std::vector<AnsiString>{TranslateU("Kein"), "Joystick #1", "Joystick #3"}));
        EXPECT_EQ(combo->ItemIndex, 2);
        EXPECT_EQ(combo->Width, 200);
        combo->ItemIndex = 1;
        return kPropOk;
    }));
    EXPECT_EQ(model.Grid[1][3], "1");
    // A joystick that is not plugged in stays chosen; OK on it as shown keeps it.
    model.Grid[1][3] = "2";
    EXPECT_FALSE(model.EditRows({1}, [&](TPropPage& page) {
        auto* combo = PageRecorder::Find<TComboProp>(page, "JOYST");
        EXPECT_EQ(combo->Items,
                  (std::vector<AnsiString>{TranslateU("Kein"), "Joystick #1", "Joystick #3", "Joystick #2"}));
        // The missing joystick 2 is appended after those present, so its position is 3 and the
        // other positions do not shift.
        EXPECT_EQ(combo->ItemIndex, 3);
        return kPropOk;
    }));
    EXPECT_EQ(model.Grid[1][3], "2");
    EXPECT_TRUE(model.EditRows({1}, [&](TPropPage& page) {
        PageRecorder::Find<TComboProp>(page, "JOYST")->ItemIndex = 1;
        return kPropOk;
    }));
    EXPECT_EQ(model.Grid[1][3], "1");
    const std::pair<int, int> choices[] = {{2, 2}, {3, 1}, {4, 0}}; // Synth, Out A, none
    // The index is copied by an init capture because C++17 does not let a lambda capture a
    // structured binding directly.
    for (const auto& [row, index] : choices)
        EXPECT_TRUE(model.EditRows({row}, [index = index](TPropPage& page) {
            // Looks the combo up by the row's own kind, so the same callback serves the MIDI IN
            // and MIDI OUT rows.
            PageRecorder::Find<TComboProp>(page, page.RowList.front()->RowCaption)->ItemIndex = index;
            return kPropOk;
        }));
    EXPECT_EQ(model.ListLines()[1], "1.MIDI1;Thru;MIDI IN;Synth");
    EXPECT_EQ(model.ListLines()[2], "1.MIDI1;Thru;MIDI OUT;Out A");
    model.SaveConnections(file);
    IniFile ini(file);
    EXPECT_EQ(ini.ReadString("1.JS1", "Joystick#"), "1");
    EXPECT_EQ(ini.ReadString("1.MIDI1", "MIDIIN"), "2");
    EXPECT_EQ(ini.ReadString("1.MIDI1", "MIDIOUT"), "1");
    EXPECT_EQ(ini.ReadString("1.MIDI2", "MIDIOUT"), "0");
}

// The ini file is never created, so loading finds no sections and puts one placeholder row under
// the header. CanChange accepts that row, but EditRows reports no change even on OK.
TEST_F(Connections, EmptyProjectShowsOneRow)
{
    ScopedLanguage french(kFrench);
    const QString file = dir.filePath("empty.ini");
    THardwareConnections model;
    model.LoadConnections(file);
    ASSERT_EQ(model.Grid.size(), 2u);
    EXPECT_EQ(model.Grid[1][1], QStringLiteral("Aucun module matériel dans le projet"));
    EXPECT_EQ(model.Grid[1][2], "-");
    EXPECT_TRUE(model.CanChange({1}));
    EXPECT_FALSE(model.EditRows({1}, [](TPropPage&) { return kPropOk; }));
}

// EditHardwareConnections passes the sheet's connections through a temporary file that exists
// while the callback runs and is gone afterwards. OK carries Grid into the devices; Cancel leaves
// them as they were.
TEST_F(Connections, MainWindowSequenceAndCompiledProgramFile)
{
    TPlatine top;
    build(top);
    int shown = 0;
    const int result = EditHardwareConnections(top, [&](THardwareConnections& model) {
        ++shown;
        EXPECT_TRUE(QFile::exists(TempConnectionFile()));
        // Row 1 is section 1.FAKE1, the device behind lpt, so 0278 must arrive there as 0x278.
        model.Grid[1][3] = "0278";
        return kPropOk;
    });
    EXPECT_EQ(result, kPropOk);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(lpt->Device->BaseAddress, 0x278);
    EXPECT_FALSE(QFile::exists(TempConnectionFile()));
    EditHardwareConnections(top, [](THardwareConnections& model) {
        model.Grid[1][3] = "0111";
        return kPropCancel;
    });
    EXPECT_EQ(lpt->Device->BaseAddress, 0x278);

    // A compiled program keeps the connections chosen in its dialog across restarts.
    SetProgramFolder(dir.path());
    const QString file = CompiledConnectionWriteFile();
    EXPECT_TRUE(SaveCompiledConnections(top, file));
    EXPECT_TRUE(file.endsWith("Settings/HARDWARE.INI"));
    // The same layout gives the same section names, which is how the saved values find their
    // devices.
    TPlatine restarted;
    build(restarted);
    // lpt now points into the restarted sheet. Clearing the address ensures that the 0x278 checked
    // below comes from the file.
    lpt->Device->BaseAddress = 0;
    EXPECT_TRUE(LoadCompiledConnections(restarted, CompiledConnectionFile()));
    EXPECT_EQ(static_cast<TBTHardware*>(restarted.Object(0))->Device->BaseAddress, 0x278);
    // Stops later code from using the path of dir, which is deleted together with the fixture.
    SetProgramFolder(QString());
}
