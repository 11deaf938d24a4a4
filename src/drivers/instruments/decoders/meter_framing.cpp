/*
 * Appends successive reads to a pending text and cuts complete frames from it, at line feeds in
 * one class and between STX characters in the other. The remainder is kept per object, so each
 * meter needs its own collector, fed in order of arrival.
 */
#include "drivers/instruments/decoders/meter_framing.h"

namespace mx {

namespace {

constexpr char kStx = 0x02;

// Without a frame end in sight the oldest bytes go: a stream of noise must not grow without bound.
void Bound(AnsiString& pending, std::size_t max)
{
    if (pending.size() > max)
        pending.erase(0, pending.size() - max);
}

} // namespace

AnsiString TextOfRead(const AnsiString& bytes)
{
    const auto zero = bytes.find('\0');
    return zero == AnsiString::npos ? bytes : bytes.substr(0, zero);
}

std::vector<AnsiString> LineFrameCollector::Append(const AnsiString& bytes)
{
    m_pending += TextOfRead(bytes);
    std::vector<AnsiString> lines;
    std::size_t lf;
    while ((lf = m_pending.find('\n')) != AnsiString::npos) {
        lines.push_back(m_pending.substr(0, lf + 1));
        m_pending.erase(0, lf + 1);
    }
    // Runs after the cutting, so a complete line is returned even when it is longer than the
    // limit.
    Bound(m_pending, m_max);
    return lines;
}

std::optional<AnsiString> StxFrameCollector::Append(const AnsiString& bytes)
{
    m_pending += TextOfRead(bytes);
    std::optional<AnsiString> frame;
    const auto last = m_pending.rfind(kStx);
    // An STX at position 0 has none before it, and last - 1 would wrap around.
    if (last != AnsiString::npos && last > 0) {
        const auto before = m_pending.rfind(kStx, last - 1);
        if (before != AnsiString::npos) {
            frame = m_pending.substr(before + 1, last - before - 1);
            // The closing STX stays as the start of the next frame: STX "AB" STX "C" returns "AB"
            // and keeps STX "C".
            m_pending.erase(0, last);
        }
    }
    Bound(m_pending, m_max);
    return frame;
}

} // namespace mx
