// The output rule on the LCD (a 2x16 display whose second row shows input $IN3): the characters a controller
// on the device's bus outputs takes.

#include <gtest/gtest.h>

#include "drivers/cards/lcd/lcd_device.h"
#include "drivers/cards/lcd/register_lcd.h"
#include "drivers/output_rule_rows.h"
#include "hd44780.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

// Steps the device with a controller model attached to its outputs: Drive sets the input, Round
// steps and samples the bus, and Take hands over what the model has been sent since the last Take.
class LcdRig : public Rig {
public:
    LcdRig()
    {
        RegisterLcdDevices();
        m_h = DeviceHarness::Make<TLCD>();
        TLCD& lcd = m_h->DeviceAs<TLCD>();
        lcd.Control().LcdType = 7; // 2x16
        auto insert = std::make_unique<TInsert>();
        insert->Kind = ikInt;
        insert->Channel = 3;
        insert->Row = 2;
        insert->Digits = 3;
        (*lcd.Screens)[0].Inserts.push_back(std::move(insert));
        // With SC0 to SC7 all low, screen 0 is selected, hence the mark [#0] in Expect.
        for (int n = 0; n < 8; ++n) {
            m_h->SetLogic(m_h->InputIndex("SC" + std::to_string(n)), false);
            m_h->Set(m_h->InputIndex("$IN" + std::to_string(n)), 0);
        }
        m_h->SetLogic(m_h->InputIndex("BL"), true);
    }
    ~LcdRig() override
    {
        // The harness goes first, while the pump and sleep hooks it ran with are still installed;
        // the sleep hook refers to this object's clock.
        m_h.reset();
        SetMessagePump(m_pump);
        SetSleepHook(m_sleep);
    }
    DeviceHarness& H() override { return *m_h; }
    void Drive(Pattern p) override { m_h->Set(m_h->InputIndex("$IN3"), p == Pattern::On ? 42 : p == Pattern::Other ? 41 : 0); }
    // Both rows: the screen's mark, then the insert.
    std::string Expect(Pattern p) override
    {
        // 16 characters for row 1, then 4 for the number (a sign place and three digits) and 12
        // blanks for row 2: 32 in all.
        return "[#0]            " + std::string(p == Pattern::On ? "  42" : p == Pattern::Other ? "  41" : "   0") +
               std::string(12, ' ');
    }
    // Steps until the device's queue is worked off.
    void Round() override
    {
        TLCD& lcd = m_h->DeviceAs<TLCD>();
        // The queue can be empty before the first step, so i > 0 forces one step before it is
        // trusted. The limit of 2000 ends the loop if the queue never empties.
        for (int i = 0; i < 2000 && !(i > 0 && lcd.Control().Queue.empty()); ++i)
            step();
        step();
    }
    std::string Take(const std::string& = {}) override { return std::exchange(m_display.written, std::string()); }

private:
    void step()
    {
        m_h->Step();
        std::uint8_t d = 0;
        // Output Db becomes bit b, so D0 and D3 high give 0x09.
        for (int b = 0; b < 8; ++b)
            d |= std::uint8_t((m_h->Out("D" + std::to_string(b)) > kThreshold ? 1 : 0) << b);
        m_display.Sample(m_h->Out("E") > kThreshold, m_h->Out("RS") > kThreshold, m_h->Out("R/W") > kThreshold, d);
    }

    SteppingClock m_clock;
    ScopedClock m_scoped{&m_clock};
    std::function<void()> m_pump = SetMessagePump([] {});
    std::function<void(int)> m_sleep = SetSleepHook([this](int ms) { m_clock.AdvanceMs(ms); });
    Hd44780 m_display;
    std::unique_ptr<DeviceHarness> m_h;
};

} // namespace

TEST(OutputRule, LcdShowsTheRunsValues)
{
    const char* const onItsOutputs = "the display bus is driven on the component outputs in every step";
    RunTable({{"LCD",
               [] { return std::make_unique<LcdRig>(); },
               {{AbsentThenPresent, onItsOutputs}, {DropsAndReturns, onItsOutputs}, {NoEdgeAtStart, kNoEdgeInput}}}});
}
