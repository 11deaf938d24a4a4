// Descriptions typed in "Pins & Ports", in every device whose page or project record lays its pins out anew,
// as the user works with the program: the device is placed from the library, its page opened from the
// component menu, its pins dialog opened with the page's pin button and a description typed for every pin of
// every port (F2, the text, Enter), and both dialogs left with OK. The descriptions then stay when the page
// is opened again and left with OK without a change, with Abbrechen and with Escape, when the project is
// saved and opened again, and when a row of the page changes the pins (a count, a function, a type, a
// direction): every pin that stays keeps its description, also where the page passes through a layout that
// lacks it before its OK. A page left without a change saves the same bytes and closing asks nothing. Pins of a
// layout chosen on the page and described there come back with their descriptions when the page passes through
// another layout and back; a choice in a list another row fills anew stays chosen through such a passage.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTableWidget>

#include "app/dialog_texts.h"
#include "app/library_walk.h"
#include "core/library_file.h"
#include "io/pin_edit.h"
#include "platform/text.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

// A row of the page that lays the pins out anew: its caption, the key pressed in it and how often, and the
// port that changes with the number of its pins afterwards.
struct Change {
    const char* row = nullptr;
    Qt::Key key = Qt::Key_Up;
    int presses = 1;
    const char* port = nullptr;
    int pins = 0;
};

// Keys pressed on one page before its OK that pass through a layout lacking described pins: into the layout
// in between, then on to the layout the page is left with (its port and the number of its pins).
struct Passage {
    Change there;
    Change back;
};

struct DeviceKind {
    const char* className;
    Change change;               // none: the page has no row that keeps some pins while it changes others
    std::vector<Change> prepare; // made on the page and taken with OK before the descriptions are typed (a
                                 // layout with pins that its page or record lays out anew)
    Passage passage;             // none: no layout the page applies at once lacks a pin of another
};

void PrintTo(const DeviceKind& kind, std::ostream* os)
{
    *os << kind.className;
}

// The counts come from the devices' tables: a User Interface channel more; a second Modbus data pin; the
// DELIB and QLIB digital functions after the 8-line one have 16 lines, the analogue ones keep their one pin;
// the ME cards' ports turned to inputs (the ME-8100's without its "OE" pin); the USBREL8LC has the USBREL8's
// eight relays; the PCI-DA keeps the PCI-AD/DA's four analogue outputs; a WASCO word has 16 bits and the
// clock; the LIBADX "DigitalOutLine" has the "DOUT" pin of "DigitalOut"; a second relay card has its eight
// relays; a digital link receives 16 bits and "Connected"; an M232 line turned to an output is the output
// port's one pin; the PMD boxes' differential inputs are 4; the HT-8841's "3 DIFFERENTIAL" has 3 pins,
// "AD2-AD3" among them as in "2 SE / 1 DIFF"; the ME-4600 a fifth analogue input; the Hygrosens temperature
// system a 21st sensor.
//
// The passages go through a layout that lacks pins of the one the page opened with and back to it, or on to
// one that shares some of them: the ME cards' port B has none of port A's bits; the PCI-ADGVT has only the
// analogue inputs, and the TTL card (type 3) none of the opto card's (type 4) pins, which "16 REL / 16
// OPTO-IN" shares its 16 opto inputs with; a digital link has neither the analogue "Receive" nor "Transmit"
// pin; one relay card lacks the second card's relays; the differential inputs lack inputs 5 to 8; the
// HT-8841's "4 SINGLE ENDED" lacks "AD2-AD3"; a rain sensor has no temperature; the MIDI "Control Change"
// lacks the "Poly Aftertouch" note; three ME-4600 inputs lack the fourth, 19 sensors the 20th.
const DeviceKind kKinds[] = {
    {"TUserInterface", {"Kan\xE4le", Qt::Key_Up, 1, "Kan\xE4le", 2}, {}, {}},
    {"TModbusList", {}, {}, {}},
    {"TDEDITEC_ReadDI", {"Funktion", Qt::Key_Down, 1, "DIN", 16}, {}, {}},
    {"TDEDITEC_WriteDO", {"Funktion", Qt::Key_Down, 1, "DOUT", 16}, {}, {}},
    {"TDEDITEC_WriteDA", {"Funktion", Qt::Key_Down, 1, "DA", 1}, {}, {}},
    {"TDEDITEC_ReadAD", {"Funktion", Qt::Key_Down, 1, "AD", 1}, {}, {}},
    {"TME1000",
     {"Richtung", Qt::Key_Up, 1, "ME-1000 Port A", 32},
     {},
     {{"Port", Qt::Key_Down, 1}, {"Port", Qt::Key_Up, 1, "ME-1000 Port A", 32}}},
    {"TME1400",
     {"Richtung", Qt::Key_Up, 1, "ME-1400 Port A", 8},
     {},
     {{"Port", Qt::Key_Down, 1}, {"Port", Qt::Key_Up, 1, "ME-1400 Port A", 8}}},
    {"TME8100",
     {"Richtung", Qt::Key_Up, 1, "ME-8100 Port A", 16},
     {},
     {{"Port", Qt::Key_Down, 1}, {"Port", Qt::Key_Up, 1, "ME-8100 Port A", 17}}},
    {"TME4600",
     {"Kan\xE4le", Qt::Key_Up, 1, "Analogeing\xE4nge", 5},
     {},
     {{"Kan\xE4le", Qt::Key_Down, 1}, {"Kan\xE4le", Qt::Key_Up, 1, "Analogeing\xE4nge", 4}}},
    {"TQuancom_USBREL8", {"Typ", Qt::Key_Down, 1, "Relais", 8}, {}, {}},
    {"TQuancom_ReadDI", {"Funktion", Qt::Key_Down, 1, "DIN", 16}, {}, {}},
    {"TQuancom_WriteDO", {"Funktion", Qt::Key_Down, 1, "DOUT", 16}, {}, {}},
    {"TPCIAnalogkarte",
     {"Typ", Qt::Key_Down, 1, "Analogausg\xE4nge", 4},
     {},
     {{"Typ", Qt::Key_Down, 2}, {"Typ", Qt::Key_Up, 2, "Analogausg\xE4nge", 4}}},
    {"TPCIDigitalkarte", {}, {}, {{"Typ", Qt::Key_Up, 1}, {"Typ", Qt::Key_Up, 1, "16 Optoeing\xE4nge", 16}}},
    {"TPhidgets_Motor", {}, {}, {}},
    {"TTop16", {}, {}, {}},
    {"TModbus_ReadCoils", {"Kan\xE4le", Qt::Key_Up, 1, "Transfer Data", 2}, {}, {}},
    {"TModbus_ReadDiscreteInputs", {"Kan\xE4le", Qt::Key_Up, 1, "Transfer Data", 2}, {}, {}},
    {"TModbus_ReadRegs", {"Kan\xE4le", Qt::Key_Up, 1, "Transfer Data", 2}, {}, {}},
    {"TModbus_ReadInputRegs", {"Kan\xE4le", Qt::Key_Up, 1, "Transfer Data", 2}, {}, {}},
    {"TModbus_WriteSingleCoil", {}, {}, {}},
    {"TModbus_WriteSingleReg", {}, {}, {}},
    {"TModbus_WriteCoils", {"Kan\xE4le", Qt::Key_Up, 1, "Transfer Data", 2}, {}, {}},
    {"TModbus_WriteRegs", {"Kan\xE4le", Qt::Key_Up, 1, "Transfer Data", 2}, {}, {}},
    {"TModbusRTU_ReadCoils", {"Kan\xE4le", Qt::Key_Up, 1, "Transfer Data", 2}, {}, {}},
    {"TModbusRTU_ReadDiscreteInputs", {"Kan\xE4le", Qt::Key_Up, 1, "Transfer Data", 2}, {}, {}},
    {"TModbusRTU_ReadRegs", {"Kan\xE4le", Qt::Key_Up, 1, "Transfer Data", 2}, {}, {}},
    {"TModbusRTU_ReadInputRegs", {"Kan\xE4le", Qt::Key_Up, 1, "Transfer Data", 2}, {}, {}},
    {"TModbusRTU_WriteSingleCoil", {}, {}, {}},
    {"TModbusRTU_WriteSingleReg", {}, {}, {}},
    {"TModbusRTU_WriteCoils", {"Kan\xE4le", Qt::Key_Up, 1, "Transfer Data", 2}, {}, {}},
    {"TModbusRTU_WriteRegs", {"Kan\xE4le", Qt::Key_Up, 1, "Transfer Data", 2}, {}, {}},
    {"TWasco", {"Funktion", Qt::Key_Down, 1, "WASCO Port", 17}, {}, {}},
    {"TBMC_LIBADX", {"Function", Qt::Key_Down, 2, "LibadX", 1}, {}, {}},
    {"TULInterface", {}, {{"UL-Funktion", Qt::Key_Down, 1}}, {}},
    {"TWettersensor",
     {},
     {{"Adresse", Qt::Key_Up, 1}},
     {{"Sensor", Qt::Key_Down, 4}, {"Sensor", Qt::Key_Up, 4, "Aussensensor V1.1", 1}}},
    {"THT_Temp16",
     {"Kan\xE4le", Qt::Key_Up, 1, "Temperatursensoren", 21},
     {},
     {{"Kan\xE4le", Qt::Key_Down, 1}, {"Kan\xE4le", Qt::Key_Up, 1, "Temperatursensoren", 20}}},
    {"TMIDIInterface", {}, {{"MSG", Qt::Key_Down, 1}}, {}},
    {"TMIDIReceiveInterface",
     {},
     {{"MSG", Qt::Key_Down, 1}},
     {{"MSG", Qt::Key_Down, 1}, {"MSG", Qt::Key_Up, 1, "Receive Poly Aftertouch", 4}}},
    {"TM232", {"Digital 0", Qt::Key_Down, 1, "Digitalausg\xE4nge", 1}, {}, {}},
    {"TSerRelais",
     {"Karten", Qt::Key_Up, 1, "Relaiskarte 2", 8},
     {{"Karten", Qt::Key_Up, 1}},
     {{"Karten", Qt::Key_Down, 1}, {"Karten", Qt::Key_Up, 1, "Relaiskarte 2", 8}}},
    {"TTCP",
     {"Signal", Qt::Key_Down, 1, "Receive", 17},
     {},
     {{"Signal", Qt::Key_Down, 1}, {"Signal", Qt::Key_Up, 1, "Receive", 2}}},
    {"TPMD1008",
     {"Modus", Qt::Key_Down, 1, "Analog IN", 4},
     {},
     {{"Modus", Qt::Key_Down, 1}, {"Modus", Qt::Key_Up, 1, "Analog IN", 8}}},
    {"TPMD1208LS",
     {"Modus", Qt::Key_Down, 1, "Analog IN", 4},
     {},
     {{"Modus", Qt::Key_Down, 1}, {"Modus", Qt::Key_Up, 1, "Analog IN", 8}}},
    {"TPMD1208FS",
     {"Modus", Qt::Key_Down, 1, "Analog IN", 4},
     {},
     {{"Modus", Qt::Key_Down, 1}, {"Modus", Qt::Key_Up, 1, "Analog IN", 8}}},
    {"TPMD1408FS",
     {"Modus", Qt::Key_Down, 1, "Analog IN", 4},
     {},
     {{"Modus", Qt::Key_Down, 1}, {"Modus", Qt::Key_Up, 1, "Analog IN", 8}}},
    {"THT_USB_8841",
     {"Modus", Qt::Key_Up, 1, "Analogeing\xE4nge", 3},
     {{"Modus", Qt::Key_Down, 2}},
     {{"Modus", Qt::Key_Up, 2}, {"Modus", Qt::Key_Down, 2, "Analogeing\xE4nge", 3}}},
};

// Each device kind whose page lays its pins out at once when a row changes: what is taken with OK first, and
// the keys that choose a layout with pins the page did not open with (the keys the other way lead back to
// the layout it opened with, which lacks them). The ME cards' port B has none of port A's bits; a count one
// up has a channel more (a fifth ME-4600 input, a 21st sensor, a third relay card); the PCI-AD/DA has the
// analogue outputs and digital lines the PCI-ADGVT lacks; the TTL card (type 3) none of the opto card's
// pins; a digital link receives 16 bits and "Connected"; a rain sensor and the MIDI "Control Change" have
// pins the temperature sensor and the "Poly Aftertouch" lack; the PMD boxes' single-ended inputs 5 to 8 and
// the HT-8841's "3 DIFFERENTIAL" inputs are not among the differential ones; the IDS card's ADC subdevice has
// the analogue inputs the DAC lacks.
struct LayoutChoice {
    const char* className;
    std::vector<Change> prepare;
    Change there;
};

const LayoutChoice kLayoutChoices[] = {
    {"TME1000", {}, {"Port", Qt::Key_Down, 1}},
    {"TME1400", {}, {"Port", Qt::Key_Down, 1}},
    {"TME8100", {}, {"Port", Qt::Key_Down, 1}},
    {"TME4600", {}, {"Kan\xE4le", Qt::Key_Up, 1}},
    {"TPCIAnalogkarte", {{"Typ", Qt::Key_Down, 2}}, {"Typ", Qt::Key_Up, 2}},
    {"TPCIDigitalkarte", {}, {"Typ", Qt::Key_Up, 1}},
    {"TWettersensor", {{"Adresse", Qt::Key_Up, 1}}, {"Sensor", Qt::Key_Down, 4}},
    {"THT_Temp16", {}, {"Kan\xE4le", Qt::Key_Up, 1}},
    {"TMIDIReceiveInterface", {{"MSG", Qt::Key_Down, 1}}, {"MSG", Qt::Key_Down, 1}},
    {"TSerRelais", {{"Karten", Qt::Key_Up, 1}}, {"Karten", Qt::Key_Up, 1}},
    {"TTCP", {}, {"Signal", Qt::Key_Down, 1}},
    {"TPMD1008", {{"Modus", Qt::Key_Down, 1}}, {"Modus", Qt::Key_Up, 1}},
    {"TPMD1208LS", {{"Modus", Qt::Key_Down, 1}}, {"Modus", Qt::Key_Up, 1}},
    {"TPMD1208FS", {{"Modus", Qt::Key_Down, 1}}, {"Modus", Qt::Key_Up, 1}},
    {"TPMD1408FS", {{"Modus", Qt::Key_Down, 1}}, {"Modus", Qt::Key_Up, 1}},
    {"THT_USB_8841", {{"Modus", Qt::Key_Down, 2}}, {"Modus", Qt::Key_Up, 1}},
    {"TIDSInterface", {{"Device", Qt::Key_Down, 1}, {"Subdevice", Qt::Key_Down, 1}}, {"Subdevice", Qt::Key_Down, 1}},
};

void PrintTo(const LayoutChoice& choice, std::ostream* os)
{
    *os << choice.className;
}

// A page of MIDI IN that chooses a message type, whose port is of a class of its own, has its pins described,
// passes through a type of a third port class and comes back. The pins described are also pins of the type
// the page opened with (the port the page opened with held them before): "Poly Aftertouch" from "Note
// On/Off" through "Program Change" (NOTE and PAT), "Note On/Off" from "Poly Aftertouch" through "Program
// Change" (NOTE and VEL), "Channel Aftertouch" from "Pitchwheel" through "Song Select", whose port has no
// channel.
struct ClassPassage {
    const char* what;
    std::vector<Change> prepare; // taken with OK: the type the page opens with
    Change there;
    Change between;
    Change back;
};

const ClassPassage kClassPassages[] = {
    {"Poly Aftertouch through Program Change, opened with Note On/Off",
     {},
     {"MSG", Qt::Key_Down, 1},
     {"MSG", Qt::Key_Down, 2},
     {"MSG", Qt::Key_Up, 2}},
    {"Note On/Off through Program Change, opened with Poly Aftertouch",
     {{"MSG", Qt::Key_Down, 1}},
     {"MSG", Qt::Key_Up, 1},
     {"MSG", Qt::Key_Down, 3},
     {"MSG", Qt::Key_Up, 3}},
    {"Channel Aftertouch through Song Select, opened with Pitchwheel",
     {{"MSG", Qt::Key_Down, 5}},
     {"MSG", Qt::Key_Up, 1},
     {"MSG", Qt::Key_Down, 9},
     {"MSG", Qt::Key_Up, 9}},
};

void PrintTo(const ClassPassage& passage, std::ostream* os)
{
    *os << passage.what;
}

// The same keys the other way.
Change reversed(Change change)
{
    change.key = change.key == Qt::Key_Up ? Qt::Key_Down : Qt::Key_Up;
    return change;
}

// Each character as a key of a German keyboard (the umlauts have keys of their own).
void TypeText(QWidget& widget, const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x80)
            QTest::keyClick(&widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, &widget, Qt::Key(c.toUpper().unicode()), QString(c), {});
}

// A pin by its port's class and its label.
using PinKey = std::pair<std::string, AnsiString>;

// The program started in German with the makers' libraries in its drivers folder, and what a user does with a
// device's page and its pins dialog.
class PinSession : public DialogSession {
protected:
    TextLook look() const override { return {kGerman, 9}; }

    void SetUp() override
    {
        DialogSession::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(InstallDrivers(program.dir.path()));
        path = program.dir.filePath("Anlage.prj");
        panel->SetBounds(QRect(40, 40, 415, 309)); // on the screen, where opening a project leaves it
    }

    // The library entry of the device class, pressed in the library panel and dropped on the sheet; the page
    // that opens at once is left with OK.
    void place(const char* className)
    {
        for (QAction* category : LibraryCategoryItems(*form)) {
            category->trigger();
            const TLibrary& library = form->LibraryPanel()->Library();
            for (int i = 0; i < library.Count(); ++i) {
                const auto* entry = dynamic_cast<const TBTHardware*>(library.Entry(i));
                if (!entry || !entry->Device || std::string(entry->Device->ClassName()) != className)
                    continue;
                AtPage([](TDefault_Dlg& page) { QTest::mouseClick(page.OKBtn, Qt::LeftButton); });
                TBauteil* placed = PlaceLibraryEntry(*form, i);
                hardware = dynamic_cast<TBTHardware*>(placed);
                ASSERT_NE(hardware, nullptr) << className << " was not placed";
                return;
            }
        }
        FAIL() << className << " is in no library category";
    }

    // The next page of the shared property dialog gets `act`.
    static void AtPage(std::function<void(TDefault_Dlg&)> act)
    {
        AtNextModalDialog([act = std::move(act)](QWidget& shown) {
            auto* page = dynamic_cast<TDefault_Dlg*>(&shown);
            if (!page) {
                ADD_FAILURE() << "another dialog came: " << shown.metaObject()->className();
                return;
            }
            act(*page);
        });
    }

    // The device's page opened with the component menu's "Eigenschaften"; `act` works in it and leaves it.
    void onPage(std::function<void(TDefault_Dlg&)> act)
    {
        ASSERT_NO_FATAL_FAILURE(findDevice());
        SelectOnly(*form->MainSheet(), hardware);
        AtPage(std::move(act));
        form->Action(QStringLiteral("Eigenschaften"))->trigger();
    }

    // In the pins dialog opened with the page's pin button: a description for every pin of every port, each
    // typed into its cell after F2 and taken with Enter; then OK.
    void typeDescriptions(TDefault_Dlg& page)
    {
        ASSERT_TRUE(page.PinBtn->isVisible() && page.PinBtn->isEnabled()) << "the page has no pin button";
        bool shown = false;
        WhenShown<TPinPortDlg>([&](TPinPortDlg& pins) {
            shown = true;
            QListWidget* ports = pins.PinEdit->PortList;
            QTableWidget* grid = pins.PinEdit->PinGrid;
            int k = 0;
            for (int p = 0; p < ports->count(); ++p) {
                ports->scrollToItem(ports->item(p));
                QTest::mouseClick(ports->viewport(), Qt::LeftButton, {},
                                  ports->visualItemRect(ports->item(p)).center());
                ASSERT_EQ(pins.PinEdit->Model().SelectedPort(), p) << "the click did not choose the port";
                const TIOPort* port = pins.PinEdit->Model().CurrentPort();
                ASSERT_NE(port, nullptr);
                ASSERT_EQ(grid->rowCount(), int(port->Pins.size()));
                for (int r = 0; r < grid->rowCount(); ++r) {
                    QTableWidgetItem* cell = grid->item(r, 1);
                    grid->scrollToItem(cell);
                    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(cell).center());
                    QTest::keyClick(grid, Qt::Key_F2);
                    QLineEdit* editor = nullptr;
                    for (QLineEdit* open : grid->findChildren<QLineEdit*>())
                        if (open->isVisible())
                            editor = open;
                    ASSERT_NE(editor, nullptr) << "F2 opened no editor";
                    const QString text = QStringLiteral("Pumpe S\u00FCd %1").arg(++k);
                    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
                    TypeText(*editor, text);
                    QTest::keyClick(editor, Qt::Key_Return);
                    typed[{port->ClassName(), port->Pins[std::size_t(r)]->Label}] = QToAnsi(text);
                }
            }
            QTest::mouseClick(pins.OKBtn, Qt::LeftButton);
        });
        QTest::mouseClick(page.PinBtn, Qt::LeftButton);
        EXPECT_TRUE(shown) << "the pins dialog did not open";
    }

    // In the pins dialog opened with the page's pin button, clicked through port by port: the description each
    // pin's cell shows; then OK.
    std::map<PinKey, AnsiString> shownDescriptions(TDefault_Dlg& page)
    {
        std::map<PinKey, AnsiString> shown;
        EXPECT_TRUE(page.PinBtn->isVisible() && page.PinBtn->isEnabled()) << "the page has no pin button";
        WhenShown<TPinPortDlg>([&](TPinPortDlg& pins) {
            QListWidget* ports = pins.PinEdit->PortList;
            QTableWidget* grid = pins.PinEdit->PinGrid;
            for (int p = 0; p < ports->count(); ++p) {
                ports->scrollToItem(ports->item(p));
                QTest::mouseClick(ports->viewport(), Qt::LeftButton, {},
                                  ports->visualItemRect(ports->item(p)).center());
                const TIOPort* port = pins.PinEdit->Model().CurrentPort();
                ASSERT_NE(port, nullptr);
                ASSERT_EQ(grid->rowCount(), int(port->Pins.size()));
                for (int r = 0; r < grid->rowCount(); ++r)
                    shown[{port->ClassName(), port->Pins[std::size_t(r)]->Label}] =
                        QToAnsi(grid->item(r, 1)->text());
            }
            QTest::mouseClick(pins.OKBtn, Qt::LeftButton);
        });
        QTest::mouseClick(page.PinBtn, Qt::LeftButton);
        return shown;
    }

    // After a page on which every pin was described: the pins dialog showed every description; a page left
    // with OK keeps them, also read back, and one left otherwise gives back the stored pins and bytes, and
    // closing asks nothing.
    void expectLeft(const std::string& way, std::map<PinKey, AnsiString>& shown, const QByteArray& stored)
    {
        for (const auto& [pin, description] : typed)
            EXPECT_EQ(AnsiToQ(shown[pin]).toStdString(), AnsiToQ(description).toStdString())
                << "pin " << pin.second << " of " << pin.first << " in the pins dialog";
        if (way != "OK") {
            expectClosingAsksNothing("left with " + way);
            EXPECT_EQ(SavedDifference(save(), stored), "the same bytes") << "left with " << way;
            return;
        }
        EXPECT_EQ(expectDescriptions("after OK"), int(typed.size()));
        save();
        ASSERT_NO_FATAL_FAILURE(reopen());
        EXPECT_EQ(expectDescriptions("read back"), int(typed.size()));
    }

    // The changes made on the device's page, which is then left with OK (nothing without changes).
    void takeWithOk(const std::vector<Change>& changes)
    {
        if (changes.empty())
            return;
        onPage([&](TDefault_Dlg& page) {
            for (const Change& change : changes)
                applyChange(page, change);
            QTest::mouseClick(page.OKBtn, Qt::LeftButton);
        });
    }

    // The ways a user leaves a page: Abbrechen and Escape, then OK.
    using Leave = std::pair<const char*, std::function<void(TDefault_Dlg&)>>;
    static std::vector<Leave> cancelThenOk()
    {
        return {
            {"Abbrechen", [](TDefault_Dlg& page) { QTest::mouseClick(page.CancelBtn, Qt::LeftButton); }},
            {"Escape", [](TDefault_Dlg& page) { QTest::keyClick(&page, Qt::Key_Escape); }},
            {"OK", [](TDefault_Dlg& page) { QTest::mouseClick(page.OKBtn, Qt::LeftButton); }},
        };
    }

    // The row of the change's caption the user can change (a heading may carry the same caption) gets the
    // change's keys.
    static void applyChange(TDefault_Dlg& page, const Change& change)
    {
        QWidget* control = nullptr;
        for (TPropEditor* editor : page.PropScrollbox->Editors())
            if (editor->Prop().RowCaption == change.row && editor->MainControl())
                control = editor->MainControl();
        ASSERT_NE(control, nullptr) << "no row " << change.row;
        control->setFocus();
        for (int i = 0; i < change.presses; ++i)
            QTest::keyClick(control, change.key);
    }

    // Every pin that stands for a described one holds its description (`what` says when); the number of pins
    // that do.
    int expectDescriptions(const std::string& what)
    {
        int kept = 0;
        if (!hardware || !hardware->Device) {
            ADD_FAILURE() << what << ": no device";
            return 0;
        }
        for (auto& port : hardware->Device->Ports)
            for (auto& pin : port->Pins) {
                const auto described = typed.find({port->ClassName(), pin->Label});
                if (described == typed.end())
                    continue;
                ++kept;
                EXPECT_EQ(AnsiToQ(pin->Name).toStdString(), AnsiToQ(described->second).toStdString())
                    << what << ": pin " << pin->Label << " of " << AnsiToQ(port->Name).toStdString();
            }
        return kept;
    }

    // The device's port of that name.
    const TIOPort* portNamed(const AnsiString& name) const
    {
        if (!hardware || !hardware->Device)
            return nullptr;
        for (auto& port : hardware->Device->Ports)
            if (port->Name == name)
                return port.get();
        return nullptr;
    }

    QByteArray save()
    {
        EXPECT_TRUE(form->SaveProject(path));
        return FileBytes(path);
    }

    void reopen()
    {
        messages.clear();
        ASSERT_TRUE(form->OpenProject(path));
        EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
        ASSERT_NO_FATAL_FAILURE(findDevice());
    }

    // The one device component on the sheet (the one read back from a file is another object).
    void findDevice()
    {
        hardware = nullptr;
        for (auto& object : form->MainSheet()->Objects())
            if (auto* h = dynamic_cast<TBTHardware*>(object.get()))
                hardware = h;
        ASSERT_NE(hardware, nullptr);
    }

    QString path;
    TBTHardware* hardware = nullptr;
    std::map<PinKey, AnsiString> typed;
};

class PinDescriptions : public PinSession, public ::testing::WithParamInterface<DeviceKind> {};
class PageLayouts : public PinSession, public ::testing::WithParamInterface<LayoutChoice> {};
class PortClasses : public PinSession, public ::testing::WithParamInterface<ClassPassage> {};
class RefilledLists : public PinSession {};

} // namespace

TEST_P(PinDescriptions, StayThroughEveryWayThePageCloses)
{
    const DeviceKind& kind = GetParam();
    ASSERT_NO_FATAL_FAILURE(place(kind.className));

    takeWithOk(kind.prepare);
    ASSERT_FALSE(HasFatalFailure());

    // Typed in "Pins & Ports", then OK and OK.
    onPage([&](TDefault_Dlg& page) {
        typeDescriptions(page);
        QTest::mouseClick(page.OKBtn, Qt::LeftButton);
    });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(typed.empty());
    EXPECT_EQ(expectDescriptions("after OK"), int(typed.size()));
    const QByteArray saved = save();
    EXPECT_TRUE(saved.contains("Pumpe S\xC3\xBC" "d 1")) << "the file holds the descriptions";

    // Opened again: the project's pins are those it stored.
    ASSERT_NO_FATAL_FAILURE(reopen());
    EXPECT_EQ(expectDescriptions("read back"), int(typed.size()));
    EXPECT_EQ(SavedDifference(save(), saved), "the same bytes") << "read back and saved";
    expectClosingAsksNothing("read back");

    // The page left without a change, three ways.
    const std::vector<Leave> ways = cancelThenOk();
    for (const auto& [way, leave] : {ways[2], ways[0], ways[1]}) {
        SCOPED_TRACE(way);
        onPage(leave);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(expectDescriptions(std::string("page left with ") + way), int(typed.size()));
        expectClosingAsksNothing(std::string("page left with ") + way);
        EXPECT_EQ(SavedDifference(save(), saved), "the same bytes") << "page left with " << way;
    }

    // Keys that pass through a layout lacking described pins before the page is left: Abbrechen and Escape
    // give back the stored pins; after OK every pin the last layout shares with the first keeps its
    // description, also read back, and a passage back to the first layout saves the same bytes.
    const Passage& passage = kind.passage;
    const std::string through = passage.there.row ? std::string(passage.there.row) + " passed through" : "";
    for (const auto& [way, leave] : ways) {
        if (!passage.there.row)
            break;
        SCOPED_TRACE(std::string(way) + " after " + through);
        onPage([&](TDefault_Dlg& page) {
            applyChange(page, passage.there);
            EXPECT_LT(expectDescriptions("in between"), int(typed.size()))
                << "the layout in between lacks no described pin";
            applyChange(page, passage.back);
            leave(page);
        });
        ASSERT_FALSE(HasFatalFailure());
        if (std::string(way) != "OK") {
            EXPECT_EQ(expectDescriptions(through + ", left with " + way), int(typed.size()));
            expectClosingAsksNothing(through + ", left with " + way);
            EXPECT_EQ(SavedDifference(save(), saved), "the same bytes") << through << ", left with " << way;
            continue;
        }
        const TIOPort* last = portNamed(passage.back.port);
        ASSERT_NE(last, nullptr) << "no port " << passage.back.port << " after " << through;
        EXPECT_EQ(int(last->Pins.size()), passage.back.pins) << through;
        const int kept = expectDescriptions(through);
        EXPECT_GT(kept, 0) << "no pin stayed";
        const QByteArray passed = save();
        ASSERT_NO_FATAL_FAILURE(reopen());
        EXPECT_EQ(expectDescriptions(through + ", read back"), kept);
        if (kept == int(typed.size()))
            EXPECT_EQ(SavedDifference(passed, saved), "the same bytes")
                << through << " back to where it began";
    }

    // A row that lays the pins out anew: the pins that stay keep their descriptions, also read back.
    const Change& change = kind.change;
    if (!change.row)
        return;
    onPage([&](TDefault_Dlg& page) {
        applyChange(page, change);
        QTest::mouseClick(page.OKBtn, Qt::LeftButton);
    });
    ASSERT_FALSE(HasFatalFailure());
    const TIOPort* changed = portNamed(change.port);
    ASSERT_NE(changed, nullptr) << "no port " << change.port << " after " << change.row << " changed";
    EXPECT_EQ(int(changed->Pins.size()), change.pins) << change.row << " did not lay the pins out anew";
    const int stayed = expectDescriptions(std::string(change.row) + " changed");
    EXPECT_GT(stayed, 0) << "no pin stayed";
    save();
    ASSERT_NO_FATAL_FAILURE(reopen());
    EXPECT_EQ(expectDescriptions(std::string(change.row) + " changed, read back"), stayed);
}

// A layout chosen on the page, every pin described in "Pins & Ports" opened from the page, then the layout the
// page opened with (which lacks the pins of the chosen one) and the chosen one again: the pins dialog shows
// every description. OK keeps them, also read back; Abbrechen and Escape give back the stored pins and the
// same bytes, and closing asks nothing.
TEST_P(PageLayouts, DescriptionsTypedInALayoutThePageChoseComeBackWithIt)
{
    const LayoutChoice& choice = GetParam();
    ASSERT_NO_FATAL_FAILURE(place(choice.className));
    takeWithOk(choice.prepare);
    ASSERT_FALSE(HasFatalFailure());
    const QByteArray stored = save();

    for (const auto& [way, leave] : cancelThenOk()) {
        SCOPED_TRACE(way);
        typed.clear();
        int between = 0;
        std::map<PinKey, AnsiString> shown;
        onPage([&](TDefault_Dlg& page) {
            applyChange(page, choice.there);
            typeDescriptions(page);
            applyChange(page, reversed(choice.there));
            between = expectDescriptions("back in the layout the page opened with");
            applyChange(page, choice.there);
            shown = shownDescriptions(page);
            leave(page);
        });
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_FALSE(typed.empty());
        EXPECT_LT(between, int(typed.size())) << "the layout the page opened with has every described pin";
        ASSERT_NO_FATAL_FAILURE(expectLeft(way, shown, stored));
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, PageLayouts, ::testing::ValuesIn(kLayoutChoices),
                         [](const ::testing::TestParamInfo<LayoutChoice>& info) {
                             return std::string(info.param.className);
                         });

// The pins described in the chosen type come back after the type in between, whichever port class held them,
// in the pins dialog; OK keeps them, also read back; Abbrechen and Escape give back the stored pins.
TEST_P(PortClasses, DescriptionsComeBackWhicheverPortHeldThePin)
{
    const ClassPassage& passage = GetParam();
    ASSERT_NO_FATAL_FAILURE(place("TMIDIReceiveInterface"));
    takeWithOk(passage.prepare);
    ASSERT_FALSE(HasFatalFailure());
    const QByteArray stored = save();

    for (const auto& [way, leave] : cancelThenOk()) {
        SCOPED_TRACE(way);
        typed.clear();
        std::map<PinKey, AnsiString> shown;
        onPage([&](TDefault_Dlg& page) {
            applyChange(page, passage.there);
            typeDescriptions(page);
            applyChange(page, passage.between);
            applyChange(page, passage.back);
            shown = shownDescriptions(page);
            leave(page);
        });
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_FALSE(typed.empty());
        ASSERT_NO_FATAL_FAILURE(expectLeft(way, shown, stored));
    }
}

INSTANTIATE_TEST_SUITE_P(MidiIn, PortClasses, ::testing::ValuesIn(kClassPassages),
                         [](const ::testing::TestParamInfo<ClassPassage>& info) {
                             return "Passage" + std::to_string(info.index);
                         });

// The IDS card's lists that another row fills anew: the subdevices of the chosen device, the clock sources of
// the chosen counter. The page passes through another device (whose counter offers only "EXTERNAL") and
// back: what was chosen in the list is chosen again, and OK keeps it; Abbrechen and Escape leave the card
// as it was stored, and closing asks nothing. The same from a card with no device chosen yet.
TEST_F(RefilledLists, AChoiceInAListAnotherRowFillsStaysThroughAPassage)
{
    const struct Case {
        const char* what;
        std::vector<Change> prepare; // taken with OK before
        std::vector<Change> passage;
        const char* row;             // the list another row fills
        const char* chosen;          // what it shows after the passage
        bool backToStored;           // the passage ends where the card was stored
    } cases[] = {
        {"a subdevice through another device",
         {{"Device", Qt::Key_Down, 1}, {"Subdevice", Qt::Key_Down, 3}},
         {{"Device", Qt::Key_Down, 1}, {"Device", Qt::Key_Up, 1}},
         "Subdevice",
         "SUBDEVICE 2: DIGITAL I/O; CHANNELS: 32",
         true},
        {"a clock source through a counter without it",
         {{"Device", Qt::Key_Down, 1}, {"Subdevice", Qt::Key_Down, 6}, {"Clock source", Qt::Key_Down, 2}},
         {{"Device", Qt::Key_Down, 1}, {"Subdevice", Qt::Key_Down, 3}, {"Device", Qt::Key_Up, 1}},
         "Clock source",
         "INTERNAL 10MHz",
         true},
        {"a card with no device chosen yet",
         {},
         {{"Device", Qt::Key_Down, 2},
          {"Device", Qt::Key_Up, 1},
          {"Subdevice", Qt::Key_Down, 2},
          {"Subdevice", Qt::Key_Up, 1}},
         "Subdevice",
         "SUBDEVICE 0: DAC OUT; CHANNELS: 4",
         false},
    };
    // The text the row's list shows.
    const auto shownIn = [](TDefault_Dlg& page, const char* row) {
        for (TPropEditor* editor : page.PropScrollbox->Editors())
            if (editor->Prop().RowCaption == row)
                if (auto* list = qobject_cast<QComboBox*>(editor->MainControl()))
                    return list->currentText().toStdString();
        ADD_FAILURE() << "no list " << row;
        return std::string();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form->NewProject();
        ASSERT_NO_FATAL_FAILURE(place("TIDSInterface"));
        takeWithOk(c.prepare);
        ASSERT_FALSE(HasFatalFailure());
        const QByteArray stored = save();
        for (const auto& [way, leave] : cancelThenOk()) {
            SCOPED_TRACE(way);
            onPage([&](TDefault_Dlg& page) {
                for (const Change& step : c.passage)
                    applyChange(page, step);
                EXPECT_EQ(shownIn(page, c.row), c.chosen);
                EXPECT_TRUE(page.PinBtn->isEnabled()) << "the pins dialog cannot be opened";
                leave(page);
            });
            ASSERT_FALSE(HasFatalFailure());
            if (std::string(way) != "OK") {
                expectClosingAsksNothing(std::string("left with ") + way);
                EXPECT_EQ(SavedDifference(save(), stored), "the same bytes") << "left with " << way;
                continue;
            }
            if (c.backToStored)
                EXPECT_EQ(SavedDifference(save(), stored), "the same bytes") << "back where it was stored";
            save();
            ASSERT_NO_FATAL_FAILURE(reopen());
            onPage([&](TDefault_Dlg& page) {
                EXPECT_EQ(shownIn(page, c.row), c.chosen) << "read back";
                QTest::keyClick(&page, Qt::Key_Escape);
            });
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, PinDescriptions, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<DeviceKind>& info) {
                             return std::string(info.param.className);
                         });
