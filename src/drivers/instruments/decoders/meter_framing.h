#pragma once
// Collectors that cut a meter's byte stream into frames for the models that do not use the gather window.
// Each read is appended up to its first zero byte (the meters never send one; a zero is line noise).

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/types.h"

namespace mx {

// The text of one read as the models take it: up to the first zero byte.
AnsiString TextOfRead(const AnsiString& bytes);

// Lines ended by LF (VC 635/655/675). Every complete line, LF included, is returned in order; what follows
// the last LF waits for the next read.
class LineFrameCollector {
public:
    explicit LineFrameCollector(std::size_t maxPending = 256) : m_max(maxPending) {}
    std::vector<AnsiString> Append(const AnsiString& bytes);
    const AnsiString& Pending() const { return m_pending; }
    void Clear() { m_pending.clear(); }

private:
    std::size_t m_max;
    AnsiString m_pending;
};

// Frames between two STX (GDM 70x, DMM 750). After each read the frame between the last two STX is returned
// (earlier complete frames of the same read are skipped: only the newest reading counts), and the text from
// the last STX on waits.
class StxFrameCollector {
public:
    explicit StxFrameCollector(std::size_t maxPending = 4096) : m_max(maxPending) {}
    std::optional<AnsiString> Append(const AnsiString& bytes);
    const AnsiString& Pending() const { return m_pending; }
    void Clear() { m_pending.clear(); }

private:
    std::size_t m_max;
    AnsiString m_pending;
};

} // namespace mx
