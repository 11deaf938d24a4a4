#pragma once
// The program started as it starts for the user, in German, English or French at the desktop's default font,
// and the dialogs it opens looked at: each text can be read whole, lies inside its parent and under no other
// control, and no dialog is larger than a small screen or reaches beyond its screen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest/QTest>

#include "app/manual_program.h"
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

inline std::string Text(const QRect& r)
{
    return std::to_string(r.width()) + " x " + std::to_string(r.height()) + " at " + std::to_string(r.x()) +
           ", " + std::to_string(r.y());
}

// The program started as it starts for the user, in one language: the main window, the front panel and the
// dialogs its start-up installs.
class DialogSession : public ::testing::Test {
protected:
    // The language of the run.
    virtual int language() const = 0;

    void SetUp() override
    {
        // The desktop's default font, DejaVu Sans at 9 points, which Qt takes from fontconfig's "Sans Serif"
        // both under a window manager and offscreen, in the style the program shows (Fusion).
        const QFontInfo font(QApplication::font());
        ASSERT_EQ(font.family(), QStringLiteral("DejaVu Sans"));
        ASSERT_EQ(font.pointSize(), 9);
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
    }

    // `open` shows the dialog of class D modally: it is looked at once it is up, `then` works in it (opens
    // what it opens), and Escape closes it.
    template <class D>
    void expectDialog(const std::string& what, const std::function<void()>& open,
                      std::function<void(D&)> then = {})
    {
        EXPECT_TRUE(lookAtDialog<D>(what, open, then)) << what << " did not open";
    }
    // The same; answers whether the dialog opened.
    template <class D>
    bool lookAtDialog(const std::string& what, const std::function<void()>& open,
                      std::function<void(D&)> then)
    {
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dlg = dynamic_cast<D*>(QApplication::activeModalWidget());
            if (!dlg || !dlg->isVisible())
                return;
            poll.stop();
            seen = true;
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg)) << what;
            check(*dlg, what);
            if (then)
                then(*dlg);
            if (dlg->isVisible())
                QTest::keyClick(dlg, Qt::Key_Escape);
            if (dlg->isVisible())
                dlg->reject();
        });
        poll.start(10);
        open();
        poll.stop();
        return seen;
    }
    void check(QWidget& dlg, const std::string& what)
    {
        // As the user sees it: laid out after the last change.
        QCoreApplication::processEvents();
        for (const std::string& finding : UnreadableTexts(dlg))
            ADD_FAILURE() << kLanguageNames[language()] << ", " << what << ": " << finding;
        const int least = std::max(dlg.minimumSize().height(), dlg.minimumSizeHint().height());
        EXPECT_LE(least, kSmallScreenHeight - kDesktopReserve) << what << " is taller than a small screen";
        // No wider and no taller than a laptop's screen, unless it fills the screen it is on.
        const QSize size = dlg.isMaximized() ? dlg.minimumSize().expandedTo(dlg.minimumSizeHint())
                                             : dlg.frameGeometry().size();
        EXPECT_LE(size.width(), 1366) << what << " is wider than a 1366 x 768 screen";
        EXPECT_LE(size.height(), 768) << what << " is taller than a 1366 x 768 screen";
        // OK and Cancel are on the screen.
        const QRect room = dlg.screen()->availableGeometry();
        const QRect frame = dlg.frameGeometry();
        EXPECT_TRUE(frame.top() >= room.top() && frame.bottom() <= room.bottom())
            << what << " reaches beyond the screen: " << Text(frame) << " on " << Text(room);
    }

    // The element placed on the panel, opened with a double click on its frame while the panel is edited.
    template <class D> void openElement(const char* className, std::function<void(D&)> then = {})
    {
        TDesign* design = panel->RootDesign();
        TFP_Element* element = design->AddElement(className);
        ASSERT_NE(element, nullptr) << className;
        design->SelectElement(design->IndexOfElement(element));
        TSizer* frame = design->FrameOf(element);
        ASSERT_NE(frame, nullptr);
        expectDialog<D>(
            className, [frame] { QTest::mouseDClick(frame, Qt::LeftButton, {}, frame->rect().center()); },
            then);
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

    // The device's page, and the dialog its row opens.
    template <class D>
    void openRow(const char* className, const AnsiString& caption, std::function<void(D&)> then = {})
    {
        openComponent<TDefault_Dlg>(className, [&](TDefault_Dlg& page) {
            TPropEditor* r = row(page, caption);
            ASSERT_NE(r, nullptr);
            expectDialog<D>(
                std::string(className) + " " + caption, [r] { click(r->ChangeBtn); }, then);
        });
    }

    template <class D> void openFromMenu(const char* action, const char* what)
    {
        expectDialog<D>(what, [this, action] { form->Action(QString::fromLatin1(action))->trigger(); });
    }
    // The row of the page shown in the property dialog.
    static TPropEditor* row(TDefault_Dlg& page, const AnsiString& caption)
    {
        for (TPropEditor* editor : page.PropScrollbox->Editors())
            if (editor->Prop().RowCaption == caption)
                return editor;
        ADD_FAILURE() << "no row " << caption;
        return nullptr;
    }
    static void click(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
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
