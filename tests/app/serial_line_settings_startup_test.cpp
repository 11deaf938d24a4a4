// The line settings of the devices on a COM port as the user meets them after the program's start-up: every
// serial device of the library placed from the library panel, fresh, after other devices were configured,
// after Datei → Neu and after Öffnen; the pages that offer "Baud", "Data", "Parity" and "Stop" show 9600
// baud, 8 data bits, no parity and 1 stop bit, and each device keeps the line chosen on its page, also with
// "Kein" as its port, through save and reopen. A run opens the chosen port with the device's line.

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include "app/serial_lines.h"
#include "core/library_file.h"
#include "core/run_state.h"
#include "io/hardware_component.h"
#include "io/serial/serial_interface.h"
#include "io/serial/serial_test_support.h"
#include "support/record_bytes.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/serial_lines.h"
#include "platform/serial_termios.h"
#include "platform/text.h"

using namespace mx;
using namespace mx::test;

namespace {

// A new serial device's line: 9600 baud, 8 data bits, no parity, 1 stop bit.
const LineTexts kNewLine{"9600", "8", "None", "1"};

// Lines chosen on the pages, each unlike its neighbours and unlike the new device's.
const LineTexts kChosenLines[] = {
    {"2400", "7", "Odd", "1"},   {"19200", "8", "Even", "1"}, {"57600", "8", "None", "2"},
    {"1200", "7", "Even", "2"},  {"115200", "8", "Odd", "1"}, {"4800", "7", "None", "1"},
    {"38400", "8", "Mark", "1"}, {"300", "8", "Space", "2"},  {"14400", "6", "Odd", "1,5"},
};

// The devices whose page offers the line: the generic COM components but the RTS / DTR one, the
// user-configured device and the eight Modbus/RTU functions.
const std::set<std::string> kLineKinds = {
    "TComByteSenden",
    "TComBytefolgeSenden",
    "TComZahlSenden",
    "TComByteEmpfangen",
    "TComZahlEmpfangen",
    "TComStringSenden",
    "TComStringEmpfangen",
    "TComRequestResponse",
    "TUserInterface",
    "TModbusRTU_ReadCoils",
    "TModbusRTU_ReadDiscreteInputs",
    "TModbusRTU_ReadRegs",
    "TModbusRTU_ReadInputRegs",
    "TModbusRTU_WriteSingleCoil",
    "TModbusRTU_WriteSingleReg",
    "TModbusRTU_WriteCoils",
    "TModbusRTU_WriteRegs",
};

enum class Before { Start, AnotherConfigured, NewProject, OpenProject };

std::string BeforeName(Before b)
{
    switch (b) {
    case Before::Start:
        return "AfterStart";
    case Before::AnotherConfigured:
        return "AfterAnotherKindWasConfigured";
    case Before::NewProject:
        return "AfterNew";
    case Before::OpenProject:
        return "AfterOpen";
    }
    return {};
}

class EverySerialKind : public SerialLines, public ::testing::WithParamInterface<Before> {};

// Every serial kind placed from the library shows the new device's line; each kind that offers the line is
// given one of its own (its port "Kein") and kept on the sheet, so every later kind is placed after other
// kinds were configured. Each device on the sheet (those placed before the walk too) shows its own line then
// and after save and reopen, and its page left with OK saves the same bytes.
TEST_P(EverySerialKind, ShowsTheNewLineAndKeepsItsOwn)
{
    const std::vector<SerialEntry> entries = serialEntries();
    ASSERT_GE(entries.size(), kLineKinds.size());
    // The devices on the sheet with their lines, in the sheet's order.
    std::vector<std::pair<std::string, LineTexts>> kept;
    const std::vector<std::pair<std::string, LineTexts>> issueDevices = {
        {"TModbusRTU_ReadCoils", {"19200", "8", "Even", "1"}}, {"TComByteSenden", {"2400", "7", "Odd", "1"}}};
    switch (GetParam()) {
    case Before::Start:
        break;
    case Before::AnotherConfigured:
        configure(entries, issueDevices);
        kept = issueDevices;
        break;
    case Before::NewProject:
        configure(entries, issueDevices);
        ASSERT_NO_FATAL_FAILURE(newProject(true));
        break;
    case Before::OpenProject:
        configure(entries, {{"TModbusRTU_ReadRegs", {"2400", "7", "Odd", "1"}}});
        place(
            entryOf(entries, "TComStringSenden"),
            [&](TDefault_Dlg& page) {
                choose(list(page, "COM"), QStringLiteral("COM 3"));
                chooseLine(page, {"57600", "7", "Even", "2"});
            },
            true);
        ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Vorher.prj")));
        ASSERT_NO_FATAL_FAILURE(newProject(false));
        ASSERT_NO_FATAL_FAILURE(openFile(QStringLiteral("Vorher.prj")));
        kept = {{"TModbusRTU_ReadRegs", {"2400", "7", "Odd", "1"}},
                {"TComStringSenden", {"57600", "7", "Even", "2"}}};
        break;
    }
    ASSERT_EQ(SerialDevices().size(), kept.size());

    std::set<std::string> withLine;
    for (const SerialEntry& entry : entries) {
        SCOPED_TRACE(entry.what);
        const LineTexts chosen = kChosenLines[kept.size() % std::size(kChosenLines)];
        bool offersLine = false;
        TBauteil* placed = place(
            entry,
            [&](TDefault_Dlg& page) {
                const std::optional<LineTexts> shown = shownLine(page);
                offersLine = shown.has_value();
                if (!shown)
                    return;
                EXPECT_EQ(*shown, kNewLine);
                choose(list(page, "COM"), QStringLiteral("Kein"));
                chooseLine(page, chosen);
            },
            true);
        if (!placed)
            continue;
        if (offersLine) {
            withLine.insert(entry.className);
            kept.emplace_back(entry.className, chosen);
        } else {
            // Its page left with OK after another page chose a line: the device has the line of its kind.
            EXPECT_EQ(LineOf(*placed), LineOf(*form->LibraryPanel()->Library().Entry(entry.index)));
            SelectOnly(*form->MainSheet(), placed);
            form->MainSheet()->DeleteSelected();
        }
    }
    EXPECT_EQ(withLine, kLineKinds);

    // The lines of the kept devices, each page opened in turn and left as it is (OK, or Escape).
    const auto expectKeptLines = [&](const char* when, bool ok) {
        const std::vector<TBauteil*> devices = SerialDevices();
        ASSERT_EQ(devices.size(), kept.size()) << when;
        for (std::size_t k = 0; k < kept.size(); ++k)
            openPage(
                devices[k],
                [&](TDefault_Dlg& page) {
                    EXPECT_EQ(shownLine(page), std::optional(kept[k].second))
                        << when << ": " << kept[k].first;
                },
                ok);
    };
    expectKeptLines("on the sheet", false);
    ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Linien.prj")));
    ASSERT_NO_FATAL_FAILURE(newProject(false));
    ASSERT_NO_FATAL_FAILURE(openFile(QStringLiteral("Linien.prj")));
    ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Wieder.prj")));
    const QByteArray saved = FileBytes(chosenFile);
    expectKeptLines("reopened", true);
    ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Nochmal.prj")));
    EXPECT_EQ(FileBytes(chosenFile), saved) << "pages left with OK changed the file";
}

INSTANTIATE_TEST_SUITE_P(Placed, EverySerialKind,
                         ::testing::Values(Before::Start, Before::AnotherConfigured, Before::NewProject,
                                           Before::OpenProject),
                         [](const ::testing::TestParamInfo<Before>& info) { return BeforeName(info.param); });

// The line of a run: each kind that offers it, placed beside a Kolter module (whose own line is 256000 baud),
// given COM 5 on its page and started with F9, opens the port at 9600 baud and 1 stop bit; with 19200 baud
// and 2 stop bits chosen on its page, at those. (A pty keeps baud and stop bits, not data bits or parity.)
TEST_F(SerialLines, ARunOpensThePortWithTheDevicesLine)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(WriteComPortPath(5, pty.path()));
    const std::vector<SerialEntry> entries = serialEntries();
    place(entryOf(entries, "TMini_Counter"), {}, true);

    const auto runLine = [&](const std::string& what) { return lineOfARun(pty, what); };
    for (const std::string& kind : kLineKinds) {
        SCOPED_TRACE(kind);
        TBauteil* placed = place(
            entryOf(entries, kind),
            [](TDefault_Dlg& page) { choose(list(page, "COM"), QStringLiteral("COM 5")); }, true);
        ASSERT_NE(placed, nullptr);
        serial_sys::LineConfig line = runLine("new");
        EXPECT_EQ(line.baud, 9600U);
        EXPECT_EQ(line.stopBits, 1);

        openPage(
            placed,
            [](TDefault_Dlg& page) {
                chooseLine(page, {"19200", "8", "Even", "2"});
            },
            true);
        line = runLine("19200 8E2");
        EXPECT_EQ(line.baud, 19200U);
        EXPECT_EQ(line.stopBits, 2);

        SelectOnly(*form->MainSheet(), placed);
        form->MainSheet()->DeleteSelected();
    }
}

// A project's COM port keeps its line through an Öffnen that fails; Datei → Neu leaves no COM port behind,
// and the project opened again runs its device at the line it saved.
TEST_F(SerialLines, AFailedOpenKeepsTheProjectsPortAndNewLeavesNone)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(WriteComPortPath(5, pty.path()));
    const std::vector<SerialEntry> entries = serialEntries();
    const LineTexts line{"19200", "8", "Even", "2"};
    place(
        entryOf(entries, "TModbusRTU_ReadRegs"),
        [&](TDefault_Dlg& page) {
            choose(list(page, "COM"), QStringLiteral("COM 5"));
            chooseLine(page, line);
        },
        true);
    ASSERT_EQ(SerialDevices().size(), 1U);
    ASSERT_TRUE(SharedComEntry(5));

    QFile broken(program.dir.filePath("Kaputt.prj"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("kein Projekt");
    broken.close();
    messages.clear();
    messages.answer(IDNO); // the changed project is not saved
    chosenFile = broken.fileName();
    key(Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(messages.lastText().isEmpty()) << "the failed Öffnen is not told";
    ASSERT_EQ(SerialDevices().size(), 1U);
    serial_sys::LineConfig run = lineOfARun(pty, "after the failed Öffnen");
    EXPECT_EQ(run.baud, 19200U);
    EXPECT_EQ(run.stopBits, 2);
    openPage(
        SerialDevices().front(), [&](TDefault_Dlg& page) { EXPECT_EQ(shownLine(page), std::optional(line)); },
        false);

    ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Fuenf.prj")));
    ASSERT_NO_FATAL_FAILURE(newProject(false));
    for (int com = 0; com <= 100; ++com)
        EXPECT_EQ(SharedComEntry(com), nullptr) << "COM " << com << " after Neu";
    ASSERT_NO_FATAL_FAILURE(openFile(QStringLiteral("Fuenf.prj")));
    ASSERT_EQ(SerialDevices().size(), 1U);
    run = lineOfARun(pty, "reopened");
    EXPECT_EQ(run.baud, 19200U);
    EXPECT_EQ(run.stopBits, 2);
}

// What a run opened a COM port with: baud and stop bits of the tty, the modem lines the opening set (the lines
// were DTR off and RTS on before), and the port object's time-outs and read buffer.
struct OpenedLine {
    std::uint32_t baud = 0;
    int stopBits = 0;
    std::vector<SimulatedSerialLines::Outputs> opening; // the first two changes of the lines
    std::uint32_t readTimeout = 0, writeTimeout = 0;
    std::size_t readBuffer = 0;
    bool operator==(const OpenedLine&) const = default;
};
std::ostream& operator<<(std::ostream& os, const OpenedLine& l)
{
    os << l.baud << " baud, " << l.stopBits << " stop, lines";
    for (const auto& o : l.opening)
        os << " [DTR " << o.dtr << " RTS " << o.rts << " BRK " << o.brk << "]";
    return os << ", time-outs " << l.readTimeout << "/" << l.writeTimeout << " ms, buffer " << l.readBuffer;
}

class LeftBehind : public SerialLines {
protected:
    // F9 with the placed device on COM 5: what the port opened with (the run stopped with Esc afterwards).
    OpenedLine openedLine(SimulatedSerialLines& lines, const std::string& what)
    {
        lines.SetDtr(false);
        lines.SetRts(true);
        lines.ClearLog();
        OpenedLine opened;
        key(Qt::Key_F9);
        EXPECT_TRUE(RunActive()) << what;
        serial_sys::LineConfig tty;
        if (serial_sys::ReadLine(pty.master(), tty) == 0) {
            opened.baud = tty.baud;
            opened.stopBits = tty.stopBits;
        }
        const auto log = lines.OutputLog();
        opened.opening.assign(log.begin(), log.begin() + std::min<std::ptrdiff_t>(2, std::ptrdiff_t(log.size())));
        if (const auto port = SharedComEntry(5)) {
            opened.readTimeout = port->Native().ReadTimeout();
            opened.writeTimeout = port->Native().WriteTimeout();
            opened.readBuffer = port->Native().ReadBufferSize();
        }
        stopRun(what);
        return opened;
    }
    // A device of the kind placed on COM 5 from the library.
    TBauteil* placeOnCom5(const std::vector<SerialEntry>& entries, const std::string& kind)
    {
        return place(
            entryOf(entries, kind),
            [](TDefault_Dlg& page) { choose(list(page, "COM"), QStringLiteral("COM 5")); }, true);
    }
    // The H-TRONIC Bluetooth module (no modem-line preset, 3000 ms time-outs) and the Kolter mini
    // VModul-I/O-USB placed on COM 5, run with F9, stopped with Esc and deleted: COM 5's object, still in the
    // table, holds what they put on it.
    void leaveCom5(const std::vector<SerialEntry>& entries, SimulatedSerialLines& lines)
    {
        std::vector<TBauteil*> placed;
        for (const char* kind : {"THTronic_BT_Modul", "TMini_IO"}) {
            placed.push_back(placeOnCom5(entries, kind));
            ASSERT_NE(placed.back(), nullptr) << kind;
        }
        openedLine(lines, "Bluetooth and Kolter modules");
        for (TBauteil* obj : placed)
            deleteWithKey(obj);
        const auto left = SharedComEntry(5);
        ASSERT_TRUE(left);
        ASSERT_FALSE(left->Multimeter());
        ASSERT_EQ(left->ReadTimeout(), 3000u);
    }

    Pty pty;
};

// The kinds without a line of their own open a port as a new port object has it: 9600 baud, 1 stop bit, DTR
// set and RTS cleared, 1000 ms time-outs, whatever the devices deleted from that COM number left on it.
TEST_F(LeftBehind, KindsWithoutALineOfTheirOwnOpenAsANewPort)
{
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(WriteComPortPath(5, pty.path()));
    ScopedSimulatedLines lines(pty.path());
    const std::vector<SerialEntry> entries = serialEntries();
    const char* kinds[] = {"TModbusRTU_ReadCoils",       "TModbusRTU_ReadDiscreteInputs",
                           "TModbusRTU_ReadRegs",        "TModbusRTU_ReadInputRegs",
                           "TModbusRTU_WriteSingleCoil", "TModbusRTU_WriteSingleReg",
                           "TModbusRTU_WriteCoils",      "TModbusRTU_WriteRegs",
                           "T8KanalInterface_API",       "TADS12_API",
                           "TLTC2400",                   "TSerai18_API",
                           "TSerai610_API",              "TSerai812_API"};
    const SimulatedSerialLines::Outputs dtrSet{true, true, false}, rtsCleared{true, false, false};
    const OpenedLine expected{9600, 1, {dtrSet, rtsCleared}, 1000, 1000, 4096};
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        ASSERT_NO_FATAL_FAILURE(leaveCom5(entries, lines.lines()));
        TBauteil* placed = placeOnCom5(entries, kind);
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(openedLine(lines.lines(), kind), expected);
        deleteWithKey(placed);
    }
}

// Every serial kind of the library placed on COM 5 after other kinds left their line on COM 5's object opens
// the port as it does on COM 5 after Datei → Neu.
TEST_F(LeftBehind, EveryKindOpensAsAfterNew)
{
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(WriteComPortPath(5, pty.path()));
    ScopedSimulatedLines lines(pty.path());
    const std::vector<SerialEntry> entries = serialEntries();
    ASSERT_GE(entries.size(), kLineKinds.size());

    std::map<std::string, OpenedLine> afterNew;
    for (const SerialEntry& entry : entries) {
        SCOPED_TRACE(entry.what);
        ASSERT_NO_FATAL_FAILURE(newProject(form->MainSheet()->ObjectCount() > 0));
        ASSERT_NE(placeOnCom5(entries, entry.className), nullptr);
        afterNew[entry.className] = openedLine(lines.lines(), entry.what);
    }
    ASSERT_NO_FATAL_FAILURE(newProject(true));
    // Each kind finds COM 5's object as the kind before it (the first: the Bluetooth and Kolter modules)
    // left it.
    ASSERT_NO_FATAL_FAILURE(leaveCom5(entries, lines.lines()));
    for (const SerialEntry& entry : entries) {
        SCOPED_TRACE(entry.what);
        TBauteil* placed = placeOnCom5(entries, entry.className);
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(openedLine(lines.lines(), entry.what), afterNew[entry.className]);
        deleteWithKey(placed);
    }
}

// Every serial kind of the library set to a COM number on its page and saved at once: opened again, each
// device's record and the whole file save as before.
TEST_F(SerialLines, EveryKindSetToAPortSavesTheSameBytesAfterOpen)
{
    const std::vector<SerialEntry> entries = serialEntries();
    ASSERT_GE(entries.size(), kLineKinds.size());
    std::vector<std::pair<std::string, QByteArray>> records;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const QString com = QStringLiteral("COM %1").arg(1 + int(k % 99));
        TBauteil* placed =
            place(entries[k], [&](TDefault_Dlg& page) { choose(list(page, "COM"), com); }, true);
        ASSERT_NE(placed, nullptr) << entries[k].what;
        records.emplace_back(entries[k].what, RecordBytes(*placed));
    }
    ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Nummern.prj")));
    const QByteArray saved = FileBytes(chosenFile);
    ASSERT_NO_FATAL_FAILURE(newProject(false));
    ASSERT_NO_FATAL_FAILURE(openFile(QStringLiteral("Nummern.prj")));
    const std::vector<TBauteil*> devices = SerialDevices();
    ASSERT_EQ(devices.size(), records.size());
    for (std::size_t k = 0; k < devices.size(); ++k)
        EXPECT_EQ(RecordBytes(*devices[k]), records[k].second) << records[k].first;
    ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Wieder.prj")));
    EXPECT_EQ(FileBytes(chosenFile), saved);
}

} // namespace
