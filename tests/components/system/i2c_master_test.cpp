#include "components/system/bt_i2c_master.h"

#include <memory>
#include <vector>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "components/system/i2c_program.h"
#include "components/system/i2c_slave_model.h"
#include "components/system/register_system.h"
#include "core/registry.h"
#include "core/stream.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "support/step_runner.h"

namespace mx {
namespace {

using M = TBT_I2C_Master;
using test::I2CSlaveModel;
using test::StepRunner;

// One master on a bus, with an optional slave; records "/SCL" and "/SDA" after every step.
struct Bus {
    explicit Bus(std::vector<int> program, I2CSlaveModel* s = nullptr) : m(NewObject<M>()), r(*m), slave(s)
    {
        m->Program = std::move(program);
        r.SetLogic(M::kNow, true);
        m->ResetRun();
    }
    void Step()
    {
        m->Calculate();
        const bool scl = !r.OutLogic(M::kSclOut);
        const bool masterSda = !r.OutLogic(M::kSdaOut);
        if (slave) {
            slave->Update(scl, masterSda);
            r.SetLogic(M::kSdaIn, slave->Sda(masterSda));
        }
        r.SetLogic(M::kSclIn, scl);
        trace.push_back({r.OutLogic(M::kSclOut), r.OutLogic(M::kSdaOut)});
        busy.push_back(r.OutLogic(M::kBsy));
    }
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i)
            Step();
    }
    // Lets the reset's two release steps run, so the queue is empty.
    void Settle() { Steps(2); }
    void Start()
    {
        r.SetLogic(M::kNow, false);
        Step();
        r.SetLogic(M::kNow, true);
    }
    // Steps until "BSY" is LOW; the number of steps with "BSY" HIGH.
    int RunToIdle(int limit = 100000)
    {
        int n = 0;
        while (n < limit) {
            Step();
            if (!busy.back())
                return n;
            ++n;
        }
        return -1;
    }
    std::unique_ptr<M> m;
    StepRunner r;
    I2CSlaveModel* slave;
    struct Lines {
        bool scl, sda;
    };
    std::vector<Lines> trace;
    std::vector<bool> busy;
};

const std::vector<int> kWriteA = {kI2CStart,        kI2CSendWriteAddress, kI2CWaitAcknowledge,
                                  kI2CSendDataByte, kI2CWaitAcknowledge,  kI2CStop};

TEST(I2CMaster, PinsAndShape)
{
    auto m = NewObject<M>();
    const char* in[] = {"SDA", "SCL", "ADR", "$WR", "CLK", "|NOW"};
    const char* out[] = {"ERR", "BSY", "$RD", "/SCL", "/SDA"};
    ASSERT_EQ(m->InputCount, 6);
    ASSERT_EQ(m->OutputCount, 5);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(m->Inputs[i]->Name, in[i]);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m->Outputs[i]->Name, out[i]);
    EXPECT_EQ(m->ShortName, "I2CM");
    EXPECT_EQ(m->HelpContext, 18757);
    EXPECT_TRUE(m->HasPropertyPage);
    EXPECT_TRUE(m->InternalClock);
    EXPECT_EQ(m->LoopCount, 1);
    EXPECT_EQ(m->GetDisplayName(), "I\xB2"
                                   "C Master");
    QImage img(300, 400, QImage::Format_RGB32);
    QPainter p(&img);
    m->PaintSymbol(p);

    RegisterSystemComponents();
    EXPECT_EQ(CreateObjectByName("tbt_i2c_master")->ClassName(), "TBT_I2C_Master");
}

TEST(I2CMaster, ExampleProgramTakes63MicroSteps)
{
    I2CSlaveModel slave(0x50);
    Bus b(kWriteA, &slave);
    b.r.Set(M::kAdr, 80);
    b.r.SetText(M::kWr, "A");
    b.Settle();
    EXPECT_FALSE(M::BusBusy());
    b.trace.clear();
    b.busy.clear();

    b.Start(); // the first micro-step runs in the step of the start
    EXPECT_TRUE(b.busy.back());
    EXPECT_EQ(b.RunToIdle() + 1, 63);
    EXPECT_EQ(b.trace.size(), 64u); // "BSY" goes LOW in the step after the last micro-step
    EXPECT_FALSE(M::BusBusy());
    EXPECT_EQ(slave.log, "S A0+ 41+ P");
    EXPECT_EQ(slave.written, std::vector<std::uint8_t>{0x41});
    EXPECT_FALSE(b.r.OutLogic(M::kErr));
    EXPECT_EQ(b.r.OutText(M::kRd), "");

    // The lines bit by bit ("/SCL", "/SDA": 1 pulls the line low).
    auto lines = [&](std::size_t from, std::size_t n) {
        std::string s;
        for (std::size_t i = from; i < from + n; ++i)
            s += std::string(b.trace[i].scl ? "1" : "0") + (b.trace[i].sda ? "1" : "0") + " ";
        return s;
    };
    EXPECT_EQ(lines(0, 4), "00 00 01 11 "); // start: SDA falls while SCL is released
    // A0 = 1010 0000: per bit SDA, SCL released, SCL low.
    EXPECT_EQ(lines(4, 6), "10 00 10 11 01 11 ");
    EXPECT_EQ(lines(28, 4), "10 00 00 10 "); // wait for the acknowledge
    EXPECT_EQ(lines(60, 3), "11 01 00 ");    // stop: SDA rises while SCL is released
    EXPECT_EQ(lines(63, 1), "00 ");
}

TEST(I2CMaster, AddressIsLimitedAndReadBytesArrive)
{
    I2CSlaveModel slave(127);
    slave.toRead = {0x5A};
    Bus b({kI2CStart, kI2CSendWriteAddress, kI2CWaitAcknowledge, kI2CStart, kI2CSendReadAddress,
           kI2CWaitAcknowledge, kI2CReceiveDataByte, kI2CNoAcknowledge, kI2CStop},
          &slave);
    b.r.Set(M::kAdr, 200);
    b.Settle();
    b.Start();
    b.RunToIdle();
    EXPECT_EQ(slave.log, "S FE+ S FF+ 5A- P");
    EXPECT_EQ(b.r.OutText(M::kRd), "Z");
    EXPECT_FALSE(b.r.OutLogic(M::kErr));
}

TEST(I2CMaster, AddressRounding)
{
    const struct {
        Extended adr;
        std::uint8_t byte;
    } cases[] = {{-5, 0x00}, {2.5, 0x04}, {3.5, 0x08}, {127.4, 0xFE}, {1e30L, 0xFE}};
    for (const auto& k : cases) {
        SCOPED_TRACE(double(k.adr));
        I2CSlaveModel slave(k.byte >> 1);
        Bus b({kI2CStart, kI2CSendWriteAddress, kI2CWaitAcknowledge, kI2CStop}, &slave);
        b.r.Set(M::kAdr, k.adr);
        b.Settle();
        b.Start();
        b.RunToIdle();
        char expect[32];
        std::snprintf(expect, sizeof expect, "S %02X+ P", k.byte);
        EXPECT_EQ(slave.log, expect);
    }
}

TEST(I2CMaster, ReceiveWithOpenSdaGives255OnceTheQueueIsEmpty)
{
    Bus b({kI2CReceiveDataByte});
    b.Settle();
    b.r.SetText(M::kRd, "");
    b.Start();
    b.Steps(24); // 25 micro-steps in all
    EXPECT_EQ(b.m->ReceivedText, "\xFF");
    EXPECT_EQ(b.r.OutText(M::kRd), "");
    b.Step();
    EXPECT_EQ(b.r.OutText(M::kRd), "\xFF");
    EXPECT_FALSE(b.r.OutLogic(M::kBsy));
}

TEST(I2CMaster, AcknowledgeTimeOutOnTheTickCount)
{
    FakeClock fc;
    ScopedClock sc(&fc);
    Bus b({kI2CStart, kI2CSendWriteAddress, kI2CWaitAcknowledge, kI2CSendWriteAddress, kI2CWaitAcknowledge,
           kI2CStop});
    b.Settle();
    b.Start();
    b.Steps(27); // 28 micro-steps: start and the address byte
    EXPECT_EQ(b.m->Queue.front(), 3);
    b.Steps(2); // SDA released, SCL released
    ASSERT_EQ(b.m->Queue.front(), kMsWaitAck);
    b.Step(); // the wait begins
    for (int ms = 0; ms < 1000; ms += 250) {
        fc.AdvanceMs(250);
        b.Step();
        EXPECT_EQ(b.m->Queue.front(), kMsWaitAck) << ms;
        EXPECT_TRUE(b.r.OutLogic(M::kBsy));
        EXPECT_FALSE(b.r.OutLogic(M::kErr));
    }
    fc.AdvanceMs(1); // just over 1000 ms
    b.Step();
    EXPECT_TRUE(b.r.OutLogic(M::kErr));
    EXPECT_EQ(b.m->Queue.front(), kMsSclLow); // the program goes on

    // The second wait gets its own 1000 ms.
    b.Steps(1 + 24 + 2);
    ASSERT_EQ(b.m->Queue.front(), kMsWaitAck);
    b.Step();
    fc.AdvanceMs(600);
    b.Step();
    EXPECT_EQ(b.m->Queue.front(), kMsWaitAck);
    // An acknowledge ends the wait and clears "ERR".
    b.r.SetLogic(M::kSdaIn, false);
    b.Step();
    EXPECT_FALSE(b.r.OutLogic(M::kErr));
    EXPECT_EQ(b.m->AckWaitStart, 0u);
}

TEST(I2CMaster, LoopRepeatsTheBodyLoopCountTimes)
{
    const std::vector<int> program = {
        kI2CStart,        kI2CSendWriteAddress, kI2CWaitAcknowledge, kI2CLoopStart,
        kI2CSendDataByte, kI2CWaitAcknowledge,  kI2CLoopEnd,         kI2CStop};
    const struct {
        int loops;
        const char* text;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {3, "xyz", {'x', 'y', 'z'}}, {1, "xyz", {'x'}}, {4, "ab", {'a', 'b', 'b', 'b'}}, {2, "", {}}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.loops);
        I2CSlaveModel slave(0x20);
        Bus b(program, &slave);
        b.m->LoopCount = k.loops;
        b.r.Set(M::kAdr, 0x20);
        b.r.SetText(M::kWr, k.text);
        b.Settle();
        b.Start();
        b.RunToIdle();
        EXPECT_EQ(slave.written, k.bytes);
    }
}

TEST(I2CMaster, ExpansionTerminatesOnProgramsTheEditorCannotMake)
{
    // Two LOOP STARTs: the second would reset the counter inside the loop body for ever.
    I2CExpansion st;
    st.loopCount = 5;
    st.writeText = "q";
    std::deque<std::uint8_t> q;
    ExpandI2CProgram({kI2CLoopStart, kI2CSendDataByte, kI2CLoopStart, kI2CLoopEnd, 99, -1}, st, q);
    EXPECT_EQ(q.size(), 6u * 24u); // the body once, then five capped jumps back
    // LOOP END before LOOP START with a counter left from an earlier start jumps forward, past the first
    // byte.
    q.clear();
    st.loopCounter = 3;
    ExpandI2CProgram({kI2CLoopEnd, kI2CSendDataByte, kI2CLoopStart, kI2CSendDataByte}, st, q);
    EXPECT_EQ(q.size(), 24u);
}

TEST(I2CMaster, ExternalClockRunsOneMicroStepPerEdge)
{
    Bus b({kI2CStop});
    b.m->InternalClock = false;
    b.r.SetLogic(M::kClk, false);
    b.Steps(3); // clock constant: the reset queue stays
    EXPECT_EQ(b.m->Queue.size(), 2u);
    b.r.SetLogic(M::kClk, true);
    b.Step();
    b.r.SetLogic(M::kClk, false);
    b.Step();
    EXPECT_TRUE(b.m->Queue.empty());
    b.Start(); // no clock change in this step
    EXPECT_EQ(b.m->Queue.size(), 3u);
    for (std::size_t left : {2u, 1u, 0u}) {
        b.r.SetLogic(M::kClk, !b.r.Driver(M::kClk).Value);
        b.Step();
        EXPECT_EQ(b.m->Queue.size(), left);
    }
    EXPECT_FALSE(b.r.OutLogic(M::kSclOut));
    EXPECT_FALSE(b.r.OutLogic(M::kSdaOut));
}

TEST(I2CMaster, OneBusyFlagForAllMasters)
{
    Bus a({kI2CStart, kI2CStop});
    Bus b({kI2CStart, kI2CStop});
    b.m->ResetRun();
    auto step = [&] {
        a.Step();
        b.Step();
    };
    step();
    step(); // both reset queues drained
    a.r.SetLogic(M::kNow, false);
    b.r.SetLogic(M::kNow, false);
    step(); // the same edge: the earlier master takes the flag
    EXPECT_TRUE(M::BusBusy());
    EXPECT_EQ(a.m->Queue.size(), 6u);
    EXPECT_TRUE(b.m->Queue.empty());
    // The idle master lets go of both lines while the other one runs.
    EXPECT_FALSE(b.r.OutLogic(M::kSclOut));
    EXPECT_FALSE(b.r.OutLogic(M::kSdaOut));
    a.r.SetLogic(M::kNow, true);
    b.r.SetLogic(M::kNow, true);
    step();
    b.r.SetLogic(M::kNow, false); // an edge while busy is ignored, not remembered
    step();
    b.r.SetLogic(M::kNow, true);
    for (int i = 0; i < 10; ++i)
        step();
    EXPECT_FALSE(M::BusBusy());
    EXPECT_TRUE(b.m->Queue.empty());
    b.Start();
    EXPECT_TRUE(M::BusBusy());
    EXPECT_TRUE(b.r.OutLogic(M::kBsy));
}

TEST(I2CMaster, EmptyProgramDoesNotKeepTheBusBusy)
{
    Bus b({});
    b.Settle();
    b.Start();
    EXPECT_FALSE(M::BusBusy());
    EXPECT_FALSE(b.r.OutLogic(M::kBsy));
}

TEST(I2CMaster, ResetReleasesTheLinesWithBusyHigh)
{
    Bus b(kWriteA);
    b.r.SetText(M::kRd, "");
    b.m->WriteOutputLogic(M::kSclOut, true);
    b.m->WriteOutputLogic(M::kSdaOut, true);
    b.m->WriteOutputLogic(M::kErr, true);
    b.m->ResetRun();
    EXPECT_FALSE(b.r.OutLogic(M::kErr));
    EXPECT_TRUE(b.r.OutLogic(M::kSclOut)); // not written by the reset
    b.Step();
    EXPECT_TRUE(b.r.OutLogic(M::kBsy));
    EXPECT_FALSE(b.r.OutLogic(M::kSclOut));
    b.Step();
    EXPECT_FALSE(b.r.OutLogic(M::kSdaOut));
    b.Step();
    EXPECT_FALSE(b.r.OutLogic(M::kBsy));
}

QByteArray Record(M& m)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        m.SaveToStream(w);
    }
    return buf.data();
}

void Load(M& m, const QByteArray& bytes)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    TReader r(buf, kFileBufferSize);
    m.LoadFromStream(r, 46);
}

TEST(I2CMaster, RecordRoundTrip)
{
    auto m = NewObject<M>();
    const QByteArray base = Record(*m);
    m->Program = kWriteA;
    m->InternalClock = false;
    m->LoopCount = 70000;
    const QByteArray rec = Record(*m);
    // The default record ends with Boolean true, Integer 1, Integer 0 (5 bytes); the own values replace them:
    // Boolean false, Integer 70000 (32-bit), Integer 6 (8-bit), then the opcodes.
    ASSERT_EQ(base.right(5).toHex(), "0902010200");
    EXPECT_EQ(rec.left(base.size() - 5), base.left(base.size() - 5));
    EXPECT_EQ(rec.mid(base.size() - 5).toHex(), "08"
                                                "0470110100"
                                                "0206"
                                                "0200"
                                                "0202"
                                                "0207"
                                                "0203"
                                                "0207"
                                                "0205");

    auto back = NewObject<M>();
    Load(*back, rec);
    EXPECT_EQ(back->Program, kWriteA);
    EXPECT_FALSE(back->InternalClock);
    EXPECT_EQ(back->LoopCount, 70000);
    EXPECT_EQ(Record(*back), rec);
}

TEST(I2CMaster, DamagedRecordsFailCleanly)
{
    auto m = NewObject<M>();
    m->Program = kWriteA;
    QByteArray rec = Record(*m);
    // Truncated: the reader reports an error instead of inventing opcodes.
    auto back = NewObject<M>();
    EXPECT_THROW(Load(*back, rec.left(rec.size() - 2)), EStreamError);

    // A loop count out of the editor's range is refused, naming it.
    m->Program.clear();
    for (int loops : {2000000000, -4}) {
        m->LoopCount = loops;
        auto big = NewObject<M>();
        try {
            Load(*big, Record(*m));
            ADD_FAILURE() << loops << " read";
        } catch (const EStreamError& e) {
            EXPECT_EQ(std::string(e.what()), "Ung\xC3\xBCltiger Eigenschaftswert: Loops = " + std::to_string(loops));
        }
    }
}

TEST(I2CMaster, EditPropertiesGoesThroughTheHook)
{
    auto m = NewObject<M>();
    m->Program = {kI2CStart};
    {
        I2CEditorHook none;
        I2CEditorHook previous = SetI2CEditorHook(none);
        EXPECT_EQ(m->EditProperties(), 2);
        SetI2CEditorHook(previous);
    }
    int result = 2;
    I2CEditorHook previous = SetI2CEditorHook([&](I2CEditorData& d) {
        EXPECT_EQ(d.program, std::vector<int>{kI2CStart});
        EXPECT_TRUE(d.internalClock);
        EXPECT_EQ(d.loopCount, 1);
        d.program.push_back(kI2CStop);
        d.internalClock = false;
        d.loopCount = 7;
        return result;
    });
    EXPECT_EQ(m->EditProperties(), 2);
    EXPECT_EQ(m->Program.size(), 1u); // cancel changes nothing
    result = 1;
    EXPECT_EQ(m->EditProperties(), 1);
    EXPECT_EQ(m->Program, (std::vector<int>{kI2CStart, kI2CStop}));
    EXPECT_FALSE(m->InternalClock);
    EXPECT_EQ(m->LoopCount, 7);
    SetI2CEditorHook(previous);
}

TEST(I2CProgramEditing, ButtonsChangeTheList)
{
    I2CProgramEdit e;
    e.Apply(kI2CStart); // no selection: appended
    e.Apply(kI2CStop);
    EXPECT_EQ(e.program, (std::vector<int>{0, 5}));
    e.selected = 1;
    e.Apply(kI2CSendWriteAddress); // inserted before the selected line, which stays selected
    e.Apply(kI2CWaitAcknowledge);
    EXPECT_EQ(e.program, (std::vector<int>{0, 2, 7, 5}));
    EXPECT_EQ(e.selected, 3);

    e.Apply(kI2CLoopStart); // first LOOP START: inserted
    EXPECT_EQ(e.program, (std::vector<int>{0, 2, 7, 9, 5}));
    e.selected = 1;
    e.Apply(kI2CLoopStart); // again: the existing line moves to the selected place
    EXPECT_EQ(e.program, (std::vector<int>{0, 9, 2, 7, 5}));
    EXPECT_EQ(e.selected, 1);
    e.selected = -1;
    e.Apply(kI2CLoopStart); // no selection: nothing
    EXPECT_EQ(e.program, (std::vector<int>{0, 9, 2, 7, 5}));
    e.Apply(kI2CLoopEnd); // appended
    EXPECT_EQ(e.program, (std::vector<int>{0, 9, 2, 7, 5, 10}));

    e.selected = 5;
    e.Apply(I2CProgramEdit::kUp);
    EXPECT_EQ(e.program, (std::vector<int>{0, 9, 2, 7, 10, 5}));
    EXPECT_EQ(e.selected, 4);
    e.selected = 0;
    e.Apply(I2CProgramEdit::kUp); // not on the first line
    EXPECT_EQ(e.selected, 0);
    e.selected = 5;
    e.Apply(I2CProgramEdit::kDown); // not on the last line
    EXPECT_EQ(e.selected, 5);
    e.selected = 1;
    e.Apply(I2CProgramEdit::kDown);
    EXPECT_EQ(e.program, (std::vector<int>{0, 2, 9, 7, 10, 5}));
    EXPECT_EQ(e.selected, 2);
    e.Apply(I2CProgramEdit::kDelete); // the same index stays selected
    EXPECT_EQ(e.program, (std::vector<int>{0, 2, 7, 10, 5}));
    EXPECT_EQ(e.selected, 2);
    e.selected = 4;
    e.Apply(I2CProgramEdit::kDelete);
    EXPECT_EQ(e.selected, -1);
    e.Apply(I2CProgramEdit::kDelete); // nothing selected: nothing happens
    EXPECT_EQ(e.program.size(), 4u);
}

TEST(I2CProgramEditing, ListedTexts)
{
    EXPECT_STREQ(I2COpcodeText(0), "START");
    EXPECT_STREQ(I2COpcodeText(1), "  SEND READ ADDRESS");
    EXPECT_STREQ(I2COpcodeText(6), "  ACKNOWLEDE");
    EXPECT_STREQ(I2COpcodeText(10), "-----  LOOP END  -----");
    EXPECT_STREQ(I2COpcodeText(11), "?");
}

} // namespace
} // namespace mx
