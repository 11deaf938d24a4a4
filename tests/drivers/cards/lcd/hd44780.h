#pragma once
// A model of the display controller the LCD device drives, shared by the LCD tests.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mx::test {

// An HD44780 controller on the device's eleven outputs: it latches the data lines on each falling E edge.
class Hd44780 {
public:
    Hd44780() { ddram.fill(' '); }
    void Sample(bool e, bool rs, bool rw, std::uint8_t d)
    {
        if (lastE && !e && !rw) {
            if (rs) {
                written += char(d);
                ddram[address & 0x7F] = char(d);
                address = (address + 1) & 0x7F;
            } else {
                commands.push_back(d);
                if (d & 0x80)
                    address = d & 0x7F;
                else if (d == 0x01) {
                    ddram.fill(' ');
                    address = 0;
                }
            }
        }
        if (e != lastE)
            ++edges;
        lastE = e;
    }
    std::string At(int address, int n) const { return std::string(ddram.data() + address, std::size_t(n)); }

    std::array<char, 128> ddram{};
    int address = 0;
    bool lastE = false;
    int edges = 0;
    std::vector<std::uint8_t> commands;
    std::string written; // every character written, in order
};

} // namespace mx::test
