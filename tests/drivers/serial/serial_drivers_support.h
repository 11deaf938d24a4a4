#pragma once
// A generic serial device on a pty: the device's COM number maps to the pty's slave, the test plays the peer on
// the master side and steps the device through a hardware component.

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QBuffer>

#include "core/stream.h"
#include "io/serial/serial_interface.h"
#include "io/serial/serial_test_support.h"
#include "support/device_harness.h"

namespace mx::test {

inline std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += char(v);
    return s;
}

template <class D> struct PtyDevice {
    // `setup` changes the device before its component is built.
    explicit PtyDevice(int com = 4, const std::function<void(D&)>& setup = {})
    {
        ok = pty.ok() && map.map(com, pty.path());
        auto device = NewObject<D>();
        if (setup)
            setup(*device);
        device->SelectComPort(com);
        device->UpdatePorts();
        h = std::make_unique<DeviceHarness>(std::move(device));
    }
    ~PtyDevice()
    {
        h.reset();
        ClearSharedComPorts();
    }
    D& dev() { return h->template DeviceAs<D>(); }
    // Steps until the shared port has `n` bytes queued (they come through the pty asynchronously).
    bool waitQueued(int n)
    {
        return PumpUntil([&] { return dev().SharedComPort()->InQueCount() >= n; });
    }
    // The `count` bytes the peer is to receive, however late they come; with 0, whatever arrives within a
    // short window (a test showing that nothing was sent).
    std::string sent(std::size_t count)
    {
        if (count == 0)
            return pty.receiveWithin();
        std::string bytes = pty.receive(count);
        EXPECT_GE(bytes.size(), count) << "the peer waited in vain for the rest of the bytes";
        return bytes;
    }
    ScopedComMap map;
    Pty pty;
    bool ok = false;
    std::unique_ptr<DeviceHarness> h;
};

} // namespace mx::test
