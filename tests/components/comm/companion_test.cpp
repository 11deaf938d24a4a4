// Companion messages reach a listener on a local socket; hot-key edges reach the panel's key handlers.

#include "components/comm/companion.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/folders.h"
#include "core/persistent.h"
#include "core/property_page.h"
#include "core/run_state.h"
#include "core/translation.h"
#include "platform/companion_channel.h"
#include "support/device_harness.h"
#include "support/record_bytes.h"
#include "support/step_runner.h"

namespace mx {
namespace {

// Collects the (code, value) pairs that arrive.
struct Listener {
    // Listens inside a temporary directory of its own, so neither another test nor a running
    // program can share the socket. The listener must exist before the component's first step, or
    // that message has no receiver.
    Listener()
    {
        name = dir.filePath("companion");
        SetCompanionSocketName(name);
        EXPECT_TRUE(server.listen(name));
    }
    ~Listener() { SetCompanionSocketName(QString()); }
    // Collects until the wanted number of pairs has arrived or 30 seconds have passed. The result
    // can be shorter or longer than asked for, so callers compare the complete list.
    std::vector<std::pair<std::uint32_t, std::int32_t>> receive(std::size_t want)
    {
        QElapsedTimer t;
        t.start();
        while (pairs.size() < want && t.elapsed() < 30000) {
            // No event loop runs in this test, so these short blocking waits are what moves the
            // connection and its data forward. Accepted sockets are kept, because data may still
            // arrive on them in a later pass.
            if (server.waitForNewConnection(10))
                while (QLocalSocket* s = server.nextPendingConnection())
                    sockets.push_back(s);
            for (QLocalSocket* s : sockets) {
                s->waitForReadyRead(10);
                buffer += s->readAll();
            }
            // A socket delivers a stream without message borders, so a message that is still short
            // of its 8 bytes waits in the buffer for the next pass.
            while (buffer.size() >= 8) {
                auto word = [&](int at) {
                    std::uint32_t v = 0;
                    // Puts the lowest byte first: 21 00 00 00 hex becomes 33. The cast through an
                    // unsigned byte keeps values from 80 hex up from spreading their sign into the
                    // higher bits.
                    for (int i = 0; i < 4; ++i)
                        v |= std::uint32_t(std::uint8_t(buffer[at + i])) << (8 * i);
                    return v;
                };
                // Only the second word is signed: FE FF FF FF hex is the value -2.
                pairs.emplace_back(word(0), std::int32_t(word(4)));
                buffer.remove(0, 8);
            }
        }
        return pairs;
    }
    // Declared first and therefore destroyed last, after the server has closed its socket in this
    // directory.
    QTemporaryDir dir;
    QString name;
    QLocalServer server;
    // The server owns these sockets as their parent, so they are not deleted here.
    std::vector<QLocalSocket*> sockets;
    QByteArray buffer;
    std::vector<std::pair<std::uint32_t, std::int32_t>> pairs;
};

TEST(CompanionMessages, SendsCodeAndRoundedValueOnEveryChangeInsideTheOpenRange)
{
    Listener listener;
    auto c = NewObject<TBtSendMessage>();
    EXPECT_EQ(c->FunctionCode, 33);
    test::StepRunner r(*c);
    r.Reset();
    // 440 twice: one message; 70000 is out of range; then 100, 2.5 and -2.5 (ties to even), and 441.
    for (Extended v : {440.0L, 440.0L, 70000.0L, 100.0L, 2.5L, -2.5L, 441.0L}) {
        r.Set(0, v);
        r.Step();
    }
    // Seven steps give five messages, as the repeated 440 and the 70000 send nothing. The exact
    // list also proves their order.
    const auto got = listener.receive(5);
    const std::vector<std::pair<std::uint32_t, std::int32_t>> want = {
        {33, 440}, {33, 100}, {33, 2}, {33, -2}, {33, 441}};
    EXPECT_EQ(got, want);
}

// Has no expectation on a result: the test passes when the step returns without an exception
// although nobody can be reached.
TEST(CompanionMessages, WithoutAListenerTheStepGoesOnQuietly)
{
    SetCompanionSocketName(QStringLiteral("/nonexistent/companion"));
    auto c = NewObject<TBtSendMessage>();
    test::StepRunner r(*c);
    r.Reset();
    r.Set(0, 1);
    r.Step();
    SetCompanionSocketName(QString());
}

TEST(CompanionMessages, FunctionCodeIsStoredAsTwoRawBytes)
{
    auto c = NewObject<TBtSendMessage>();
    c->FunctionCode = 0x1234;
    const QByteArray bytes = test::RecordBytes(*c);
    // The low byte comes first, so 1234 hex ends the record as 34 12.
    EXPECT_TRUE(bytes.endsWith(QByteArray("\x34\x12", 2)));
    EXPECT_EQ(test::LoadRecordBytes<TBtSendMessage>(bytes)->FunctionCode, 0x1234);
    // The codes run from 0 to 53, and entry 33 is the one a new component starts with.
    EXPECT_EQ(TBtSendMessage::FunctionEntries().size(), 54u);
    EXPECT_EQ(TBtSendMessage::FunctionEntries()[33], "33 - Power On/Off");
}

TEST(HotkeySending, FallingEdgePressesAndRisingEdgeReleasesTheKey)
{
    std::vector<std::tuple<bool, int, int>> calls;
    // The hook refers to the local list, so the previous hook has to be back in place before this
    // test returns.
    const PanelKeyHook previous = SetPanelKeyHook(
        [&](bool down, std::uint16_t key, std::uint8_t shift) { calls.emplace_back(down, key, shift); });
    auto c = NewObject<TBTHotkey_Senden>();
    c->Hotkey.SetKey('A');
    // Ctrl and Shift together make the value 5 that each recorded call carries.
    c->Hotkey.SetShiftState(kCtrlBit | kShiftBit);
    test::StepRunner r(*c);
    r.Reset();
    r.Step();          // unconnected reads HIGH: one release
    r.SetLogic(0, false);
    // Two steps at LOW give a single press, since the edge counts and not the level.
    r.Step(2);         // one press
    r.SetLogic(0, true);
    r.Step();          // one release
    SetPanelKeyHook(previous);
    const std::vector<std::tuple<bool, int, int>> want = {{false, 'A', 5}, {true, 'A', 5}, {false, 'A', 5}};
    EXPECT_EQ(calls, want);
    const QByteArray bytes = test::RecordBytes(*c);
    auto back = test::LoadRecordBytes<TBTHotkey_Senden>(bytes);
    EXPECT_EQ(back->Hotkey.Key(), 'A');
    EXPECT_EQ(back->Hotkey.ShiftState(), 5);
}

// The page: the function list and the name row, both 160 wide; OK takes the chosen function and the name,
// Cancel keeps both. The hot-key sender has the common name row of 120.
TEST(CompanionMessages, PageChoosesTheFunctionBesideA160WideNameRow)
{
    BuildTranslationTable();
    ScopedLanguage german(kGerman);
    // Both states are shared by the whole program, so they are set here instead of relying on what
    // an earlier test left.
    SetRunActive(false);
    SetRuntimeMode(false);
    test::PageRecorder rec;
    auto c = NewObject<TBtSendMessage>();
    const AnsiString label = c->GetLabel();
    int comboWidth = 0, nameWidth = 0;
    std::size_t items = 0;
    // Cancel goes first, while the component still has its defaults; after OK there would be no
    // untouched values left to compare.
    for (const int answer : {kPropCancel, kPropOk}) {
        rec.answer = answer;
        rec.fill = [&](TPropPage& page) {
            auto* function = test::PageRecorder::Find<TComboProp>(page, "Funktion [wparam]");
            auto* name = test::PageRecorder::Find<TEditProp>(page, "Name");
            // A failed assertion leaves only this callback, not the test, so the page's values are
            // copied to locals and checked after the page has closed.
            ASSERT_TRUE(function && name);
            comboWidth = function->Width;
            items = function->Items.size();
            nameWidth = name->Width;
            function->ItemIndex = 5;
            name->Text = "Quendra links";
        };
        EXPECT_EQ(c->EditProperties(), answer);
        EXPECT_EQ(comboWidth, 160);
        EXPECT_EQ(items, 54u);
        EXPECT_EQ(nameWidth, 160);
        EXPECT_EQ(c->FunctionCode, answer == kPropOk ? 5 : 33);
        EXPECT_EQ(c->GetLabel(), answer == kPropOk ? AnsiString("Quendra links") : label);
    }

    auto hotkey = NewObject<TBTHotkey_Senden>();
    // The answer is still OK from the last round of the loop, and only the width is read here.
    rec.fill = [&](TPropPage& page) {
        auto* name = test::PageRecorder::Find<TEditProp>(page, "Name");
        ASSERT_NE(name, nullptr);
        nameWidth = name->Width;
    };
    hotkey->EditProperties();
    EXPECT_EQ(nameWidth, 120);
    FreeTranslationTable();
}

} // namespace
} // namespace mx
