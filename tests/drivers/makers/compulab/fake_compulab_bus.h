#pragma once
// A CompuLAB USB bus with one box (index 0) for the tests: the box records the modes it was told and the output
// bytes it got, and answers each exchange with the reply the test scripted for the mode in force.

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <vector>

#include "platform/usb_transports.h"

namespace mx::test {

// The box: the modes it was told, the output bytes it got, and a reply per mode that the test scripts.
struct FakeBox {
    std::vector<int> modes;
    std::vector<int> outputs;
    std::map<int, std::array<std::uint8_t, 8>> replies; // by the mode in force
    int mode = 0x80;
    bool fail = false;   // every transfer fails
    bool absent = false; // the box is not plugged in: it does not open
};

class FakeCompuLabBus : public CompuLabUsbBus {
public:
    std::unique_ptr<CompuLabUsbLink> Open(int index) override
    {
        opens.push_back(index);
        return index == 0 && !box.absent ? std::make_unique<Link>(box) : nullptr;
    }
    FakeBox box;
    std::vector<int> opens;

private:
    struct Link : CompuLabUsbLink {
        explicit Link(FakeBox& box) : box(box) {}
        bool Control(std::uint32_t code, const std::uint8_t* in, std::uint8_t* out, std::size_t size) override
        {
            if (box.fail)
                return false;
            if (code == 4 && in[0] == 0x17 && in[1] == 0x34) {
                box.mode = in[2];
                box.modes.push_back(in[2]);
                return true;
            }
            if (code == 8 && in[0] == 0x06 && size == 8) {
                box.outputs.push_back(in[1]);
                const auto reply = box.replies[box.mode];
                std::copy(reply.begin(), reply.end(), out);
                return true;
            }
            return false;
        }
        FakeBox& box;
    };
};

} // namespace mx::test
