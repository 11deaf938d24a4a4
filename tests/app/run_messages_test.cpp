// What a run's own steps tell the user never holds the run. In the editor started in German, with the
// message boxes the start-up installs, a 100 ms clock drives each component or panel element that reports a
// failure from its step: the panel activation component printing without a printer, the measured-value
// recorder that cannot make or write its file, and the hot keys a "Hotkey senden" component plays into the
// panel (printing the instruments, saving the plotter's picture, the table's export, the settings list
// loading a file that does not fit, which asks nobody). Each failure stands
// as one box that is not modal while the run goes on, once per run, and Esc stops the run. The real program
// started with " /RUN" on a recorder that cannot make or write its file is not held either.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/editor_session.h"
#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "components/comm/companion.h"
#include "components/counters/counters.h"
#include "components/files/recorder.h"
#include "components/sequential/clocks.h"
#include "core/project_file.h"
#include "core/run_state.h"
#include "instruments/analyser.h"
#include "instruments/bt_analyser.h"
#include "instruments/bt_graf.h"
#include "instruments/bt_plotter.h"
#include "instruments/bt_scope.h"
#include "instruments/bt_xy.h"
#include "instruments/chart.h"
#include "instruments/pen_plotter.h"
#include "instruments/scope.h"
#include "instruments/table.h"
#include "instruments/xy_recorder.h"
#include "instruments/yt_recorder.h"
#include "panel/bt_inputs.h"
#include "panel/design.h"
#include "panel/panel_binding.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "shell/startup.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kTicks = 40; // 50 ms ticks, a step after each: twenty falling edges of the clock
constexpr std::uint16_t kKey = 'P';

// Where a failing instance is built: the clock drives `inputs`, the test's program folder holds the files.
struct Build {
    SheetBuilder& sheet;
    TDesign& root;
    QString folder;
    std::vector<std::pair<TIOBauteil*, int>> inputs;
};

struct StepFailure {
    const char* name;
    std::function<void(Build&)> place;
    // The box's title and the beginning of its text, as the program words them.
    const char* caption;
    const char* text;
};

void PrintTo(const StepFailure& f, std::ostream* os)
{
    *os << f.name;
}

TFP_Element* Bound(Build& b, TIOBauteil* c)
{
    TFP_Element* el = BindFrontElement(b.root, *c);
    EXPECT_NE(el, nullptr) << c->ClassName();
    return el;
}

// A "Hotkey senden" component on the clock plays key P into the panel; the element's first hot key runs
// `action` on it.
void HotKeyOn(Build& b, TFP_Element* element, int action)
{
    auto* sender = dynamic_cast<TBTHotkey_Senden*>(b.sheet.Place("TBTHotkey_Senden", 400, 700));
    ASSERT_NE(sender, nullptr);
    sender->Hotkey.SetKey(kKey);
    b.inputs.push_back({sender, 0});
    ASSERT_NE(element, nullptr);
    element->Hotkeys[0].SetKey(kKey);
    element->Hotkeys[0].SetListIndex(action);
}

// A settings list on the panel whose "= MIN" key loads the first settings file of the project's folder, a
// file with these lines.
void SettingsList(Build& b, const QByteArray& file)
{
    QFile est(b.folder + "Einstellung.EST");
    ASSERT_TRUE(est.open(QIODevice::WriteOnly));
    est.write(file);
    est.close();
    TIOBauteil* c = b.sheet.Place("TBTSetliste", 1400, 0);
    HotKeyOn(b, Bound(b, c), 1);
}

void Recorder(Build& b, const char* prefix)
{
    auto* rec = dynamic_cast<TBTMesswertRecorder*>(b.sheet.Place("TBTMesswertRecorder", 400, 400));
    ASSERT_NE(rec, nullptr);
    rec->FilePrefix = prefix;
    b.inputs.push_back({rec, 1}); // "|Add"; "/RST" open reads HIGH
}

const StepFailure kFailures[] = {
    {"PanelActivationPrints",
     [](Build& b) {
         auto* fpa = dynamic_cast<TBTFPActivate*>(b.sheet.Place("TBTFPActivate", 400, 400));
         ASSERT_NE(fpa, nullptr);
         fpa->PanelSelect = 0x1001;
         b.inputs.push_back({fpa, 0});
     },
     "FPL", "Der Drucker ist nicht bereit."},
    {"RecorderCannotMakeItsFile",
     [](Build& b) {
         // A folder where the record file should be.
         ASSERT_TRUE(QDir().mkpath(b.folder + "Data/Fehler.TXT"));
         Recorder(b, "Fehler");
     },
     "Marlivox 4.0", "Die Messwert-Datei kann nicht angelegt werden:"},
    {"RecorderCannotWriteItsFile",
     [](Build& b) {
         // The file opens, but no line reaches the disk.
         ASSERT_TRUE(QDir().mkpath(b.folder + "Data"));
         ASSERT_TRUE(QFile::link("/dev/full", b.folder + "Data/Voll.TXT"));
         Recorder(b, "Voll");
     },
     "Marlivox 4.0", "In die Messwert-Datei kann nicht geschrieben werden:"},
    {"YtRecorderPrintKey",
     [](Build& b) {
         auto* c = dynamic_cast<TBTGraf*>(b.sheet.Place("TBTGraf", 1400, 0));
         ASSERT_NE(c, nullptr);
         Bound(b, c);
         HotKeyOn(b, c->Graf(), 5); // "= PRT"
     },
     "Plot", "Der Schreiber kann nicht gedruckt werden: der Drucker ist nicht bereit."},
    {"XyRecorderPrintKey",
     [](Build& b) {
         auto* c = dynamic_cast<TBTXY*>(b.sheet.Place("TBTXY", 1400, 0));
         ASSERT_NE(c, nullptr);
         Bound(b, c);
         HotKeyOn(b, c->Element(), 4);
     },
     "Plot", "Der Schreiber kann nicht gedruckt werden: der Drucker ist nicht bereit."},
    {"ScopePrintKey",
     [](Build& b) {
         TIOBauteil* c = b.sheet.Place("TBT_Scope", 1400, 0);
         auto* el = dynamic_cast<TFP_Scope*>(Bound(b, c));
         ASSERT_NE(el, nullptr);
         ASSERT_NE(el->Window, nullptr);
         HotKeyOn(b, el, 10);
     },
     "OSC", "Der Drucker ist nicht bereit."},
    {"AnalyserPrintKey",
     [](Build& b) {
         TIOBauteil* c = b.sheet.Place("TBT_Analyser", 1400, 0);
         auto* el = dynamic_cast<TFP_Analyser*>(Bound(b, c));
         ASSERT_NE(el, nullptr);
         ASSERT_NE(el->Window, nullptr);
         HotKeyOn(b, el, 9);
     },
     "Plot", "Der Drucker ist nicht bereit."},
    {"PlotterPrintKey",
     [](Build& b) {
         auto* c = dynamic_cast<TBTStiftplotter*>(b.sheet.Place("TBTStiftplotter", 1400, 0));
         ASSERT_NE(c, nullptr);
         Bound(b, c);
         HotKeyOn(b, c->Element(), 3);
     },
     "Plot", "Der Drucker ist nicht bereit."},
    {"PlotterPictureKey",
     [](Build& b) {
         // Files where the Data folders should be, the program's and the user's: the picture has nowhere to go.
         for (const char* data : {"Data", "user/Data"}) {
             ASSERT_TRUE(QDir().mkpath(QFileInfo(b.folder + data).absolutePath()));
             QFile blocker(b.folder + data);
             ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
         }
         auto* c = dynamic_cast<TBTStiftplotter*>(b.sheet.Place("TBTStiftplotter", 1400, 0));
         ASSERT_NE(c, nullptr);
         Bound(b, c);
         HotKeyOn(b, c->Element(), 2);
     },
     "Stiftplotter", "Das Bild kann nicht gespeichert werden: "},
    {"TableExportKey",
     [](Build& b) {
         IniFile exports(b.folder + "Settings/Export.ini");
         exports.WriteString("Notepad", "Command", "/no/such/editor %f");
         ASSERT_TRUE(exports.UpdateFile());
         TIOBauteil* c = b.sheet.Place("TBTTabelle", 1400, 0);
         HotKeyOn(b, Bound(b, c), 6); // "= TXT"
     },
     "Marlivox 4.0", "Das Programm konnte nicht gestartet werden: /no/such/editor"},
    {"SettingsListKeyWithoutSettings", [](Build& b) { SettingsList(b, "[Marlivox]\r\nColor=255\r\n"); },
     "Frontplatte", "Diese Datei enthält keine gültigen Einstellungen!"},
    {"SettingsListKeyOfAnotherProject",
     [](Build& b) {
         SettingsList(b, "[Marlivox]\r\nProject=ANDERES\r\n[MainModul.Frontplatte.Fremd]\r\nValue=1\r\n");
     },
     "Frontplatte", "Die Einstellungsdatei stimmt nicht mit dem Projekt überein."},
};

class RunMessages : public GermanEditorSession, public ::testing::WithParamInterface<StepFailure> {
protected:
    void SetUp() override
    {
        // No printer: every print fails to begin.
        const QString nowhere = program.dir.filePath("no-such-folder/print.pdf");
        previousPrinter = SetPrinterHook([nowhere](QPrinter& p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(nowhere);
        });
        // The boxes of the program's start-up, not the test's capture.
        captured = SetMessageHandler({});
        InstallMessageBoxes();
        GermanEditorSession::SetUp();
        // A box that holds the run would hold this test: it is noted and closed.
        QObject::connect(&holdWatch, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                held.push_back(box->windowTitle().toStdString() + ": " + box->text().toStdString());
                box->done(QMessageBox::Ok);
            }
        });
        holdWatch.start(10);
    }
    void TearDown() override
    {
        holdWatch.stop();
        for (QMessageBox* box : runBoxes())
            delete box;
        GermanEditorSession::TearDown();
        SetMessageHandler(captured);
        SetPrinterHook(previousPrinter);
    }
    static std::vector<QMessageBox*> runBoxes()
    {
        std::vector<QMessageBox*> boxes;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                boxes.push_back(box);
        return boxes;
    }
    // 50 ms ticks with a step after each, as the run's timers give them.
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            program.display.Fire();
            program.sim.Fire();
        }
    }

    MessageHandler captured;
    PrinterHook previousPrinter;
    QTimer holdWatch;
    std::vector<std::string> held;
};

} // namespace

TEST_P(RunMessages, AFailureInAStepStandsOnceAndTheRunGoesOn)
{
    const StepFailure& failure = GetParam();
    TBTCounterBase* counter = nullptr;
    {
        SheetBuilder sheet(*form->MainSheet());
        Build b{sheet, *form->Frontplatte()->RootDesign(), program.dir.path() + "/", {}};
        auto* clock = dynamic_cast<TBTTaktgeber*>(sheet.Place("TBTTaktgeber", 0, 0));
        ASSERT_NE(clock, nullptr);
        clock->Interval = 1;
        counter = dynamic_cast<TBTCounterBase*>(sheet.Place("TBTCNT16", 400, 0));
        ASSERT_NE(counter, nullptr);
        b.inputs.push_back({counter, 0});
        failure.place(b);
        if (HasFatalFailure())
            return;
        sheet.Net(clock, 0, b.inputs, 260);
    }
    for (int r = 1; r <= 2; ++r) {
        SCOPED_TRACE(r == 1 ? "first run" : "second run");
        run();
        // The counter counts the clock's edges in the steps.
        int countAtBox = -1;
        for (int i = 0; i < kTicks; ++i) {
            ticks(1);
            if (countAtBox < 0 && !runBoxes().empty())
                countAtBox = counter->Count;
        }
        EXPECT_EQ(::testing::PrintToString(held), "{}") << "a box held the run";
        ASSERT_TRUE(RunActive());
        const std::vector<QMessageBox*> boxes = runBoxes();
        ASSERT_EQ(boxes.size(), 1u) << "one box for twenty failures";
        QMessageBox* box = boxes[0];
        EXPECT_EQ(box->windowModality(), Qt::NonModal);
        EXPECT_EQ(box->windowTitle().toStdString(), failure.caption);
        EXPECT_TRUE(box->text().startsWith(QString::fromUtf8(failure.text))) << box->text().toStdString();
        // The run stepped on while the box stood.
        ASSERT_GE(countAtBox, 0);
        EXPECT_GE(counter->Count - countAtBox, kTicks / 4);

        stop();
        EXPECT_FALSE(RunActive());
        // The box is read and closed; the next run tells the failure again, once.
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([this] { return runBoxes().empty(); }, 30000));
    }
}

INSTANTIATE_TEST_SUITE_P(Instances, RunMessages, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<StepFailure>& info) { return std::string(info.param.name); });

namespace {

// A 100 ms clock counting into a counter and clocking a recorder with the prefix; the count lands in the
// run-state file at the stop.
void WriteRecorderProject(const QString& path, const QString& prefix, QString& counterSection)
{
    RegisterComponentClasses();
    ScopedLanguage german(0);
    TProject project;
    SheetBuilder b(*project.MainSheet());
    auto* clock = dynamic_cast<TBTTaktgeber*>(b.Place("TBTTaktgeber", 0, 0));
    ASSERT_NE(clock, nullptr);
    clock->Interval = 1;
    TIOBauteil* counter = b.Place("TBTCNT16", 400, 0);
    auto* rec = dynamic_cast<TBTMesswertRecorder*>(b.Place("TBTMesswertRecorder", 400, 400));
    ASSERT_NE(rec, nullptr);
    rec->FilePrefix = QToAnsi(prefix);
    b.Net(clock, 0, {{counter, 0}, {rec, 1}}, 260);
    counterSection = QStringLiteral("MAIN.") + QString::fromStdString(counter->Designator());
    project.MainSheet()->SelectAll(false);
    project.SaveProject(path);
}

struct UnattendedFailure {
    const char* name;
    const char* prefix;
    // Makes the record file unusable in the program's folder.
    std::function<bool(const QString& folder)> block;
    const char* text;
};

const UnattendedFailure kUnattended[] = {
    {"CannotMake", "Fehler", [](const QString& f) { return QDir().mkpath(f + "Data/Fehler.TXT"); },
     "Die Messwert-Datei kann nicht angelegt werden:"},
    {"CannotWrite", "Voll",
     [](const QString& f) { return QDir().mkpath(f + "Data") && QFile::link("/dev/full", f + "Data/Voll.TXT"); },
     "In die Messwert-Datei kann nicht geschrieben werden:"},
};

} // namespace

// The unattended program: its run counts on through the recorder's failure, says it in the log, and ends.
TEST(RunMessagesProgram, ARecorderThatCannotWriteDoesNotHoldAnUnattendedRun)
{
    for (const UnattendedFailure& f : kUnattended) {
        SCOPED_TRACE(f.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath("proj")));
        const QString project = dir.filePath("proj/Record.prj");
        QString section;
        WriteRecorderProject(project, QString::fromLatin1(f.prefix), section);
        ASSERT_TRUE(f.block(dir.path() + "/"));
        ProgramRun program(dir.path(), "marlivox40");
        ASSERT_TRUE(program.Copied());
        ASSERT_TRUE(program.Run({project, "/RUN"}, 60000, 3000)) << program.Output().toStdString();
        const QString output = program.Output();
        EXPECT_EQ(program.Process().exitCode(), 0) << output.toStdString();
        EXPECT_EQ(output.count(QString::fromUtf8(f.text)), 1) << output.toStdString();
        IniFile states(dir.filePath("proj/RECORD_Default.set"));
        // About thirty counts in three seconds; a box at the first edge would have held it at one.
        EXPECT_GE(states.ReadInteger(section, "Z", 0), 5) << output.toStdString();
    }
}
