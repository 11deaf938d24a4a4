// The output rule over the USB I/O 24 II with its three ports as outputs, on a pty peer: each output port is
// written as its letter and the pattern; the direction commands of the run start are no output values.

#include "drivers/makers/output_rule_serial.h"
#include "drivers/makers/ravar/usb_io24.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

class UsbIo24Rig : public SerialRig<TRavar_USB_IO24> {
public:
    UsbIo24Rig()
        : SerialRig<TRavar_USB_IO24>({}, [](TRavar_USB_IO24& d) {
              for (int i = 0; i < 3; ++i)
                  d.SetPortInput(i, false);
          })
    {
    }
    void Set(Level level) override
    {
        for (const char* letter : {"A", "B", "C"})
            SetBits(H(), Numbered(letter, 0, 8), PatternOf(level, 0x0F, 8));
    }
    // The port writes ("A", pattern); direction commands ("!", letter, direction) and read requests are left out.
    Writes Take() override
    {
        return Bytes([](const std::string& bytes) {
            std::string writes;
            for (std::size_t i = 0; i < bytes.size();) {
                const char c = bytes[i];
                if (c == '!') {
                    i += 3;
                } else if (c >= 'A' && c <= 'C' && i + 1 < bytes.size()) {
                    writes += bytes.substr(i, 2);
                    i += 2;
                } else {
                    i += 1;
                }
            }
            return writes;
        });
    }
};

const Kind kKinds[] = {
    {.name = "USB I/O 24 II",
     .make = [] { return std::make_unique<UsbIo24Rig>(); },
     .off = {"41 00 42 00 43 00"},
     .on = {"41 FF 42 FF 43 FF"},
     .a = {"41 0F 42 0F 43 0F"},
     .b = {"41 F0 42 F0 43 F0"}},
};

class UsbIo24OutputRule : public ::testing::TestWithParam<Kind> {};

} // namespace

TEST_P(UsbIo24OutputRule, HoldsInEveryRow)
{
    CheckOutputRule(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Ravar, UsbIo24OutputRule, ::testing::ValuesIn(kKinds), KindTestName);
