// Small things the user reads, in the program as it starts: the letters of the menus, the titles of the
// dialogs a device page opens, the LED display's reading at the size it is placed with, file names in message
// boxes as they are written, the file a failed save names, the frame dialog's preview and the updater's box, and
// the numeric and text displays' readings at every size.

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRadioButton>
#include <QTcpServer>

#include "app/dialog_texts.h"
#include "app/sheet_builder.h"
#include "components/analog/analog_arith.h"
#include "components/text/text_convert.h"
#include "core/colors.h"
#include "core/numtext.h"
#include "core/update_check.h"
#include "panel/bt_displays.h"
#include "panel/num_display.h"
#include "panel/panel_binding.h"
#include "platform/paths.h"
#include "shell/sheet_view.h"
#include "shell/startup.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 30000;

// The program as it starts in one language, at the toolkit's font.
class UserTexts : public DialogSession {
protected:
    void SetUp() override
    {
        // The user's answers in the file dialogs: the path a test names.
        program.options.fileDialog = [this](const FileDialogRequest&) { return chosenFile; };
        DialogSession::SetUp();
        if (HasFatalFailure())
            return;
        form->FormShow({});
    }
    QString chosenFile;
};

class InEachLanguage : public UserTexts, public ::testing::WithParamInterface<int> {
protected:
    TextLook look() const override { return {GetParam(), 9}; }
};

class InGerman : public UserTexts {
protected:
    TextLook look() const override { return {kGerman, 9}; }

    // A component of `displayClass` on the main sheet at `row`, fed by `source` (placed before it on the row
    // and set by `set`); the element it shows on the panel.
    template <class Source>
    TFP_Element* fedDisplay(const char* sourceClass, const std::function<void(Source&)>& set,
                            const char* displayClass, int row)
    {
        SheetBuilder b(*form->MainSheet());
        auto* source = dynamic_cast<Source*>(b.Place(sourceClass, 0, row));
        EXPECT_NE(source, nullptr) << sourceClass;
        if (!source)
            return nullptr;
        set(*source);
        TIOBauteil* display = b.Attach(displayClass, 300, source, 0);
        EXPECT_NE(display, nullptr) << displayClass;
        return display ? BindFrontElement(*panel->RootDesign(), *display) : nullptr;
    }
    // What the element shows in a run started with F9 (one step and one display tick), stopped with Esc.
    QImage shownInARun(QWidget& element)
    {
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([this] { return QGuiApplication::focusWindow() == form->windowHandle(); },
                                    kLimitMs));
        QTest::keyClick(form->SheetView(), Qt::Key_F9);
        EXPECT_TRUE(QTest::qWaitFor([] { return RunActive(); }, kLimitMs));
        program.sim.Fire();
        program.display.Fire();
        const QImage image = element.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QTest::keyClick(form->SheetView(), Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([] { return !RunActive(); }, kLimitMs));
        return image;
    }
};

// ---- menu letters

// The items of each menu that answer the same letter, as "menu: letter: item item" (object names, sorted).
std::set<std::string> LetterClashes(const TForm1& form)
{
    std::set<std::string> clashes;
    const auto walk = [&clashes](const std::string& menu, const QList<QAction*>& actions) {
        std::map<int, std::set<std::string>> byLetter;
        for (QAction* a : actions) {
            if (a->isSeparator())
                continue;
            const QKeySequence letter = QKeySequence::mnemonic(a->text());
            if (letter.isEmpty())
                continue;
            const QString name = a->menu() ? a->menu()->objectName() : a->objectName();
            byLetter[letter[0].toCombined() & ~Qt::KeyboardModifierMask].insert(
                name.isEmpty() ? a->text().toStdString() : name.toStdString());
        }
        for (const auto& [letter, names] : byLetter) {
            if (names.size() < 2)
                continue;
            std::string clash = menu + ": " + QKeySequence(letter).toString().toStdString() + ":";
            for (const std::string& n : names)
                clash += " " + n;
            clashes.insert(clash);
        }
    };
    walk(form.menuBar()->objectName().toStdString(), form.menuBar()->actions());
    // Every menu of the program's windows: the main menu's, the component menu, the panel's and the
    // designs' context menus, the library's and the instruments' menus.
    for (const QMenu* menu : form.findChildren<QMenu*>()) {
        std::string name =
            menu->objectName().isEmpty() ? menu->title().toStdString() : menu->objectName().toStdString();
        // The bar's own overflow menu holds the bar's items that find no room.
        if (name.empty() && qobject_cast<const QMenuBar*>(menu->parent()))
            name = form.menuBar()->objectName().toStdString();
        walk(name, menu->actions());
    }
    return clashes;
}

// Only the menus the program's menu tables give with one letter for two items keep them (the letters as those
// tables give them in each language); every item added beside them has a letter of its own.
TEST_P(InEachLanguage, MenuLettersClashOnlyWhereTheMenuTablesGiveThem)
{
    const std::map<int, std::set<std::string>> given = {
        {kGerman,
         {"HauptMenu: F: Fenster1 Frontplatte1", // "&Frontplatte", "&Fenster"
          "Datei1: B: Beenden1 Beispiele1"}},    // "&Beispiele...", "&Beenden"
        {kEnglish,
         {"HauptMenu: F: Datei1 Frontplatte1",                 // "&File", "&Front panel"
          "Bearbeiten1: C: Aufrumen1 Ausschneiden1 Kopieren1", // "&Cut", "&Copy", "&Clean up"
          "Bearbeiten1: D: Duplizieren1 Lschen1"}},            // "&Duplicate", "&Delete"
        {kFrench,
         {"HauptMenu: F: Datei1 Fenster1",                      // "&Fichier", "&Fenêtre"
          "Datei1: C: Compilieren Speichernals1",               // "Sauvegarder &comme...", "&Compiler..."
          "Datei1: I: Drucken1 Makroimportieren1",              // "&Importer macro...", "&Imprimer..."
          "Bearbeiten1: C: Ausschneiden1 Einfgen1 Kopieren1"}}, // "&Couper", "&Copier", "&Coller"
    };
    EXPECT_EQ(LetterClashes(*form), given.at(GetParam()));
}

// ---- titles of the dialogs a device page opens

// The pins dialog of three devices' pages (⇄) is "Pins & Ports" and the request list editor "Modbus Client",
// in every language: never the device's name; each is left with Abbrechen, and the page too.
TEST_P(InEachLanguage, DialogsOfADevicePageKeepTheirOwnTitles)
{
    for (const char* device : {"TAD210", "TSerai812", "THT_USB_8841"})
        openComponent<TDefault_Dlg>(device, [&](TDefault_Dlg& page) {
            ASSERT_TRUE(page.PinBtn->isVisible()) << device;
            expectDialog<TPinPortDlg>(
                std::string(device) + " pins", [&page] { click(page.PinBtn); },
                [device](TPinPortDlg& pins) {
                    EXPECT_EQ(pins.windowTitle(), QStringLiteral("Pins & Ports")) << device;
                    click(pins.CancelBtn);
                });
            click(page.CancelBtn);
        });
    openRow<TModbusRequestListDlg>("TModbusList", Translate("Konfiguration"),
                                   [](TModbusRequestListDlg& editor) {
                                       EXPECT_EQ(editor.windowTitle(), QStringLiteral("Modbus Client"));
                                   });
}

// ---- the updater

// The search of "Internet Update" when the server does not answer: the box is captioned "Update" in every
// language, the French one too.
TEST_P(InEachLanguage, UpdaterBoxOfAServerThatDoesNotAnswerIsCaptionedUpdate)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close(); // nobody listens there now
    {
        IniFile ini(WritableProgramPath(QLatin1String(kInternetSettingsFile)));
        ini.WriteString(QStringLiteral("Update"), QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
        ini.WriteInteger(QStringLiteral("Update"), QStringLiteral("Port"), port);
        ASSERT_TRUE(ini.UpdateFile());
    }
    messages.clear();
    expectDialog<TIUpdater>(
        "update", [this] { form->Action(QStringLiteral("InternetUpdate1"))->trigger(); },
        [this](TIUpdater& updater) {
            click(updater.B_SucheUpdates);
            ASSERT_TRUE(QTest::qWaitFor([this] { return !messages.empty(); }, kLimitMs));
        });
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages().front().caption, QStringLiteral("Update"));
    EXPECT_EQ(messages.messages().front().text,
              GetParam() == kGerman ? QStringLiteral("Es kann keine Verbindung zum Server aufgebaut werden.")
                                    : QStringLiteral("Can´t connect to the server."));
}

// ---- the frame dialog's preview

// The preview of "Rahmen & Hintergrund" (the element's context menu) outlines the background with a grey
// dotted line, never a black one, on the element's own background and on a dark one; Abbrechen.
TEST_P(InEachLanguage, FramePreviewOutlinesTheBackgroundGreyAndDotted)
{
    TDesign* design = panel->RootDesign();
    TFP_Element* element = design->AddElement("TPLED");
    ASSERT_NE(element, nullptr);
    design->SelectElement(design->IndexOfElement(element));
    TDesignMenu* menu = DesignContextMenu(*design);
    ASSERT_NE(menu, nullptr);
    QAction* frameItem = nullptr;
    for (QAction* a : menu->actions())
        if (a->text().startsWith(Lang3Q("Rahmen", "Frame", "Cadre")))
            frameItem = a;
    ASSERT_NE(frameItem, nullptr);
    const QRgb grey = qRgb(0x80, 0x80, 0x80);
    expectDialog<TPanelDlg>(
        "frame and background", [frameItem] { frameItem->trigger(); },
        [&](TPanelDlg& dlg) {
            for (const TColor background : {dlg.BackgroundColour(), TColor(0x202020)}) {
                dlg.SetBackgroundColour(background);
                dlg.UpdatePreview();
                const QImage shape =
                    dlg.VorschauShape->grab().toImage().convertToFormat(QImage::Format_RGB32);
                ASSERT_GT(shape.width(), 10);
                ASSERT_GT(shape.height(), 10);
                const QRgb inside = shape.pixel(shape.width() / 2, shape.height() / 2);
                EXPECT_EQ(inside, WinColor(background).rgb());
                // Along the edge: grey dots with the background between them.
                int dots = 0, gaps = 0;
                for (int x = 0; x < shape.width(); ++x)
                    for (const int y : {0, shape.height() - 1}) {
                        const QRgb c = shape.pixel(x, y);
                        EXPECT_TRUE(c == grey || c == inside) << x << "," << y << " " << std::hex << c;
                        (c == grey ? dots : gaps) += 1;
                    }
                EXPECT_GT(dots, shape.width() / 3);
                EXPECT_GT(gaps, shape.width() / 3);
            }
            click(dlg.CancelBtn);
        });
    design->DeselectByElement(element);
}

INSTANTIATE_TEST_SUITE_P(Languages, InEachLanguage, ::testing::Values(kGerman, kEnglish, kFrench),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return kLanguageNames[info.param];
                         });

// ---- the "Fenster" menu from the keyboard

// Alt+F opens a menu of the bar with F ("&Frontplatte" and "&Fenster" share it in the menu table, Alt+F again
// goes on to the next); in "Fenster" the front panel answers its own letter R, while F stays
// "Makro&fenster schliessen"'s.
TEST_F(InGerman, WindowMenuShowsTheFrontPanelWithItsOwnLetter)
{
    panel->close();
    ASSERT_FALSE(panel->isVisible());
    QMenu* windowMenu = form->Menu(QStringLiteral("Fenster1"));
    ASSERT_NE(windowMenu, nullptr);
    form->activateWindow();
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return QGuiApplication::focusWindow() == form->windowHandle(); }, kLimitMs));
    for (int presses = 0; presses < 2 && QApplication::activePopupWidget() != windowMenu; ++presses) {
        QWidget* open = QApplication::activePopupWidget();
        QTest::keyClick(open ? open : form->SheetView(), Qt::Key_F, Qt::AltModifier);
        // A press that opens nothing is found out below.
        (void)QTest::qWaitFor([open] { return QApplication::activePopupWidget() != open; }, kLimitMs);
    }
    ASSERT_EQ(QApplication::activePopupWidget(), windowMenu) << "Alt+F never opened \"Fenster\"";
    QTest::keyClick(windowMenu, Qt::Key_R);
    EXPECT_TRUE(QTest::qWaitFor([this] { return panel->isVisible(); }, kLimitMs));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// ---- file names in message boxes

// A file of the recent-file list named "<b>big</b>.prj" that is gone: the box says so with the name as it is
// written, tags and all; the progress window of a read shows its caption as plain text too.
TEST_F(InGerman, MessageBoxesShowFileNamesAsTheyAreWritten)
{
    const MessageHandler previous = SetMessageHandler({});
    InstallMessageBoxes();
    // The name's "/" is a folder's end: "<b>big<" holds "b>.prj".
    ASSERT_TRUE(QDir().mkpath(program.dir.filePath(QStringLiteral("<b>big<"))));
    const QString file = program.dir.filePath(QStringLiteral("<b>big</b>.prj"));
    ASSERT_TRUE(form->SaveProject(file));
    ASSERT_TRUE(form->OpenProject(file));
    // Whatever label the read's progress window shows is shown as it is written.
    if (auto* progress = form->findChild<QProgressDialog*>(QStringLiteral("ProgressWindow"))) {
        for (QLabel* label : progress->findChildren<QLabel*>())
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    ASSERT_TRUE(QFile::remove(file));

    bool shown = false;
    WhenShown<QMessageBox>([&](QMessageBox& box) {
        shown = true;
        auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        EXPECT_NE(label, nullptr);
        if (label) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            EXPECT_TRUE(label->text().contains(QStringLiteral("<b>big</b>.prj")))
                << label->text().toStdString();
        }
        QTest::keyClick(&box, Qt::Key_Return);
    });
    QAction* recent = form->Action(QStringLiteral("History1"));
    ASSERT_NE(recent, nullptr);
    form->Menu(QStringLiteral("Datei1"))->aboutToShow();
    ASSERT_TRUE(recent->isVisible());
    recent->trigger();
    EXPECT_TRUE(shown);
    SetMessageHandler(previous);
}

// ---- files that cannot be written

// Every way the program writes a project file, into a place where a folder of that name stands: the message
// names the file and why (not only "Stream-Schreibfehler"), and the folder stays. The backup is a copy: the run starts.
TEST_F(InGerman, AFileThatCannotBeWrittenIsNamed)
{
    const QString saved = program.dir.filePath(QStringLiteral("Anlage.prj"));
    ASSERT_TRUE(form->SaveProject(saved));
    struct Way {
        const char* what;
        QString target;
        std::function<void()> write;
    };
    const Way ways[] = {
        {"the backup at the run start (F9)", WritableProgramPath(QStringLiteral("Backup.prj")),
         [this] {
             form->activateWindow();
             QTest::keyClick(form->SheetView(), Qt::Key_F9);
         }},
        {"Speichern (Ctrl+S)", saved,
         [this] {
             form->activateWindow();
             QTest::keyClick(form->SheetView(), Qt::Key_S, Qt::ControlModifier);
         }},
        {"Speichern unter..", program.dir.filePath(QStringLiteral("Neu.prj")),
         [this] {
             chosenFile = program.dir.filePath(QStringLiteral("Neu.prj"));
             form->Action(QStringLiteral("Speichernals1"))->trigger();
         }},
        {"SaveBibo", program.dir.filePath(QStringLiteral("Teile.bib")),
         [this] {
             chosenFile = program.dir.filePath(QStringLiteral("Teile.bib"));
             form->Action(QStringLiteral("SaveBibo"))->trigger();
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        QFile::remove(way.target);
        ASSERT_TRUE(QDir().mkpath(way.target));
        messages.clear();
        way.write();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !messages.empty(); }, kLimitMs));
        // The file by its name as it is (no "/" after it) and the true cause: a folder stands in its place.
        EXPECT_EQ(messages.lastText(), "Datei \"" + way.target + "\" kann nicht erstellt werden. " +
                                           QString::fromLocal8Bit(std::strerror(EISDIR)));
        EXPECT_EQ(RunActive(), &way == &ways[0]) << "only F9 starts a run";
        if (RunActive()) {
            form->activateWindow();
            QTest::keyClick(form->SheetView(), Qt::Key_Escape);
            ASSERT_TRUE(QTest::qWaitFor([] { return !RunActive(); }, kLimitMs));
        }
        EXPECT_TRUE(QFileInfo(way.target).isDir());
        ASSERT_TRUE(QDir(way.target).removeRecursively());
    }
}

// ---- the LED display

// The forms of the characters a reading here holds: a top, b upper right, c lower right, d bottom, e lower
// left, f upper left, g1/g2 the middle halves, h/j the upper diagonals, i/l the centre line's halves, k/m the
// lower diagonals.
constexpr std::uint16_t sA = 1 << 0, sB = 1 << 1, sC = 1 << 2, sD = 1 << 3, sE = 1 << 4, sF = 1 << 5,
                        sG1 = 1 << 6, sG2 = 1 << 7, sH = 1 << 8, sI = 1 << 9, sJ = 1 << 10, sK = 1 << 11,
                        sL = 1 << 12, sM = 1 << 13;
constexpr std::uint16_t sG = sG1 | sG2;
const std::map<std::uint16_t, char> kReadForms = {
    {0, ' '},
    {sA | sB | sC | sD | sE | sF, '0'},
    {sB | sC, '1'},
    {sA | sB | sG | sE | sD, '2'},
    {sA | sB | sG | sC | sD, '3'},
    {sF | sG | sB | sC, '4'},
    {sA | sF | sG | sC | sD, '5'},
    {sA | sF | sG | sE | sD | sC, '6'},
    {sA | sB | sC, '7'},
    {sA | sB | sC | sD | sE | sF | sG, '8'},
    {sA | sB | sC | sD | sF | sG, '9'},
    {sG, '-'},
    {sG | sI | sL, '+'},
    {sA | sD | sE | sF | sG1, 'E'},
    {sC | sE | sG | sL, 'm'},
    {sI | sL | sJ | sM, 'k'},
    {sE | sF | sJ | sK, 'V'},
};

// What the LED display shows, read from its pixels: each cell's strokes lit in the active colour (white), and
// its point.
std::string ReadLed(TLEDDisplay& led)
{
    const QImage image = led.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const TLEDDisplay::LedGeometry g = led.Geometry();
    const QRgb white = qRgb(255, 255, 255);
    const int inset = led.FrameWidth() + TLEDDisplay::kLedBevelWidth;
    const QRect room(inset, inset, led.width() - 2 * inset, led.height() - 2 * inset);
    std::string read;
    for (const TLEDDisplay::LedCell& cell : led.LedCells()) {
        const QRect box(cell.origin, QSize(g.CellWidth(), g.CellHeight()));
        EXPECT_TRUE(room.contains(box)) << "a cell beyond the display's edge at " << cell.origin.x();
        const auto lines = LedSegmentLines(cell.origin, g.segmentWidth, g.segmentHeight, g.thickness);
        // A stroke of the seven segments is looked at in its middle, one through the centre a quarter of its
        // length from its outer end, where no other stroke passes.
        const QPointF middle = lines[6].p2();
        std::uint16_t lit = 0;
        for (int s = 0; s < kLedSegmentCount; ++s) {
            const QLineF& l = lines[std::size_t(s)];
            QPointF at = l.center();
            if (s >= 8) {
                const QPointF a = l.pointAt(0.25), b = l.pointAt(0.75);
                at = QLineF(a, middle).length() > QLineF(b, middle).length() ? a : b;
            }
            if (image.pixel(QPoint(int(at.x()), int(at.y()))) == white)
                lit |= std::uint16_t(1u << s);
        }
        const auto form = kReadForms.find(lit);
        read += form == kReadForms.end() ? '?' : form->second;
        // The point sits in the gap right of the digit, on the bottom line.
        const QRect gap(box.left() + g.segmentWidth + 2 * g.thickness, box.bottom() - g.thickness + 1,
                        g.thickness + 2, g.thickness);
        for (int y = gap.top(); y <= gap.bottom(); ++y)
            for (int x = gap.left(); x <= gap.right(); ++x)
                if (image.pixel(x, y) == white) {
                    read += '.';
                    y = gap.bottom() + 1;
                    break;
                }
    }
    // Inside the frame (whose light edge is white) nothing is lit beyond the room inside the bevel.
    const int f = led.FrameWidth();
    const QRect inFrame = led.rect().adjusted(f, f, -f, -f);
    for (int y = inFrame.top(); y <= inFrame.bottom(); ++y)
        for (int x = inFrame.left(); x <= inFrame.right(); ++x)
            if (!room.contains(x, y)) {
                EXPECT_NE(image.pixel(x, y), white) << "lit at " << x << "," << y;
            }
    return QString::fromStdString(read).trimmed().toStdString();
}

// Two LED displays placed from the library at their own size (160 x 32) with "AutoRange" ticked on their
// page, one also with the "Exp" format chosen there, fed 12500 and 0.0047: in a run they read "12.50 kV" and
// "4.700E+00 mV" whole, the prefix and the unit inside the display; so after the project is saved and opened
// again.
TEST_F(InGerman, LedDisplayShowsItsReadingWholeWithPrefixAndUnit)
{
    struct Reading {
        Extended value;
        bool exp;
        const char* shown;
    };
    const Reading readings[] = {{12500, false, "12.50 kV"}, {0.0047L, true, "4.700E+00 mV"}};
    TDesign* root = panel->RootDesign();
    std::vector<TLEDDisplay*> leds; // in the order of the readings
    {
        SheetBuilder b(*form->MainSheet());
        int row = 0;
        for (const Reading& r : readings) {
            auto* source = dynamic_cast<TBTFest*>(b.Place("TBTFest", 0, row));
            ASSERT_NE(source, nullptr);
            source->Value = r.value;
            TIOBauteil* display = b.Attach("TBTLEDDisplay", 300, source, 0);
            ASSERT_NE(display, nullptr);
            auto* element = dynamic_cast<TLEDDisplay*>(BindFrontElement(*root, *display));
            ASSERT_NE(element, nullptr);
            leds.push_back(element);
            element->move(20, 20 + row / 4);
            row += 200;
        }
    }

    for (std::size_t i = 0; i < leds.size(); ++i) {
        TLEDDisplay* led = leds[i];
        EXPECT_EQ(led->size(), QSize(160, 32));
        root->SelectElement(root->IndexOfElement(led));
        TSizer* frame = root->FrameOf(led);
        ASSERT_NE(frame, nullptr);
        frame->raise();
        const bool exp = readings[i].exp;
        expectDialog<TDefault_Dlg>(
            "LED display page",
            [frame] { QTest::mouseDClick(frame, Qt::LeftButton, {}, frame->rect().center()); },
            [&](TDefault_Dlg& page) {
                if (exp) {
                    TPropEditor* format = PageRow(page, TranslateU("Format"));
                    ASSERT_NE(format, nullptr);
                    expectDialog<TFormatDlg>(
                        "format", [format] { click(format->ChangeBtn); },
                        [](TFormatDlg& dlg) {
                            // On its circle, as the user clicks a radio button.
                            QTest::mouseClick(dlg.ExpBtn, Qt::LeftButton, {},
                                              QPoint(6, dlg.ExpBtn->height() / 2));
                            ASSERT_TRUE(dlg.ExpBtn->isChecked());
                            click(dlg.OKBtn);
                        });
                }
                TPropEditor* autoRange = PageRow(page, "AutoRange");
                ASSERT_NE(autoRange, nullptr);
                auto* box = autoRange->findChild<QCheckBox*>();
                ASSERT_NE(box, nullptr);
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
                click(page.OKBtn);
            });
        root->DeselectByElement(led);
        EXPECT_TRUE(led->AutoRange);
        EXPECT_EQ(EffectiveFormatKind(led->Format.KindBits), exp ? fkExponential : fkFloat);
    }
    const auto runAndRead = [this](const std::string& when) {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([this] { return QGuiApplication::focusWindow() == form->windowHandle(); },
                                    kLimitMs));
        QTest::keyClick(form->SheetView(), Qt::Key_F9);
        ASSERT_TRUE(QTest::qWaitFor([] { return RunActive(); }, kLimitMs)) << when;
        program.sim.Fire();
        program.display.Fire();
        std::vector<std::string> shown;
        for (TFP_Element* el : panel->RootDesign()->Elements())
            if (auto* led = dynamic_cast<TLEDDisplay*>(el))
                shown.push_back(ReadLed(*led));
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, (std::vector<std::string>{"12.50 kV", "4.700E+00 mV"})) << when;
        QTest::keyClick(form->SheetView(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([] { return !RunActive(); }, kLimitMs)) << when;
    };
    form->activateWindow();
    runAndRead("placed");
    const QString file = program.dir.filePath(QStringLiteral("Anzeigen.prj"));
    ASSERT_TRUE(form->SaveProject(file));
    messages.answer(IDNO);
    ASSERT_TRUE(form->OpenProject(file));
    form->activateWindow();
    runAndRead("opened again");
}

// An LED display placed smaller than its reading needs, fed 12500 in a run: at 40 x 32 and 40 x 12 it shows a
// row of dashes, at least three bars at least three pixels long, and at no size (160 x 32 with its reading
// whole, 20 x 8 without room inside its bevel) is anything drawn into its bevel, the 3 pixels inside its
// 2-pixel frame.
TEST_F(InGerman, LedDisplayTooSmallForItsReadingShowsDashesAndLeavesItsBevel)
{
    auto* led = dynamic_cast<TLEDDisplay*>(
        fedDisplay<TBTFest>("TBTFest", [](TBTFest& s) { s.Value = 12500; }, "TBTLEDDisplay", 0));
    ASSERT_NE(led, nullptr);
    led->move(20, 40);
    constexpr int kFrame = 2, kBevel = 3;
    const struct {
        QSize size;
        bool dashes;
    } sizes[] = {{{160, 32}, false}, {{40, 32}, true}, {{40, 12}, true}, {{20, 8}, false}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(std::to_string(c.size.width()) + " x " + std::to_string(c.size.height()));
        led->resize(c.size);
        const QImage image = shownInARun(*led);
        ASSERT_FALSE(HasFailure());

        const QRect inFrame = QRect(QPoint(), c.size).adjusted(kFrame, kFrame, -kFrame, -kFrame);
        const QRect room = inFrame.adjusted(kBevel, kBevel, -kBevel, -kBevel);
        const QRgb bevel = WinColor(led->BevelColour).rgb();
        int drawnIntoBevel = 0;
        for (int y = inFrame.top(); y <= inFrame.bottom(); ++y)
            for (int x = inFrame.left(); x <= inFrame.right(); ++x)
                if (!room.contains(x, y) && image.pixel(x, y) != bevel)
                    ++drawnIntoBevel;
        EXPECT_EQ(drawnIntoBevel, 0) << "pixels drawn into the bevel";
        if (!c.dashes)
            continue;
        // The longest row of dashes: runs of lit pixels at least 3 long.
        int dashes = 0;
        for (int y = room.top(); y <= room.bottom(); ++y) {
            int inRow = 0, run = 0;
            for (int x = room.left(); x <= room.right() + 1; ++x) {
                if (x <= room.right() && image.pixel(x, y) == qRgb(255, 255, 255)) {
                    ++run;
                    continue;
                }
                inRow += run >= 3 ? 1 : 0;
                run = 0;
            }
            dashes = std::max(dashes, inRow);
        }
        EXPECT_GE(dashes, 3) << "dashes at least 3 pixels long in a row";
    }
}


// The box of the dark pixels (the text on the display's light background) inside the room.
QRect DarkInk(const QImage& image, const QRect& room)
{
    QRect ink;
    for (int y = room.top(); y <= room.bottom(); ++y)
        for (int x = room.left(); x <= room.right(); ++x)
            if (qGray(image.pixel(x, y)) < 100)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

// The dark runs at least `least` pixels long on the row through the middle of the room.
int DarkRuns(const QImage& image, const QRect& room, int least)
{
    int best = 0;
    for (int y = room.top(); y <= room.bottom(); ++y) {
        int runs = 0, run = 0;
        for (int x = room.left(); x <= room.right() + 1; ++x) {
            if (x <= room.right() && qGray(image.pixel(x, y)) < 100) {
                ++run;
                continue;
            }
            runs += run >= least ? 1 : 0;
            run = 0;
        }
        best = std::max(best, runs);
    }
    return best;
}

// Every display in every mode, placed at its own size and made smaller, in a run: a numeric display fed 12500
// (with its unit "V"), the same display set to "Unformatiert" fed a text, "$Display"s fed a text and the
// numbers 123456789 and -987654321, and a text display showing its text for code 15. At each size the
// reading and its unit, or the text, are drawn whole, in a smaller font where the display's own does not fit,
// their ink clear of the room's edges and at least 5 pixels high; where not even a readable size holds the
// reading, a row of at least three dashes at least three pixels long says so, through the middle. No reading
// is shown cut at an edge, whatever the mode.
TEST_F(InGerman, NumericAndTextDisplaysShowTheirTextWholeAtEverySize)
{
    const auto textFed = [this](const char* displayClass, const char* text, int row) {
        return dynamic_cast<TNumDisplay*>(fedDisplay<TBT_Str_Fest>(
            "TBT_Str_Fest", [text](TBT_Str_Fest& s) { s.Text = text; }, displayClass, row));
    };
    auto* number = dynamic_cast<TNumDisplay*>(
        fedDisplay<TBTFest>("TBTFest", [](TBTFest& s) { s.Value = 12500; }, "TBTNumDisplay", 0));
    auto* text = textFed("TBTStrDisplay", "Pumpe 3 l\xE4uft", 400);
    const auto numberFed = [this](double value, int row) {
        return dynamic_cast<TNumDisplay*>(fedDisplay<TBTFest>(
            "TBTFest", [value](TBTFest& s) { s.Value = value; }, "TBTStrDisplay", row));
    };
    auto* large = numberFed(123456789, 800);
    auto* negative = numberFed(-987654321, 1200);
    auto* unformatted = textFed("TBTNumDisplay", "-987654321", 1600);
    TNumDisplay* codes = nullptr;
    {
        SheetBuilder b(*form->MainSheet());
        auto* display = dynamic_cast<TBTTextDisplay*>(b.Place("TBTTextDisplay", 300, 2000));
        ASSERT_NE(display, nullptr);
        display->Texts[15] = "Kessel links voll"; // the inputs left open read code 15
        codes = dynamic_cast<TNumDisplay*>(BindFrontElement(*panel->RootDesign(), *display));
    }
    ASSERT_TRUE(number && text && large && negative && unformatted && codes);
    unformatted->SetNDFormat(fkUnformatted);
    int top = 0;
    for (TNumDisplay* d : {number, text, large, negative, unformatted, codes})
        d->move(20, top += 40);
    // Cut: a text display's own texts end in an ellipsis where they do not fit, never in dashes.
    enum Shown { Whole, Dashes, WholeOrDashes, Cut };
    const struct {
        TNumDisplay* display;
        const char* what;
        QSize size;
        Shown shown;
    } cases[] = {
        {number, "12500 V", {160, 32}, Whole},
        {number, "12500 V", {80, 32}, Whole},
        {number, "12500 V", {60, 16}, Whole},
        {number, "12500 V", {20, 12}, Dashes},
        {text, "Pumpe 3 läuft", {160, 32}, Whole},
        {text, "Pumpe 3 läuft", {90, 20}, Whole},
        {text, "Pumpe 3 läuft", {30, 12}, Dashes},
        {large, "$Display 123456789", {160, 32}, Whole},
        {large, "$Display 123456789", {48, 16}, WholeOrDashes},
        {large, "$Display 123456789", {24, 12}, Dashes},
        {negative, "$Display -987654321", {48, 16}, WholeOrDashes},
        {negative, "$Display -987654321", {24, 12}, Dashes},
        {unformatted, "Unformatiert -987654321", {160, 32}, Whole},
        {unformatted, "Unformatiert -987654321", {48, 16}, WholeOrDashes},
        {unformatted, "Unformatiert -987654321", {24, 12}, Dashes},
        {codes, "Text-Display", {160, 32}, Whole},
        {codes, "Text-Display", {40, 16}, Cut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(c.size.width()) + " x " +
                     std::to_string(c.size.height()));
        c.display->resize(c.size);
        const QImage image = shownInARun(*c.display);
        ASSERT_FALSE(image.isNull());

        const int f = c.display->FrameWidth();
        const QRect room = QRect(QPoint(), c.size).adjusted(f, f, -f, -f);
        const QRect ink = DarkInk(image, room);
        ASSERT_FALSE(ink.isEmpty()) << "nothing drawn";
        const bool dashes = ink.height() <= 3 && DarkRuns(image, room, 3) >= 3;
        if (c.shown == Dashes) {
            EXPECT_TRUE(dashes) << "dashes at least 3 pixels long in a row, no more than 3 high";
            continue;
        }
        if (c.shown == WholeOrDashes && dashes)
            continue;
        if (c.shown == Cut) {
            EXPECT_FALSE(dashes) << "dashes in place of the cut text";
            EXPECT_GE(ink.height(), 5) << "the text is too low to be read";
            continue;
        }
        EXPECT_GT(ink.left(), room.left()) << "the text reaches the room's left edge";
        EXPECT_LT(ink.right(), room.right()) << "the text reaches the room's right edge";
        EXPECT_LT(ink.bottom(), room.bottom()) << "the text reaches the room's bottom edge";
        EXPECT_GE(ink.height(), 5) << "the text is too low to be read";
    }
}

} // namespace
