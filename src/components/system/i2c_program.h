#pragma once
// The I2C master's program: opcodes as the program editor lists them, their expansion into the micro-steps
// that drive the bus lines one clock event at a time, and the editing rules of the program list.

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/types.h"

namespace mx {

enum I2COpcode : int {
    kI2CStart = 0,
    kI2CSendReadAddress = 1,
    kI2CSendWriteAddress = 2,
    kI2CSendDataByte = 3,
    kI2CReceiveDataByte = 4,
    kI2CStop = 5,
    kI2CAcknowledge = 6,
    kI2CWaitAcknowledge = 7,
    kI2CNoAcknowledge = 8,
    kI2CLoopStart = 9,
    kI2CLoopEnd = 10,
    kI2COpcodeCount = 11
};

// Micro-steps: 0 SCL low ("/SCL" HIGH), 1 SCL released, 2 SDA low, 3 SDA released, 4 read bit 0 and append
// the received byte, 5..11 read bit 1..7, 12 wait for the acknowledge.
enum I2CMicroStep : std::uint8_t {
    kMsSclLow = 0,
    kMsSclRelease = 1,
    kMsSdaLow = 2,
    kMsSdaRelease = 3,
    kMsReadBit0 = 4,
    kMsWaitAck = 12
};

// The editor's line for an opcode (leading blanks included); "?" for a code outside 0..10.
const char* I2COpcodeText(int opcode);

// What the start of a program hands to the expansion, and what the expansion leaves behind.
struct I2CExpansion {
    std::uint8_t address = 0; // slave address in bits 7..1, bit 0 clear
    AnsiString writeText;     // bytes for SEND DATA BYTE
    int writeIndex = 1;       // 1-based position in writeText
    int loopCount = 1;
    int loopCounter = 0; // kept by the component between starts
};

// Appends the micro-steps of the whole program to the queue.
void ExpandI2CProgram(const std::vector<int>& program, I2CExpansion& state, std::deque<std::uint8_t>& queue);

// The program list as the editor changes it: the lines and the selected line (-1 for none).
class I2CProgramEdit {
public:
    enum Command { kDelete = 11, kUp = 12, kDown = 13 };

    std::vector<int> program;
    int selected = -1;

    // One button: an opcode 0..10 is inserted (LOOP START and LOOP END at most once: an existing one moves
    // to the selected line); 11 deletes, 12 and 13 move the selected line up or down.
    void Apply(int tag);

private:
    void insert(int opcode);
};

} // namespace mx
