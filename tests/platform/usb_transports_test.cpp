#include <gtest/gtest.h>

#include "platform/usb_transports.h"

using namespace mx;

TEST(UsbTransports, ShippedBusesAreTheDefaultsAndFindNoMissingBox)
{
    EXPECT_NE(dynamic_cast<LinuxEzUsbBus*>(&GetEzUsbBus()), nullptr);
    EXPECT_NE(dynamic_cast<NoCompuLabUsbBus*>(&GetCompuLabUsbBus()), nullptr);
    // Enumerating the machine's USB devices finds no hundredth EZ-USB box and never a negative one.
    LinuxEzUsbBus bus;
    EXPECT_EQ(bus.Open(-1), nullptr);
    EXPECT_EQ(bus.Open(99), nullptr);
    EXPECT_EQ(GetCompuLabUsbBus().Open(0), nullptr);

    // A test's bus replaces the shipped one for its scope.
    NoCompuLabUsbBus other;
    {
        ScopedCompuLabUsbBus scoped(&other);
        EXPECT_EQ(&GetCompuLabUsbBus(), &other);
    }
    EXPECT_NE(&GetCompuLabUsbBus(), &other);
}
