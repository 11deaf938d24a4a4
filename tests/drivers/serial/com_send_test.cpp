// The send kinds and line control of the generic COM components on a pty: framing per falling SND edge, the
// payloads of each kind, and RTS/DTR from pins.

#include <gtest/gtest.h>

#include "core/numtext.h"
#include "core/translation.h"
#include "drivers/serial/com_interface.h"
#include "platform/serial_lines.h"
#include "serial_drivers_support.h"

using namespace mx;
using namespace mx::test;

namespace {

// One falling edge of SND after a step with it high.
void edge(DeviceHarness& h, int snd)
{
    h.SetLogic(snd, true);
    h.Step();
    h.SetLogic(snd, false);
    h.Step();
}

} // namespace

TEST(ComSend, ByteGoesOutFramedOncePerFallingEdge)
{
    PtyDevice<TComByteSenden> p;
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    p.dev().HeaderText = "$02";
    p.dev().ParseFrame();
    const int snd = h.InputIndex("|SND");
    ASSERT_EQ(snd, 8);
    for (int i = 0; i < 8; ++i)
        h.SetLogic(i, i == 0 || i == 2); // 0x05
    h.SetLogic(snd, true);
    h.Start();
    h.Step(3); // held high: nothing
    EXPECT_EQ(p.sent(0), "");
    h.SetLogic(snd, false);
    h.Step(3);
    EXPECT_EQ(p.sent(2), Bytes({0x02, 0x05})); // no trailer for this kind
    edge(h, snd);
    EXPECT_EQ(p.sent(2), Bytes({0x02, 0x05}));
    h.Stop();
}

TEST(ComSend, SequenceChosenByThePinsAndEmptySequenceSendsOnlyTheFrame)
{
    PtyDevice<TComBytefolgeSenden> p;
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    auto& port = static_cast<TComBytefolgeOutPort&>(*p.dev().Ports[0]);
    port.Texts[4] = "\"AB\" $7F 200";
    p.dev().ParseFrame(); // the kind's default trailer 13 10
    const int snd = h.InputIndex("|SND");
    for (int i = 2; i < 8; ++i)
        h.SetLogic(h.InputIndex(("DS" + std::to_string(i)).c_str()), false);
    h.Set(h.InputIndex("DS0"), kHigh);
    h.Set(h.InputIndex("DS1"), kHigh); // value 3: sequence 4
    h.Start();
    edge(h, snd);
    EXPECT_EQ(p.sent(6), "AB" + Bytes({0x7F, 200, 13, 10}));
    h.Set(h.InputIndex("DS1"), kLow); // value 1: empty
    edge(h, snd);
    EXPECT_EQ(p.sent(2), Bytes({13, 10}));
    h.Stop();
}

TEST(ComSend, NumberAndTextPayloads)
{
    ScopedNumberLocale c(QLocale::c());
    {
        PtyDevice<TComZahlSenden> p;
        ASSERT_TRUE(p.ok);
        auto& port = static_cast<TComZahlOutPort&>(*p.dev().Ports[0]);
        port.Format.KindBits = fkFixed;
        port.Format.DigitCount = 4;
        port.Format.DecimalCount = 2;
        const AnsiString number = port.Format.FormatValue(3.14159);
        ASSERT_NE(number.find("3.14"), AnsiString::npos);
        p.dev().ParseFrame();
        p.h->Set(0, 3.14159L);
        p.h->Start();
        edge(*p.h, 1);
        EXPECT_EQ(p.sent(number.size() + 2), number + "\r\n");
        // A long prefix and suffix are sent whole.
        port.Format.PrefixText = std::string(60, 'p');
        port.Format.SuffixText = "s";
        edge(*p.h, 1);
        EXPECT_EQ(p.sent(number.size() + 63), std::string(60, 'p') + number + "s\r\n");
        p.h->Stop();
    }
    {
        PtyDevice<TComStringSenden> p;
        ASSERT_TRUE(p.ok);
        p.dev().HeaderText = "\"<\"";
        p.dev().ParseFrame();
        const std::string longText(1500, 'x'); // longer than the old send buffer: sent whole
        p.h->SetText(0, longText);
        p.h->Start();
        edge(*p.h, 1);
        EXPECT_EQ(p.sent(1503), "<" + longText + "\r\n");
        p.h->Stop();
    }
}

TEST(ComSend, ControlKindDrivesRtsAndDtrOnlyWhileRunning)
{
    ScopedSimulatedLines lines;
    PtyDevice<TComControl> p;
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    ASSERT_EQ(h.InputIndex("RTS"), 0);
    ASSERT_EQ(h.InputIndex("DTR"), 1);
    h.SetLogic(0, true);
    h.SetLogic(1, false);
    h.Start();
    h.Step();
    EXPECT_TRUE(lines.lines().CurrentOutputs().rts);
    EXPECT_FALSE(lines.lines().CurrentOutputs().dtr);
    h.SetLogic(0, false);
    h.SetLogic(1, true);
    h.Step();
    EXPECT_FALSE(lines.lines().CurrentOutputs().rts);
    EXPECT_TRUE(lines.lines().CurrentOutputs().dtr);
    h.Stop();
    lines.lines().ClearLog();
    h.SetLogic(0, true);
    h.Component().Calculate(); // a stopped device leaves the lines alone
    EXPECT_TRUE(lines.lines().OutputLog().empty());
}

TEST(ComSend, NoComNumberSendsNothingAndDoesNotFail)
{
    ScopedComMap map;
    auto h = DeviceHarness::Make<TComByteSenden>();
    h->Start();
    edge(*h, 8);
    EXPECT_FALSE(h->Device().Failed);
    h->Stop();
    ClearSharedComPorts();
}
