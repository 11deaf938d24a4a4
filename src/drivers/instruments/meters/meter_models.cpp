/*
 * Turns a meter's type code into a working serial meter. Tables map model names to codes and codes
 * to line settings; FindMeterModelSetup merges them into one setup, preferring a code's
 * MeterFormat over the local line table. TCatalogMeter configures the inherited port and timers
 * from that setup, and its receive mode decides how bytes become frames: gather window, blocks of
 * 14, LF lines, brackets or polling for STX. Complete frames pass through DecodeFrame, which
 * writes values and display text under one lock. A factory registered for a code takes precedence
 * over the catalogue.
 */
#include "drivers/instruments/meters/meter_models.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "core/translation.h"
#include "drivers/instruments/decoders/code_frame_decoders.h"
#include "drivers/instruments/decoders/meter_text.h"
#include "io/io_port.h"

namespace mx {

namespace {

// clang-format off
constexpr MeterModelEntry kModels[] = {
    {"M 3610 D", 0},      {"M 3640 D", 0},     {"M 3650 D", 0},       {"M 3830", 0},
    {"M 3850", 0},        {"M 4650 CR", 0},    {"MS 9150", 0},        {"MS 9160", 0},
    {"Protek 506", 2},    {"M 3860 M", 1},     {"M 4660", 1},         {"GDM 703", 3},
    {"GDM 705", 3},       {"ME-22", 4},        {"ME-32", 5},          {"VC 350 (alt)", 6},
    {"VC 630", 7},        {"VC 650", 7},       {"VC 670", 7},         {"VC 350 (neu)", 8},
    {"MXD 4660A", 1},     {"M 3850 M", 1},     {"ME-42", 11},         {"VC 635", 13},
    {"VC 655", 13},       {"VC 675", 13},      {"GDM 704", 3},        {"VC 820", 14},
    {"VC 840", 14},       {"VC 608", 15},      {"DMM 750", 19},       {"DT 4000 ZC", 20},
    {"MAS-345", 11},      {"DVM 345 DI", 11},  {"UT60E", 14},         {"VC 920", 21},
    {"VC 960", 21},       {"LX 1108", 22},     {"MS-1280", 23},       {"VC 940", 21},
    {"VA18B", 24},        {"Benning MM10", 26}, {"UT803", 27},        {"UT70D", 28},
    {"UT70B", 29},        {"VC 870", 30},      {"VC 850", 31},        {"VC 830", 31},
    {"UT803-V2", 32},     {"UT61E", 33},       {"PeakTech 3430", 36},
};
// clang-format on

struct ClassOfCode {
    int code;
    const char* className;
};

// Holds each code from 0 to kLastCatalogueCode once. Codes 9, 10, 12, 16, 17, 18, 25, 34 and 35
// have a class here but no entry in kModels, so a lookup by name cannot return them.
constexpr ClassOfCode kClasses[] = {
    {0, "TMetex"},
    {1, "TMetex"},
    {2, "TPR506"},
    {3, "TGDM70x"},
    {4, "TME32"},
    {5, "TME32"},
    {6, "TVC350"},
    {7, "TVC6x0"},
    {8, "TVC350"},
    {9, "TAnemometer8903"},
    {10, "THygrometer8711"},
    {11, "TME32"},
    {12, "TSartoriusWaage"},
    {13, "TVC6x5"},
    {14, "TVC8x0"},
    {15, "THC608"},
    {16, "TThermometer8851"},
    {17, "TManometer82xxx"},
    {18, "TThermometer8851"},
    {19, "TGDM70x"},
    {20, "TDT_4000ZC"},
    {21, "TVC9x0"},
    {22, "TLX1108"},
    {23, "TMetexMS1280"},
    {24, "TVA18B"},
    {25, "TDPM8xx"},
    {26, "TBenningMM10"},
    {27, "TUT803"},
    {28, "TUT70D"},
    {29, "TUT70B"},
    {30, "TVC870"},
    {31, "TVC850"},
    {32, "TUT803II"},
    {33, "TUT61E"},
    {34, "TManometer910"},
    {35, "TPCE_T390"},
    {36, "TPeakTech3430"},
};

// Models whose decoders live elsewhere: line, channels and request of the catalogue.
struct LineOfCode {
    int code;
    int channels;
    // The overrange channel is included in channels and is the last one: code 23 has three
    // channels, the third being "OL".
    bool overrange;
    std::uint32_t baud;
    int dataBits;
    // A letter as understood by ParityOf.
    char parity;
    int stopBits;
    // Empty for a meter that is not asked; writeRequest and SendRequest then do nothing. The view
    // refers to a string literal, so it stays valid.
    std::string_view request;
    int watchdogMs;
    // Used for both the read and the write buffer.
    int bufferSize;
};

// clang-format off
constexpr LineOfCode kOtherLines[] = {
    {20, 1, false,  2400, 8, 'N', 1, "",       3000,  256},
    {22, 4, false,  9600, 8, 'N', 1, "",       2000, 2048},
    {23, 3, true,   9600, 8, 'N', 1, "D",      2000,  256},
    {24, 1, false,  2400, 8, 'N', 1, "",       2000,  256},
    {25, 1, false,  2400, 7, 'O', 1, "",       2000,  256},
    {26, 1, false, 19200, 8, 'N', 1, "",       2000,  256},
    {28, 2, true,   9600, 8, 'N', 1, "\x89",   2000,  256},
    {29, 2, true,   2400, 7, 'O', 1, "",       2000,  256},
    {34, 2, false,  9600, 8, 'N', 1, "",       2000,  256},
    {35, 4, false,  9600, 8, 'N', 1, "",       2000,  256},
    {36, 2, true,  19200, 7, 'N', 1, "",       2000,  256},
};
// clang-format on

constexpr int kLastCatalogueCode = 36;

// TSerialMultimeter::SetComPort already sends one request; for these codes
// TCatalogMeter::SetComPort adds a second.
bool SendsRequestAgainOnOpen(int code)
{
    // The Metex line (TMetex, TME32, TVC6x0), the Hygrosens sensors with their own SetComPort and the scale.
    switch (code) {
    case 0:
    case 1:
    case 4:
    case 5:
    case 7:
    case 9:
    case 10:
    case 11:
    case 12:
        return true;
    default:
        return false;
    }
}

// Letters not listed, 'N' among them, give no parity.
TParity ParityOf(char p)
{
    switch (p) {
    case 'O':
        return TParity::Odd;
    case 'E':
        return TParity::Even;
    case 'M':
        return TParity::Mark;
    case 'S':
        return TParity::Space;
    default:
        return TParity::None;
    }
}

// Guards the map returned by Factories; hold it for every access to that map.
std::mutex g_factoryMutex;
std::map<int, MeterModelFactory>& Factories()
{
    // Created on first use, so a registration made during static initialisation in another source
    // file finds a constructed map.
    static std::map<int, MeterModelFactory> factories;
    return factories;
}

} // namespace

std::span<const MeterModelEntry> MeterModelList()
{
    return kModels;
}

// The match is exact, including case and spaces. An unknown name gives 0, which is also the code
// of real models such as "M 3610 D", so the result alone does not show whether the name was found.
int MeterModelTypeOfName(const AnsiString& name)
{
    for (const auto& m : kModels)
        if (name == m.name)
            return m.typeCode;
    return 0;
}

// Several names share a code and the first in the table wins, so a name may not survive the round
// trip: "M 4660" gives 1, and 1 gives "M 3860 M". A code without a name gives an empty string.
AnsiString MeterModelNameOfType(int typeCode)
{
    for (const auto& m : kModels)
        if (m.typeCode == typeCode)
            return m.name;
    return {};
}

bool FindMeterModelSetup(int typeCode, MeterModelSetup& model)
{
    // An out-of-range code leaves the caller's setup untouched.
    if (typeCode < 0 || typeCode > kLastCatalogueCode)
        return false;
    // Clears what an earlier lookup left, since the branches below do not fill every field.
    model = MeterModelSetup{};
    model.typeCode = typeCode;
    for (const auto& c : kClasses)
        if (c.code == typeCode)
            model.className = c.className;
    model.requestOnOpenAgain = SendsRequestAgainOnOpen(typeCode);
    if (const MeterFormat* f = FindMeterFormat(typeCode)) {
        model.channels = f->channels;
        model.overrangeChannel = f->overrangeChannel;
        model.baud = f->baud;
        model.dataBits = f->dataBits;
        model.parity = f->parity;
        model.stopBits = f->stopBits;
        model.request = f->request;
        model.requestDelayMs = f->requestDelayMs;
        model.gatherMs = f->gatherMs;
        model.watchdogMs = f->watchdogMs;
        model.bufferSize = f->bufferSize;
        model.dozavIzi = f->dozavIzi;
        model.receive = f->receive;
        // Only the pointer is kept, and DecodeFrame follows it later, so the format must outlive
        // every meter built from this setup.
        model.format = f;
        return true;
    }
    // Reached only without a MeterFormat. Receive mode, gather time, request delay and format keep
    // the defaults of MeterModelSetup, as LineOfCode has no fields for them.
    for (const auto& l : kOtherLines)
        if (l.code == typeCode) {
            model.channels = l.channels;
            model.overrangeChannel = l.overrange;
            model.baud = l.baud;
            model.dataBits = l.dataBits;
            model.parity = l.parity;
            model.stopBits = l.stopBits;
            model.request = l.request;
            model.watchdogMs = l.watchdogMs;
            model.bufferSize = l.bufferSize;
            return true;
        }
    return false;
}

// ---- TCatalogMeter ----------------------------------------------------------------------------------------

TCatalogMeter::TCatalogMeter(const MeterModelSetup& model) : m_setup(model)
{
    TCate& port = Port();
    port.SetBaudRate(BaudRateOf(model.baud));
    // The enumeration is indexed from four bits: 8 data bits become 4, and 7 become 3. The clamp
    // keeps other values within that range.
    port.SetDatabits(TDataBits(std::clamp(model.dataBits, 4, 8) - 4));
    port.SetParity(ParityOf(model.parity));
    port.SetStopbits(model.stopBits == 2 ? TStopBits::_2 : TStopBits::_1);
    // The base constructor has already set both buffers to 256.
    if (model.bufferSize != 256) {
        port.SetReadBufferSize(model.bufferSize);
        port.SetWriteBufferSize(model.bufferSize);
    }
    port.SetDozavIZI(model.dozavIzi);
    GatherTimer().SetInterval(std::uint32_t(model.gatherMs));
    Watchdog().SetInterval(std::uint32_t(model.watchdogMs));
    // The STX-framed meters stream by themselves; the watchdog reads them.
    hookReceive(model.receive != MeterReceive::StxPolled);
    // Bracketed frames are cut on each receive event; the device starts the watchdog at run start.
    if (model.receive == MeterReceive::Bracketed)
        Watchdog().SetEnabled(false);

    // Replaces the single channel of the base constructor and rebuilds the name lists, so the
    // renaming has to follow it.
    SetKanalAnz(model.channels);
    if (model.overrangeChannel && model.channels > 0) {
        LongNames.back() = "Overrange";
        ShortNames.back() = "OL";
    }
    if (model.format && model.format->family == MeterFamily::SartoriusWaage && model.channels >= 2) {
        LongNames[0] = LangText("Wert", "Value", "Valeur");
        ShortNames[0] = "Z";
        LongNames[1] = "Ready";
        ShortNames[1] = "RDY";
    }

    // Raised to at least 1 ms for models without a delay; SendRequest does not start the timer for
    // those.
    m_delay.SetInterval(std::uint32_t(std::max(model.requestDelayMs, 1)));
    m_delay.SetResolution(10);
    m_delay.SetOnTimer([this](TMMTimer* timer) {
        // The timer is periodic, so switching it off first makes each start yield a single
        // request.
        timer->SetEnabled(false);
        writeRequest();
    });
}

TCatalogMeter::~TCatalogMeter()
{
    // The timer callbacks use members and virtual methods of this class, so they must be stopped
    // before its part of the object is destroyed.
    TCatalogMeter::StopTimers();
}

void TCatalogMeter::StopTimers()
{
    m_delay.SetEnabled(false);
    TSerialMultimeter::StopTimers();
}

void TCatalogMeter::SetComPort(int n)
{
    // Partial lines and frames collected so far are dropped before the port changes; otherwise
    // their beginning would be joined to the first bytes from the new port.
    m_lines.Clear();
    m_stx.Clear();
    m_idleTicks = 0;
    m_collect.clear();
    TSerialMultimeter::SetComPort(n);
    // With a request delay this second call restarts the wait begun by the base, so the two calls
    // yield one request if the delay has not yet run out.
    if (m_setup.requestOnOpenAgain)
        SendRequest();
}

bool TCatalogMeter::DecodeFrame(const AnsiString& frame)
{
    if (!m_setup.format)
        return false; // no decoder for this model: nothing it sends is a reading
    // The argument is ignored here: block cutting works on the stored frame text, because it has
    // to write the remainder back.
    if (m_setup.receive == MeterReceive::Blocks14)
        return decodeBlocks14();
    return apply(DecodeMeterFrame(*m_setup.format, frame, &m_memory));
}

// A refused frame still brings what the meter set before refusing it (the overrange channel, the display).
bool TCatalogMeter::apply(const MeterUpdate& update)
{
    // The callback runs while the value mutex is held. That mutex is not recursive, so calling
    // SetKanalWert or SetDisplayText inside it would deadlock.
    withValues([&](std::vector<double>& values, AnsiString& display) { update.ApplyTo(values, display); });
    return update.status != FrameStatus::Invalid;
}

void TCatalogMeter::writeRequest()
{
    if (m_setup.request.empty())
        return;
    try {
        Port().Write(std::string(m_setup.request));
    } catch (const ECommError&) {
        // As a meter that did not answer: the watchdog reports it.
    }
}

void TCatalogMeter::SendRequest()
{
    if (m_setup.request.empty())
        return;
    if (m_setup.requestDelayMs > 0) {
        // Each call restarts the delay: one request goes out that long after the last call.
        try {
            m_delay.SetEnabled(true);
        } catch (const EMMTimer&) {
            // If the timer cannot be started the request goes out at once, so the meter is still
            // asked.
            writeRequest();
        }
        return;
    }
    writeRequest();
}

// Blocks of 14 counted from the first character received, without resynchronising: the last whole block
// is decoded, the rest waits for the next gather.
bool TCatalogMeter::decodeBlocks14()
{
    constexpr std::size_t kBlock = 14;
    AnsiString text = FrameText();
    // Too few characters for a block: the text stays stored and the next gather adds to it.
    if (text.size() < kBlock)
        return false;
    AnsiString frame;
    // With 30 characters the loop takes two blocks and leaves two characters; the first block is
    // overwritten unread and the second is decoded.
    while (text.size() >= kBlock) {
        frame = text.substr(0, kBlock);
        text.erase(0, kBlock);
    }
    // Stored before decoding and whatever its outcome, so the next block still starts at a
    // multiple of 14 from the first character.
    setFrameText(text);
    return apply(DecodeMeterFrame(*m_setup.format, frame, &m_memory));
}

// One frame up to "]" per receive event; a second one waits in the collected text for the next event.
void TCatalogMeter::receiveBracketed()
{
    constexpr int kLimit = 1000;
    constexpr std::size_t kMaxCollect = 4096; // a meter that never sends "]" is line noise
    m_frameSeen.store(true);
    SetReceiveFlag(true);
    m_collect += readWaiting(kLimit, false);
    // Drops the oldest characters and keeps the newest 4096, so a frame that is just arriving
    // survives.
    if (m_collect.size() > kMaxCollect)
        m_collect.erase(0, m_collect.size() - kMaxCollect);
    AnsiString frame;
    // Without a complete frame the collected text waits for the next receive event.
    if (!CutVc608Frame(m_collect, frame))
        return;
    setFrameText(frame);
    DecodeFrame(frame);
}

void TCatalogMeter::MeterReceive(int count)
{
    if (m_setup.receive == MeterReceive::Bracketed) {
        receiveBracketed();
        return;
    }
    if (m_setup.receive == MeterReceive::Blocks14) {
        // The engine's gather window, the characters appended to what the last gather left.
        if (GatherTimer().Running())
            return;
        // Appends where the base method would replace the text; replacing would lose the remainder
        // left by decodeBlocks14 and shift the block boundaries.
        appendFrameText(readWaiting(kReadLimit, false));
        GatherTimer().SetEnabled(true);
        return;
    }
    if (m_setup.receive != MeterReceive::LineFeed) {
        TSerialMultimeter::MeterReceive(count);
        return;
    }
    // Lines ended by LF, without the gather window.
    for (const AnsiString& line : m_lines.Append(readWaiting(kReadLimit, true))) {
        // One receive event can complete several lines. They are decoded in order, so the values
        // of the last accepted one remain; an unfinished line waits in m_lines.
        setFrameText(line);
        if (DecodeFrame(line))
            frameAccepted();
    }
}

void TCatalogMeter::MeterWatchdog()
{
    // The other modes use the base watchdog, which repeats the request and counts silent ticks. An
    // StX-polled meter has no receive hook, so this tick is also its only reader.
    if (m_setup.receive != MeterReceive::StxPolled) {
        TSerialMultimeter::MeterWatchdog();
        return;
    }
    // Polled every few milliseconds: a frame is complete when the next STX came; about a second without
    // bytes drops the receive flag.
    if (m_idleTicks > 99)
        SetReceiveFlag(false);
    else
        ++m_idleTicks;
    // Read after the idle test, so a frame accepted in this tick raises the flag again even if the
    // test has just dropped it. Bytes alone only reset the idle count.
    if (Port().InQueCount() > 0) {
        m_idleTicks = 0;
        if (const auto frame = m_stx.Append(readWaiting(2000, true))) {
            setFrameText(*frame);
            if (DecodeFrame(*frame))
                frameAccepted();
        }
    }
}

// ---- factories --------------------------------------------------------------------------------------------

void RegisterMeterModel(int typeCode, MeterModelFactory factory)
{
    std::lock_guard lock(g_factoryMutex);
    // A second registration for a code replaces the first, and an empty function removes it.
    // Meters already created are not affected.
    if (factory)
        Factories()[typeCode] = std::move(factory);
    else
        Factories().erase(typeCode);
}

std::unique_ptr<TSerialMultimeter> CreateSerialMeterModel(int typeCode)
{
    // Copied under the lock but called after its release, so a factory may itself use
    // RegisterMeterModel without blocking on the mutex.
    MeterModelFactory factory;
    {
        std::lock_guard lock(g_factoryMutex);
        const auto it = Factories().find(typeCode);
        if (it != Factories().end())
            factory = it->second;
    }
    // A factory that returns null is treated like a missing one, and the catalogue is tried next.
    if (factory)
        if (auto model = factory())
            return model;
    MeterModelSetup model;
    if (FindMeterModelSetup(typeCode, model))
        return std::make_unique<TCatalogMeter>(model);
    // Codes without a setup still give a usable object, never null: the plain engine, which writes
    // "D" as its request and has one channel that its decoder sets to 0.
    return std::make_unique<TSerialMultimeter>();
}

} // namespace mx
