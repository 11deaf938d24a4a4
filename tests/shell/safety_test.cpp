// Damaged files and full disks through the program's own window: a clear error or a safe load, never a crash,
// and nothing saved is lost.

#include <gtest/gtest.h>

#include <climits>
#include <set>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "components/counters/counters.h"
#include "components/sequential/clocks.h"
#include "core/folders.h"
#include "core/macro.h"
#include "core/project_file.h"
#include "core/registry.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "core/stream.h"
#include "panel/bt_leds.h"
#include "panel/decorations.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "panel/panel_binding.h"
#include "platform/ini_file.h"
#include "platform/message.h"
#include "platform/paths.h"
#include "shell/main_window.h"
#include "support/full_disk.h"
#include "support/manual_run_timer.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

QByteArray bytesOf(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A class name as the stream stores it.
QByteArray storedName(const char* name)
{
    return QByteArray(1, '\x06') + char(std::strlen(name)) + name;
}

class FileSafety : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previousDir = QDir::currentPath();
        prog = dir.path() + "/prog";
        ASSERT_TRUE(QDir().mkpath(prog));
        disk = std::make_unique<FullDisk>(prog);
        SetProgramFolder(prog + "/");
        SetUserDataFolder(dir.path() + "/user/");
        SetRuntimeMode(false);
        SetRunActive(false);
        // Slow, so that a start returns at once and the test drives the steps.
        IniFile speed(prog + "/Settings/SPEED.INI");
        speed.WriteBool("Speed", "Fast", false);
        speed.UpdateFile();
        MainWindowOptions options;
        options.displayTimer = &display;
        options.simTimer = &sim;
        options.fileDialog = [this](const FileDialogRequest&) { return fileChoice; };
        form = std::make_unique<TForm1>(options);
        panel = form->Frontplatte();
        ASSERT_NE(panel, nullptr);
    }
    void TearDown() override
    {
        form.reset();
        disk.reset();
        SetRuntimeMode(false);
        SetRunActive(false);
        QDir::setCurrent(previousDir);
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
    }

    QString path(const QString& name) const { return prog + "/" + name; }

    template <class T> T* place(int x, int y)
    {
        TPlatine* sheet = form->MainSheet();
        T* c = sheet->AddNew<T>();
        c->X = x;
        c->Y = y;
        c->DoLayout();
        sheet->RecreatePinStubs(c);
        return c;
    }

    // A clock drives an LED with its element; a label beside it on the panel.
    void buildWithPanel()
    {
        auto* clock = place<TBTTaktgeber>(100, 100);
        auto* led = place<TBTLed>(500, 100);
        TPlatine* sheet = form->MainSheet();
        sheet->NormalizeWires(sheet->AddSegment(clock->Outputs[0]->Position, led->Inputs[0]->Position));
        TDesign* root = panel->RootDesign();
        ASSERT_NE(BindFrontElement(*root, *led), nullptr);
        root->AddElement("TBeschriftung");
    }

    // Every component the open project holds, on every sheet.
    std::set<const void*> liveComponents()
    {
        std::set<const void*> live;
        std::function<void(TPlatine&)> visit = [&](TPlatine& s) {
            for (const auto& obj : s.Objects()) {
                live.insert(obj.get());
                if (auto* m = dynamic_cast<TMakro*>(obj.get()))
                    visit(*m->InnerSheet());
            }
        };
        visit(*form->MainSheet());
        return live;
    }

    // No element of the panel points at a component that is gone (compared, never touched).
    void expectNoElementOfAGoneComponent()
    {
        const std::set<const void*> live = liveComponents();
        for (TFP_Element* el : panel->RootDesign()->Elements())
            if (el->OwnerComponent)
                EXPECT_TRUE(live.count(el->OwnerComponent)) << el->ElementName;
    }

    QTemporaryDir dir;
    QString prog;
    QString previousDir;
    QString fileChoice;
    std::unique_ptr<FullDisk> disk;
    ManualRunTimer display, sim;
    std::unique_ptr<TForm1> form;
    TFrontplatte* panel = nullptr;
    MessageCapture messages;
};

} // namespace

// A record whose pins do not fit the class that reads it ends the open with "Ungültiger Eigenschaftswert":
// one case per family whose step and state code index pins at fixed places. A record that fits loads and
// runs.
TEST_F(FileSafety, RecordsThatDoNotFitTheirClassEndTheOpen)
{
    struct Case {
        const char* written;
        const char* readAs;  // the class name the damaged file names
        int inputs, outputs; // damaged counts written with the record (-1: the class's own)
        bool loads;
    };
    const Case cases[] = {
        {"TBTCNT4", "TBTCNT8", -1, -1, false},             // one byte changed: a larger counter of the family
        {"TBTCNTL", "TBTCNTL16", -1, -1, false},           // loadable counters index their data inputs
        {"TBTREG2", "TBTREG16", -1, -1, false},            // registers
        {"TBTREG8_T", "TBTREG4_T", -1, -1, false},         // latches with too many pins
        {"TBTSREG8", "TBTSREGL", -1, -1, false},           // shift registers
        {"TBT_I2C_Master", "TBT_I2C_Master", 2, 5, false}, // the bus master drives its pins by position
        {"TBTPin", "TBTPin", 0, 0, false},                 // a macro pin without its input
        {"TBTCNT4", "TBTCNT4D", -1, -1, true},             // the same pin layout: a safe load
    };
    RegisterComponentClasses();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.written) + " read as " + c.readAs);
        messages.answer(IDNO);
        form->NewProject();
        std::unique_ptr<TPersistent> obj = CreateObjectByName(c.written);
        auto* comp = dynamic_cast<TIOBauteil*>(obj.get());
        ASSERT_NE(comp, nullptr);
        obj.release();
        form->MainSheet()->Add(std::unique_ptr<TBauteil>(comp));
        if (c.inputs >= 0) {
            comp->SetInputCount(c.inputs);
            comp->SetOutputCount(c.outputs);
        }
        ASSERT_TRUE(form->SaveProject(path("good.prj")));
        QByteArray bytes = bytesOf(path("good.prj"));
        ASSERT_EQ(bytes.count(storedName(c.written)), 1);
        bytes.replace(storedName(c.written), storedName(c.readAs));
        writeBytes(path("damaged.prj"), bytes);

        messages.clear();
        messages.answer(IDNO);
        form->NewProject();
        messages.answer(IDNO);
        EXPECT_EQ(form->OpenProject(path("damaged.prj")), c.loads) << messages.lastText().toStdString();
        if (!c.loads) {
            EXPECT_TRUE(messages.lastText().contains(QString::fromUtf8(kInvalidPropertyValue)));
            continue;
        }
        // The run's start reads the states, steps and stops without reaching past a pin.
        form->StartRunFromKey();
        ASSERT_TRUE(RunActive());
        for (int i = 0; i < 3; ++i)
            sim.Fire();
        form->StopRunFromKey();
        EXPECT_FALSE(RunActive());
    }
}

TEST_F(FileSafety, HeaderAloneIsNoProject)
{
    place<TBTCNT4>(100, 100);
    const std::size_t objects = form->MainSheet()->Objects().size();
    writeBytes(path("header.prj"), QByteArray("\x02\x00\x00\x2E\x00", 5));
    messages.answer(IDNO);
    EXPECT_FALSE(form->OpenProject(path("header.prj")));
    ASSERT_FALSE(messages.empty());
    // The message names the file after the format error.
    EXPECT_TRUE(messages.lastText().startsWith(EFileFormatError::Text())) << messages.lastText().toStdString();
    EXPECT_TRUE(messages.lastText().contains("header.prj")) << messages.lastText().toStdString();
    EXPECT_EQ(messages.messages().back().caption, EFileFormatError::Caption());
    EXPECT_EQ(form->MainSheet()->Objects().size(), objects); // the open project stays
}

TEST_F(FileSafety, PositionsFarOffTheSheetAreBroughtBack)
{
    auto* c = place<TBTCNT4>(19000, 12345);
    (void)c;
    ASSERT_TRUE(form->SaveProject(path("far.prj")));
    QByteArray bytes = bytesOf(path("far.prj"));
    const QByteArray x = QByteArray("\x03", 1) + QByteArray("\x38\x4A", 2); // 19000 as Int16
    const QByteArray y = QByteArray("\x03", 1) + QByteArray("\x39\x30", 2); // 12345
    ASSERT_EQ(bytes.count(x + y), 1);
    bytes.replace(x + y, QByteArray("\x04\xFF\xFF\xFF\x7F\x04\x00\x00\x00\x80", 10)); // INT_MAX, INT_MIN
    writeBytes(path("far2.prj"), bytes);
    messages.answer(IDNO);
    ASSERT_TRUE(form->OpenProject(path("far2.prj"))) << messages.lastText().toStdString();
    TBTCNT4* back = nullptr;
    for (const auto& obj : form->MainSheet()->Objects())
        if (auto* k = dynamic_cast<TBTCNT4*>(obj.get()))
            back = k;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->X, 2 * TPlatine::kExtent);
    EXPECT_EQ(back->Y, -TPlatine::kExtent);
    const TRect b = back->GetBounds();
    EXPECT_GT(b.Right, b.Left);
    EXPECT_GT(b.Bottom, b.Top);
}

// A damaged library read through LoadBibo leaves no element bound to one of its freed components, so the next
// open touches nothing freed; a whole library binds none either.
TEST_F(FileSafety, DamagedLibraryThenProjectTouchesNothingFreed)
{
    buildWithPanel();
    ASSERT_TRUE(form->SaveProject(path("Panel.prj")));
    fileChoice = path("Lib.bib");
    form->SaveBibo1Click();
    const QByteArray library = bytesOf(path("Lib.bib"));
    ASSERT_GT(library.size(), 40);
    writeBytes(path("Bad.bib"), library.left(library.size() - 6)); // every object read, the trailer cut

    messages.clear();
    messages.answer(IDNO);
    fileChoice = path("Bad.bib");
    form->LoadBibo1Click();
    expectNoElementOfAGoneComponent();

    messages.answer(IDNO);
    ASSERT_TRUE(form->OpenProject(path("Panel.prj"))) << messages.lastText().toStdString();
    expectNoElementOfAGoneComponent();
    EXPECT_EQ(panel->RootDesign()->ElementCount(), 2);

    messages.answer(IDNO);
    fileChoice = path("Lib.bib");
    form->LoadBibo1Click();
    expectNoElementOfAGoneComponent();
    EXPECT_EQ(panel->RootDesign()->ElementCount(), 0); // a library brings no panel; the old elements went
    messages.answer(IDNO);
    ASSERT_TRUE(form->OpenProject(path("Panel.prj")));
    expectNoElementOfAGoneComponent();
}

// On a full disk a backup that cannot be written is told and the run starts (the backup is a copy), a failed
// run-state file at the stop is told, and a failed save is reported: every old file stays whole.
TEST_F(FileSafety, FullDiskIsToldAndOldFilesStay)
{
    place<TBTCNT4>(100, 100);
    ASSERT_TRUE(form->SaveProject(path("Count.prj")));
    form->StartRunFromKey();
    ASSERT_TRUE(RunActive());
    form->StopRunFromKey();
    const QByteArray backup = bytesOf(path("Backup.prj"));
    const QByteArray project = bytesOf(path("Count.prj"));
    const QByteArray states = bytesOf(path("COUNT_Default.set"));
    ASSERT_FALSE(backup.isEmpty());
    ASSERT_FALSE(states.isEmpty());
    place<TBTCNT8>(100, 400);

    disk->Fill();
    messages.clear();
    form->StartRunFromKey();
    EXPECT_TRUE(RunActive());
    // The message names the file the user never chose.
    EXPECT_TRUE(
        messages.lastText().startsWith("Datei \"" + path("Backup.prj") + "\" kann nicht erstellt werden. "))
        << messages.lastText().toStdString();
    form->StopRunFromKey();
    ASSERT_FALSE(RunActive());
    messages.clear();
    EXPECT_FALSE(form->SaveProject(path("Count.prj")));
    EXPECT_TRUE(
        messages.lastText().startsWith("Datei \"" + path("Count.prj") + "\" kann nicht erstellt werden. "))
        << messages.lastText().toStdString();
    disk->Free();
    EXPECT_EQ(bytesOf(path("Backup.prj")), backup);
    EXPECT_EQ(bytesOf(path("Count.prj")), project);

    // A run started with space left, stopped on a full disk.
    form->StartRunFromKey();
    ASSERT_TRUE(RunActive());
    sim.Fire();
    disk->Fill();
    messages.clear();
    form->StopRunFromKey();
    EXPECT_FALSE(RunActive());
    EXPECT_TRUE(messages.lastText().contains("COUNT_Default.set")) << messages.lastText().toStdString();
    disk->Free();
    EXPECT_EQ(bytesOf(path("COUNT_Default.set")), states);
}
