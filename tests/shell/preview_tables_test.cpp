// Every program-wide table a reader writes into, met by an object read for a preview while the open project
// holds an entry of its own: the preview's object never reaches the table, neither while it lives nor after
// the read; the project's entry stays as it was.

#include <functional>
#include <memory>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "components/comm/dde.h"
#include "components/comm/register_comm.h"
#include "components/comm/user_dll.h"
#include "core/project_tables.h"
#include "core/sheet.h"
#include "io/serial/serial_interface.h"
#include "panel/bt_hotkey_receiver.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "shell/dll_dlg.h"
#include "support/message_capture.h"
#include "support/record_bytes.h"
#include "support/test_paths.h"

namespace mx {
namespace {

class PreviewTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        RegisterSerialDevices();
        RegisterCommComponents();
        SetProgramFolder(dir.path() + "/");
        SetUserDataFolder(dir.path() + "/user/");
        previousAsk = SetUserLibraryConfirmHook({});
        InstallUserLibraryDialog();
        ClearSharedComPorts();
    }
    void TearDown() override
    {
        ClearSharedComPorts();
        SetUserLibraryConfirmHook(previousAsk);
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
    }

    QTemporaryDir dir;
    test::MessageCapture messages;
    UserLibraryConfirmHook previousAsk;
};

struct Row {
    const char* table;
    // Sets up the project's entry.
    std::function<void()> project;
    // Made inside the preview's read; kept alive until the end of the row.
    std::function<std::shared_ptr<void>()> preview;
    // The project's entry as it was, and nothing of the preview in the table.
    std::function<bool()> untouched;
};

TEST_F(PreviewTables, APreviewsObjectsNeverJoinAProgramWideTable)
{
    std::shared_ptr<TSerialInterface> projectDevice;
    std::shared_ptr<TCate> projectPort;
    TPlatine projectSheet;
    std::shared_ptr<TBTHotkey_Empfangen> projectReceiver;
    const QString userLibrary = QString::fromUtf8(mx::test::FakeLibPath("mx_fake_userlib"));
    const Row rows[] = {
        {"COM ports",
         [&] {
             projectDevice = NewObject<TSerialInterface>();
             projectDevice->SelectComPort(5);
             projectPort = projectDevice->SharedComPort();
             projectPort->SetBaudRate(TBaudRate::br2400);
             projectPort->SetParity(TParity::Odd);
         },
         [] {
             std::shared_ptr<TSerialInterface> read = NewObject<TSerialInterface>();
             read->SelectComPort(5);
             read->SharedComPort()->SetBaudRate(TBaudRate::br19200);
             read->SharedComPort()->SetParity(TParity::Even);
             read->SelectComPort(6);
             return read;
         },
         [&] {
             return SharedComEntry(5) == projectPort && projectPort->BaudRate() == TBaudRate::br2400 &&
                    projectPort->Parity() == TParity::Odd && projectDevice->SharedComPort() == projectPort &&
                    !SharedComEntry(6);
         }},
        {"hot-key receivers",
         [&] { projectReceiver = NewObject<TBTHotkey_Empfangen>(); },
         [] { return std::shared_ptr<void>(NewObject<TBTHotkey_Empfangen>()); },
         [&] {
             return HotkeyReceivers().size() == 1 && HotkeyReceivers().front() == projectReceiver.get();
         }},
        {"DDE items",
         [&] { projectSheet.AddNew<TBT_DDE_Server>(); },
         [] {
             // A sheet of its own (a library's entries, the macro list's sheet) with a server of its own.
             auto sheet = std::make_shared<TPlatine>();
             sheet->AddNew<TBT_DDE_Server>();
             sheet->AddNew<TBT_DDE_Server>();
             return sheet;
         },
         [&] {
             int index = -1;
             TBT_DDE_Server* own = TBT_DDE_Server::FindItem("MAIN_DDES1_S0", index);
             return own && own->Sheet == &projectSheet && !TBT_DDE_Server::FindItem("MAIN_DDES2_S0", index);
         }},
        {"user-library confirmations",
         [] {},
         [&] {
             auto named = NewObject<TBTDLL>();
             named->DllFileName = QToAnsi(userLibrary);
             messages.answer(IDYES); // were it asked, "Ja"
             std::shared_ptr<TBTDLL> read = test::LoadRecordBytes<TBTDLL>(test::RecordBytes(*named));
             EXPECT_FALSE(read->Bound()) << "its code ran";
             return read;
         },
         [&] { return messages.empty() && !UserLibraryConfirmed(userLibrary); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.table);
        row.project();
        ASSERT_TRUE(row.untouched()) << "the project's own entry";
        std::shared_ptr<void> read;
        {
            ProjectTablesAside preview(ProjectTablesAside::Reading::Preview);
            read = row.preview();
        }
        EXPECT_TRUE(row.untouched()) << "while the preview's object lives";
        read.reset();
        EXPECT_TRUE(row.untouched()) << "after it went";
    }

    // The same reads as the project's own (an Öffnen, an import) do join.
    std::shared_ptr<TBTHotkey_Empfangen> opened;
    {
        ProjectTablesAside open;
        opened = NewObject<TBTHotkey_Empfangen>();
        open.Keep();
    }
    EXPECT_EQ(HotkeyReceivers().size(), 2U);
}

} // namespace
} // namespace mx
