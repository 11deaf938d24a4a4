#pragma once
// The program started as it starts for the user, in German, English or French at the desktop's font (the
// toolkit's own 9 points, a desktop's usual "Sans 10", or larger), and the dialogs it opens looked at: each
// text can be read whole, has lost none of its characters, lies inside its parent and under no other control,
// and no dialog is larger than a small screen or reaches beyond its screen.

#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest/QTest>

#include "app/manual_program.h"
#include "app/page_rows.h"
#include "core/folders.h"
#include "core/property_page.h"
#include "core/registry.h"
#include "core/run_state.h"
#include "core/translation.h"
#include "instruments/chart.h"
#include "instruments/chart_dialogs.h"
#include "instruments/projector.h"
#include "instruments/switch_times_dlg.h"
#include "instruments/yt_recorder.h"
#include "io/hardware_component.h"
#include "panel/design.h"
#include "panel/design_commands.h"
#include "panel/frontplatte.h"
#include "panel/sizer.h"
#include "panel/switch_dlg.h"
#include "platform/control_provider.h"
#include "platform/ini_file.h"
#include "shell/byteseq_dlg.h"
#include "shell/com_ports_dlg.h"
#include "shell/compile_dlg.h"
#include "shell/correction_dlg.h"
#include "shell/dll_dlg.h"
#include "shell/dravo18_config_dlg.h"
#include "shell/format_dlg.h"
#include "shell/frame_dlg.h"
#include "shell/hardware_dlg.h"
#include "shell/i2c_editor_dlg.h"
#include "shell/info_dlg.h"
#include "shell/kelvo12_dlg.h"
#include "shell/language_dlg.h"
#include "shell/lcd_dlg.h"
#include "shell/main_window.h"
#include "shell/memory_dlg.h"
#include "shell/modbus_list_dlg.h"
#include "shell/object_list.h"
#include "shell/opc_client_dlg.h"
#include "shell/parts_list_window.h"
#include "shell/pin_port_dlg.h"
#include "shell/property_dlg.h"
#include "shell/select_corvel_dlg.h"
#include "shell/shell_tools.h"
#include "shell/updater_dlg.h"
#include "support/modal_dialog.h"
#include "support/text_fit.h"

namespace mx::test {

const char* const kLanguageNames[] = {"German", "English", "French"};
// A test's language and desktop font size, as its name shows them ("German_10pt").
struct TextLook {
    int language;
    int points;
};
inline std::string LookName(const TextLook& look)
{
    return std::string(kLanguageNames[look.language]) + "_" + std::to_string(look.points) + "pt";
}
// Every language at every desktop font size in `points`: the toolkit's default 9, a desktop's usual "Sans
// 10", a larger one.
inline std::vector<TextLook> TextLooks(std::initializer_list<int> points)
{
    std::vector<TextLook> looks;
    for (int p : points)
        for (int language : {kGerman, kEnglish, kFrench})
            looks.push_back({language, p});
    return looks;
}
inline void PrintTo(const TextLook& look, std::ostream* os)
{
    *os << LookName(look);
}

// The font a desktop gives the program, DejaVu Sans at `points`, set as the desktop sets it before any window
// is made, and the toolkit's own again afterwards.
class DesktopFont {
public:
    explicit DesktopFont(int points) : m_previous(QApplication::font())
    {
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), points));
    }
    ~DesktopFont() { QApplication::setFont(m_previous); }
    DesktopFont(const DesktopFont&) = delete;
    DesktopFont& operator=(const DesktopFont&) = delete;

private:
    QFont m_previous;
};
// No window is larger than a laptop's screen.
constexpr int kLaptopScreenWidth = 1366;
constexpr int kLaptopScreenHeight = 768;

inline std::string Text(const QRect& r)
{
    return std::to_string(r.width()) + " x " + std::to_string(r.height()) + " at " + std::to_string(r.x()) +
           ", " + std::to_string(r.y());
}

// The rows whose "..." button opens a dialog of the program (colour and file rows open the desktop's).
inline bool OpensOwnDialog(TPropKind kind)
{
    return kind == TPropKind::Format || kind == TPropKind::Sync || kind == TPropKind::Frame ||
           kind == TPropKind::Dialog;
}

// The windows of a run in one language looked at as the user sees them, and the dialogs opened from them.
class WindowLook {
protected:
    virtual ~WindowLook() = default;
    // The language of the run and the desktop's font size.
    virtual TextLook look() const = 0;
    int language() const { return look().language; }

    // The desktop's font at the run's size, set before any window is made: DejaVu Sans, which Qt takes from
    // fontconfig's "Sans Serif" both under a window manager and offscreen, in the style the program shows
    // (Fusion). At 9 points it is the toolkit's own default.
    void useDesktopFont()
    {
        {
            const QFontInfo own(QApplication::font());
            ASSERT_EQ(own.family(), QStringLiteral("DejaVu Sans"));
            ASSERT_EQ(own.pointSize(), 9);
        }
        m_font.emplace(look().points);
        const QFontInfo font(QApplication::font());
        ASSERT_EQ(font.family(), QStringLiteral("DejaVu Sans"));
        ASSERT_EQ(font.pointSize(), look().points);
    }
    // The toolkit's font again, after the windows are gone.
    void dropDesktopFont() { m_font.reset(); }

    // Every unreadable or garbled text of the window, and its size against a small screen, a laptop's screen
    // and the screen it is on. Each finding is named once for `what` (`when`: the choice that showed it
    // first).
    void check(const QWidget& window, const std::string& what, const std::string& when = {})
    {
        // As the user sees it: laid out after the last change.
        QCoreApplication::processEvents();
        const std::string named = LookName(look()) + ", " + what + when;
        for (const std::string& finding : UnreadableTexts(window))
            report(what + ": " + finding, named + ": " + finding);
        // The update dialog's date and size show "???" of their own until an update is found.
        for (const std::string& finding : GarbledTexts(window))
            if (finding.rfind("QLabel L_UpdateDatum ", 0) != 0 &&
                finding.rfind("QLabel L_UpdateSize ", 0) != 0)
                report(what + ": " + finding, named + ": " + finding);
        const int least = std::max(window.minimumSize().height(), window.minimumSizeHint().height());
        if (least > kSmallScreenHeight - kDesktopReserve)
            report(what + " least height",
                   named + " is taller than a small screen: " + std::to_string(least));
        // No wider and no taller than a laptop's screen, unless it fills the screen it is on.
        const QRect frame =
            window.isWindow() ? window.frameGeometry() : QRect(window.mapToGlobal(QPoint()), window.size());
        const QSize size =
            window.isMaximized() ? window.minimumSize().expandedTo(window.minimumSizeHint()) : frame.size();
        if (size.width() > kLaptopScreenWidth || size.height() > kLaptopScreenHeight)
            report(what + " size", named + " is " + std::to_string(size.width()) + " x " +
                                       std::to_string(size.height()) + ", larger than a 1366 x 768 screen");
        // OK and Cancel are on the screen.
        const QRect room = window.screen()->availableGeometry();
        if (frame.top() < room.top() || frame.bottom() > room.bottom())
            report(what + " place",
                   named + " reaches beyond the screen: " + Text(frame) + " on " + Text(room));
    }

    // `open` shows a modal dialog of class D above the window now on top: it is looked at once it is up,
    // `then` works in it (opens what it opens), and Escape closes it.
    template <class D>
    void expectDialog(const std::string& what, const std::function<void()>& open,
                      std::function<void(D&)> then = {})
    {
        EXPECT_TRUE(lookAtDialog<D>(what, open, then)) << LookName(look()) << ", " << what << " did not open";
    }
    // The same; answers whether the dialog opened.
    template <class D>
    bool lookAtDialog(const std::string& what, const std::function<void()>& open,
                      std::function<void(D&)> then)
    {
        QWidget* below = QApplication::activeModalWidget();
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* top = QApplication::activeModalWidget();
            auto* dlg = dynamic_cast<D*>(top);
            if (!dlg || top == below || !top->isVisible())
                return;
            poll.stop();
            seen = true;
            EXPECT_TRUE(QTest::qWaitForWindowExposed(top)) << what;
            check(*top, what);
            if (then)
                then(*dlg);
            if (top->isVisible())
                QTest::keyClick(top, Qt::Key_Escape);
            if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible())
                d->reject();
        });
        poll.start(10);
        open();
        poll.stop();
        return seen;
    }

    // Each choice of each list the user can choose in, made with the keyboard, and the window looked at after
    // it. A list that a choice shows is walked under that choice; each list is walked once.
    void walkChoices(QWidget& window, const std::string& what)
    {
        std::set<const QComboBox*> walked;
        const auto choosable = [&window](const QComboBox* cb) {
            // The font lists offer the desktop's fonts; choosing one changes nothing else.
            return cb->isVisibleTo(&window) && cb->isEnabled() && cb->count() > 1 &&
                   !qobject_cast<const QFontComboBox*>(cb);
        };
        std::function<void(QComboBox*)> walk = [&](QComboBox* cb) {
            QPointer<QComboBox> box(cb);
            const int start = cb->currentIndex();
            for (int i = 0; i < cb->count(); ++i)
                QTest::keyClick(cb, Qt::Key_Up);
            for (int i = 0; box && i < box->count(); ++i) {
                if (i > 0)
                    QTest::keyClick(box, Qt::Key_Down);
                check(window, what, ", choice \"" + box->currentText().toStdString() + "\"");
                for (QComboBox* other : window.findChildren<QComboBox*>())
                    if (choosable(other) && walked.insert(other).second)
                        walk(other);
            }
            if (!box)
                return;
            for (int i = 0; i < box->count(); ++i)
                QTest::keyClick(box, Qt::Key_Up);
            for (int i = 0; i < start; ++i)
                QTest::keyClick(box, Qt::Key_Down);
        };
        check(window, what);
        for (QComboBox* cb : window.findChildren<QComboBox*>())
            if (choosable(cb) && walked.insert(cb).second)
                walk(cb);
    }

    // The program's own dialog behind each "..." button of the page that the user can press, opened with a
    // click; `inside` works in it (named `sub`).
    void walkChangeButtons(TDefault_Dlg& page, const std::string& what,
                           const std::function<void(QWidget& dlg, const std::string& sub)>& inside = {})
    {
        for (TPropEditor* ed : page.PropScrollbox->Editors())
            if (OpensOwnDialog(ed->Prop().Kind()) && ed->ChangeBtn->isVisibleTo(&page) &&
                ed->ChangeBtn->isEnabled()) {
                const std::string sub = what + ", " + ed->Prop().RowCaption + " ...";
                expectDialog<QWidget>(
                    sub, [ed] { click(ed->ChangeBtn); },
                    [&](QWidget& dlg) {
                        if (inside)
                            inside(dlg, sub);
                    });
            }
    }

    // The element placed on the design, selected, and its dialog of class D opened with a double click on its
    // frame while the panel is edited; `then` works in the dialog. The element.
    template <class D>
    TFP_Element* openElementOn(TDesign& design, const std::string& className, std::function<void(D&)> then)
    {
        TFP_Element* element = design.AddElement(className);
        if (!element) {
            ADD_FAILURE() << className << " is no element";
            return nullptr;
        }
        design.SelectElement(design.IndexOfElement(element));
        TSizer* frame = design.FrameOf(element);
        if (!frame)
            ADD_FAILURE() << className << " shows no frame";
        else
            expectDialog<D>(
                className, [frame] { QTest::mouseDClick(frame, Qt::LeftButton, {}, frame->rect().center()); },
                then);
        return element;
    }

    static void click(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

private:
    void report(const std::string& finding, const std::string& message)
    {
        if (m_reported.insert(finding).second)
            ADD_FAILURE() << message;
    }

    std::set<std::string> m_reported;
    std::optional<DesktopFont> m_font;
};

// The program started as it starts for the user, in one language: the main window, the front panel and the
// dialogs its start-up installs.
class DialogSession : public ::testing::Test, protected WindowLook {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(useDesktopFont());
        ASSERT_TRUE(program.dir.isValid());
        SetRuntimeMode(false);
        SetRunActive(false);
        // The language holds for the whole run: the start-up below makes every dialog in it.
        SetLanguageIndex(language());
        if (!TranslationTableBuilt())
            BuildTranslationTable();
        // As the program's start-up: makers' controls come from the drivers folder.
        InstallLibraryControlProvider();
        previousServices = SetPropPageServices({});
        propertyDialog = std::make_unique<TDefault_Dlg>();
        InstallPropPageServices(propertyDialog.get());
        propertyDialog->RuntimeMode = [] { return IsRuntimeMode(); };
        InstallI2CEditor();
        InstallModbusListEditor();
        InstallOpcClientDialog();
        InstallLcdEditor();
        InstallMemoryEditor();
        InstallCorrectionEditor();
        InstallPinPortDialog(*propertyDialog);
        frameDialog = InstallFrameDialog();
        corvelDialog = InstallCorvelSelectDialog();
        InstallKelvo12Dialogs();
        dravo18 = InstallDravo18ConfigForm();
        InstallUserLibraryDialog();
        form = std::make_unique<TForm1>(program.options);
        InstallManufacturerDialog(form.get());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        panel = form->Frontplatte();
        ASSERT_NE(panel, nullptr);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    }
    void TearDown() override
    {
        form.reset();
        dravo18.reset();
        corvelDialog.reset();
        frameDialog.reset();
        SetPropPageServices(previousServices);
        propertyDialog.reset();
        SetLanguageIndex(kGerman);
        SetRunActive(false);
        SetControlProvider(nullptr);
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
        dropDesktopFont();
    }

    // The element placed on the panel, opened with a double click on its frame while the panel is edited.
    template <class D> void openElement(const char* className, std::function<void(D&)> then = {})
    {
        TDesign* design = panel->RootDesign();
        if (TFP_Element* element = openElementOn<D>(*design, className, then))
            design->DeselectByElement(element);
    }

    // The component placed on the circuit sheet, selected, and opened with the component menu's
    // "Eigenschaften".
    template <class D> void openComponent(const char* className, std::function<void(D&)> then = {})
    {
        std::unique_ptr<TBauteil> stored = CreateStoredObject(className);
        ASSERT_NE(stored, nullptr) << className;
        TBauteil* component = stored.get();
        TPlatine* sheet = form->MainSheet();
        sheet->Add(std::move(stored));
        sheet->SelectAllObjects(false);
        sheet->SelectObject(component, true);
        expectDialog<D>(
            className, [this] { form->Action(QStringLiteral("Eigenschaften"))->trigger(); }, then);
    }

    // The pins dialog with each of its ports chosen with a click.
    void lookAtEachPort(TPinPortDlg& pins, const std::string& what)
    {
        QListWidget* ports = pins.PinEdit->PortList;
        for (int i = 0; i < ports->count(); ++i) {
            QTest::mouseClick(ports->viewport(), Qt::LeftButton, {},
                              ports->visualItemRect(ports->item(i)).center());
            check(pins, what + ", port " + ports->item(i)->text().toStdString());
        }
    }

    // The device's page, and the dialog its row opens.
    template <class D>
    void openRow(const char* className, const AnsiString& caption, std::function<void(D&)> then = {})
    {
        openComponent<TDefault_Dlg>(className, [&](TDefault_Dlg& page) {
            TPropEditor* r = PageRow(page, caption);
            ASSERT_NE(r, nullptr);
            expectDialog<D>(
                std::string(className) + " " + caption, [r] { click(r->ChangeBtn); }, then);
        });
    }

    template <class D> void openFromMenu(const char* action, const char* what)
    {
        expectDialog<D>(what, [this, action] { form->Action(QString::fromLatin1(action))->trigger(); });
    }

    // Closing now asks nothing, once the check after the last dialog ran.
    void expectClosingAsksNothing(const std::string& what)
    {
        QApplication::processEvents();
        QApplication::processEvents();
        messages.clear();
        EXPECT_TRUE(form->AskSaveChanges()) << what;
        EXPECT_TRUE(messages.empty()) << what << " asks: " << messages.lastText().toStdString();
    }

    ManualProgram program;
    MessageCapture messages;
    PropPageServices previousServices;
    std::unique_ptr<TDefault_Dlg> propertyDialog;
    std::unique_ptr<TPanelDlg> frameDialog;
    std::unique_ptr<TSelectCorvelDlg> corvelDialog;
    std::unique_ptr<Dravo18ConfigFormSlot> dravo18;
    std::unique_ptr<TForm1> form;
    TFrontplatte* panel = nullptr;
};

} // namespace mx::test
