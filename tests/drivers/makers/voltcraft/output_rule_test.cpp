// The output rule over the Voltcraft AD-USB 3 and 4 on the fake control: the analogue outputs and the digital
// output byte are put in every round of the ports. An absent box does not open; a dropped one refuses the
// analogue puts.

#include "drivers/makers/output_rule_control.h"
#include "drivers/makers/voltcraft/voltcraft_ad_usb.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

template <class D> class AdUsbRig : public ControlRig<D> {
public:
    AdUsbRig(const char* control, std::int32_t analog) : ControlRig<D>(control, analog)
    {
        this->fake.Answer(1, 0, 1); // box 0 opens
    }
    void Set(Level level) override
    {
        SetInputs(this->H(), {"AO0", "AO1"}, ValueOf(level, 0, 10, 2, 3));
        SetBits(this->H(), Numbered("DO", 0, 8), PatternOf(level, 0x0F, 8));
    }
    Writes Take() override { return this->Calls("put"); }
    // The box does not open at the next run start.
    void Absent(bool absent) override { this->fake.Answer(1, 0, absent ? 0 : 1); }
    // One round: analogue inputs, analogue outputs, digital input, digital output.
    void Exchange() override { this->H().Step(4); }
};

Writes Puts(int analog, int digital, const char* volts, int byte)
{
    const std::string a = "put " + std::to_string(analog) + " (h0,h";
    return {a + "0," + volts + ")", a + "1," + volts + ")",
            "put " + std::to_string(digital) + " (h0,h" + std::to_string(byte) + ")"};
}

const Kind kKinds[] = {
    {.name = "AD-USB 3",
     .make = [] { return std::make_unique<AdUsbRig<TVoltcraft_AD_USB3>>("AD_USB2XX", 13); },
     .off = Puts(13, 14, "d0", 0),
     .on = Puts(13, 14, "d10", 255),
     .a = Puts(13, 14, "d2", 15),
     .b = Puts(13, 14, "d3", 240)},
    {.name = "AD-USB 4",
     .make = [] { return std::make_unique<AdUsbRig<TVoltcraft_AD_USB4>>("AD_USB", 10); },
     .off = Puts(10, 8, "d0", 0),
     .on = Puts(10, 8, "d10", 255),
     .a = Puts(10, 8, "d2", 15),
     .b = Puts(10, 8, "d3", 240)},
};

class VoltcraftOutputRule : public ::testing::TestWithParam<Kind> {};

} // namespace

TEST_P(VoltcraftOutputRule, HoldsInEveryRow)
{
    CheckOutputRule(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Voltcraft, VoltcraftOutputRule, ::testing::ValuesIn(kKinds), KindTestName);
