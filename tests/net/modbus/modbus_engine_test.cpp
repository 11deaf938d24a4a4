/*
 * Checks the Modbus engine from single bytes up to whole calls on a line. The first group builds
 * and parses frames in memory with no connection, so a failure there points at encoding and not at
 * transport. The later groups run the same requests through Execute or StartModbusThread against a
 * pymodbus slave, a server that never answers and a scripted peer, over TCP and over serial lines.
 * Results of worker calls arrive through a completion on the main thread, so those tests wait with
 * WaitUntil before they look at them. One TCP slave serves a whole fixture, and values written to
 * it stay there for the tests that follow.
 */
#include <gtest/gtest.h>

#include <thread>

#include <QBuffer>
#include <QCoreApplication>
#include <QThread>

#include "core/stream.h"
#include "core/translation.h"
#include "modbus_peer.h"
#include "net/modbus/modbus_engine.h"

using namespace mx;
using namespace mx::test;

namespace {

QByteArray hex(const char* h)
{
    return QByteArray::fromHex(h);
}

// functionIndex is the engine's own index, not the Modbus function code: 0 goes out as 01, 2 as
// 03, 4 as 05, 5 as 06, 6 as 0F and 7 as 10 (hex). The device record keeps its defaults, so tests
// that connect must set at least the port or the connection type themselves.
std::unique_ptr<TModbusRequest> request(int functionIndex, int start, int values, int varType = MbUInt16,
                                        const AnsiString& write = "")
{
    auto r = std::make_unique<TModbusRequest>();
    r->FunctionIndex = std::uint8_t(functionIndex);
    r->StartAddress = start;
    r->ValueCount = values;
    r->VarType = std::uint8_t(varType);
    r->WriteText = write;
    r->ResponseTimeout = 2000;
    return r;
}

// ---- frames and texts ------------------------------------------------------------------------------------

TEST(ModbusFrames, SerialRequestCarriesTheCrcLowByteFirst)
{
    // The start address counts from one here, so 1 goes out as 0000, followed by the count 0002.
    // The CRC value 0x0BC4 is appended as C4 0B.
    auto r = request(2, 1, 2);
    EXPECT_EQ(r->BuildSerialRequest(), hex("010300000002C40B"));
    EXPECT_EQ(ModbusCrc16(hex("010300000002")), 0x0BC4);
}

TEST(ModbusFrames, TcpRequestHasMbapWithTheTransactionIdLowByteFirst)
{
    // The counter is stepped before use: 0x1FF becomes 0x200, which goes out as 00 02. Then come
    // the protocol id 0000 and the length 0006, which counts the unit byte and the five bytes of
    // the PDU.
    ResetModbusEngineTid(0x1FF);
    auto r = request(5, 1, 1, MbUInt16, "$1234");
    std::uint16_t tid = 0;
    EXPECT_EQ(r->BuildTcpRequest(tid), hex("000200000006"
                                           "01"
                                           "0600001234"));
    EXPECT_EQ(tid, 0x200);
    // After 30000 the counter starts again at 1.
    ResetModbusEngineTid(30000);
    EXPECT_EQ(NextModbusEngineTid(), 1);
}

TEST(ModbusFrames, WriteValuesFollowTheVariableType)
{
    // Each row gives a request and the PDU expected for it, without unit id or checksum. Values
    // outside the type's range are clamped, not wrapped: -40000 as a signed word becomes -32768
    // (8000) and 70000 as an unsigned one becomes FFFF. In the text "$" marks hexadecimal and "%"
    // binary. Types of 32 bits take two registers a value, so three of them ask for 0006. Coils
    // fill each byte from the lowest bit, and coils without a text are off: "1;0;1" for ten coils
    // gives 05 00.
    struct Case {
        int function;
        int type;
        int values;
        const char* text;
        bool wordSwap;
        bool byteSwap;
        const char* pdu;
    } cases[] = {
        {7, MbFloat, 1, "1.5", false, false,
         "100000000204"
         "3FC00000"},
        {7, MbFloat, 1, "1.5", true, false,
         "100000000204"
         "00003FC0"},
        {5, MbInt16, 1, "-40000", false, false, "0600008000"},
        {5, MbUInt16, 1, "70000", false, false, "060000FFFF"},
        {5, MbUInt16, 1, "$1234", false, true, "0600003412"},
        {7, MbUInt16, 3, "1;$10;%11", false, false,
         "100000000306"
         "000100100003"},
        {7, MbInt32, 2, "-2;65538", false, false,
         "100000000408"
         "FFFFFFFE"
         "00010002"},
        {6, MbUInt16, 10, "1;0;1", false, false,
         "0F0000000A02"
         "0500"},
        {4, MbUInt16, 1, "TRUE", false, false, "050000FF00"},
        {4, MbUInt16, 1, "junk", false, false, "0500000000"},
        {2, MbUInt32, 3, "", false, false, "0300000006"},
    };
    // Word swap exchanges the two registers of a 32-bit value, byte swap the two bytes inside a
    // register: 3FC0 0000 turns into 0000 3FC0, and 1234 into 3412.
    for (const Case& c : cases) {
        auto r = request(c.function, 1, c.values, c.type, c.text);
        r->WordSwap = c.wordSwap;
        r->ByteSwap = c.byteSwap;
        EXPECT_EQ(r->BuildPdu().toHex().toUpper(), QByteArray(c.pdu)) << c.text;
    }
}

TEST(ModbusFrames, AddressZeroStaysZeroAndZeroBasedKeepsTheAddress)
{
    // Taking one from a start address of 0 would give -1, so 0 is sent unchanged. With OneBased
    // off, 10 goes out as 000A instead of 0009.
    auto r = request(2, 0, 1);
    EXPECT_EQ(r->BuildPdu(), hex("0300000001"));
    r->StartAddress = 10;
    r->OneBased = false;
    EXPECT_EQ(r->BuildPdu(), hex("03000A0001"));
}

TEST(ModbusFrames, ResultTextsByTypeAndFormat)
{
    // Results holds one raw register or one coil per element, whatever the variable type. The
    // first register is the high word unless WordSwap is set: {1, 2} reads as 1 * 65536 + 2 =
    // 65538, or swapped as 2 * 65536 + 1 = 131073. Coils are joined into one number with the first
    // coil as the lowest bit, so {0, 1, 1} gives 6. A float that is not a number shows as "0",
    // multiple writes report the count in Results[0], and an empty list reads as success.
    struct Case {
        int function;
        int type;
        int format;
        int values;
        std::vector<std::int32_t> results;
        bool wordSwap;
        const char* text;
    } cases[] = {
        {2, MbUInt32, MbDec, 1, {1, 2}, false, "65538"},
        {2, MbUInt32, MbDec, 1, {1, 2}, true, "131073"},
        {2, MbInt16, MbDec, 2, {0xFFFF, 5}, false, "-1;5"},
        {2, MbInt32, MbDec, 1, {0xFFFF, 0xFFFE}, false, "-2"},
        {2, MbUInt16, MbHex, 1, {0xAB}, false, "$00AB"},
        {2, MbUInt32, MbHex, 1, {0x12, 0x3456}, false, "$00123456"},
        {2, MbFloat, MbFloatText, 1, {0x3FC0, 0}, false, "1.5"},
        {2, MbFloat, MbDec, 1, {0x3FC0, 0}, false, "1069547520"},
        {2, MbFloat, MbFloatText, 1, {0x7FC0, 0}, false, "0"},
        {2, MbUInt16, MbBool, 2, {0, 7}, false, "False;True"},
        {0, MbUInt16, MbBin, 3, {1, 0, 1}, false, "%0000000000000101"},
        {1, MbUInt16, MbDec, 3, {0, 1, 1}, false, "6"},
        {6, MbUInt16, MbDec, 3, {3}, false, "3 coil(s) written."},
        {7, MbUInt16, MbDec, 2, {2}, false, "2 register(s) written."},
        {5, MbUInt32, MbDec, 1, {0x1234}, false, "4660"},
        {2, MbUInt16, MbDec, 1, {}, false, "SUCCESS!"},
    };
    for (const Case& c : cases) {
        auto r = request(c.function, 1, c.values, c.type);
        r->OutFormat = std::uint8_t(c.format);
        r->WordSwap = c.wordSwap;
        r->Results = c.results;
        EXPECT_EQ(r->ResultText(), c.text) << c.text;
    }
    auto swapped = request(2, 1, 1);
    swapped->ByteSwap = true;
    swapped->OutFormat = MbHex;
    swapped->Results = {0x1234};
    EXPECT_EQ(swapped->ResultText(), "$3412");
}

TEST(ModbusFrames, RepliesAreCheckedBeforeTheyAreUsed)
{
    auto r = request(2, 1, 2);
    // The 9 is a marker: a refused reply must leave the earlier results as they were, which is
    // checked after the four bad replies.
    r->Results = {9};
    EXPECT_EQ(r->ApplyReplyPdu(hex("03020001")), -1);       // byte count short of two registers
    EXPECT_EQ(r->ApplyReplyPdu(hex("0304000100")), -1);     // fewer bytes than the count says
    EXPECT_EQ(r->ApplyReplyPdu(hex("04040001000200")), -1); // another function
    EXPECT_EQ(r->ApplyReplyPdu(hex("83")), -1);
    EXPECT_EQ(r->Results, std::vector<std::int32_t>{9});
    // An exception reply returns 256 plus its code, here 256 + 2, which keeps it apart from 0 for
    // success and -1 for a reply that does not fit the request.
    EXPECT_EQ(r->ApplyReplyPdu(hex("8302")), 258);
    EXPECT_EQ(r->ApplyReplyPdu(hex("030400010002")), 0);
    EXPECT_EQ(r->Results, (std::vector<std::int32_t>{1, 2}));
    // Ten coils need two data bytes, so a single one is refused. In 05 02 the first byte sets
    // coils 0 and 2, and bit 1 of the second byte sets coil 8 + 1 = 9.
    auto coils = request(0, 1, 10);
    EXPECT_EQ(coils->ApplyReplyPdu(hex("010105")), -1);
    EXPECT_EQ(coils->ApplyReplyPdu(hex("01020502")), 0);
    EXPECT_EQ(coils->Results, (std::vector<std::int32_t>{1, 0, 1, 0, 0, 0, 0, 0, 0, 1}));
}

TEST(ModbusFrames, AsciiLinesAndExceptionTexts)
{
    // The check byte is the two's complement of the byte sum: 01 + 03 + 02 = 06 gives FA.
    EXPECT_EQ(ModbusAsciiEncode(hex("010300000002")), QByteArray(":010300000002FA\r\n"));
    QByteArray bytes;
    EXPECT_TRUE(ModbusAsciiDecode(":0103040001000AEDx\r\n", bytes) == false);
    // Decoding only takes off the colon and line end and turns the digits into bytes. The check
    // byte is handed back with the rest and not compared: the LRC of the bytes before it would be
    // F5, not 0F.
    EXPECT_TRUE(ModbusAsciiDecode(":010304000100020F\r\n", bytes));
    EXPECT_EQ(bytes, hex("010304000100020F"));
    EXPECT_FALSE(ModbusAsciiDecode("010304\r\n", bytes));
    // The length covers unit, function and data without the checksum. An exception has 3 bytes,
    // the echo of a single write 2 + 4 = 6, and a read reply 3 plus its byte count, here 3 + 4 =
    // 7.
    EXPECT_EQ(ModbusSerialReplyLength(0x83, 2), 3);
    EXPECT_EQ(ModbusSerialReplyLength(6, 0), 6);
    EXPECT_EQ(ModbusSerialReplyLength(3, 4), 7);
    {
        ScopedLanguage english(kEnglish);
        EXPECT_EQ(ModbusExceptionText(2), "Illegal Data Address");
        EXPECT_EQ(ModbusExceptionText(9), "Unknown Error");
    }
    ScopedLanguage german(kGerman);
    EXPECT_EQ(ModbusExceptionText(2), "Adresse nicht erlaubt");
    // The argument is a function index whose high bit is ignored: 0x86 counts as index 6, which is
    // function 15. An index without a function gives 0.
    EXPECT_EQ(ModbusFunctionCode(0x86), 15);
    EXPECT_EQ(ModbusFunctionCode(9), 0);
}

// ---- against a pymodbus slave
// ------------------------------------------------------------------------------

class ModbusEngineTcp : public ::testing::Test {
protected:
    // Runs once before the fixture's first test. The outcome is kept in s_up and not asserted
    // here, so that SetUp can fail each test with a clear message.
    static void SetUpTestSuite()
    {
        s_slave = new ModbusSlave;
        s_up = s_slave->StartTcp();
    }
    static void TearDownTestSuite()
    {
        delete s_slave;
        s_slave = nullptr;
    }
    // A fatal failure in SetUp keeps the test body from running, so no test talks to a slave that
    // did not start.
    void SetUp() override { ASSERT_TRUE(s_up) << "the pymodbus TCP slave is not running"; }

    std::unique_ptr<TModbusRequest> make(int functionIndex, int start, int values, int type = MbUInt16,
                                         const AnsiString& write = "")
    {
        auto r = request(functionIndex, start, values, type, write);
        r->Device->Host = "127.0.0.1";
        r->Device->TcpPort = s_slave->port;
        r->Device->ConnectTimeout = 2000;
        return r;
    }

    // The tests compare English message texts, so the language is held for the lifetime of each
    // test object.
    ScopedLanguage english{kEnglish};
    static ModbusSlave* s_slave;
    static bool s_up;
};

ModbusSlave* ModbusEngineTcp::s_slave = nullptr;
bool ModbusEngineTcp::s_up = false;

TEST_F(ModbusEngineTcp, EveryFunctionReadsAndWrites)
{
    // Reads of the preset tables (zero-based address = start - 1).
    auto coils = make(0, 1, 3);
    coils->OutFormat = MbBin;
    EXPECT_EQ(coils->Execute(), "%0000000000000101");
    auto inputs = make(1, 1, 4);
    EXPECT_EQ(inputs->Execute(), "10"); // off, on, off, on
    auto regs = make(2, 1, 1, MbUInt32);
    // Registers 1 and 2 hold 1 and 2, and read as one 32-bit value they give 65538.
    EXPECT_EQ(regs->Execute(), "65538");
    auto inRegs = make(3, 3, 2);
    EXPECT_EQ(inRegs->Execute(), "102;103");

    // Writes, each read back.
    auto single = make(4, 51, 1, MbUInt16, "1");
    EXPECT_EQ(single->Execute(), "1");
    auto one = make(0, 51, 1);
    EXPECT_EQ(one->Execute(), "1");
    auto reg = make(5, 60, 1, MbUInt16, "$BEEF");
    EXPECT_EQ(reg->Execute(), "48879");
    auto coilsW = make(6, 70, 5, MbUInt16, "1;1;0;0;1");
    EXPECT_EQ(coilsW->Execute(), "5 coil(s) written.");
    auto coilsR = make(0, 70, 5);
    // Coils 1, 2 and 5 are on: 1 + 2 + 16 = 19.
    EXPECT_EQ(coilsR->Execute(), "19");
    auto regsW = make(7, 80, 2, MbFloat, "-2.25;1000");
    // The count is in registers, not values: two floats take four.
    EXPECT_EQ(regsW->Execute(), "4 register(s) written.");
    auto regsR = make(2, 80, 2, MbFloat);
    regsR->OutFormat = MbFloatText;
    EXPECT_EQ(regsR->Execute(), "-2.25;1000");
}

TEST_F(ModbusEngineTcp, ExceptionReplyGivesItsText)
{
    auto r = make(2, 1000, 1);
    // As with a refused frame, an exception must not overwrite results from an earlier call.
    r->Results = {4};
    EXPECT_EQ(r->Execute(), "Modbus Error: Illegal Data Address");
    EXPECT_EQ(r->Results, std::vector<std::int32_t>{4});
}

TEST_F(ModbusEngineTcp, UnreachableAndSilentServers)
{
    auto closed = make(2, 1, 1);
    // A port nobody listens on fails while connecting and names the device. The silent server
    // below accepts the connection and fails only when the wait for a reply runs out, with a
    // different text.
    closed->Device->TcpPort = FreeLoopbackPort();
    EXPECT_EQ(closed->Execute(), "Error: No Connection! Modbus Device (127.0.0.1:" +
                                     std::to_string(closed->Device->TcpPort) + ")");

    SilentServer silent;
    ASSERT_TRUE(silent.Listen());
    auto quiet = make(2, 1, 1);
    quiet->Device->TcpPort = silent.Port();
    quiet->ResponseTimeout = 300;
    // rfind with position 0 tests only the beginning of the text, as the rest describes the
    // device.
    EXPECT_EQ(quiet->Execute().rfind("Error: No Response Modbus Device", 0), 0u);
    // A response time-out of 0 still ends.
    quiet->ResponseTimeout = 0;
    EXPECT_EQ(quiet->Execute().rfind("Error: No Response", 0), 0u);
}

TEST_F(ModbusEngineTcp, WorkerCompletesOnTheMainThreadAndCancelledCallsStayQuiet)
{
    auto r = make(2, 1, 2);
    AnsiString result;
    std::vector<std::int32_t> values;
    bool onMain = false;
    // The completion writes plain local variables without a lock. That holds only because it runs
    // on the main thread, the same one that waits below, which is what onMain confirms.
    auto call = StartModbusThread(*r, [&](const AnsiString& text, TModbusRequest& done) {
        result = text;
        values = done.Results;
        onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    ASSERT_TRUE(WaitUntil([&] { return !result.empty(); }, 10000));
    EXPECT_EQ(result, "1;2");
    EXPECT_EQ(values, (std::vector<std::int32_t>{1, 2}));
    EXPECT_TRUE(onMain);

    // The owner goes away while its request runs: the completion never reaches it.
    bool called = false;
    {
        auto owner = std::make_unique<int>(0);
        auto slow = make(2, 1, 1);
        slow->PauseAfter = 200;
        auto pending =
            StartModbusThread(*slow, [&called, raw = owner.get()](const AnsiString&, TModbusRequest&) {
                called = true;
                *raw = 1;
            });
        // The order matters: the completion holds a raw pointer to the owner, so the call has to
        // be cancelled before the owner is destroyed. A cancelled call still reaches Finished, as
        // its worker runs to the end.
        pending->Cancel();
        owner.reset();
        ASSERT_TRUE(WaitUntil([&] { return pending->Finished(); }, 10000));
    }
    // Gives the event loop time to deliver a completion that might still be queued; without it the
    // check of called could pass too early.
    QTest::qWait(50);
    EXPECT_FALSE(called);
    EXPECT_TRUE(WaitUntil([] { return ModbusWorkersRunning() == 0; }, 5000));
}

TEST_F(ModbusEngineTcp, WorkersRunOneAtATime)
{
    std::vector<AnsiString> results;
    std::vector<std::shared_ptr<ModbusCall>> calls;
    for (int i = 0; i < 4; ++i) {
        // The request is destroyed at the end of each pass while its call may still be waiting, so
        // a worker must not depend on the caller's object staying alive.
        auto r = make(2, 1 + i, 1);
        calls.push_back(
            StartModbusThread(*r, [&](const AnsiString& text, TModbusRequest&) { results.push_back(text); }));
    }
    ASSERT_TRUE(WaitUntil([&] { return results.size() == 4; }, 15000));
    // Sorting makes the check independent of the order in which the completions came in.
    std::sort(results.begin(), results.end());
    EXPECT_EQ(results, (std::vector<AnsiString>{"1", "2", "3", "4"}));
}

TEST(ModbusEngineReplies, SplitFramesAreJoinedAndStaleTransactionsSkipped)
{
    ScopedLanguage english(kEnglish);
    ScriptedPeer peer;
    ASSERT_TRUE(peer.Listen());
    // The first two bytes of a request are its transaction id, which a valid reply repeats.
    // Flipping bits in the first one makes a well-formed frame with the wrong id, whose DEADBEEF
    // must not show up in the result. The length 0007 counts the unit, the function, the byte
    // count and four data bytes.
    peer.reply = [](const QByteArray& req) -> std::vector<QByteArray> {
        QByteArray stale = req.left(2);
        stale[0] = char(stale[0] ^ 0x55);
        stale += QByteArray::fromHex("00000007010304DEADBEEF");
        const QByteArray good = req.left(2) + QByteArray::fromHex("00000007010304000B000C");
        // A stale reply, then the right one cut in three pieces.
        return {stale + good.left(3), good.mid(3, 5), good.mid(8)};
    };
    auto r = request(2, 1, 2);
    r->Device->TcpPort = peer.Port();
    AnsiString result;
    StartModbusThread(*r, [&](const AnsiString& text, TModbusRequest&) { result = text; });
    ASSERT_TRUE(WaitUntil([&] { return !result.empty(); }, 10000));
    EXPECT_EQ(result, "11;12");

    // A reply whose byte count is short of the registers asked for is no reply.
    peer.reply = [](const QByteArray& req) -> std::vector<QByteArray> {
        // The frame is complete in itself, with length 5 and one register, but two registers were
        // asked for. The engine goes on waiting and ends with its time-out text.
        return {req.left(2) + QByteArray::fromHex("00000005010302000B")};
    };
    // An empty result is what the wait takes for "not finished", so it has to be cleared before
    // each new call.
    result.clear();
    StartModbusThread(*r, [&](const AnsiString& text, TModbusRequest&) { result = text; });
    ASSERT_TRUE(WaitUntil([&] { return !result.empty(); }, 10000));
    EXPECT_EQ(result.rfind("Error: No Response", 0), 0u) << result;

    // Garbage that is no MBAP frame ends the wait at once.
    peer.reply = [](const QByteArray&) -> std::vector<QByteArray> { return {QByteArray(300, 'x')}; };
    result.clear();
    // The time-out is far longer than the 5000 ms waited below, so the test passes only if the
    // garbage itself ends the call.
    r->ResponseTimeout = 20000;
    StartModbusThread(*r, [&](const AnsiString& text, TModbusRequest&) { result = text; });
    ASSERT_TRUE(WaitUntil([&] { return !result.empty(); }, 5000));
    EXPECT_EQ(result.rfind("Error: No Response", 0), 0u) << result;
}

TEST(ModbusEngineRecords, DeviceAndRequestRecordsRoundTrip)
{
    TModbusRequest r;
    r.Device->DeviceName = "PLC";
    r.Device->ConnType = ModbusConnAscii;
    r.Device->ComNumber = 3;
    r.Device->ChecksumCheck = false;
    r.RequestName = "Level";
    r.Description = "$R1";
    r.FunctionIndex = 7;
    r.StartAddress = 40;
    r.VarType = MbFloat;
    r.WordSwap = true;
    r.DefaultWrite = "1.5";
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    {
        // The block ends the writer's life before the buffer is rewound and read.
        TWriter w(buffer, 4096);
        r.SaveTo(w);
    }
    buffer.seek(0);
    TModbusRequest back;
    {
        TReader rd(buffer, 4096);
        back.LoadFrom(rd);
    }
    EXPECT_EQ(back.Device->DeviceName, "PLC");
    EXPECT_EQ(back.Device->ConnType, ModbusConnAscii);
    EXPECT_EQ(back.Device->ComNumber, 3);
    EXPECT_FALSE(back.Device->ChecksumCheck);
    EXPECT_EQ(back.RequestName, "Level");
    EXPECT_EQ(back.Description, "$R1");
    EXPECT_EQ(back.FunctionIndex, 7);
    EXPECT_EQ(back.StartAddress, 40);
    EXPECT_EQ(back.VarType, MbFloat);
    EXPECT_TRUE(back.WordSwap);
    EXPECT_EQ(back.DefaultWrite, "1.5");

    // A device record without the version mark keeps the checksum check on and reads nothing more.
    QBuffer old;
    old.open(QIODevice::ReadWrite);
    {
        // Writes the fields one by one in the old layout, since SaveTo would write the present
        // one. The text "next" stands where a newer record would go on. It must still be readable
        // after LoadFrom, because in a stream the following record begins there.
        TWriter w(old, 4096);
        w.WriteString("Old");
        w.WriteInteger(std::int32_t(1));
        w.WriteString("10.0.0.1");
        for (int v : {502, 2, 6, 4, 0, 0, 0, 5000, 0})
            w.WriteInteger(std::int32_t(v));
        w.WriteString("next");
    }
    old.seek(0);
    TReader rd(old, 4096);
    TModbusConnectData d;
    // Set to false beforehand, so that the true expected below can only come from LoadFrom.
    d.ChecksumCheck = false;
    d.LoadFrom(rd);
    EXPECT_EQ(d.DeviceName, "Old");
    EXPECT_EQ(d.ConnType, ModbusConnRtu);
    EXPECT_EQ(d.ConnectTimeout, 5000);
    EXPECT_TRUE(d.ChecksumCheck);
    EXPECT_EQ(rd.ReadString(), "next");
}

// The parameter is the connection type, so the same steps run with both serial framings.
class ModbusEngineSerial : public ::testing::TestWithParam<int> {};

TEST_P(ModbusEngineSerial, ReadsWritesBroadcastsAndExceptions)
{
    const bool ascii = GetParam() == ModbusConnAscii;
    ScopedLanguage english(kEnglish);
    ModbusSlave slave;
    ASSERT_TRUE(slave.StartSerial(ascii ? "ascii" : "rtu", 93));
    // Builds a fresh request for each call. The COM number must match the one the slave was
    // started on.
    auto make = [&](int fn, int start, int values, const AnsiString& write = "") {
        auto r = request(fn, start, values, MbUInt16, write);
        r->Device->ConnType = std::uint8_t(GetParam());
        r->Device->ComNumber = 93;
        r->ResponseTimeout = 10000; // every request here is answered; the limit is for a busy machine
        return r;
    };
    EXPECT_EQ(make(2, 1, 2)->Execute(), "1;2");
    EXPECT_EQ(make(5, 20, 1, "777")->Execute(), "777");
    EXPECT_EQ(make(2, 20, 1)->Execute(), "777");
    EXPECT_EQ(make(2, 1000, 1)->Execute(), "Modbus Error: Illegal Data Address");
    auto other = make(2, 1, 1);
    other->UnitId = 9; // the slave answers for units it does not serve as a gateway would
    EXPECT_EQ(other->Execute(), "Modbus Error: Gateway Target Device Failed to respond");
    auto broadcast = make(5, 21, 1, "55");
    // Unit 0 addresses all slaves and none of them replies, so Execute reports success without
    // results instead of waiting for an answer and failing.
    broadcast->UnitId = 0;
    EXPECT_EQ(broadcast->Execute(), "SUCCESS!");
    // Nobody answers a broadcast: read until the slave has taken it.
    EXPECT_TRUE(WaitUntil([&] { return make(2, 21, 1)->Execute() == "55"; }));
    slave.Stop();
    // With the slave stopped the connection itself fails, and the text names the COM port where a
    // TCP device shows host and port.
    EXPECT_EQ(make(2, 1, 1)->Execute(), "Error: No Connection! Modbus Device (COM93)");
}

// The last argument turns the parameter into a readable test name, Rtu or Ascii; googletest needs
// these names to be unique.
INSTANTIATE_TEST_SUITE_P(Framings, ModbusEngineSerial,
                         ::testing::Values(int(ModbusConnRtu), int(ModbusConnAscii)),
                         [](const auto& info) { return info.param == ModbusConnRtu ? "Rtu" : "Ascii"; });

} // namespace
