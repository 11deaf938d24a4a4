/*
 * Cuts the byte streams of serial meters into frames and passes each frame to the decoder of its
 * family. A receive method or a watchdog tick gathers bytes in the frame text, DecodeFrame turns
 * that text into a MeterUpdate, and apply carries the update into the model. The frame text also
 * holds an unfinished frame between two calls, so a method that takes a frame must leave behind
 * just the bytes still needed. Polling models with a port end each tick in countTick, which
 * notices a silent meter. RegisterSerialMeterClasses has to run before a model is created by type
 * code, or the catalogue model is built instead.
 */
#include "drivers/instruments/meters/serial_meter_classes.h"

#include "core/translation.h"
#include "io/io_port.h"

namespace mx {

namespace {

MeterModelSetup SetupOf(int typeCode)
{
    MeterModelSetup setup;
    FindMeterModelSetup(typeCode, setup);
    return setup;
}

} // namespace

// ---- TOwnFrameMeter ---------------------------------------------------------------------------------------

TOwnFrameMeter::TOwnFrameMeter(int typeCode) : TCatalogMeter(SetupOf(typeCode)) {}

// With lastOnly each chunk replaces the one before, so older bytes are dropped and the result is
// at most kReadLimit long. An empty result means nothing was waiting.
AnsiString TOwnFrameMeter::readAll(bool lastOnly)
{
    AnsiString all;
    // Bounded: a port that keeps delivering is read again on the next call.
    for (int round = 0; round < 64; ++round) {
        const AnsiString chunk = readWaiting(kReadLimit, false);
        if (chunk.empty())
            break;
        if (lastOnly)
            all = chunk;
        else
            all += chunk;
    }
    return all;
}

void TOwnFrameMeter::countTick(int limit)
{
    // The exchange reads and clears the flag in one step, so a frame accepted on another thread
    // meanwhile is kept for the next tick.
    if (m_frameSeen.exchange(false)) {
        m_miss.store(0);
        return;
    }
    // The count stops at the limit, so the values are zeroed again on every further silent tick
    // until a frame arrives. With limit 10 and a 300 ms tick that starts after about 3 s.
    if (m_miss.load() < limit)
        m_miss.fetch_add(1);
    if (m_miss.load() >= limit) {
        ZeroValues();
        SetReceiveFlag(false);
    }
}

// ---- DT 4000 ZC -------------------------------------------------------------------------------------------

TDT_4000ZC::TDT_4000ZC() : TOwnFrameMeter(20) {}

bool TDT_4000ZC::DecodeFrame(const AnsiString& frame)
{
    return apply(DecodeSegmentNibbleFrame(frame, SegmentVariant::Dt4000));
}

// No gather window: the frame starts at a byte with index 1 and is taken once 14 bytes are there; the rest
// of a burst goes with it.
void TDT_4000ZC::MeterReceive(int)
{
    AnsiString text = FrameText() + readAll();
    std::size_t drop = 0;
    // The high nibble is the index: 0x17 gives 1 and starts a frame, 0x27 is dropped. The last
    // byte is kept unchecked and is tested on the next call, when more has followed it.
    while (text.size() - drop >= 2 && (static_cast<unsigned char>(text[drop]) >> 4) != 1)
        ++drop;
    text.erase(0, drop);
    // The text is emptied even when the decoder refuses it, so a bad frame cannot block the ones
    // after it. With fewer than 14 bytes it is kept and completed by a later call.
    if (text.size() >= 14) {
        if (DecodeFrame(text))
            frameAccepted();
        text.clear();
    }
    setFrameText(text);
}

// ---- VA18B ------------------------------------------------------------------------------------------------

TVA18B::TVA18B() : TOwnFrameMeter(24)
{
    // With the receive event unhooked, MeterWatchdog is the one place here that reads the port.
    hookReceive(false);
    Watchdog().SetInterval(300);
}

bool TVA18B::DecodeFrame(const AnsiString& frame)
{
    // Relies on m_variant, which MeterWatchdog sets from the frame length before it calls this.
    const SegmentVariant v = m_variant == 2 ? SegmentVariant::Va18b15 : SegmentVariant::Va18b14;
    return apply(DecodeSegmentNibbleFrame(frame, v));
}

// The meter streams; each byte's high nibble is its place in the frame. A frame is complete when an index
// lower than the last one arrives.
void TVA18B::MeterWatchdog()
{
    if (ComNumber() == 0)
        return;
    const AnsiString bytes = readAll(true); // only the newest chunk of a tick counts
    for (const char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        const int index = b >> 4;
        if (index == 0)
            continue; // no slot for it
        // Index 14 followed by index 1 closes a frame of 14 bytes, variant 1; 15 followed by 1
        // closes one of 15 bytes, variant 2, which is polled every 100 ms instead of 300.
        if (index < m_previous) {
            m_length = m_previous;
            m_variant = m_length == 15 ? 2 : 1;
            const std::uint32_t interval = m_variant == 2 ? 100 : 300;
            if (Watchdog().Interval() != interval)
                Watchdog().SetInterval(interval);
            // A frame that ended before its last position lacks the bytes the decoder reads.
            if (m_length >= 14) {
                AnsiString frame;
                for (int i = 1; i <= m_length; ++i)
                    frame += char(m_slots[i]);
                setFrameText(frame);
                if (DecodeFrame(frame))
                    frameAccepted();
            }
        }
        // Stored only after the check above, because the byte that closes a frame already belongs
        // to the next one and would otherwise overwrite its slot. Slots and m_previous outlive the
        // tick, so a frame may span several.
        m_slots[index] = b;
        m_previous = index;
    }
    countTick(10);
}

// ---- MS-1280 ----------------------------------------------------------------------------------------------

TMetexMS1280::TMetexMS1280() : TOwnFrameMeter(23) {}

// Only opens the window; its end reads the whole frame.
void TMetexMS1280::MeterReceive(int)
{
    // A running window is left alone, so its length counts from the first receive event and later
    // bytes do not prolong it.
    if (!GatherTimer().Running())
        GatherTimer().SetEnabled(true);
}

bool TMetexMS1280::DecodeFrame(const AnsiString& frame)
{
    const MeterUpdate update = DecodeMs1280Frame(frame, m_state);
    setFrameText({});
    if (frame.size() > 9) {
        // Out of step with the meter: drop what waits and start over with the next request.
        Port().PurgeIn();
        SetReceiveFlag(false);
    }
    return apply(update);
}

// ---- UT70D ------------------------------------------------------------------------------------------------

TUT70D::TUT70D() : TOwnFrameMeter(28)
{
    // Sends a request already at construction. The class has no SendRequest of its own, so the
    // inherited one runs.
    SendRequest();
}

bool TUT70D::DecodeFrame(const AnsiString& frame)
{
    // The decoder is given at least 12 characters; a shorter text is refused.
    if (frame.size() <= 11)
        return false;
    return apply(DecodeUt70dFrame(frame));
}

// ---- Benning MM10, DPM 8xx --------------------------------------------------------------------------------

TBlock11Meter::TBlock11Meter(int typeCode, int missLimit, bool sevenBits)
    : TOwnFrameMeter(typeCode), m_missLimit(missLimit), m_sevenBits(sevenBits)
{
    hookReceive(false);
    Watchdog().SetInterval(300);
}

void TBlock11Meter::MeterWatchdog()
{
    if (ComNumber() == 0)
        return;
    AnsiString bytes = readAll();
    // Clears the top bit, so 0xB1 becomes 0x31, the character '1'. This must happen before the
    // bytes join the frame text, since the decoder sees them from there.
    if (m_sevenBits)
        for (char& c : bytes)
            c = char(static_cast<unsigned char>(c) & 0x7F);
    appendFrameText(bytes);
    AnsiString text = FrameText();
    // The decoder gets the whole remaining text, then 11 characters are cut off. With 25
    // characters it sees 25, then 14, and 3 wait for the next tick. Each pass shortens the text,
    // so the loop ends.
    while (text.size() > 10) {
        setFrameText(text);
        if (DecodeFrame(text))
            frameAccepted();
        text = FrameText(); // a refused DPM frame empties it
        text.erase(0, std::min<std::size_t>(11, text.size()));
    }
    setFrameText(text);
    countTick(m_missLimit);
}

bool TBenningMM10::DecodeFrame(const AnsiString& frame)
{
    return apply(DecodeBenningFrame(frame));
}

bool TDPM8xx::DecodeFrame(const AnsiString& frame)
{
    const MeterUpdate update = DecodeDpm8xxFrame(frame);
    // Emptying the frame text here also ends the loop in TBlock11Meter::MeterWatchdog, which reads
    // it back after each call.
    if (update.status == FrameStatus::Invalid && frame.size() > 10) {
        // Out of step: what waits is dropped and the next frame is found at its start.
        Port().PurgeIn();
        setFrameText({});
    }
    return apply(update);
}

// ---- PeakTech 3430 ----------------------------------------------------------------------------------------

TPeakTech3430::TPeakTech3430() : TOwnFrameMeter(36)
{
    hookReceive(false);
    Watchdog().SetInterval(300);
}

bool TPeakTech3430::DecodeFrame(const AnsiString& frame)
{
    // m_range is a member so that it lasts from one frame to the next.
    return apply(DecodePeakTech3430Frame(frame, m_range));
}

void TPeakTech3430::MeterWatchdog()
{
    if (ComNumber() == 0)
        return;
    AnsiString text = FrameText();
    for (const char c : readAll()) {
        const char b = char(static_cast<unsigned char>(c) & 0x7F);
        text += b;
        if (b != '\n')
            continue;
        // The 14 include the line feed, so a frame is 13 characters and its end mark. Lines of
        // another length, such as the tail of one caught halfway, are dropped.
        if (text.size() == 14) {
            setFrameText(text);
            if (DecodeFrame(text))
                frameAccepted();
        }
        text.clear();
    }
    constexpr std::size_t kMaxLine = 256; // a line never ended is noise
    if (text.size() > kMaxLine)
        text.clear();
    // Keeps the unfinished line for the next tick.
    setFrameText(text);
    countTick(20);
}

// ---- UT70B, LX 1108, PCE-910 ------------------------------------------------------------------------------

bool TUT70B::DecodeFrame(const AnsiString& frame)
{
    if (frame.size() <= 11)
        return false;
    return apply(DecodeUt70bFrame(frame));
}

TLX1108::TLX1108() : TOwnFrameMeter(22)
{
    // Index 0 is left with the names it already has.
    LongNames[1] = "Overrange";
    ShortNames[1] = "O";
    LongNames[2] = "Underrange";
    ShortNames[2] = "U";
    LongNames[3] = "Lux/Fc";
    ShortNames[3] = "Lux";
}

bool TLX1108::DecodeFrame(const AnsiString& frame)
{
    return apply(DecodeLx1108Frame(frame));
}

bool TManometer910::DecodeFrame(const AnsiString& frame)
{
    if (frame.size() <= 15)
        return false;
    // The text is cleared whether or not the decoder took it; the early return above leaves a
    // short one in place.
    const bool taken = apply(DecodeManometer910Frame(frame));
    setFrameText({});
    return taken;
}

// ---- PCE-T390 ---------------------------------------------------------------------------------------------

void TPCE_T390::SetComPort(int n)
{
    TCatalogMeter::SetComPort(n);
    // DecodeFrame changes m_collecting under the same mutex, so the text collected from the former
    // port is cleared between two frames and not during one.
    std::lock_guard lock(m_mutex);
    m_collecting.clear();
}

bool TPCE_T390::DecodeFrame(const AnsiString& frame)
{
    std::lock_guard lock(m_mutex);
    m_pending += frame;
    setFrameText({});
    bool taken = false;
    // Frames are cut by length alone: 40 pending bytes give two blocks of 16, and 8 wait for the
    // next call.
    while (m_pending.size() >= 16) {
        // apply stands left of the || so that it runs for every block; the other way round, blocks
        // after the first reading would be skipped.
        taken = apply(DecodePceT390Frame(m_pending.substr(0, 16), m_collecting)) || taken;
        m_pending.erase(0, 16);
    }
    return taken;
}

// ---- registration -----------------------------------------------------------------------------------------

void RegisterSerialMeterClasses()
{
    // Each code must equal the one the class passes to its constructor, because line settings and
    // channels are looked up by that second code.
    RegisterMeterModel(20, [] { return std::make_unique<TDT_4000ZC>(); });
    RegisterMeterModel(22, [] { return std::make_unique<TLX1108>(); });
    RegisterMeterModel(23, [] { return std::make_unique<TMetexMS1280>(); });
    RegisterMeterModel(24, [] { return std::make_unique<TVA18B>(); });
    RegisterMeterModel(25, [] { return std::make_unique<TDPM8xx>(); });
    RegisterMeterModel(26, [] { return std::make_unique<TBenningMM10>(); });
    RegisterMeterModel(28, [] { return std::make_unique<TUT70D>(); });
    RegisterMeterModel(29, [] { return std::make_unique<TUT70B>(); });
    RegisterMeterModel(34, [] { return std::make_unique<TManometer910>(); });
    RegisterMeterModel(35, [] { return std::make_unique<TPCE_T390>(); });
    RegisterMeterModel(36, [] { return std::make_unique<TPeakTech3430>(); });
}

} // namespace mx
