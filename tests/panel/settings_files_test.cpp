/*
 * Checks how a panel window writes, validates and reloads its settings file, which file name it
 * proposes, and what its options dialog applies. The fixture builds a fresh panel with two
 * switches for each test, in a temporary folder and with a recording host in place of the real
 * program. The tests then drive the panel through its button handlers or its save and load calls,
 * with file dialogs, message boxes and property pages answered by code. Results are read back from
 * the switches, the options, the recorded dialog calls and the files on disk. Language and run
 * flags are process-wide, so setup puts them in a known state first.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTabBar>
#include <QTemporaryDir>

#include "core/folders.h"
#include "core/project_file.h"
#include "core/property_page.h"
#include "core/run_state.h"
#include "core/translation.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "panel/panel_binding.h"
#include "panel/panel_globals.h"
#include "panel/web_link.h"
#include "panel/recording_host.h"
#include "panel/register_switches.h"
#include "panel/switch_element.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "support/bytes_read.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

// Opens without text mode, so the line ends stay CRLF and a layout can be compared byte for byte.
// A file that can't be opened gives an empty array, the same as an empty file.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT here leaves only this helper: the test is marked as failed, but the caller runs
// on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class SettingsFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        RegisterPanelClasses();
        RegisterSwitchClasses();
        SetLanguageIndex(0);
        if (!TranslationTableBuilt())
            BuildTranslationTable();
        // The panel settings are global as well; assigning a default object drops whatever an
        // earlier test in the same process left there.
        Panel() = PanelSettings{};
        SetWebLinkAllowed(false); // publishing here must not reach a server on the machine
        SetRuntimeMode(false);
        SetRunActive(false);
        f = std::make_unique<TFrontplatte>();
        f->SetHost(&host);
        f->SetBounds(QRect(10, 20, 300, 200));
        f->SetTitle("Anlage");
        // The save turns "Demo.prj" into the key "Project=DEMO", and the run-state file is
        // DEMO_Default.set, so expectations in several tests depend on this name.
        host.projectFile = dir.filePath("Demo.prj");
        s1 = addSwitch("S1");
        s2 = addSwitch("S2");
    }
    void TearDown() override
    {
        // The panel was given the address of the host and may use the property page services, so
        // it is destroyed while both still exist.
        f.reset();
        SetPropPageServices(saved);
    }

    // The cast is unchecked, so the class name in the string and the type in the cast must agree.
    // The element name ends up as the last part of its section, as in [MainModul.Anlage.S1].
    TSchalter* addSwitch(const char* name)
    {
        auto* s = static_cast<TSchalter*>(f->RootDesign()->AddElement("TSchalter"));
        s->ElementName = name;
        return s;
    }

    QTemporaryDir dir;
    RecordingHost host;
    std::unique_ptr<TFrontplatte> f;
    TSchalter* s1 = nullptr;
    TSchalter* s2 = nullptr;
    // Taken when the fixture is constructed, before SetUp and the test body, so it holds the
    // services as they were before a test replaced them.
    PropPageServices saved = GetPropPageServices();
};

// The settings file: every old section goes, "Project" comes first, then the window options in their order,
// the bounds of a normal window, then one section per element named by its qualified name.
TEST_F(SettingsFilesTest, SavedFileMatchesTheLayout)
{
    const QString file = dir.filePath("a.EST");
    // One foreign section and one with the panel's own section name: the first must vanish, and
    // the second must lose its stale key instead of being merged with the new ones.
    writeFile(file, "[Old]\r\nKey=1\r\n[Marlivox]\r\nStale=2\r\n");
    s1->SetEingeschaltet(true);
    f->Options.ToolbarMode = 2;
    f->Options.HelpFile = "Hilfe.pdf";
    ASSERT_TRUE(f->SaveSettingsFile(file));
    // Project comes from Demo.prj, the four bounds from QRect(10, 20, 300, 200), and ToolbarMode,
    // HelpFile and the Status of S1 from the lines above. The comparison covers key order, CRLF
    // and the absence of blank lines between sections, so a new option or another order has to be
    // entered here too.
    const QByteArray expected = "[Marlivox]\r\n"
                                "Project=DEMO\r\n"
                                "InternalBtn=0\r\n"
                                "OpenBtn=1\r\n"
                                "SaveBtn=1\r\n"
                                "HelpBtn=0\r\n"
                                "ToolTitel=0\r\n"
                                "ToolbarMode=2\r\n"
                                "Skalierbar=0\r\n"
                                "AutoSave=0\r\n"
                                "HelpFile=Hilfe.pdf\r\n"
                                "ShowHint=1\r\n"
                                "HintBtn=0\r\n"
                                "PrintBtn=1\r\n"
                                "CopyBtn=1\r\n"
                                "IconFile=\r\n"
                                "HWBtn=0\r\n"
                                "Color=14215660\r\n"
                                "FullScreen=0\r\n"
                                "Window state=0\r\n"
                                "Left=10\r\n"
                                "Top=20\r\n"
                                "Width=300\r\n"
                                "Height=200\r\n"
                                "[MainModul.Anlage.S1]\r\n"
                                "Status=1\r\n"
                                "[MainModul.Anlage.S2]\r\n"
                                "Status=0\r\n";
    EXPECT_EQ(readFile(file).toStdString(), expected.toStdString());
}

TEST_F(SettingsFilesTest, LoadingChecksProjectAndElements)
{
    const QString good = dir.filePath("good.EST");
    // The good file stores the switch and the option as on. Each case sets both to off before
    // loading, so they come back on only if the file was really applied.
    s1->SetEingeschaltet(true);
    f->Options.HWBtn = true;
    ASSERT_TRUE(f->SaveSettingsFile(good));
    const QByteArray goodBytes = readFile(good);

    struct Case {
        const char* name;
        QByteArray content;
        int answer;        // to the Yes/No warning
        bool loads;        // S1 comes back on, HWBtn on
        int messages;      // boxes shown
    };
    QByteArray unknown = goodBytes + "\r\n[MainModul.Anlage.Gone]\r\nStatus=1\r\n";
    QByteArray missingKey = goodBytes;
    // S2 keeps its section but loses its only key, so the element is known and yet its data is
    // incomplete. The replacement needs the exact saved text; if the layout changed, the file
    // would stay valid and the case would fail on its message count.
    missingKey.replace("[MainModul.Anlage.S2]\r\nStatus=0\r\n", "[MainModul.Anlage.S2]\r\n");
    QByteArray noProject = goodBytes;
    noProject.replace("Project=DEMO\r\n", "");
    // Without the project key the file is refused with one box, even though the prepared answer is
    // Yes. With an element mismatch, No ends after the warning with nothing applied, while Yes
    // loads the rest and brings up a second box.
    const Case cases[] = {
        {"matching", goodBytes, IDYES, true, 0},
        {"no project key", noProject, IDYES, false, 1},
        {"unknown element, No", unknown, IDNO, false, 1},
        {"unknown element, Yes", unknown, IDYES, true, 2},
        {"element check fails, Yes", missingKey, IDYES, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s1->SetEingeschaltet(false);
        f->Options.HWBtn = false;
        const QString file = dir.filePath("case.EST");
        writeFile(file, c.content);
        // A new capture for each case starts the message count at zero, and it has to exist before
        // the load that brings up the boxes.
        MessageCapture messages;
        messages.answer(c.answer);
        EXPECT_EQ(f->LoadSettingsFile(file), c.loads);
        EXPECT_EQ(s1->GetEingeschaltet(), c.loads);
        EXPECT_EQ(f->Options.HWBtn, c.loads);
        ASSERT_EQ(int(messages.messages().size()), c.messages);
        // Of the five cases, only the missing project key meets this condition: one box and no
        // load although the answer was Yes.
        if (c.messages == 1 && !c.loads && c.answer == IDYES)
            EXPECT_TRUE(messages.lastText().startsWith("Diese Datei enthält keine gültigen Einstellungen!"));
        if (c.messages >= 1 && c.content != noProject) {
            EXPECT_TRUE(messages.messages()[0].text.startsWith("Die Einstellungsdatei stimmt nicht"));
            EXPECT_EQ(messages.messages()[0].caption, "Warnung");
        }
        if (c.messages == 2)
            EXPECT_EQ(messages.messages()[1].caption, "Hinweis");
    }
}

// A file with a byte 0 near its start is no settings file: refused with the same words, without reading it
// whole, also when its settings would match behind the byte.
TEST_F(SettingsFilesTest, AFileThatIsNoTextIsRefusedFromItsHead)
{
    const QString good = dir.filePath("good.EST");
    ASSERT_TRUE(f->SaveSettingsFile(good));
    const struct {
        const char* what;
        // The eight bytes of the picture's head contain no 0, so the first one can only come from
        // the filling behind them. The second head needs the count constructor, because a string
        // literal would end at the 0.
        QByteArray head;
        qint64 size;
    } cases[] = {
        {"a picture of 400 MB", "\x89PNG\r\n\x1A\n", 400LL * 1024 * 1024},
        {"matching settings behind a byte 0", QByteArray(1, '\0') + readFile(good), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The size is a minimum: 0 in the second case becomes the length of the head, so the file
        // is neither cut nor extended.
        const QString file = SparseFile(dir.filePath("case.EST"), c.head, std::max<qint64>(c.size, c.head.size()));
        ASSERT_FALSE(file.isEmpty());
        s1->SetEingeschaltet(false);
        MessageCapture messages;
        const qint64 before = BytesReadByProcess();
        EXPECT_FALSE(f->LoadSettingsFile(file));
        // The counter covers the whole process, so the limit of 1 MiB leaves room for other reads,
        // yet reading the 400 MiB file whole would far exceed it.
        EXPECT_LT(BytesReadByProcess() - before, 1024 * 1024);
        EXPECT_FALSE(s1->GetEingeschaltet());
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_TRUE(messages.lastText().startsWith("Diese Datei enthält keine gültigen Einstellungen!"));
    }
}

TEST_F(SettingsFilesTest, DialogsProposeProjectNameThenLastLoadedFile)
{
    const QString file = dir.filePath("x.EST");
    host.dialogAnswer = file;
    f->SaveBtnClick();
    EXPECT_TRUE(host.lastSave);
    EXPECT_EQ(host.lastProposed, "DEMO.EST");
    EXPECT_TRUE(QFile::exists(file));

    // Loads the file just saved. From then on the full path is proposed instead of the bare name
    // made from the project.
    f->OpenBtnClick();
    EXPECT_FALSE(host.lastSave);
    // The host notes the proposal before it returns, so a cancelled dialog still shows what was
    // offered.
    host.dialogAnswer.clear(); // Cancel
    f->SaveBtnClick();
    EXPECT_EQ(host.lastProposed, file);

    // This host names no project and answers with Cancel, so the fallback name is proposed.
    TFrontplatte unsaved;
    RecordingHost none;
    unsaved.SetHost(&none);
    unsaved.SaveBtnClick();
    EXPECT_EQ(none.lastProposed, "Neues_Projekt.EST");
}

// F2 proposes the project's name in the code page's upper case, and the file's "Project" key holds it: "ß"
// and "µ" stay, "ä" becomes "Ä". The run-state file of the project has the same name.
TEST_F(SettingsFilesTest, TheProposedNameKeepsSharpSAndMicro)
{
    // Full Unicode upper case would turn "ß" into "SS" and "µ" into a Greek capital letter, giving
    // a different file name; "½" has no upper case at all.
    const struct {
        const char* project;
        const char* proposed;
    } cases[] = {
        {"Straße.prj", "STRAßE.EST"},
        {"Strom 5µA.prj", "STROM 5µA.EST"},
        {"Übung Straße ½.prj", "ÜBUNG STRAßE ½.EST"},
        {"Gerät.prj", "GERÄT.EST"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.project);
        // A new panel for each case, since a path remembered from an earlier one could take the
        // place of the project name.
        TFrontplatte panel;
        RecordingHost named;
        panel.SetHost(&named);
        named.projectFile = dir.filePath(QString::fromUtf8(c.project));
        const QString file = dir.filePath(QString::fromUtf8(c.proposed));
        named.dialogAnswer = file;
        panel.SaveBtnClick();
        EXPECT_EQ(named.lastProposed, QString::fromUtf8(c.proposed));
        // Chopping four characters removes ".EST": "GERÄT.EST" must give the key "GERÄT" and the
        // run-state name "GERÄT_Default".
        EXPECT_EQ(IniFile(file).ReadString("Marlivox", "Project"), QString::fromUtf8(c.proposed).chopped(4));
        EXPECT_EQ(QFileInfo(RunStateFileName(named.projectFile)).completeBaseName(),
                  QString::fromUtf8(c.proposed).chopped(4) + "_Default");
    }
}

// The options dialog edits copies: OK applies them and writes the window section of the run-state file,
// Cancel changes nothing. The row for the dialog's own button exists only in design mode.
TEST_F(SettingsFilesTest, OptionsDialogAppliesOnOkOnly)
{
    std::vector<std::string> captions;
    // Captured by reference, so changing it later switches the same handler from Cancel to OK.
    int result = kPropOk;
    PropPageServices services = saved;
    services.showPage = [&](TPropPage& page) {
        captions.clear();
        // Rows are found by their German caption, which relies on the language set in SetUp, and
        // are cast unchecked, so each caption must belong to the row type named. The edits are
        // made before the result is returned, so Cancel has real changes to discard.
        for (auto& row : page.RowList) {
            captions.push_back(row->RowCaption);
            if (row->RowCaption == "Titel")
                static_cast<TEditProp*>(row.get())->Text = "Halle";
            if (row->RowCaption == "Name")
                static_cast<TEditProp*>(row.get())->Text = "Pumpen";
            if (row->RowCaption == "Kleine Titelzeile" || row->RowCaption == "Konfiguration: Hardware")
                static_cast<TCheckProp*>(row.get())->Checked = true;
            if (row->RowCaption == "Letzte Einstellung merken")
                static_cast<TCheckProp*>(row.get())->Checked = false;
            if (row->RowCaption == "Refresh [s]")
                static_cast<TSpinProp*>(row.get())->Value = 30;
        }
        return result;
    };
    SetPropPageServices(services);

    // The preset is off while the switch is on, so a return to the preset is visible.
    s1->StandardZustand = false;
    s1->SetEingeschaltet(true);
    result = kPropCancel;
    f->SetupBtnClick();
    EXPECT_EQ(f->Title, "Anlage");
    EXPECT_EQ(f->TabName(0), AnsiToQ(TDesign::DefaultPanelName(0)));
    EXPECT_FALSE(f->Options.HWBtn);
    EXPECT_TRUE(s1->GetEingeschaltet());
    ASSERT_FALSE(captions.empty());
    EXPECT_EQ(captions.front(), "Optionen");
    EXPECT_NE(std::find(captions.begin(), captions.end(), "Konfiguration: Frontplatte"), captions.end());
    EXPECT_EQ(captions.back(), "Refresh [s]");

    result = kPropOk;
    f->SetupBtnClick();
    EXPECT_EQ(f->Title, "Halle");
    EXPECT_EQ(f->windowTitle(), "Halle");
    EXPECT_EQ(f->TabName(0), "Pumpen");
    EXPECT_TRUE(f->Options.ToolTitel);
    EXPECT_TRUE(f->Options.HWBtn);
    EXPECT_EQ(f->WebRefreshSeconds, 30);
    EXPECT_FALSE(s1->GetEingeschaltet()); // without "Remember last setting" the elements return to their preset
    // The file name comes from the project, not from the title, so renaming the panel to "Halle"
    // doesn't move it. An element section would already carry the new title, which is why that
    // name is looked up.
    IniFile state(dir.filePath("DEMO_Default.set"));
    EXPECT_TRUE(state.ReadBool("Marlivox", "ToolTitel", false));
    EXPECT_FALSE(state.SectionExists("MainModul.Halle.S1")); // options only

    f->SetRunMode(true);
    // The handler again unticks "Letzte Einstellung merken" and answers OK, which reset the switch
    // to off in design mode; now it has to stay on.
    s1->SetEingeschaltet(true);
    f->SetupBtnClick();
    EXPECT_EQ(std::find(captions.begin(), captions.end(), "Konfiguration: Frontplatte"), captions.end());
    EXPECT_TRUE(s1->GetEingeschaltet()); // no reset during a run
}

} // namespace
