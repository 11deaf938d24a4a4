// Front-panel details as the user meets them: the help buttons of the switch and user-library dialogs, the
// aspect rule of a double click on a frame, the LED display's inner bevel, the browser element's page in its
// pictures, the manufacturer dialog's first link, a web submit to a settings list whose file does not fit,
// and the compiled program's companion web server.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QUrl>

#include "core/compiler.h"
#include "core/folders.h"
#include "core/project_file.h"
#include "core/property_page.h"
#include "core/run_state.h"
#include "core/translation.h"
#include "instruments/media/browser.h"
#include "instruments/media/register_media.h"
#include "io/manufacturer_links.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "panel/list_elements.h"
#include "panel/num_display.h"
#include "panel/panel_binding.h"
#include "panel/bt_displays.h"
#include "panel/bt_inputs.h"
#include "panel/panel_globals.h"
#include "panel/recording_host.h"
#include "panel/register_switches.h"
#include "panel/sizer.h"
#include "panel/switch_dlg.h"
#include "panel/web_protocol.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "shell/compile_dlg.h"
#include "shell/dll_dlg.h"
#include "shell/hardware_dlg.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

TEST(FrontPanelParts, HelpButtonsOpenTheirTopics)
{
    SetRuntimeMode(false);
    std::vector<int> topics;
    // The recorder refers to the local list of topics, so the previous viewer has to be back in
    // place before the test ends.
    auto previous = SetHelpViewer([&](const QString&, int, int data) {
        topics.push_back(data);
        return 1;
    });
    struct Case {
        const char* dialog;
        // A plain function pointer is enough because the lambdas capture nothing. It delays
        // building a dialog until its row is run.
        std::unique_ptr<QDialog> (*make)();
        int topic;
    } cases[] = {
        {"switch", [] { return std::unique_ptr<QDialog>(new TSchalterDlg()); }, 17900},
        {"user library", [] { return std::unique_ptr<QDialog>(new TDLLDlg()); }, 18515},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QDialog> dlg = c.make();
        // Without this flag the title bar has no question mark button for the user to press.
        EXPECT_TRUE(dlg->windowFlags() & Qt::WindowContextHelpButtonHint) << c.dialog;
        topics.clear();
        QEvent help(QEvent::EnterWhatsThisMode);
        // Qt sends this event when the question mark is pressed. sendEvent delivers it before
        // returning, so the topic is already recorded at the check.
        QCoreApplication::sendEvent(dlg.get(), &help);
        // Comparing the whole list also catches a topic that is opened twice.
        EXPECT_EQ(topics, std::vector<int>{c.topic}) << c.dialog;
    }
    SetHelpViewer(previous);
}

// The LED display's label has a 3 px inner bevel just inside the frame: black at first, then in the
// background colour the element is given.
TEST(FrontPanelParts, LedDisplayDrawsItsInnerBevel)
{
    // AddElement is given a class name, so the classes are registered first.
    RegisterPanelClasses();
    RegisterDisplayClasses();
    RegisterInputClasses();
    TDesign design;
    design.resize(300, 200);
    auto* led = static_cast<TLEDDisplay*>(design.AddElement("TLEDDisplay"));
    // The element must use its own background, or the colour set further down would not count.
    led->BackgroundFromPanel = false;
    led->setGeometry(10, 10, 160, 32);
    // The frame width is asked for, not assumed. The left bevel then covers columns f to f + 2,
    // and f + 3 is the first one inside it.
    const int f = led->FrameWidth();
    auto pixel = [&](int x) {
        QImage img;
        // Paints afresh on each call, so a colour change shows at once. Row 16 is the middle of
        // the 32 px height, clear of the bevel's upper and lower edges.
        led->PaintToBitmap(img);
        return img.pixelColor(x, 16);
    };
    for (int x : {f, f + 1, f + 2})
        EXPECT_EQ(pixel(x), QColor(0, 0, 0)) << x;
    EXPECT_NE(pixel(f + 3), QColor(0, 0, 0));
    led->SetHintergrundFarbe(0x0000FF); // red
    EXPECT_EQ(pixel(f + 1), QColor(255, 0, 0));
    // The columns run from 0 to 159 and the right frame begins at 160 - f, so this is the
    // outermost column of the right bevel. With a frame of 2 px it would be column 157.
    EXPECT_EQ(pixel(160 - f - 1), QColor(255, 0, 0));
}

// A view whose page the widget tree cannot paint (as a web engine's): the element's picture shows the page
// the control gives.
struct PageControl : IBrowserControl {
    explicit PageControl(QWidget* parent) : widget(new QWidget(parent)) {}
    // The control owns the widget although it also has a Qt parent. Deleting it here takes it off
    // the parent's list, so the control has to go before the parent destroys its children.
    ~PageControl() override { delete widget; }
    QWidget* Widget() override { return widget; }
    bool Busy() const override { return false; }
    QString LocationUrl() const override { return {}; }
    QString LocationName() const override { return {}; }
    void Navigate(const QString&, bool) override {}
    void Refresh() override {}
    void Forward() override {}
    void Back() override {}
    QImage PageImage() override
    {
        // Blue at the widget's present size: nothing else in the test paints blue, so this colour
        // in the element's picture proves that the page was asked for.
        QImage page(widget->size(), QImage::Format_RGB32);
        page.fill(QColor(0, 0, 255));
        return page;
    }
    QWidget* widget;
};

TEST(FrontPanelParts, BrowserElementPicturesShowThePage)
{
    RegisterPanelClasses();
    RegisterDisplayClasses();
    RegisterInputClasses();
    RegisterMediaClasses();
    // Starts from default panel settings, whatever earlier tests left behind.
    Panel() = PanelSettings{};
    // Has to be in place before the element is added, since the element gets its browser control
    // from this factory. The inner block destroys the element before the old factory returns.
    auto previous = SetBrowserControlFactory([](QWidget* parent) { return std::make_unique<PageControl>(parent); });
    {
        TDesign design;
        design.resize(400, 300);
        auto* browser = static_cast<TFP_Browser*>(design.AddElement("TFP_Browser"));
        ASSERT_NE(browser->Browser(), nullptr);
        QImage picture;
        browser->PaintToBitmap(picture);
        // The element keeps its default size, which must reach beyond 100 px both ways for this
        // point to lie on the page.
        EXPECT_EQ(picture.pixelColor(100, 100), QColor(0, 0, 255));
    }
    SetBrowserControlFactory(previous);
}

TEST(FrontPanelParts, ManufacturerDialogOpensTheFirstLinkThatIsSet)
{
    std::vector<QUrl> opened;
    auto previous = SetWebLinkOpener([&](const QUrl& url) { opened.push_back(url); });
    // An empty link is passed over and the next one opens. A first link that is set but is a local
    // file opens nothing, and the dialog does not go on to the second.
    struct Case {
        std::array<QString, 3> links;
        const char* first; // nullptr: nothing opens
    } cases[] = {
        {{"", "https://datasheet.example/", "https://shop.example/"}, "https://datasheet.example/"},
        {{"https://maker.example/", "https://datasheet.example/", ""}, "https://maker.example/"},
        {{"file:///etc/passwd", "https://datasheet.example/", ""}, nullptr},
        {{"", "", ""}, nullptr},
    };
    for (const Case& c : cases) {
        opened.clear();
        TManufacturerLinks links;
        links.Links = c.links;
        THerstellerDlg dlg(links);
        // No event loop runs before the check, so the link has to be opened within show itself.
        dlg.show();
        dlg.hide();
        dlg.show(); // only the first showing opens it
        if (c.first)
            EXPECT_EQ(opened, std::vector<QUrl>{QUrl(c.first)});
        else
            EXPECT_TRUE(opened.empty());
    }
    SetWebLinkOpener(previous);
}

// A settings file submitted from a web page that does not fit the project is refused without asking anyone
// at the station; the panel page says so. A file that fits loads.
TEST(FrontPanelParts, WebSubmitOfAMismatchingSettingsFileIsRefusedWithAStatus)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RegisterPanelClasses();
    RegisterDisplayClasses();
    RegisterInputClasses();
    RegisterSwitchClasses();
    // The status text compared further down is the German one.
    SetLanguageIndex(0);
    Panel() = PanelSettings{};
    SetRuntimeMode(false);
    SetRunActive(false);
    SetProjectFolder(dir.path());
    // Records messages that would otherwise be shown at the station; the list has to stay empty
    // through all three submits.
    MessageCapture messages;
    RecordingHost host;
    // The project file, the window title and the sections in the settings files all use the name
    // Anlage.
    host.projectFile = dir.filePath("Anlage.prj");
    auto window = std::make_unique<TFrontplatte>();
    window->SetHost(&host);
    window->SetTitle("Anlage");
    window->PublishMode = 2;
    auto* list = static_cast<TSetliste*>(window->RootDesign()->AddElement("TSetliste"));
    list->ElementName = "SL1";
    auto* select = static_cast<TAuswahlliste*>(window->RootDesign()->AddElement("TAuswahlliste"));
    // Settings are matched by element name: the section MainModul.Anlage.W1 belongs to this list.
    select->ElementName = "W1";
    select->SetItems({"a", "b", "c"});
    select->SetIndex(0);
    {
        IniFile fits(dir.filePath("Passt.EST"));
        // The project name is in capitals here and the file still counts as fitting Anlage.prj.
        fits.WriteString("Marlivox", "Project", "ANLAGE");
        fits.WriteInteger("MainModul.Anlage.W1", "Value", 2);
        fits.WriteInteger("MainModul.Anlage.SL1", "Index", 0);
        ASSERT_TRUE(fits.UpdateFile());
        // Names another project and an element X9 that the window does not have.
        IniFile foreign(dir.filePath("Fremd.EST"));
        foreign.WriteString("Marlivox", "Project", "ANDERE");
        foreign.WriteInteger("MainModul.Anlage.W1", "Value", 1);
        foreign.WriteInteger("MainModul.Anlage.X9", "Value", 1);
        ASSERT_TRUE(foreign.UpdateFile());
        // Has no project entry at all, so it does not count as a settings file.
        IniFile broken(dir.filePath("Kaputt.EST"));
        broken.WriteInteger("MainModul.Anlage.W1", "Value", 1);
        ASSERT_TRUE(broken.UpdateFile());
    }
    // The list is filled from the folder, so the three files must have been written by UpdateFile
    // before this.
    list->FillFileList();
    ASSERT_EQ(list->Count(), 3);
    // Entries carry the file name without its extension. The index is looked up so that the test
    // does not depend on their order; -1 means not listed.
    auto indexOf = [&](const char* entry) {
        for (int i = 0; i < list->Count(); ++i)
            if (list->Entry(i) == entry)
                return i;
        return -1;
    };
    auto submit = [&](const char* entry) {
        QStringList page;
        window->BuildWebPage(0, AnsiString(), page); // names the elements as the pages do
        window->ApplyWebAction(QStringLiteral("Client0.FPL0.MainModul.SL1=%1").arg(indexOf(entry)), 12);
        // Drops the page built before the action, so the returned text shows the state after it.
        page.clear();
        window->BuildWebPage(0, AnsiString(), page);
        return page.join('\n');
    };

    for (const char* entry : {"Fremd", "Kaputt"}) {
        const QString page = submit(entry);
        EXPECT_TRUE(messages.empty()) << entry << ": " << messages.lastText().toStdString();
        // Both refused files hold the value 1 for W1, so even a partly loaded file would move the
        // index away from 0.
        EXPECT_EQ(select->Index(), 0) << entry;
        EXPECT_FALSE(list->WebStatus.isEmpty()) << entry;
        EXPECT_TRUE(page.contains("<FONT COLOR=#FF0000>" + list->WebStatus.toHtmlEscaped() + "</FONT></BR>"))
            << entry;
    }
    // Left by the last refused file, Kaputt.
    EXPECT_EQ(list->WebStatus, QString::fromUtf8("Diese Datei enthält keine gültigen Einstellungen!"));
    // A file that loads after two refusals also has to clear the old status from the element and
    // from the page.
    const QString loaded = submit("Passt");
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(select->Index(), 2);
    EXPECT_TRUE(list->WebStatus.isEmpty());
    EXPECT_FALSE(loaded.contains("<FONT COLOR=#FF0000>"));
    // The window goes while its project folder is still set; then the program-wide folder is
    // emptied for the tests that follow.
    window.reset();
    SetProjectFolder(QString());
}

// The compiled folder holds the companion web server beside the program, runnable, so a compiled program
// that publishes its panel can start it.
TEST(FrontPanelParts, CompiledProgramGetsTheCompanion)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The working directory belongs to the whole process and is put back after the compile.
    const QString previousDir = QDir::currentPath();
    SetProgramFolder(dir.filePath("prog/"));
    SetUserDataFolder(dir.filePath("user/"));
    QDir().mkpath(dir.filePath("prog"));
    QDir().mkpath(dir.filePath("work"));
    const QString companion = dir.filePath(QStringLiteral("prog/") + kWebCompanionProgram);
    {
        QFile f(companion);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
    }
    // A newly written file has no right to run, and the test later asks for that right on the copy
    // in the compiled folder. It is set before the next copy because QFile::copy takes permissions
    // along.
    QFile::setPermissions(companion, QFile::permissions(companion) | QFileDevice::ExeOwner);
    const QString program = dir.filePath("prog/marlivox40");
    ASSERT_TRUE(QFile::copy(companion, program));

    MessageCapture messages;
    RegisterPanelClasses();
    RegisterDisplayClasses();
    RegisterInputClasses();
    TFrontplatte window;
    TProject project;
    // Saved first because the compile folder and the program's name are both derived from the
    // project's file name.
    project.SaveProject(dir.filePath("work/Web.prj"));
    SetProjectFolder(dir.filePath("work/"));
    TProgramCompilerServices services(&window);
    TProjectCompiler compiler(project, &services);
    compiler.Executable = program;
    const QString folder = DefaultCompileFolder(project.FileName(), ProjectFolder());
    const QString exe = compiler.Compile(folder, DefaultExecutableName(project.FileName()));
    // The program-wide settings are put back before the first check of the result: a failing
    // ASSERT leaves the test at once and would skip anything after it.
    QDir::setCurrent(previousDir);
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
    SetProjectFolder(QString());
    ASSERT_FALSE(exe.isEmpty()) << compiler.Log.join('\n').toStdString();
    EXPECT_EQ(compiler.Failures(), 0) << compiler.Log.join('\n').toStdString();
    // The name is appended directly, so the compile folder has to end with a separator.
    const QFileInfo copied(folder + kWebCompanionProgram);
    EXPECT_TRUE(copied.isFile());
    EXPECT_TRUE(copied.isExecutable());
    EXPECT_TRUE(compiler.Log.contains(QStringLiteral("mxwebserver ... OK"))) << compiler.Log.join('\n').toStdString();
}

} // namespace
