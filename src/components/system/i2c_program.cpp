/*
 * Translates a list of I2C opcodes into a flat queue of bus micro-steps and applies the editor's
 * button presses to such a list. Expansion walks the whole program in one go, loops included, so
 * the queue already holds every repeated body and its consumer only takes steps from the front.
 * Address, text, text position and loop counter travel in the expansion state, which changes as
 * the opcodes are walked. Editing works on its own list and selected line and does not touch the
 * queue.
 */
#include "components/system/i2c_program.h"

#include <algorithm>
#include <utility>

namespace mx {

namespace {

// clang-format off
const char* const kTexts[kI2COpcodeCount] = {
    "START",
    "  SEND READ ADDRESS",
    "  SEND WRITE ADDRESS",
    "  SEND DATA BYTE",
    "  RECEIVE DATA BYTE",
    "STOP",
    "  ACKNOWLEDE",
    "  WAIT ACKNOWLEDGE",
    "  NO ACKNOWLEDE",
    "----- LOOP START -----",
    "-----  LOOP END  -----",
};
// clang-format on

void Append(std::deque<std::uint8_t>& q, std::initializer_list<std::uint8_t> steps)
{
    q.insert(q.end(), steps);
}

// Most significant bit first: SDA to the bit, SCL released, SCL low.
void SendByte(std::deque<std::uint8_t>& q, std::uint8_t b)
{
    // Each bit ends with SCL low, so SDA changes only while the clock is low; a change with SCL
    // high would read as START or STOP. The acknowledge clock is not included and needs its own
    // opcode.
    for (int bit = 7; bit >= 0; --bit)
        Append(q, {(b >> bit) & 1 ? kMsSdaRelease : kMsSdaLow, kMsSclRelease, kMsSclLow});
}

} // namespace

const char* I2COpcodeText(int opcode)
{
    return opcode >= 0 && opcode < kI2COpcodeCount ? kTexts[opcode] : "?";
}

// New steps go behind whatever the queue already holds, as it is not cleared here.
void ExpandI2CProgram(const std::vector<int>& program, I2CExpansion& st, std::deque<std::uint8_t>& queue)
{
    const auto loopStart = std::find(program.begin(), program.end(), int(kI2CLoopStart));
    // With a single LOOP START the body repeats at most loopCount times. A program from a file with several
    // LOOP STARTs could reset the counter inside its own body and never end; the jumps are capped instead.
    long jumpsLeft = std::max(st.loopCount, 1);

    std::size_t i = 0;
    while (i < program.size()) {
        switch (program[i]) {
        case kI2CStart:
            // SDA falls while SCL is released, which is the start condition. Releasing both lines
            // first also makes a repeated START work. The text position returns to the first
            // character.
            Append(queue, {kMsSdaRelease, kMsSclRelease, kMsSdaLow, kMsSclLow});
            st.writeIndex = 1;
            break;
        case kI2CSendReadAddress:
            // Bit 0 of the address byte is the read flag: device 0x50 is held as 0xA0 and gives
            // 0xA1 here.
            SendByte(queue, std::uint8_t(st.address + 1));
            break;
        case kI2CSendWriteAddress:
            SendByte(queue, st.address);
            break;
        case kI2CSendDataByte:
            // The last character repeats when the program sends more bytes than the text has.
            if (!st.writeText.empty()) {
                st.writeIndex = std::clamp(st.writeIndex, 1, int(st.writeText.size()));
                SendByte(queue, std::uint8_t(st.writeText[std::size_t(st.writeIndex - 1)]));
                if (st.writeIndex < int(st.writeText.size()))
                    ++st.writeIndex;
            }
            break;
        case kI2CReceiveDataByte:
            // The slave can drive SDA only once it is released. Each bit is sampled while SCL is
            // high, from step 11 (bit 7) down to step 4 (bit 0).
            Append(queue, {kMsSdaRelease});
            for (int bit = 7; bit >= 0; --bit)
                Append(queue, {kMsSclRelease, std::uint8_t(kMsReadBit0 + bit), kMsSclLow});
            break;
        case kI2CStop:
            // SDA rises while SCL is released, which is the stop condition and leaves both lines
            // free.
            Append(queue, {kMsSdaLow, kMsSclRelease, kMsSdaRelease});
            break;
        case kI2CAcknowledge:
            Append(queue, {kMsSdaLow, kMsSclRelease, kMsSclLow});
            break;
        case kI2CWaitAcknowledge:
            Append(queue, {kMsSdaRelease, kMsSclRelease, kMsWaitAck, kMsSclLow});
            break;
        case kI2CNoAcknowledge:
            Append(queue, {kMsSdaRelease, kMsSclRelease, kMsSclLow});
            break;
        case kI2CLoopStart:
            st.loopCounter = st.loopCount;
            break;
        case kI2CLoopEnd:
            if (st.loopCounter > 0) {
                // A loop count of 3 runs the body three times: LOOP END leaves 2, then 1, jumping
                // back both times, then 0 and falls through.
                --st.loopCounter;
                if (st.loopCounter > 0 && loopStart != program.end() && jumpsLeft-- > 0) {
                    // The jump lands behind LOOP START, which would otherwise reload the counter.
                    i = std::size_t(loopStart - program.begin()) + 1;
                    continue;
                }
            }
            break;
        default: // unknown codes from a file do nothing
            break;
        }
        ++i;
    }
}

void I2CProgramEdit::insert(int opcode)
{
    if (selected >= 0 && selected < int(program.size())) {
        program.insert(program.begin() + selected, opcode);
        ++selected; // the selected line stays selected, so several clicks insert in click order
    } else {
        program.push_back(opcode);
    }
}

void I2CProgramEdit::Apply(int tag)
{
    const int n = int(program.size());
    const bool hasSelection = selected >= 0 && selected < n;
    if (tag >= 0 && tag < kI2COpcodeCount) {
        if (tag != kI2CLoopStart && tag != kI2CLoopEnd) {
            insert(tag);
            return;
        }
        const auto it = std::find(program.begin(), program.end(), tag);
        if (it == program.end()) {
            insert(tag);
        } else if (hasSelection) {
            // Erasing first shortens the list by one, so a selected last line becomes an insert at
            // the end, which is still a valid position.
            program.erase(it);
            program.insert(program.begin() + selected, tag);
        }
        return;
    }
    if (!hasSelection)
        return;
    switch (tag) {
    case kDelete:
        program.erase(program.begin() + selected);
        // The selection passes to the line that moved up, or is dropped when the last line was
        // deleted.
        if (selected >= int(program.size()))
            selected = -1;
        break;
    case kUp:
        if (selected > 0) {
            std::swap(program[std::size_t(selected)], program[std::size_t(selected - 1)]);
            --selected;
        }
        break;
    case kDown:
        if (selected < n - 1) {
            std::swap(program[std::size_t(selected)], program[std::size_t(selected + 1)]);
            ++selected;
        }
        break;
    default:
        break;
    }
}

} // namespace mx
