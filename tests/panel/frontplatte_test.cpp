#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>

#include "core/folders.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "core/translation.h"
#include "panel/decorations.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "panel/leds.h"
#include "panel/panel_globals.h"
#include "panel/recording_host.h"
#include "panel/screen_place.h"
#include "panel/sizer.h"
#include "panel/test_elements.h"
#include "panel/web_link.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

class FrontplatteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterPanelTestClasses();
        Panel() = PanelSettings{};
        SetWebLinkAllowed(false); // publishing here must not reach a server on the machine
        SetRuntimeMode(false);
        SetRunActive(false);
        f = std::make_unique<TFrontplatte>();
        f->resize(500, 400);
    }
    void TearDown() override { f.reset(); }

    TFP_Element* add(const char* cls, int panel, QRect g = QRect(40, 40, 60, 20))
    {
        TDesign* root = f->RootDesign();
        TFP_Element* el = root->AddElement(cls);
        el->setGeometry(g);
        el->SetFrontplattenNR(panel);
        return el;
    }
    bool shown(const char* button) const { return f->ButtonShown(button); }

    QByteArray windowBlock()
    {
        QByteArray bytes;
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        TWriter w(b, 4096);
        f->WriteProjectPart(w);
        w.FlushBuffer();
        return bytes;
    }

    std::unique_ptr<TFrontplatte> f;
    MessageCapture messages;
};

} // namespace

TEST_F(FrontplatteTest, CreationStateAndInterface)
{
    ScopedLanguage english(kEnglish);
    EXPECT_EQ(FrontPanel(), f.get());
    EXPECT_EQ(FrontplatteWindow(), f.get());
    EXPECT_EQ(HiddenPanel(), f->HiddenParkingPanel());
    EXPECT_EQ(f->TabCount(), 1);
    EXPECT_FALSE(f->RunMode());
    EXPECT_EQ(f->CurrentDesign(), f->RootDesign());
    EXPECT_TRUE(f->RootDesign()->isEditing());
    EXPECT_EQ(Panel().GridSize, 16);
    EXPECT_FALSE(f->RememberLastSetting());
    EXPECT_EQ(TDesign::DefaultPanelName(2), "Front panel 3");
}

TEST_F(FrontplatteTest, PanelTabsAddRenameMoveAndDelete)
{
    auto* a = add("TRahmen", 0);
    f->RootDesign()->SelectElement(0);
    f->NeueFrontplatte1Click(); // the selection moves onto the new panel
    ASSERT_EQ(f->TabCount(), 2);
    EXPECT_EQ(f->TabIndex(), 1);
    EXPECT_EQ(a->FrontplattenNR(), 1);
    EXPECT_TRUE(f->TabControl1()->isVisibleTo(f.get()));
    f->SetTabName(1, "Anlage");
    EXPECT_EQ(f->TabName(1), "Anlage");

    // Panel 0 is empty now and may go; the elements of panel 1 move down with their tab.
    f->SetTabIndex(0);
    f->TabControl1Change();
    f->Lschen1Click();
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(f->TabCount(), 1);
    EXPECT_EQ(f->TabName(0), "Anlage");
    EXPECT_EQ(a->FrontplattenNR(), 0);

    // A panel with elements is refused; so is the last panel even when empty.
    f->Lschen1Click();
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(f->TabCount(), 1);
    f->RootDesign()->RemoveElement(a);
    f->Lschen1Click();
    EXPECT_EQ(f->TabCount(), 1);

    // Moving a tab exchanges the panel numbers, so every element stays with its tab.
    f->AddPanel();
    f->AddPanel();
    auto* on1 = add("TRahmen", 1);
    auto* on2 = add("TRahmen", 2);
    f->SetTabName(2, "Drei");
    f->SetTabIndex(2);
    f->Nachlinks1Click();
    EXPECT_EQ(f->TabIndex(), 1);
    EXPECT_EQ(f->TabName(1), "Drei");
    EXPECT_EQ(on2->FrontplattenNR(), 1);
    EXPECT_EQ(on1->FrontplattenNR(), 2);
    f->Nachrechts1Click();
    EXPECT_EQ(f->TabName(2), "Drei");
    EXPECT_EQ(on2->FrontplattenNR(), 2);
    // Deleting the last tab (empty) selects the new last tab.
    f->RootDesign()->RemoveElement(on2);
    f->SetTabIndex(2);
    f->Lschen1Click();
    EXPECT_EQ(f->TabCount(), 2);
    EXPECT_EQ(f->TabIndex(), 1);
    // Elements of panels not shown are parked.
    f->SetTabIndex(0);
    f->TabControl1Change();
    EXPECT_TRUE(on1->IsParked());
    // Elements with a panel number beyond the tabs get tabs of their own.
    add("TRahmen", 4);
    f->CheckeFrontplattenNummern();
    EXPECT_EQ(f->TabCount(), 5);
    EXPECT_EQ(f->TabIndex(), 4);
}

TEST_F(FrontplatteTest, RunModeShowsRunButtonsAndReleasesFrames)
{
    add("TRahmen", 0);
    f->RootDesign()->SelectElement(0);
    f->Options.OpenBtn = true;
    f->Options.HintBtn = false;
    f->Options.HWBtn = false;
    f->SetRunMode(false);
    // Editing: the run-mode buttons never, the other six always.
    EXPECT_FALSE(shown("OpenBtn"));
    EXPECT_FALSE(shown("SaveBtn"));
    EXPECT_FALSE(shown("HintBtn"));
    for (const char* b : {"DlgBtn", "HelpBtn", "HWBtn", "PrintBtn", "CopyBtn", "InternalBtn"})
        EXPECT_TRUE(shown(b)) << b;
    EXPECT_FALSE(f->StatusBar()->isHidden());
    EXPECT_EQ(f->BorderStyle(), TFormBorderStyle::Sizeable);

    const QRect designBounds = f->geometry();
    f->SetRunMode(true);
    EXPECT_TRUE(f->RunMode());
    EXPECT_EQ(f->RestoreBounds, designBounds);
    EXPECT_TRUE(f->RootDesign()->Frames().empty());
    EXPECT_FALSE(f->RootDesign()->isEditing());
    EXPECT_TRUE(f->RootDesign()->Element(0)->ElementEnabled());
    EXPECT_TRUE(f->StatusBar()->isHidden());
    EXPECT_TRUE(shown("OpenBtn"));
    EXPECT_TRUE(shown("SaveBtn"));
    EXPECT_FALSE(shown("HintBtn"));
    EXPECT_FALSE(shown("HWBtn"));
    EXPECT_FALSE(shown("InternalBtn"));
    EXPECT_TRUE(shown("CopyBtn"));
    EXPECT_EQ(f->BorderStyle(), TFormBorderStyle::Single);

    f->SetRunMode(false);
    EXPECT_TRUE(f->RootDesign()->isEditing());
    EXPECT_FALSE(f->RootDesign()->Element(0)->ElementEnabled());

    const struct {
        bool editing, run, w, s, full;
        TFormBorderStyle style;
    } styles[] = {
        {true, false, false, false, true, TFormBorderStyle::Sizeable},
        {true, false, true, false, false, TFormBorderStyle::SizeToolWin},
        {false, true, false, false, true, TFormBorderStyle::None},
        {false, true, true, true, false, TFormBorderStyle::SizeToolWin},
        {false, true, true, false, false, TFormBorderStyle::ToolWindow},
        {false, true, false, true, false, TFormBorderStyle::Sizeable},
        {false, false, false, true, false, TFormBorderStyle::Single},
    };
    for (const auto& c : styles)
        EXPECT_EQ(TFrontplatte::BorderStyleFor(c.editing, c.run, c.w, c.s, c.full), c.style);
}

TEST_F(FrontplatteTest, KeysReachHooksButtonsAndHotkeys)
{
    RecordingHost host;
    f->SetHost(&host);
    const int& stops = host.stops;
    const int& starts = host.starts;
    const int& hardware = host.hardware;
    auto* el = static_cast<TTestElement*>(add("TTestElement", 0));
    el->Hotkeys[0].SetKey('A');
    f->FormKeyDown(0x1B, 0);
    f->FormKeyDown(0x78, 0);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(starts, 1);
    f->FormKeyDown('A', 0); // design mode: no hot keys
    EXPECT_TRUE(el->Pressed.empty());

    f->SetRunMode(true);
    f->FormKeyDown(0x75, 0); // F6 with its button hidden does nothing
    EXPECT_EQ(hardware, 0);
    f->FormKeyDown('A', 0);
    f->FormKeyUp('A', 0);
    EXPECT_EQ(el->Pressed, std::vector<int>{0});
    EXPECT_EQ(el->Released, std::vector<int>{0});

    // F4 copies the panel picture to the clipboard.
    QGuiApplication::clipboard()->clear();
    f->FormKeyDown(0x73, 0);
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), f->size());
    EXPECT_EQ(f->ToolPanel()->height(), 2); // collapsed until the tool-bar logic opens it again

    // Design mode: cursor keys move the selection by a grid step, with Ctrl by one pixel.
    f->SetRunMode(false);
    f->RootDesign()->SelectElement(0);
    f->FormKeyDown(0x27, 0);
    f->FormKeyDown(0x28, 0x04);
    f->RootDesign()->DeselectElement(-1);
    EXPECT_EQ(el->pos(), QPoint(56, 41));
    EXPECT_EQ(Panel().GridSize, 16);
}

TEST_F(FrontplatteTest, WindowBlockRoundTripAndVersionDefaults)
{
    f->SetTitle(std::string(60, 'T'));
    f->AddPanel();
    f->SetTabName(1, "Zwei");
    f->Options.AutoSave = true;
    f->Options.HelpFile = "hilfe.pdf";
    f->Print.Comments = {"a", "b"};
    f->Print.ZoomFactor = 1.5L;
    f->SetPublishMode(2);
    Panel().PanelColour = 0x0000FF;
    f->setGeometry(20, 30, 440, 320);
    const QByteArray first = windowBlock();

    f->SetTitle("x");
    f->Options = FrontOptions{};
    Panel().PanelColour = 0;
    {
        QByteArray copy = first;
        QBuffer b(&copy);
        b.open(QIODevice::ReadOnly);
        TReader r(b, 4096);
        f->ReadProjectPart(r, 46);
        EXPECT_EQ(r.GetPosition(), first.size());
    }
    EXPECT_EQ(f->Title, std::string(50, 'T')); // the title field holds 50 characters
    EXPECT_EQ(f->TabCount(), 2);
    EXPECT_EQ(f->TabName(1), "Zwei");
    EXPECT_TRUE(f->Options.AutoSave);
    EXPECT_EQ(f->Options.HelpFile, "hilfe.pdf");
    EXPECT_EQ(f->Print.Comments.size(), 2u);
    EXPECT_EQ(f->PublishMode, 2);
    EXPECT_EQ(Panel().PanelColour, 0x0000FFu);
    EXPECT_EQ(f->geometry(), QRect(20, 30, 440, 320));
    EXPECT_EQ(windowBlock(), first);

    // Version 2: bounds and title only; one default tab and the old defaults.
    QByteArray v2 = first.left(8 + 51);
    QBuffer b(&v2);
    b.open(QIODevice::ReadOnly);
    TReader r(b, 4096);
    f->ReadProjectPart(r, 2);
    EXPECT_EQ(f->TabCount(), 1);
    EXPECT_TRUE(f->Options.AutoSave);
    EXPECT_TRUE(f->Options.Skalierbar);
    EXPECT_FALSE(f->Options.DlgBtn);
    EXPECT_EQ(Panel().PanelColour, kDefaultPanelColour);
}

TEST_F(FrontplatteTest, RunStateFileKeepsOptionsAndElementSettings)
{
    QTemporaryDir dir;
    const QString project = dir.filePath("Anlage.prj");
    f->Options.CopyBtn = false;
    f->Options.ToolbarMode = 2;
    f->SetRunMode(true);
    f->SaveDefaultSettings(project);
    IniFile ini(dir.filePath("ANLAGE_Default.set"));
    EXPECT_EQ(ini.ReadInteger("Marlivox", "ToolbarMode", -1), 2);
    EXPECT_FALSE(ini.ReadBool("Marlivox", "CopyBtn", true));
    EXPECT_TRUE(ini.ValueExists("Marlivox", "Left"));

    // At a run start the options stay the project's (the file may hold a change that was never saved).
    f->Options.CopyBtn = true;
    f->Options.ToolbarMode = 0;
    f->LoadDefaultSettings(project);
    EXPECT_TRUE(f->Options.CopyBtn);
    EXPECT_EQ(f->Options.ToolbarMode, 0);
    EXPECT_TRUE(f->RunMode()); // loading at a start keeps the run mode
    f->SetRunMode(false);

    // A settings file ("*.EST") brings its options.
    const QString settings = dir.filePath("Anlage.EST");
    f->Options.CopyBtn = false;
    f->Options.ToolbarMode = 2;
    ASSERT_TRUE(f->SaveSettingsFile(settings));
    f->Options.CopyBtn = true;
    f->Options.ToolbarMode = 0;
    ASSERT_TRUE(f->LoadSettingsFile(settings));
    EXPECT_FALSE(f->Options.CopyBtn);
    EXPECT_EQ(f->Options.ToolbarMode, 2);
}

TEST_F(FrontplatteTest, NewProjectAndPanelMessage)
{
    add("TRahmen", 0);
    f->AddPanel();
    f->Options.AutoSave = false;
    f->NewProject();
    EXPECT_EQ(f->RootDesign()->ElementCount(), 0);
    EXPECT_EQ(f->TabCount(), 1);
    EXPECT_TRUE(f->Options.AutoSave);
    EXPECT_EQ(Panel().PanelColour, kDefaultPanelColour);

    int prints = 0;
    f->OnPrint = [&](bool preview) {
        EXPECT_FALSE(preview);
        ++prints;
    };
    f->AddPanel();
    f->SetTabIndex(0);
    f->SelectPanelMessage(2);
    EXPECT_EQ(f->TabIndex(), 1);
    EXPECT_EQ(prints, 0);
    f->SelectPanelMessage(0x1001);
    EXPECT_EQ(f->TabIndex(), 0);
    EXPECT_EQ(prints, 1);
    f->SelectPanelMessage(9); // no such panel
    EXPECT_EQ(f->TabIndex(), 0);
}

// The window frame is kept on the screen: a frame larger than the screen is made as large as the screen, its
// top-left corner stays on the screen, and what lies beyond the right and the bottom edge moves it back.
TEST(FitOnScreen, FrameRectanglesAgainstScreens)
{
    struct Case {
        QRect frame;
        QRect screen;
        QRect expected;
    };
    const QRect hd(0, 0, 1920, 1080);
    const Case cases[] = {
        {{100, 100, 400, 300}, hd, {100, 100, 400, 300}},    // inside: stays
        {{100, -10, 400, 300}, hd, {100, 0, 400, 300}},      // title bar above the edge
        {{-50, 20, 400, 300}, hd, {0, 20, 400, 300}},        // left of the screen
        {{1800, 900, 400, 300}, hd, {1520, 780, 400, 300}},  // beyond right and bottom
        {{3000, 2000, 400, 300}, hd, {1520, 780, 400, 300}}, // far off (a larger screen before)
        {{10, 10, 2000, 1200}, hd, {0, 0, 1920, 1080}},      // larger than the screen: as large as the screen
        {{30, 20, 1268, 965}, {0, 0, 1280, 800}, {12, 0, 1268, 800}}, // taller only: as high as the screen
        {{30, 20, 1268, 965}, {0, 0, 640, 400}, {0, 0, 640, 400}},    // the same at scale 2
        {{0, 0, 400, 300}, {0, 32, 1920, 1048}, {0, 32, 400, 300}},   // below a panel at the top
        {{0, 0, 1268, 965}, {0, 32, 1280, 768}, {0, 32, 1268, 768}},  // larger, below a panel at the top
        {{-1900, 50, 400, 300}, {-1920, 0, 1920, 1080}, {-1900, 50, 400, 300}}, // a screen at the left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame.x() << "," << c.frame.y() << " " << c.frame.width() << "x"
                                        << c.frame.height());
        EXPECT_EQ(FitOnScreen(c.frame, c.screen), c.expected);
    }
}

TEST(KeepFormsOnScreen, FormsBeyondTheScreenLineUpFrom50InStepsOf20)
{
    const std::vector<QPoint> positions = {{10, 10}, {2000, 10}, {10, 1200}, {1920, 1080}, {1921, 5}};
    const std::vector<QPoint> expected = {{10, 10}, {50, 50}, {70, 70}, {1920, 1080}, {90, 90}};
    EXPECT_EQ(KeepFormsOnScreen(positions, QSize(1920, 1080)), expected);
}

TEST_F(FrontplatteTest, DesignModeHelpDisplayChangeAndActivation)
{
    struct Call {
        QString file;
        int command, topic;
    };
    std::vector<Call> calls;
    HelpViewer previous =
        SetHelpViewer([&](const QString& file, int command, int topic) {
            calls.push_back({file, command, topic});
            return 1;
        });
    // F1 while designing: the program's help file in the program folder at its table of contents.
    f->FormKeyDown(0x70, 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].file, ProgramFolder() + "Marlivox40.CHM");
    EXPECT_EQ(calls[0].command, 1);
    // In run mode F1 belongs to the help button, hidden here.
    f->SetRunMode(true);
    f->FormKeyDown(0x70, 0);
    f->SetRunMode(false);
    EXPECT_EQ(calls.size(), 1u);
    SetHelpViewer(std::move(previous));

    // A display change resizes the root design only while it is shown full screen (not aligned).
    TDesign* root = f->RootDesign();
    const QSize aligned = root->size();
    f->DisplayChanged(QSize(1600, 900));
    EXPECT_EQ(root->size(), aligned);
    f->Options.FullScreen = true;
    f->ShowDesign(root);
    const QSize screen = f->screen()->geometry().size();
    EXPECT_EQ(root->size(), QSize(screen.width(), screen.height() - 2));
    f->DisplayChanged(QSize(1600, 900));
    EXPECT_EQ(root->size(), QSize(1600, 900));

    // Activating the window refreshes the transparent elements of the design shown.
    root->RefreshPending = true;
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(f.get(), &activate);
    EXPECT_FALSE(root->RefreshPending);
}
