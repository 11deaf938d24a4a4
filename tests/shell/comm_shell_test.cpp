// The shell's side of the components that talk to other programs: a hot-key sender plays its key into the
// program's own front panel, and the user library's import dialog.

#include <gtest/gtest.h>

#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QLabel>
#include <QTemporaryDir>

#include "components/comm/companion.h"
#include "components/comm/user_dll.h"
#include "components/sequential/clocks.h"
#include "core/folders.h"
#include "core/persistent.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "panel/bt_hotkey_receiver.h"
#include "panel/frontplatte.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "shell/dll_dlg.h"
#include "shell/main_window.h"
#include "support/manual_run_timer.h"
#include "support/message_capture.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

class CommShell : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path() + "/");
        SetUserDataFolder(dir.path() + "/user/");
        SetRuntimeMode(false);
        SetRunActive(false);
        IniFile speed(dir.path() + "/Settings/SPEED.INI");
        speed.WriteBool("Speed", "Fast", false);
        speed.UpdateFile();
    }
    void TearDown() override
    {
        SetRunActive(false);
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
    }
    // The main window on manual timers: each Fire of `display` is a tick, of `sim` one step.
    std::unique_ptr<TForm1> makeForm()
    {
        MainWindowOptions options;
        options.displayTimer = &display;
        options.simTimer = &sim;
        options.fileDialog = [](const FileDialogRequest&) { return QString(); };
        return std::make_unique<TForm1>(options);
    }

    QTemporaryDir dir;
    MessageCapture messages;
    ManualRunTimer display, sim;
};

// A clock drives a hot-key sender whose key is Esc: its falling edge presses Esc on the panel, which stops
// the run as the user's key would.
TEST_F(CommShell, HotkeySenderPlaysItsKeyIntoTheFrontPanel)
{
    auto form = makeForm();
    TPlatine* sheet = form->MainSheet();
    auto* clock = sheet->AddNew<TBTTaktgeber>();
    clock->X = 0;
    clock->Y = 0;
    clock->DoLayout();
    sheet->RecreatePinStubs(clock);
    auto* sender = sheet->AddNew<TBTHotkey_Senden>();
    sender->Hotkey.SetKey(0x1B);
    sender->X = 400;
    sender->Y = 0;
    sender->DoLayout();
    sheet->RecreatePinStubs(sender);
    sheet->NormalizeWires(sheet->AddSegment(clock->Outputs[0]->Position, sender->Inputs[0]->Position));

    form->StartRunFromKey();
    ASSERT_TRUE(RunActive());
    display.Fire(); // the clock goes high
    sim.Fire();     // rising edge: key up only
    EXPECT_TRUE(RunActive());
    display.Fire(); // the clock goes low
    sim.Fire();     // falling edge: Esc down
    EXPECT_FALSE(RunActive());
    form.reset();
    // Without its panel the sender's keys go nowhere.
    auto lone = NewObject<TBTHotkey_Senden>();
    lone->Calculate();
}

// A clock drives a hot-key sender with Ctrl+K; a hot-key receiver on the same key follows its edges through
// the panel: pressed on the falling edge, released on the rising one.
TEST_F(CommShell, HotkeySenderReachesAHotkeyReceiver)
{
    auto form = makeForm();
    TPlatine* sheet = form->MainSheet();
    auto* clock = sheet->AddNew<TBTTaktgeber>();
    clock->DoLayout();
    sheet->RecreatePinStubs(clock);
    auto* sender = sheet->AddNew<TBTHotkey_Senden>();
    sender->Hotkey.SetKey('K');
    sender->Hotkey.SetShiftState(kCtrlBit);
    sender->X = 400;
    sender->DoLayout();
    sheet->RecreatePinStubs(sender);
    sheet->NormalizeWires(sheet->AddSegment(clock->Outputs[0]->Position, sender->Inputs[0]->Position));
    auto* receiver = static_cast<TBTHotkey_Empfangen*>(sheet->Add(CreateStoredObject("TBTHotkey_Empfangen")));
    receiver->Hotkey.SetKey('K');
    receiver->Hotkey.SetShiftState(kCtrlBit);
    receiver->X = 0;
    receiver->Y = 400;
    receiver->DoLayout();

    form->StartRunFromKey();
    ASSERT_TRUE(RunActive());
    auto pressed = [&] { return receiver->Hotkey.Pressed(); };
    display.Fire();
    sim.Fire(); // rising: released (it was not pressed)
    EXPECT_FALSE(pressed());
    display.Fire();
    sim.Fire(); // falling: pressed
    EXPECT_TRUE(pressed());
    display.Fire();
    sim.Fire(); // rising: released
    EXPECT_FALSE(pressed());
    form->StopRunFromKey();
}

TEST_F(CommShell, ImportDialogListsEntryPointsOfAConfirmedLibraryOnly)
{
    SetLanguageIndex(kGerman);
    const QString lib = QString::fromUtf8(mx::test::FakeLibPath("mx_fake_userlib"));
    PackedExtendedArray user;
    std::array<double, kUserSlots> cuser{};
    {
        TDLLDlg dlg;
        dlg.ChosenFileName = QString();
        dlg.ScanDll();
        EXPECT_EQ(dlg.Label1->text(), "Keine DLL-Datei geladen.");
        EXPECT_EQ(dlg.ListLines(), QStringList{"Keine Funktionen importiert."});
        EXPECT_FALSE(dlg.DlgBtn->isEnabled());
    }
    TDLLDlg dlg;
    dlg.UserValuesRef = &user;
    dlg.CUserValuesRef = &cuser;
    dlg.ChosenFileName = lib;
    dlg.ScanDll();
    EXPECT_FALSE(dlg.Bound()) << "not confirmed: the dialog does not load it";
    // Picking the file in the dialog is the agreement.
    dlg.ChooseFile = [&](QWidget*, const QString&) { return lib; };
    dlg.Button1Click();
    ASSERT_TRUE(dlg.Bound());
    EXPECT_EQ(dlg.ListLines(), (QStringList{"NumInputs = 3", "CNumInputsEx", "CNumOutputsEx", "GetInputName",
                                            "GetOutputName", "Calculate", "CCalculateEx", "CConfigure"}));
    ASSERT_TRUE(dlg.DlgBtn->isEnabled());
    dlg.DlgBtnClick();
    EXPECT_EQ(cuser[3], 42) << "CConfigure wrote into the component's C user values";
    EXPECT_TRUE(UserLibraryConfirmed(lib));
    dlg.FreeLibrary();
}

} // namespace
