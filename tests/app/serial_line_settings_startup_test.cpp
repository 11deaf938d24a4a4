// The line settings of the devices on a COM port as the user meets them after the program's start-up: every
// serial device of the library placed from the library panel, fresh, after other devices were configured,
// after Datei → Neu and after Öffnen; the pages that offer "Baud", "Data", "Parity" and "Stop" show 9600
// baud, 8 data bits, no parity and 1 stop bit, and each device keeps the line chosen on its page, also with
// "Kein" as its port, through save and reopen. A run opens the chosen port with the device's line.

#include <functional>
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
#include "platform/ini_file.h"
#include "platform/paths.h"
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

} // namespace
