// The output rule over the SERAI 8/12 USB box with port C as outputs, on a fake EZ-USB bus: the port C value is
// written into the 8051's memory. An absent box does not open; a dropped one takes no write.

#include <QFile>
#include <QTemporaryDir>

#include "drivers/makers/output_rule.h"
#include "drivers/makers/serai/serai_usb.h"
#include "fake_ezusb_bus.h"
#include "io/io_services.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

class SeraiUsbRig : public Rig {
public:
    SeraiUsbRig()
    {
        EXPECT_TRUE(folder.isValid());
        SetProgramFolder(folder.path());
        QFile f(folder.filePath("out.hex"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(image(0xFF));
        f.close();
        TSerai812_USB::SetFirmwareFile(true, folder.filePath("out.hex"));
        auto d = NewObject<TSerai812_USB>();
        d->BaseAddress = 1;
        d->SetPortCMode(true);
        h = std::make_unique<DeviceHarness>(std::move(d));
    }
    ~SeraiUsbRig() override
    {
        h.reset();
        SetMessagePump(m_previousPump);
        SetProgramFolder(QString());
    }
    void Set(Level level) override { SetBits(H(), Numbered("PC", 0, 8), PatternOf(level, 0x0F, 8)); }
    // The writes of port C's value (address 0210), with the value the box then holds.
    Writes Take() override
    {
        FakeEzUsbBox& box = bus.boxes[0];
        Writes w;
        for (std::size_t i = m_taken; i < box.log.size(); ++i)
            if (box.log[i] == "W 0210 1" && !box.failWrites)
                w.push_back("port C " + std::to_string(box.memory[0x210]));
        m_taken = box.log.size();
        return w;
    }
    void Absent(bool absent) override { bus.boxes[0].absent = absent; }
    void Drop(bool dropped) override { bus.boxes[0].failWrites = dropped; }
    // A step in a new tick (the box is exchanged with at most once per tick).
    void Exchange() override
    {
        clock.AdvanceMs(1);
        H().Step();
    }

    QTemporaryDir folder;
    FakeClock clock;
    ScopedClock scopedClock{&clock};
    FakeEzUsbBus bus;
    ScopedEzUsbBus scopedBus{&bus};
    MessageCapture messages;

private:
    std::function<void()> m_previousPump = SetMessagePump([] {});
    std::size_t m_taken = 0;
};

const Kind kKinds[] = {
    {.name = "SERAI USB port C",
     .make = [] { return std::make_unique<SeraiUsbRig>(); },
     .off = {"port C 0"},
     .on = {"port C 255"},
     .a = {"port C 15"},
     .b = {"port C 240"}},
};

class SeraiOutputRule : public ::testing::TestWithParam<Kind> {};

} // namespace

TEST_P(SeraiOutputRule, HoldsInEveryRow)
{
    CheckOutputRule(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Serai, SeraiOutputRule, ::testing::ValuesIn(kKinds), KindTestName);
