/*
 * Polls USB-HID multimeters and turns their input reports into channel values. Each timer tick
 * runs RequestTick and then ReadReports; the reader cuts queued bytes into a frame, and
 * DecodeFrame hands it to a decoder whose result is applied under the value lock. The adapter
 * models share one class: the type code selects channels, set-up report, way of cutting and
 * decoder. A time-out counter, refilled when a frame has been decoded and run down by RequestTick,
 * drives their receive flag. The M-3890D model instead raises the flag in DecodeFrame and drops it
 * when a request cannot be written.
 */
#include "drivers/instruments/meters/hid_meter.h"

#include "io/io_services.h"
#include "platform/hid_backend.h"

namespace mx {

namespace {

constexpr std::uint32_t kPollMs = 200;
// Two leading bytes and up to seven data bytes in the count-nibble layout, hence the clamp to
// kReportSize - 2 there.
constexpr int kReportSize = 9;

// Builds the report byte by byte because most reports start with 0x00; a string made from a plain
// C literal would end at that zero.
std::string Bytes(std::initializer_list<unsigned char> bytes)
{
    std::string s;
    for (unsigned char b : bytes)
        s += static_cast<char>(b);
    return s;
}

} // namespace

// ---- THIDMultimeter ---------------------------------------------------------------------------------------

THIDMultimeter::THIDMultimeter()
{
    // The timer is enabled last, after the channel and the handler exist. Virtual calls from here
    // stay in this class, so derived models set their own channel count in their constructors.
    SetKanalAnz(1);
    m_poll.SetInterval(kPollMs);
    m_poll.OnTimer = [this] { PollTick(); };
    try {
        m_poll.SetEnabled(true);
    } catch (const EMMTimer&) {
        // Without a timer the meter is never polled: "Error" stays up.
    }
}

THIDMultimeter::~THIDMultimeter()
{
    // Disabling also advances the timer's generation, so a tick already posted to the event loop
    // is dropped instead of calling into a meter being destroyed.
    m_poll.SetEnabled(false);
    m_poll.OnTimer = nullptr;
}

void THIDMultimeter::SetKanalAnz(int n)
{
    // The base rebuilds both lists with translated names and equal lengths; the loop then
    // overwrites them. Names set by a model before this call are lost.
    TMultimeter::SetKanalAnz(n);
    for (std::size_t i = 0; i < LongNames.size(); ++i) {
        LongNames[i] = "Kanal " + std::to_string(i + 1);
        ShortNames[i] = "K" + std::to_string(i + 1);
    }
}

void THIDMultimeter::PollTick()
{
    // The request step comes first, so an adapter's frame read in this tick raises the receive
    // flag only at the next one.
    RequestTick();
    ReadReports();
}

bool THIDMultimeter::DecodeFrame(const AnsiString&)
{
    SetKanalWert(1, 0.0);
    return true;
}

bool THIDMultimeter::apply(const MeterUpdate& update)
{
    // A refused frame leaves the values and the display text as they were.
    if (update.status == FrameStatus::Invalid)
        return false;
    withValues([&](std::vector<double>& values, AnsiString& display) { update.ApplyTo(values, display); });
    return true;
}

void THIDMultimeter::appendToFrame(char c)
{
    // Text at the limit is dropped before the new character goes in, so the frame never holds more
    // than kMaxFrame characters.
    if (m_frame.size() >= kMaxFrame)
        m_frame.clear();
    m_frame += c;
}

// ---- adapters ---------------------------------------------------------------------------------------------

THidAdapterMeter::THidAdapterMeter(int typeCode) : m_type(typeCode)
{
    int channels = 1;
    switch (typeCode) {
    case 4:
    case 5:
    case 6:
    case 8:
    case 9:
        channels = 2;
        break;
    case 7:
        channels = 3;
        break;
    default:
        break;
    }
    // Must precede the renaming below, since it rebuilds the name lists. The last channel is the
    // overrange one: the second for codes 4, 5, 6, 8 and 9, the third for code 7.
    SetKanalAnz(channels);
    if (channels > 1) {
        LongNames.back() = "Overrange";
        ShortNames.back() = "OL";
    }
}

THidAdapterMeter::Assembly THidAdapterMeter::assembly() const
{
    switch (m_type) {
    case 1:
    case 2:
    case 3:
        return Assembly::CountNibble;
    case 7:
        return Assembly::CountAnywhere;
    default:
        return Assembly::CountPerChunk;
    }
}

void THidAdapterMeter::InitAdapter()
{
    // Set even without a valid handle, so the quiet ticks before the next format change are
    // counted from this call.
    if (m_type == 9)
        m_retry = 30;
    if (!handleValid())
        return;
    std::string report;
    switch (m_type) {
    case 1:
    case 2:
        report = Bytes({0x00, 0x18, 0x09, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00});
        break;
    case 3:
        report = Bytes({0x00, 0x80, 0x25, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00});
        break;
    case 5:
    case 6:
        report = Bytes({0x00, 0x60, 0x09, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00});
        break;
    case 7:
        // Blocks the calling thread. RequestTick repeats InitAdapter for code 9 only, so this wait
        // does not recur during polling.
        SleepMs(100);
        report = Bytes({0x00, 0x80, 0x25, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00});
        break;
    case 4:
        report = Bytes({0x00, 0x00, 0x4B, 0x00, 0x00, 0x02});
        break;
    case 8:
        report = Bytes({0x00, 0x00, 0x4B, 0x00, 0x00, 0x03});
        break;
    case 9:
        // The last byte is the format under trial, 2 or 3, which RequestTick switches while the
        // adapter is silent.
        report = Bytes({0x00, 0x00, 0x4B, 0x00, 0x00, static_cast<unsigned char>(m_format)});
        break;
    default:
        return;
    }
    GetHidBackend().SetFeature(Handle(), report);
}

void THidAdapterMeter::RequestTick()
{
    if (m_type == 3 && handleValid())
        GetHidBackend().Write(Handle(), Bytes({0x00, 0x02, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    // Ages the last frame. A counter of 20 keeps the flag up for 20 ticks, about 4 s at 200 ms;
    // the tick after that drops it and zeroes the values.
    if (m_timeout > 0) {
        SetReceiveFlag(true);
        --m_timeout;
        if (m_type == 9)
            m_retry = 30;
        return;
    }
    SetReceiveFlag(false);
    ZeroValues();
    if (m_type != 9)
        return;
    // A silent UT61E adapter is tried with the other format.
    if (m_retry > 0) {
        --m_retry;
        return;
    }
    // InitAdapter sets the retry count to 30 again, so a silent adapter changes format every 31
    // ticks, about 6.2 s.
    m_format = m_format == 2 ? 3 : 2;
    InitAdapter();
}

void THidAdapterMeter::ReadReports()
{
    if (!handleValid())
        return;
    switch (assembly()) {
    case Assembly::CountNibble:
        readCountNibble();
        break;
    case Assembly::CountPerChunk:
        readCountPerChunk();
        break;
    case Assembly::CountAnywhere:
        readCountAnywhere();
        break;
    }
}

void THidAdapterMeter::frameDecoded(int counter)
{
    m_timeout = counter;
}

// 9-byte reports, R2 the count nibble (0xF0: no data); exactly 9 pending bytes wait for the next read.
void THidAdapterMeter::readCountNibble()
{
    m_pending += GetHidBackend().ReadQueued(Handle(), kReadLimit);
    // Unused bytes stay in m_pending between polls. With 27 bytes pending, two reports are handled
    // and the last nine remain.
    while (m_pending.size() > std::size_t(kReportSize)) {
        const AnsiString report = m_pending.substr(0, kReportSize);
        m_pending.erase(0, kReportSize);
        const auto r2 = static_cast<unsigned char>(report[1]);
        if (r2 == 0xF0)
            continue;
        // A second byte of 0xF3 gives n = 3, so the characters at positions 2, 3 and 4 are taken.
        const int n = std::min(int(r2 & 0x0F), kReportSize - 2); // a count beyond the report is clamped
        for (int i = 0; i < n; ++i) {
            appendToFrame(report[std::size_t(2 + i)]);
            // Tested after the append, so the end byte is already part of the frame, and after
            // every byte, so one report can end a frame and begin the next.
            endTest(static_cast<unsigned char>(report[std::size_t(2 + i)]));
        }
    }
}

void THidAdapterMeter::endTest(unsigned char c)
{
    switch (m_type) {
    case 1: // lines ended by CR, beginning with 0x8A
        if (c != 0x0D)
            return;
        // The length includes the leading 0x8A and the CR. The 0x8A is removed before decoding; a
        // line that fails the test is discarded by the clear below.
        if (m_frame.size() > 10 && static_cast<unsigned char>(m_frame[0]) == 0x8A) {
            m_frame.erase(0, 1);
            DecodeFrame(m_frame);
            frameDecoded(20);
        }
        m_frame.clear();
        return;
    case 2: // segment frames ended by 0xE1 or 0xE8
        // An end value before the 14th character is kept as data and the frame goes on growing.
        if ((c == 0xE1 || c == 0xE8) && m_frame.size() > 13) {
            DecodeFrame(m_frame);
            frameDecoded(20);
            m_frame.clear();
        }
        return;
    case 3:
        if (c == 'Z') {
            DecodeFrame(m_frame);
            frameDecoded(20);
            m_frame.clear();
        }
        return;
    default:
        return;
    }
}

// Chunks of a count byte and that many data bytes; only a frame whole within one read is decoded.
void THidAdapterMeter::readCountPerChunk()
{
    AnsiString buffer = GetHidBackend().ReadQueued(Handle(), kReadLimit);
    // For codes 4, 8 and 9 the top two bits are cleared, so 0xB5 becomes '5' and 0x8D becomes CR;
    // without this the search for CR LF could miss. Codes 5 and 6 keep all eight bits.
    if (m_type != 5 && m_type != 6)
        for (char& c : buffer)
            c = static_cast<char>(c & 0x3F);
    m_pending.clear();
    std::size_t i = 0;
    while (i < buffer.size()) {
        const auto first = static_cast<unsigned char>(buffer[i]);
        if (first == 0) {
            ++i;
            continue;
        }
        const std::size_t n = first & 0x0F;
        m_pending += buffer.substr(i + 1, n); // clamped to the bytes there
        i += n + 1;
    }
    const auto p = m_pending.find("\r\n");
    if (p == AnsiString::npos)
        return;
    // Code 9 keeps CR LF in the frame, so its 14 characters are 12 plus the line end; the other
    // codes are measured without it.
    const AnsiString frame = m_pending.substr(0, m_type == 9 ? p + 2 : p);
    m_pending.erase(0, p + 2);
    const bool accepted = m_type == 9 ? frame.size() == 14 : (m_type == 4 || m_type == 8) ? frame.size() == 9
                                                                                            : frame.size() > 10;
    if (!accepted)
        return;
    m_frame = frame;
    DecodeFrame(frame);
    frameDecoded(30);
}

// Every byte from 0xF1 on counts the bytes after it.
void THidAdapterMeter::readCountAnywhere()
{
    const AnsiString buffer = GetHidBackend().ReadQueued(Handle(), kReadLimit);
    AnsiString text;
    // Steps by one byte, not past the counted ones: F3 'a' 'b' 'c' 00 gives "abc", because bytes
    // below 0xF1 are passed over as counts.
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        const auto b = static_cast<unsigned char>(buffer[i]);
        if (b >= 0xF1)
            text += buffer.substr(i + 1, b & 0x0F);
    }
    m_pending = text;
    const auto p = text.find("\r\n");
    // At least 21 characters must precede the first CR LF; only that first line of a read is
    // considered.
    if (p == AnsiString::npos || p <= 20)
        return;
    m_frame = text.substr(0, p);
    DecodeFrame(m_frame);
    frameDecoded(30);
}

bool THidAdapterMeter::DecodeFrame(const AnsiString& frame)
{
    switch (m_type) {
    case 1:
        return apply(DecodeVc9x0Frame(frame));
    case 2:
        return apply(DecodeVc8x0Frame(frame));
    case 3:
        // The state object belongs to the meter, so it lasts from frame to frame; code 7 passes
        // m_vc870 in the same way.
        return apply(DecodeVc1008Frame(frame, m_vc1008));
    case 4:
    case 8:
        return apply(DecodeUt803Frame(frame));
    case 5:
    case 6:
        return apply(DecodeVc850Frame(frame));
    case 7:
        return apply(DecodeVc870Frame(frame, m_vc870, 20));
    case 9:
        return apply(DecodeUt61eFrame(frame));
    default:
        return THIDMultimeter::DecodeFrame(frame);
    }
}

// ---- M-3890D ----------------------------------------------------------------------------------------------

TMetexHID::TMetexHID()
{
    SetKanalAnz(4);
    LongNames[3] = "Overrange";
    ShortNames[3] = "OL";
}

void TMetexHID::RequestTick()
{
    if (!GetHidBackend().Write(Handle(), Bytes({0x00, 0x41, 0x41}))) {
        SetReceiveFlag(false);
        ZeroValues();
    }
}

void TMetexHID::ReadReports()
{
    if (!handleValid())
        return;
    const AnsiString report = GetHidBackend().ReadQueued(Handle(), kReportSize);
    if (report.empty())
        return;
    m_frame += report;
    // Two full reports make 18 characters and fit; a third makes 27 and empties the text.
    if (m_frame.size() > 20)
        m_frame.clear();
    if (report.size() >= std::size_t(kReportSize) && static_cast<unsigned char>(report[8]) == 0xFA) {
        DecodeFrame(m_frame);
        m_frame.clear();
    }
}

bool TMetexHID::DecodeFrame(const AnsiString& frame)
{
    if (!apply(DecodeM3890dFrame(frame)))
        return false;
    SetReceiveFlag(true);
    return true;
}

std::unique_ptr<THIDMultimeter> CreateHidMeterModel(int typeCode)
{
    // Only codes 1 to 9 reach the adapter class from here, so the default branches of its
    // InitAdapter and DecodeFrame are not taken for meters made by this function.
    if (typeCode >= 1 && typeCode <= 9)
        return std::make_unique<THidAdapterMeter>(typeCode);
    return std::make_unique<TMetexHID>();
}

} // namespace mx
