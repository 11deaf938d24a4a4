// Dialogs of the editor as the program starts them: the framing dialog's own title, help from a dialog's
// title bar, the label's font size in points, the hex selector's range and the switch dialog's place on the
// screen.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "app/editor_session.h"
#include "core/folders.h"
#include "core/translation.h"
#include "instruments/projector.h"
#include "panel/decorations.h"
#include "panel/design.h"
#include "panel/design_commands.h"
#include "panel/frontplatte.h"
#include "panel/hex_input.h"
#include "panel/leds.h"
#include "panel/panel_binding.h"
#include "panel/switch_dlg.h"
#include "shell/frame_dlg.h"
#include "shell/property_dlg.h"
#include "shell/startup.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 10000;

class DialogsInTheEditor : public GermanEditorSession {
protected:
    // The help and the frame dialog as the start-up installs them; the help viewer is told the topic of each
    // request.
    void beforeStart() override
    {
        QFile help(program.dir.filePath(kHelpFileName));
        ASSERT_TRUE(help.open(QIODevice::WriteOnly));
        help.write("help");
        help.close();
        InstallHelpViewer([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        HelpViewer viewer = SetHelpViewer(nullptr);
        SetHelpViewer([this, viewer](const QString& file, int command, int topic) {
            topics.push_back(topic);
            return viewer(file, command, topic);
        });
        propertyDialog.OnHelp = [](int topic) { ShowHelpTopic(topic); };
        propertyDialog.RuntimeMode = [] { return IsRuntimeMode(); };
        frameDialog = InstallFrameDialog();
    }
    void SetUp() override
    {
        GermanEditorSession::SetUp();
        if (HasFatalFailure())
            return;
        // At the screen's top left, away from its centre.
        panel = shownPanel(QRect(0, 0, 415, 309));
        ASSERT_NE(panel, nullptr);
    }
    void TearDown() override
    {
        form.reset();
        frameDialog.reset();
        SetHelpViewer(nullptr);
        GermanEditorSession::TearDown();
    }

    TDesign* root() const { return panel->RootDesign(); }

    // The panel element of a component placed from the library, moved to a free place of the panel.
    template <class T> T* placeElement(const char* className, QPoint at)
    {
        auto* component = placeFromLibrary<TIOBauteil>(className, QPoint(1000, 1000));
        if (!component)
            return nullptr;
        auto* element = dynamic_cast<T*>(ElementOf(*component));
        if (element)
            element->move(at);
        return element;
    }

    // A right click on the panel at `at` (a point of the root design), then a click on the menu's item.
    void chooseFromMenu(QPoint at, int item, const char* caption, TFP_Element* selected = nullptr)
    {
        QWidget* window = root()->window();
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, root()->mapTo(window, at));
        TDesignMenu* menu = DesignContextMenu(*root());
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, kLimitMs)) << "no menu";
        if (selected)
            EXPECT_TRUE(root()->IsSelected(selected));
        QAction* action = menu->Item(item);
        ASSERT_EQ(action->text(), QString::fromUtf8(caption));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }
    void chooseForElement(TFP_Element* element, int item, const char* caption)
    {
        chooseFromMenu(element->geometry().center(), item, caption, element);
    }

    // The editor of the shown page's first row of this kind.
    TPropEditor* rowEditor(TPropKind kind) const
    {
        for (TPropEditor* e : propertyDialog.PropScrollbox->Editors())
            if (e->Prop().Kind() == kind)
                return e;
        ADD_FAILURE() << "no such row on the page";
        return nullptr;
    }

    // The font size the label's text page shows; the page is then closed with `close`.
    QString shownFontSize(TBeschriftung* label, const std::function<void(QComboBox& sizes)>& edit,
                          QPushButton* TDefault_Dlg::*close)
    {
        QString shown;
        AtNextModalDialog([&](QWidget&) {
            if (TPropEditor* row = rowEditor(TPropKind::FontName)) {
                auto* sizes = qobject_cast<QComboBox*>(row->Controls().at(1));
                if (sizes) {
                    shown = sizes->currentText();
                    if (edit)
                        edit(*sizes);
                }
            }
            QTest::mouseClick(propertyDialog.*close, Qt::LeftButton);
        });
        chooseForElement(label, 0, "Eigenschaften...");
        return shown;
    }

    // The one label on the panel.
    TBeschriftung* theLabel() const
    {
        TBeschriftung* found = nullptr;
        for (TFP_Element* el : root()->Elements())
            if (auto* l = dynamic_cast<TBeschriftung*>(el)) {
                EXPECT_EQ(found, nullptr) << "more than one label";
                found = l;
            }
        return found;
    }

    // A what's-this request from the title bar of the dialog on top, as the window system hands it to the
    // application; the help that opens with its topic; then a click on Abbrechen, which must close it.
    void askHelpThenCancel(QWidget& dialog, QPushButton* cancel, int topic)
    {
        opened.clear();
        topics.clear();
        QCoreApplication::postEvent(qApp, new QEvent(QEvent::EnterWhatsThisMode));
        EXPECT_TRUE(QTest::qWaitFor([this] { return !topics.empty(); }, kLimitMs)) << "no help opened";
        QCoreApplication::processEvents();
        EXPECT_EQ(topics, std::vector<int>{topic});
        ASSERT_EQ(opened.size(), 1u) << messages.lastText().toStdString();
        EXPECT_EQ(QFileInfo(opened[0].toLocalFile()).fileName(), QString(kHelpFileName));
        QTest::mouseClick(cancel, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&dialog] { return !dialog.isVisible(); }, kLimitMs))
            << "the click after the help did not reach Abbrechen";
    }

    std::vector<QUrl> opened;
    std::vector<int> topics;
    std::unique_ptr<TPanelDlg> frameDialog;
    TFrontplatte* panel = nullptr;
};

} // namespace

// The "..." of a COM component's frame row opens the framing dialog under its own title in each language, not
// under the row's caption "Rahmen".
TEST_F(DialogsInTheEditor, FramingDialogHasItsOwnTitle)
{
    // A device class of the RS-232 library is wrapped into a hardware component, as the library places it.
    std::unique_ptr<TBauteil> stored = CreateStoredObject("TComByteSenden");
    auto* com = dynamic_cast<TIOBauteil*>(stored.get());
    ASSERT_NE(com, nullptr);
    com->X = 1000;
    com->Y = 1000;
    form->MainSheet()->Add(std::move(stored));
    SheetBuilder(*form->MainSheet()).Relayout(com);
    const QPoint body((com->Body.Left + com->Body.Right) / 2, (com->Body.Top + com->Body.Bottom) / 2);
    const struct {
        int language;
        const char* title;
    } cases[] = {
        {kGerman, "Übertragung einrahmen"}, {kEnglish, "Frame parameters"}, {kFrench, "Paramètres trame"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ScopedLanguage language(c.language);
        QString title;
        bool closed = false;
        AtNextModalDialog([&](QWidget&) {
            TPropEditor* row = rowEditor(TPropKind::Frame);
            if (row) {
                propertyDialog.PropScrollbox->ensureWidgetVisible(row);
                AtNextModalDialog([&](QWidget& framing) {
                    title = framing.windowTitle();
                    QTest::keyClick(&framing, Qt::Key_Escape);
                });
                QTest::mouseClick(row->ChangeBtn, Qt::LeftButton);
            }
            QTest::mouseClick(propertyDialog.CancelBtn, Qt::LeftButton);
            closed = true;
        });
        click(body);
        QTest::mouseDClick(view().viewport(), Qt::LeftButton, {}, dev(body));
        ASSERT_TRUE(QTest::qWaitFor([&closed] { return closed; }, kLimitMs)) << "no page";
        EXPECT_EQ(title, QString::fromUtf8(c.title));
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// Help asked from the title bar of the projector's dialog and of the frame and background dialog opens the
// help once, with that dialog's topic, although the hidden single dialogs of the program (frame dialog,
// object list, parts list) have help of their own; the next click works.
TEST_F(DialogsInTheEditor, TitleBarHelpOpensTheAskingDialogsTopicOnce)
{
    auto* projector = placeElement<TProjektor>("TBTProjektor", QPoint(20, 20));
    ASSERT_NE(projector, nullptr);
    AtNextModalDialog([&](QWidget& dialog) {
        auto* dlg = dynamic_cast<TProjektor_Dlg*>(&dialog);
        ASSERT_NE(dlg, nullptr);
        askHelpThenCancel(*dlg, dlg->CancelBtn, 18085);
    });
    chooseForElement(projector, 0, "Eigenschaften...");

    AtNextModalDialog([&](QWidget& dialog) {
        ASSERT_EQ(&dialog, frameDialog.get());
        askHelpThenCancel(dialog, frameDialog->CancelBtn, 5200);
    });
    chooseForElement(projector, 1, "Rahmen && Hintergrund...");
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// A label made with "Neuer Text", saved and opened again: its text page shows the size in points (Arial 9 by
// default); a size chosen there is shown again after the next save and reopen, and Abbrechen keeps it.
TEST_F(DialogsInTheEditor, LabelTextPageShowsPointsAfterReopen)
{
    chooseFromMenu(QPoint(200, 150), 7, "Neuer Text");
    ASSERT_NE(theLabel(), nullptr);
    const QString file = program.dir.filePath("Label.prj");
    auto saveAndReopen = [&] {
        ASSERT_TRUE(form->SaveProject(file));
        ASSERT_TRUE(form->OpenProject(file));
        panel = form->Frontplatte();
    };
    saveAndReopen();
    ASSERT_NE(theLabel(), nullptr);
    EXPECT_EQ(shownFontSize(theLabel(), nullptr, &TDefault_Dlg::CancelBtn), QStringLiteral("9"));

    auto pick14 = [](QComboBox& sizes) { sizes.setEditText(QStringLiteral("14")); };
    EXPECT_EQ(shownFontSize(theLabel(), pick14, &TDefault_Dlg::CancelBtn), QStringLiteral("9"));
    EXPECT_EQ(shownFontSize(theLabel(), pick14, &TDefault_Dlg::OKBtn), QStringLiteral("9"));
    saveAndReopen();
    ASSERT_NE(theLabel(), nullptr);
    EXPECT_EQ(shownFontSize(theLabel(), nullptr, &TDefault_Dlg::OKBtn), QStringLiteral("14"));
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// A hex selector showing a digit beyond 0..9: the range "0..9" chosen on its page with OK keeps the digit;
// Abbrechen keeps the range.
TEST_F(DialogsInTheEditor, HexSelectorKeepsItsDigitWhenTheRangeShrinks)
{
    auto* hex = placeElement<THexInput>("TBTHexInput", QPoint(20, 20));
    ASSERT_NE(hex, nullptr);
    const struct {
        int value;
        char digit;
        bool ok;
    } cases[] = {{10, 'A', true}, {15, 'F', true}, {12, 'C', true}, {9, '9', true}, {10, 'A', false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.digit) + (c.ok ? ", OK" : ", Abbrechen"));
        hex->DecimalMode = false;
        hex->SetStand(c.value);
        AtNextModalDialog([&](QWidget&) {
            TPropEditor* row = rowEditor(TPropKind::Combo);
            auto* range = row ? qobject_cast<QComboBox*>(row->MainControl()) : nullptr;
            if (range) {
                EXPECT_EQ(range->currentText(), QStringLiteral("0..15"));
                range->setCurrentIndex(range->findText(QStringLiteral("0..9")));
            }
            QTest::mouseClick(c.ok ? propertyDialog.OKBtn : propertyDialog.CancelBtn, Qt::LeftButton);
        });
        chooseForElement(hex, 0, "Eigenschaften...");
        EXPECT_EQ(hex->DecimalMode, c.ok);
        EXPECT_EQ(hex->Stand(), c.value);
        hex->grab(); // paints the digit
        EXPECT_EQ(hex->DigitChar, c.digit);
    }
}

// The switch's dialog opens in the centre of the screen, not over the panel window at the screen's top left.
TEST_F(DialogsInTheEditor, SwitchDialogOpensInTheScreensCentre)
{
    TFP_Element* sw = placeElement<TFP_Element>("TBTSchalter", QPoint(20, 20));
    ASSERT_NE(sw, nullptr);
    QRect frame;
    QSize client;
    QPoint screenCentre;
    AtNextModalDialog([&](QWidget& dialog) {
        auto* dlg = dynamic_cast<TSchalterDlg*>(&dialog);
        ASSERT_NE(dlg, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
        frame = dlg->frameGeometry();
        client = dlg->size();
        screenCentre = dlg->screen()->availableGeometry().center();
        QTest::mouseClick(dlg->Button2, Qt::LeftButton);
    });
    chooseForElement(sw, 0, "Eigenschaften...");
    // Within what the window system's frame adds around the dialog.
    const QPoint off = frame.center() - screenCentre;
    EXPECT_LE(std::abs(off.x()), (frame.width() - client.width()) / 2 + 1) << off.x();
    EXPECT_LE(std::abs(off.y()), (frame.height() - client.height()) / 2 + 1) << off.y();
}

// A label whose record holds the font height +16 (a positive cell height, as another program writes it): its
// text page closed with OK and nothing changed, the saved project holds +16 again, byte for byte.
TEST_F(DialogsInTheEditor, LabelWithAPositiveFontHeightKeepsItAfterOk)
{
    chooseFromMenu(QPoint(200, 150), 7, "Neuer Text");
    ASSERT_NE(theLabel(), nullptr);
    const QString file = program.dir.filePath("Label.prj");
    ASSERT_TRUE(form->SaveProject(file));
    // The label's record: the font name "Arial" as a 32-byte counted field, then the height, 2 bytes signed.
    QByteArray bytes = FileBytes(file);
    const QByteArray name = QByteArray("\x05" "Arial") + QByteArray(26, '\0');
    const qsizetype at = bytes.indexOf(name + QByteArray("\xF4\xFF", 2)); // -12: Arial 9 pt
    ASSERT_GE(at, 0);
    ASSERT_EQ(bytes.indexOf(name, at + 1), -1) << "one label record";
    bytes.replace(at + 32, 2, QByteArray("\x10\x00", 2));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    ASSERT_TRUE(form->OpenProject(file));
    panel = form->Frontplatte();
    ASSERT_NE(theLabel(), nullptr);
    EXPECT_EQ(theLabel()->FontHeight, 16);

    EXPECT_EQ(shownFontSize(theLabel(), nullptr, &TDefault_Dlg::OKBtn), QStringLiteral("12"));
    const QString again = program.dir.filePath("Again.prj");
    ASSERT_TRUE(form->SaveProject(again));
    const QByteArray saved = FileBytes(again);
    ASSERT_GE(saved.indexOf(name), 0);
    EXPECT_EQ(saved.mid(saved.indexOf(name), 34).toHex(' ').toStdString(),
              bytes.mid(at, 34).toHex(' ').toStdString());
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// An LED, a Duo-LED and an RGB-LED whose records hold the font height +27 (a positive cell height, as another
// program writes it): each one's page, opened with a click of its menu's "Eigenschaften..." and closed with
// OK and nothing changed, and the saved project holds +27 again, byte for byte.
TEST_F(DialogsInTheEditor, LedsWithAPositiveFontHeightKeepItAfterOk)
{
    const char* const components[] = {"TBTLed", "TBTDuoLED", "TBTRGB_LED"};
    int x = 20;
    for (const char* component : components) {
        ASSERT_NE(placeElement<TPLED>(component, QPoint(x, 40)), nullptr) << component;
        x += 80;
    }
    const QString file = program.dir.filePath("Leds.prj");
    ASSERT_TRUE(form->SaveProject(file));
    // Each LED's record: the font name "Arial" as a String, then the height as an Integer, -11 at first.
    const QByteArray before = QByteArray::fromHex("06 05 417269616C 02F5");
    const QByteArray positive = QByteArray::fromHex("06 05 417269616C 021B");
    QByteArray bytes = FileBytes(file);
    ASSERT_EQ(bytes.count(before), 3);
    bytes.replace(before, positive);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    ASSERT_TRUE(form->OpenProject(file));
    panel = form->Frontplatte();
    std::vector<TPLED*> leds;
    for (TFP_Element* el : root()->Elements())
        if (auto* led = dynamic_cast<TPLED*>(el))
            leds.push_back(led);
    ASSERT_EQ(leds.size(), 3u);
    for (TPLED* led : leds) {
        SCOPED_TRACE(led->ClassName());
        EXPECT_EQ(led->FontHeight, 27);
        AtNextModalDialog([this](QWidget&) { QTest::mouseClick(propertyDialog.OKBtn, Qt::LeftButton); });
        chooseForElement(led, 0, "Eigenschaften...");
        EXPECT_EQ(led->FontHeight, 27);
    }
    const QString again = program.dir.filePath("Again.prj");
    ASSERT_TRUE(form->SaveProject(again));
    EXPECT_EQ(FileBytes(again).count(positive), 3);
    EXPECT_EQ(FileBytes(again).count(before), 0);
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}
