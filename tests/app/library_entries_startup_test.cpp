// What a user library holds arrives on the sheet as it was written. The program starts as for the user; a
// kind is placed from the library, every row of its page set to a value that is not the default, and the
// circuit written over its category's library with "save as library" ("SaveBibo"). The category then shows
// that library in the library panel; the entry is pressed there and dropped on the sheet: the placed
// component's record is, field by field, the one the project it was written from stores (as opening that
// project reads it); only the label is the constructor's, as for every library entry.
//
// The serial kinds on COM 5 at 19200 8E2 (the line written with the entry) are placed into an empty project
// and into one whose device on COM 5 is at 2400 8N1: the kinds whose record holds the line (the nine COM
// components and the eight Modbus/RTU functions) arrive with it, and on a number the project uses the shared
// port takes it, so the project's device shows it and a run opens the port with it. A press with the right
// button places nothing and changes nothing.

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QDialog>
#include <QFile>
#include <QTimer>

#include "app/serial_lines.h"
#include "core/library_file.h"
#include "core/macro.h"
#include "core/numtext.h"
#include "core/property_page.h"
#include "drivers/makers/ftdi/fake_d2xx.h"
#include "io/serial/serial_interface.h"
#include "platform/hw_backends.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "shell/hardware_dlg.h"

using namespace mx;
using namespace mx::test;

namespace {

// The kinds are walked in this many parts, each a test of its own, so that they run side by side.
constexpr int kParts = 6;

// The component's record as placing writes it, with the label left out (a library entry arrives with the
// label of its constructor).
QByteArray RecordOf(TBauteil& obj)
{
    auto* component = dynamic_cast<TIOBauteil*>(&obj);
    const AnsiString label = component ? component->GetLabel() : AnsiString();
    if (component)
        component->SetLabel("L");
    const QByteArray record = EntryPasteBlock(&obj);
    if (component)
        component->SetLabel(label);
    return record;
}

// The class of the device a placed component carries.
std::string DeviceClassOf(TBauteil* placed)
{
    auto* hw = dynamic_cast<TBTHardware*>(placed);
    return hw && hw->Device ? hw->Device->ClassName() : std::string();
}

// The line a user library's entries were written with, and the one of the project they are placed into.
const LineTexts kEntryLine{"19200", "8", "Even", "2"};
const LineTexts kProjectLine{"2400", "8", "None", "1"};

// The kinds whose record holds the line of their COM number: the nine COM components and the eight Modbus/RTU
// functions.
const std::set<std::string> kLineKinds = {
    "TComByteSenden",
    "TComBytefolgeSenden",
    "TComZahlSenden",
    "TComByteEmpfangen",
    "TComZahlEmpfangen",
    "TComStringSenden",
    "TComStringEmpfangen",
    "TComRequestResponse",
    "TComControl",
    "TModbusRTU_ReadCoils",
    "TModbusRTU_ReadDiscreteInputs",
    "TModbusRTU_ReadRegs",
    "TModbusRTU_ReadInputRegs",
    "TModbusRTU_WriteSingleCoil",
    "TModbusRTU_WriteSingleReg",
    "TModbusRTU_WriteCoils",
    "TModbusRTU_WriteRegs",
};

// COM 5 and 19200 8E2 in a record: Integer 5, then the line as the indexes of the lists "Baud" ("19200" is
// the ninth of the rates), "Parity" ("Even", the third), "Data" ("8", the fifth) and "Stop" ("2", the third).
const QByteArray kEntryLineBytes = QByteArray::fromHex("02050208020202040202");

class LibraryEntries : public SerialLines {
protected:
    void SetUp() override
    {
        SerialLines::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(pty.ok());
        ASSERT_TRUE(WriteComPortPath(5, pty.path()));
        RejectOtherDialogs(closer);
    }

    void changeOtherRows(TBauteil* obj) { ChangeOtherRowsOnPage(*form, obj, closer); }

    // The sheet's circuit written over the category's library with "save as library"; the category shows it.
    // The category's own library comes back with `restoreCategory`.
    void writeOverCategory(QAction* category)
    {
        category->trigger();
        categoryFile = form->LibraryPanel()->Library().FileName;
        ASSERT_TRUE(QFileInfo::exists(categoryFile));
        categoryBytes = FileBytes(categoryFile);
        chosenFile = categoryFile;
        form->Action(QStringLiteral("SaveBibo"))->trigger();
        userBytes = FileBytes(categoryFile);
        ASSERT_NE(userBytes, categoryBytes) << "nothing was written";
        category->trigger();
        ASSERT_EQ(form->LibraryPanel()->Library().Count(), 1) << "the panel does not show the user's library";
    }
    // The category shows the library the program came with, or the user's again.
    void restoreCategory(QAction* category) { useCategoryFile(category, categoryBytes); }
    void showUserLibrary(QAction* category)
    {
        useCategoryFile(category, userBytes);
        ASSERT_EQ(form->LibraryPanel()->Library().Count(), 1) << "the panel does not show the user's library";
    }
    void useCategoryFile(QAction* category, const QByteArray& bytes)
    {
        QFile file(categoryFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        category->trigger();
    }

    // The first entry of the panel pressed with the right button: nothing is placed.
    void pressWithTheRightButton()
    {
        TLibraryPanel& shown = *form->LibraryPanel();
        const std::size_t objects = form->MainSheet()->Objects().size();
        const QPoint onName =
            shown.ToDevice().map(QPoint(TLibraryPanel::kNameLeft + 30, shown.NameLine(0) - 40));
        QTest::mouseClick(&shown, Qt::RightButton, {}, onName);
        EXPECT_EQ(form->MainSheet()->Objects().size(), objects) << "the right button placed something";
        EXPECT_FALSE(form->SheetView()->Sheet()->Mode == TPlatine::kModePlace);
    }

    // The first entry of the panel pressed and dropped; a page that opens at once is left with OK.
    TBauteil* placeFromPanel(const std::string& what)
    {
        TBauteil* placed = nullptr;
        closer.start(30);
        onPage([&] { placed = PlaceLibraryEntry(*form, 0); }, {}, true);
        closer.stop();
        EXPECT_NE(placed, nullptr) << what << " was not placed from the user's library";
        return placed;
    }

    Pty pty;
    QTimer closer;
    QString categoryFile;
    QByteArray categoryBytes, userBytes;
};

class SerialEntries : public LibraryEntries, public ::testing::WithParamInterface<int> {};
class EveryEntry : public LibraryEntries, public ::testing::WithParamInterface<int> {
protected:
    // The entry of the category pressed in the library panel and dropped; a page that opens at once is left
    // with OK or Escape.
    TBauteil* placeEntry(QAction* category, int index, bool ok = true)
    {
        category->trigger();
        TBauteil* placed = nullptr;
        closer.start(30);
        onPage([&] { placed = PlaceLibraryEntry(*form, index); }, {}, ok);
        closer.stop();
        return placed;
    }
};

// A device's page whose row chooses the device's address or number: the row, the key pressed in it once.
struct AddressRow {
    const char* className;
    const char* row;
    Qt::Key key;
};

// The library entry of a device class pressed in the library panel and dropped; its page is left with OK. The
// category that shows it.
class DeviceEntries : public LibraryEntries {
protected:
    TBauteil* placeDevice(const char* className, QAction** shownIn = nullptr)
    {
        for (QAction* category : LibraryCategoryItems(*form)) {
            category->trigger();
            const TLibrary& library = form->LibraryPanel()->Library();
            for (int i = 0; i < library.Count(); ++i)
                if (auto* hw = dynamic_cast<const TBTHardware*>(library.Entry(i));
                    hw && hw->Device && std::string(hw->Device->ClassName()) == className) {
                    TBauteil* placed = nullptr;
                    onPage([&] { placed = PlaceLibraryEntry(*form, i); }, {}, true);
                    if (shownIn)
                        *shownIn = category;
                    return placed;
                }
        }
        ADD_FAILURE() << className << " is in no library category";
        return nullptr;
    }
    // The row of the page with the caption gets the key `presses` times.
    static void press(TDefault_Dlg& page, const char* caption, Qt::Key key, int presses = 1)
    {
        QWidget* control = nullptr;
        for (TPropEditor* editor : page.PropScrollbox->Editors())
            if (editor->Prop().RowCaption == QToAnsi(QString::fromUtf8(caption)))
                control = editor->MainControl();
        ASSERT_NE(control, nullptr) << "no row " << caption;
        control->setFocus();
        for (int i = 0; i < presses; ++i)
            QTest::keyClick(control, key);
    }
};

class PageAddresses : public DeviceEntries, public ::testing::WithParamInterface<AddressRow> {};

// A port card whose port letter is chosen on its page: its class and name, the letters after "A" and the bits
// of a port.
struct LetterCard {
    const char* className;
    const char* card;
    const char* letters;
    int bits;
};

class LetterPorts : public DeviceEntries, public ::testing::WithParamInterface<LetterCard> {};

} // namespace

// Every serial kind of the library, written on COM 5 at 19200 8E2 with every other row changed, arrives from
// the user's library with its record, in an empty project and in one whose COM 5 is at 2400 8N1.
TEST_P(SerialEntries, ArriveWithTheLineTheyWereWrittenWith)
{
    const std::vector<SerialEntry> all = serialEntries();
    ASSERT_GE(all.size(), kLineKinds.size());
    for (std::size_t k = std::size_t(GetParam()); k < all.size(); k += kParts) {
        const SerialEntry& entry = all[k];
        SCOPED_TRACE(entry.what);
        const bool holdsLine = kLineKinds.count(entry.className) > 0;
        ASSERT_NO_FATAL_FAILURE(newProject(form->ProjectModified()));

        // Written: the kind on COM 5, its line chosen where its page offers one, every other row changed; a
        // COM Byte senden on COM 5 at that line gives it to the kinds that take the line of their number, and
        // goes again.
        TBauteil* written = place(
            entry,
            [&](TDefault_Dlg& page) {
                choose(list(page, "COM"), QStringLiteral("COM 5"));
                if (list(page, "Baud"))
                    chooseLine(page, kEntryLine);
            },
            true);
        ASSERT_NE(written, nullptr);
        ASSERT_EQ(DeviceClassOf(written), entry.className);
        changeOtherRows(written);
        TBauteil* giver = place(
            entryOf(all, "TComByteSenden"),
            [&](TDefault_Dlg& page) {
                choose(list(page, "COM"), QStringLiteral("COM 5"));
                chooseLine(page, kEntryLine);
            },
            true);
        ASSERT_EQ(DeviceClassOf(giver), "TComByteSenden");
        deleteWithKey(giver);
        ASSERT_EQ(SerialDevices().size(), 1u);
        const QByteArray record = RecordOf(*written);
        if (holdsLine)
            ASSERT_TRUE(record.contains(kEntryLineBytes)) << "the written record holds another line";
        ASSERT_NO_FATAL_FAILURE(writeOverCategory(entry.category));

        // Into an empty project.
        ASSERT_NO_FATAL_FAILURE(newProject(true));
        pressWithTheRightButton();
        EXPECT_EQ(SharedComEntry(5), nullptr) << "the right button made a port for COM 5";
        TBauteil* placed = placeFromPanel(entry.what);
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(SavedDifference(RecordOf(*placed), record), "the same bytes") << "in an empty project";
        ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Leer.prj")));
        const QByteArray emptyBytes = FileBytes(chosenFile);
        if (holdsLine)
            EXPECT_TRUE(emptyBytes.contains(kEntryLineBytes)) << "the saved file holds another line";
        ASSERT_NO_FATAL_FAILURE(openFile(QStringLiteral("Leer.prj")));
        ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Leer.prj")));
        EXPECT_EQ(FileBytes(chosenFile), emptyBytes) << "opened and saved again";

        // Into a project whose device on COM 5 is at 2400 8N1.
        ASSERT_NO_FATAL_FAILURE(newProject(false));
        ASSERT_NO_FATAL_FAILURE(restoreCategory(entry.category));
        const char* projectKind =
            entry.className == "TComByteSenden" ? "TModbusRTU_ReadCoils" : "TComByteSenden";
        TBauteil* own = place(
            entryOf(all, projectKind),
            [&](TDefault_Dlg& page) {
                choose(list(page, "COM"), QStringLiteral("COM 5"));
                chooseLine(page, kProjectLine);
            },
            true);
        ASSERT_EQ(DeviceClassOf(own), projectKind);
        ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Projekt.prj")));
        const QByteArray projectBytes = FileBytes(chosenFile);
        ASSERT_NO_FATAL_FAILURE(showUserLibrary(entry.category));
        pressWithTheRightButton();
        EXPECT_FALSE(form->ProjectModified()) << "the right button changed the project";
        ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Projekt.prj")));
        EXPECT_EQ(FileBytes(chosenFile), projectBytes) << "the right button changed the project";
        placed = placeFromPanel(entry.what);
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(SavedDifference(RecordOf(*placed), record), "the same bytes") << "in a project using COM 5";
        if (holdsLine) {
            // The number the project uses takes the placed entry's line.
            openPage(
                own, [&](TDefault_Dlg& page) { EXPECT_EQ(shownLine(page), std::optional(kEntryLine)); },
                false);
            const serial_sys::LineConfig run = lineOfARun(pty, entry.what);
            EXPECT_EQ(run.baud, 19200U);
            EXPECT_EQ(run.stopBits, 2);
            ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Projekt.prj")));
            EXPECT_EQ(FileBytes(chosenFile).count(kEntryLineBytes), 2)
                << "both devices hold the entry's line";
        }
        ASSERT_NO_FATAL_FAILURE(restoreCategory(entry.category));
    }
    if (GetParam() == 0)
        for (const std::string& kind : kLineKinds)
            EXPECT_TRUE(std::any_of(all.begin(), all.end(),
                                    [&](const SerialEntry& e) { return e.className == kind; }))
                << kind << " is not in the library";
}

INSTANTIATE_TEST_SUITE_P(Parts, SerialEntries, ::testing::Range(0, kParts));

// Every entry of the library (but the macros, which a press imports from their files) with every row of its
// page changed: the project saved, opened and saved again holds the same bytes, and what a user library
// written from it places is the record the project stores.
TEST_P(EveryEntry, ArrivesFromAUserLibraryAsItWasWritten)
{
    const std::vector<QAction*> categories = LibraryCategoryItems(*form);
    std::vector<std::pair<QAction*, int>> entries;
    for (QAction* category : categories) {
        category->trigger();
        const TLibrary& library = form->LibraryPanel()->Library();
        for (int i = 0; i < library.Count(); ++i)
            if (!dynamic_cast<const TMakro*>(library.Entry(i)))
                entries.emplace_back(category, i);
    }
    ASSERT_GE(entries.size(), 400u);
    for (std::size_t k = std::size_t(GetParam()); k < entries.size(); k += kParts) {
        const auto [category, index] = entries[k];
        category->trigger();
        const std::string what =
            category->text().toStdString() + " / " +
            AnsiToQ(DisplayNameOneLine(form->LibraryPanel()->Library().Entry(index))).toStdString() + " (" +
            form->LibraryPanel()->Library().Entry(index)->ClassName() + ")";
        SCOPED_TRACE(what);
        ASSERT_NO_FATAL_FAILURE(newProject(form->ProjectModified()));
        messages.clear();
        TBauteil* written = placeEntry(category, index);
        if (!written)
            continue; // an entry that is not placed (a driver the machine lacks said so)
        changeOtherRows(written);
        const std::string kind = std::string(written->ClassName()) + DeviceClassOf(written);
        // What it stores, as opening the project reads it; saved again, the project holds the same bytes.
        ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Eintrag.prj")));
        const QByteArray saved = FileBytes(chosenFile);
        ASSERT_NO_FATAL_FAILURE(openFile(QStringLiteral("Eintrag.prj")));
        ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Eintrag.prj")));
        EXPECT_EQ(SavedDifference(FileBytes(chosenFile), saved), "the same bytes")
            << "opened and saved again";
        TBauteil* read = nullptr;
        for (const auto& obj : form->MainSheet()->Objects())
            if (std::string(obj->ClassName()) + DeviceClassOf(obj.get()) == kind)
                read = obj.get();
        ASSERT_NE(read, nullptr) << "not read back";
        const QByteArray record = RecordOf(*read);

        ASSERT_NO_FATAL_FAILURE(writeOverCategory(category));
        // What arrives in an empty project, before its page that opens at once is left with Escape or OK.
        for (const bool ok : {false, true}) {
            ASSERT_NO_FATAL_FAILURE(newProject(form->ProjectModified()));
            TBauteil* placed = placeEntry(category, 0, ok);
            EXPECT_NE(placed, nullptr) << "not placed from the user's library";
            if (placed)
                EXPECT_EQ(SavedDifference(RecordOf(*placed), record), "the same bytes")
                    << "its page left with " << (ok ? "OK" : "Escape");
        }
        ASSERT_NO_FATAL_FAILURE(restoreCategory(category));
        messages.clear();
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, EveryEntry, ::testing::Range(0, kParts));

// The address or number chosen on a device's page reaches its ports with OK, as a read or a run start gives
// it to them: the project saves, opens and saves again the same bytes, and so it does after OK in the
// hardware connections dialog, which reads every device's connection back.
TEST_P(PageAddresses, ReachThePortsWithOk)
{
    const AddressRow& c = GetParam();
    FakeDeviceInventory inventory;
    inventory.midiInputs = {"Keyboard"};
    inventory.midiOutputs = {"Synth"};
    ScopedDeviceInventory scopedInventory(&inventory);
    // The FTDI bus with one box of each kind, for the boxes' lists (the UIO88 box has a library of its own).
    ASSERT_TRUE(QFile::link(QString::fromUtf8(FakeLibPath("mx_fake_ftd2xx")),
                            program.dir.filePath(QStringLiteral("drivers/libUIO88.so"))));
    FakeD2xx bus(FakeLibPath("mx_fake_ftd2xx"));
    bus.addStandardDevices();
    struct BusReset {
        FakeD2xx& bus;
        ~BusReset()
        {
            bus.reset();
            FtdiDeviceList().clear();
        }
    } busReset{bus};
    auto* hw = dynamic_cast<TBTHardware*>(placeDevice(c.className));
    ASSERT_TRUE(hw && hw->Device);
    const int before = hw->Device->BaseAddress;
    openPage(
        hw, [&](TDefault_Dlg& page) { press(page, c.row, c.key); }, true);
    const TIOInterface& device = *hw->Device;
    EXPECT_NE(device.BaseAddress, before) << "the row chose nothing";
    for (const auto& port : device.Ports)
        EXPECT_EQ(port->BaseAddress, device.BaseAddress) << AnsiToQ(port->Name).toStdString();
    ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Adresse.prj")));
    const QByteArray saved = FileBytes(chosenFile);
    ASSERT_NO_FATAL_FAILURE(openFile(QStringLiteral("Adresse.prj")));
    ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Adresse.prj")));
    EXPECT_EQ(SavedDifference(FileBytes(chosenFile), saved), "the same bytes") << "opened and saved again";
    WhenShown<THardware_Dlg>([](THardware_Dlg& dialog) { QTest::mouseClick(dialog.OKBtn, Qt::LeftButton); });
    form->Action(QStringLiteral("Hardware2"))->trigger(); // Konfiguration → Hardware...
    ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Adresse.prj")));
    EXPECT_EQ(SavedDifference(FileBytes(chosenFile), saved), "the same bytes") << "after OK on the connections";
}

const AddressRow kAddressRows[] = {
    {"TEasyBus", "Adresse [0..255]", Qt::Key_Up}, {"TK8055", "Adresse [0..3]", Qt::Key_Up},
    {"TK8061", "Adresse [0..7]", Qt::Key_Up},     {"TMIDIReceiveInterface", "Eingang", Qt::Key_Down},
    {"TMIDIInterface", "Ausgang", Qt::Key_Down},
    {"TSerai812_USB", "Gerät", Qt::Key_Down},     {"TUIO88", "Gerät", Qt::Key_Down},
    {"TQuancom_USBREL8", "Karte", Qt::Key_Down},  {"TELV_CSI8", "Gerät", Qt::Key_Down},
    {"TSuper4Rel", "Gerät", Qt::Key_Down},        {"TTop16", "Gerät", Qt::Key_Down},
};

INSTANTIATE_TEST_SUITE_P(Devices, PageAddresses, ::testing::ValuesIn(kAddressRows),
                         [](const ::testing::TestParamInfo<AddressRow>& info) {
                             return std::string(info.param.className);
                         });

// A port card set to another letter, written into a user library and placed from it, drives that letter's
// port with the pins named after it, also when its page is left with Escape: "Port B Bit 0" / "B0" and so on.
TEST_P(LetterPorts, ArriveWithThePinsOfTheirLetter)
{
    const LetterCard& card = GetParam();
    const std::string letters = card.letters;
    for (std::size_t k = 0; k < letters.size(); ++k) {
        const char letter = letters[k];
        SCOPED_TRACE(std::string("Port ") + letter);
        ASSERT_NO_FATAL_FAILURE(newProject(form->ProjectModified()));
        QAction* category = nullptr;
        auto* hw = dynamic_cast<TBTHardware*>(placeDevice(card.className, &category));
        ASSERT_TRUE(hw && hw->Device && category);
        openPage(
            hw, [&](TDefault_Dlg& page) { press(page, "Port", Qt::Key_Down, int(k) + 1); }, true);
        ASSERT_NO_FATAL_FAILURE(writeOverCategory(category));
        ASSERT_NO_FATAL_FAILURE(newProject(true));
        TBauteil* placed = nullptr;
        onPage([&] { placed = PlaceLibraryEntry(*form, 0); }, {}, false);
        auto* arrived = dynamic_cast<TBTHardware*>(placed);
        ASSERT_TRUE(arrived && arrived->Device && arrived->Device->Ports.size() == 1u);
        const TIOPort& port = *arrived->Device->Ports[0];
        EXPECT_EQ(port.Name, AnsiString(card.card) + " Port " + letter);
        ASSERT_GE(int(port.Pins.size()), card.bits);
        for (int n = 0; n < card.bits; ++n) {
            EXPECT_EQ(port.Pins[std::size_t(n)]->Name,
                      AnsiString("Port ") + letter + " Bit " + std::to_string(n));
            EXPECT_EQ(port.Pins[std::size_t(n)]->Label, letter + std::to_string(n));
        }
        ASSERT_NO_FATAL_FAILURE(restoreCategory(category));
    }
}

const LetterCard kLetterCards[] = {
    {"TME1400", "ME-1400", "BCDEF", 8},
    {"TME8100", "ME-8100", "B", 16},
    {"TME1000", "ME-1000", "BCD", 32},
};

INSTANTIATE_TEST_SUITE_P(Cards, LetterPorts, ::testing::ValuesIn(kLetterCards),
                         [](const ::testing::TestParamInfo<LetterCard>& info) {
                             return std::string(info.param.className);
                         });
