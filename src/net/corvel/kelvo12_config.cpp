/*
 * Holds the settings of sixteen channels and converts them to and from a typed stream or file, and
 * into 21-byte frames for a module on a serial line or UDP. Channels 12 to 15 are derived from
 * pairs among 6 to 11 by UpdateDiffChannels, which loading and both uploads call. An upload builds
 * its frames first, then follows each frame sent with a wait for its answer. The send and receive
 * methods share Aborted: an upload clears it at the start, a missing answer sets it, and later
 * sends are then refused. Loading fills a fresh object first, so a failed read leaves the caller's
 * channels alone.
 */
#include "net/corvel/kelvo12_config.h"

#include <cmath>
#include <cstring>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <QBuffer>
#include <QFile>

#include "core/stream.h"
#include "core/translation.h"
#include "io/io_services.h"
#include "io/serial/cate.h"
#include "net/corvel/corvel.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/rounding.h"

namespace mx {

namespace {

// Indexed by Mode, so the order must follow the values 0 to 5 of Kelvo12Mode.
const char* const kModeSuffix[] = {"-DIS", "-TMP", "-INP", "-OUT", "-ALM", "-ADC"};
// Padded to six characters, the length of the other default names; Kelvo12ChannelLetters takes the
// first five to drop the space.
const char* const kDiffNames[] = {"C0-C1 ", "C0-C2 ", "C0-C3 ", "C4-C5 "};
// Partners of the pseudo-channels 12..15.
constexpr int kDiffPartners[4][2] = {{6, 7}, {6, 8}, {6, 9}, {10, 11}};
// Three kinds of condition for each of sixteen source channels give 0 to 47: condition 18 is 1 *
// 16 + 2, the second kind on channel 2.
constexpr std::uint8_t kMaxAlarmCondition = 47;

[[noreturn]] void invalidValue()
{
    throw EStreamError(EStreamError::InvalidValue, kInvalidPropertyValue);
}

// The range is checked on the 32-bit value before it is narrowed; after the cast 256 would pass as
// 0. A value outside 0..max throws EStreamError.
std::uint8_t readByteField(TReader& r, std::int32_t max)
{
    const std::int32_t v = r.ReadInteger();
    if (v < 0 || v > max)
        invalidValue();
    return std::uint8_t(v);
}

// The order and types of these fields are the record format, and readChannel must mirror them one
// for one. ValueText is left out because it is a report from the module, not a setting.
void writeChannel(TWriter& w, const TChannelData& c)
{
    w.WriteInteger(c.Index);
    w.WriteInteger(std::int32_t(c.Mode));
    w.WriteString(c.Name);
    w.WriteFloat(Extended(c.HighLimit));
    w.WriteFloat(Extended(c.LowLimit));
    w.WriteInteger(std::int32_t(c.AlarmCondition));
    w.WriteInteger(std::int32_t(c.AlarmMode));
    w.WriteFloat(Extended(c.Factor));
    w.WriteFloat(Extended(c.Offset));
    w.WriteString(c.UnitText);
    w.WriteInteger(std::int32_t(c.VrefSource));
    w.WriteInteger(c.VrefMillivolts);
}

// Reads the fields in writeChannel's order. Mode, AlarmCondition, AlarmMode and VrefSource are
// limited because they are stored in bytes and pick table entries or cases elsewhere. Index is
// taken as it comes, since LoadFromStream needs its sign and renumbers the channels afterwards.
void readChannel(TReader& r, TChannelData& c)
{
    c.Index = r.ReadInteger();
    c.Mode = readByteField(r, kModeAdc);
    c.Name = r.ReadString();
    c.HighLimit = double(r.ReadFloat());
    c.LowLimit = double(r.ReadFloat());
    c.AlarmCondition = readByteField(r, kMaxAlarmCondition);
    c.AlarmMode = readByteField(r, 1);
    c.Factor = float(r.ReadFloat());
    c.Offset = float(r.ReadFloat());
    c.UnitText = r.ReadString();
    c.VrefSource = readByteField(r, 2);
    c.VrefMillivolts = r.ReadInteger();
}

// Low byte first: 5000 is 0x1388 and goes out as 88 13. Signed values arrive as their two's
// complement bits, so -1 becomes FF FF.
void putWord(Kelvo12Frame& f, int at, std::uint16_t v)
{
    f[std::size_t(at)] = std::uint8_t(v & 0xFF);
    f[std::size_t(at + 1)] = std::uint8_t(v >> 8);
}

// Sends the bits of the IEEE single, low byte first: 1.0 is 0x3F800000 and goes out as 00 00 80
// 3F. Shifting the copied bits, instead of copying the bytes, keeps the result independent of the
// host's byte order.
void putSingle(Kelvo12Frame& f, int at, float v)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    for (int k = 0; k < 4; ++k)
        f[std::size_t(at + k)] = std::uint8_t(bits >> (8 * k));
}

// The characters of a text field; the bytes up to the field's end (or the frame's) stay zero.
void putText(Kelvo12Frame& f, int at, const AnsiString& text, std::size_t maxChars)
{
    // The third bound keeps the copy inside the frame; a field at 15 has 21 - 15 = 6 bytes left.
    const std::size_t n = std::min({text.size(), maxChars, std::size_t(kKelvo12FrameSize - at)});
    std::memcpy(f.data() + at, text.data(), n);
}

} // namespace

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: it would match at each position and the loop would not
// end.
void ReplaceAllText(AnsiString& text, const AnsiString& from, const AnsiString& to)
{
    for (std::size_t at = text.find(from); at != AnsiString::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// ---- channel ------------------------------------------------------------------------------------------------

TChannelData::TChannelData(std::int32_t index) : Index(index)
{
    // The member initialisers have already run, so Mode is kModeDisabled here and index 3 is named
    // "B3-DIS".
    Name = DefaultName();
}

// Builds the name from Index and Mode, so both must be set before the call: index 8 with mode 1
// gives "C2-TMP".
AnsiString TChannelData::DefaultName() const
{
    if (Index >= kKelvo12Physical && Index < kKelvo12Channels)
        return kDiffNames[Index - kKelvo12Physical];
    // The pseudo-channels are handled above, so this catches negative indices and those from 16
    // up.
    if (Index < 0 || Index >= kKelvo12Physical)
        return {};
    const bool b = Index < 6;
    // A mode beyond the table falls back to the first suffix instead of reading past the end.
    return AnsiString(1, b ? 'B' : 'C') + std::to_string(b ? Index : Index - 6) +
           kModeSuffix[Mode <= kModeAdc ? Mode : 0];
}

AnsiString TChannelData::DefaultUnit() const
{
    if (Mode == kModeTemperature)
        return "\xB0";
    if (Mode == kModeAdc)
        return "V";
    return {};
}

// The limits are in user units and depend on Mode, so a caller that changes the mode must do so
// first.
double TChannelData::DefaultHighLimit() const
{
    return Mode == kModeTemperature ? 90.0 : Mode == kModeAdc ? 4.0 : 10.0;
}

double TChannelData::DefaultLowLimit() const
{
    return Mode == kModeTemperature ? 2.0 : 1.0;
}

// Undoes the user's factor and offset, then scales: temperatures in sixteenths, ADC voltages so
// that the reference equals 1023. With factor 1 and offset 0, 25.5 degrees gives 408, and 2.5 V at
// 5000 mV gives 511.5, rounded to the even 512. Other modes have no limits and give 0.
std::int16_t TChannelData::ToDeviceValue(double v) const
{
    long double x = 0;
    if (Mode == kModeTemperature)
        x = ToSensorUnits(v) * 16;
    else if (Mode == kModeAdc)
        x = ToSensorUnits(v) / (VrefMillivolts / 1000.0L) * 1023;
    else
        return 0;
    // A zero factor or reference gives an infinite (or undefined) number: clamped, undefined as 0.
    if (std::isnan(x))
        return 0;
    // The clamps come before the cast because converting a floating value outside the range of
    // int16 is undefined behaviour.
    if (x >= 32767)
        return 32767;
    if (x <= -32768)
        return -32768;
    return std::int16_t(RoundEven(x));
}

// Factor and Offset are compared exactly, so two channels match when the same numbers were
// entered. The reference counts for ADC inputs alone, as ToDeviceValue uses it in no other mode.
bool TChannelData::SameSensorSettings(const TChannelData& o) const
{
    if (Mode != o.Mode || Factor != o.Factor || UnitText != o.UnitText || Offset != o.Offset)
        return false;
    return Mode != kModeAdc || (VrefSource == o.VrefSource && VrefMillivolts == o.VrefMillivolts);
}

AnsiString Kelvo12ChannelLetters(int index)
{
    if (index >= kKelvo12Physical && index < kKelvo12Channels)
        return "DIFF " + AnsiString(kDiffNames[index - kKelvo12Physical], 5);
    const bool b = index < 6;
    return AnsiString(1, b ? 'B' : 'C') + std::to_string(b ? index : index - 6);
}

// ---- configuration ------------------------------------------------------------------------------------------

TKelvo12Config::TKelvo12Config()
{
    // Position and Index agree from the start; the rest of the code addresses channels by
    // position.
    for (int i = 0; i < kKelvo12Channels; ++i)
        Channels.emplace_back(i);
}

// Copies the sensor settings of the first partner when both partners match, for instance from C0
// (6) to channel 12 when C1 (7) has the same mode, factor, unit and offset. Name, limits and alarm
// fields of the pseudo-channel stay its own.
void TKelvo12Config::UpdateDiffChannels()
{
    for (int d = 0; d < 4; ++d) {
        TChannelData& diff = Channels[std::size_t(kKelvo12Physical + d)];
        const TChannelData& a = Channels[std::size_t(kDiffPartners[d][0])];
        const TChannelData& b = Channels[std::size_t(kDiffPartners[d][1])];
        // Two disabled channels can compare equal as well; the mode test sends them to the else
        // branch, which changes the mode and leaves the old factor and unit in place.
        if (a.Mode != kModeDisabled && a.SameSensorSettings(b)) {
            diff.Mode = a.Mode;
            diff.Offset = a.Offset;
            diff.Factor = a.Factor;
            diff.UnitText = a.UnitText;
            diff.VrefMillivolts = a.VrefMillivolts;
            diff.VrefSource = a.VrefSource;
        } else {
            diff.Mode = kModeDisabled;
        }
    }
}

// The index -1 in the first record is the marker by which LoadFromStream recognises the
// sixteen-record layout. It is written into the object itself, which is why the method is not
// const.
void TKelvo12Config::SaveToStream(TWriter& w)
{
    for (int i = kKelvo12Physical; i < kKelvo12Channels; ++i) {
        Channels[std::size_t(i)].Index = -1;
        writeChannel(w, Channels[std::size_t(i)]);
    }
    for (int i = 0; i < kKelvo12Physical; ++i)
        writeChannel(w, Channels[std::size_t(i)]);
}

// The first record is read before the layout is known, because the sign of its index decides how
// many records follow and where they belong.
void TKelvo12Config::LoadFromStream(TReader& r)
{
    TKelvo12Config fresh;
    TChannelData first;
    readChannel(r, first);
    if (first.Index < 0) {
        fresh.Channels[kKelvo12Physical] = first;
        for (int i = kKelvo12Physical + 1; i < kKelvo12Channels; ++i)
            readChannel(r, fresh.Channels[std::size_t(i)]);
        for (int i = 0; i < kKelvo12Physical; ++i)
            readChannel(r, fresh.Channels[std::size_t(i)]);
    } else {
        // In the twelve-record layout the record just read is channel 0, and the pseudo-channels
        // keep the values of the constructor until UpdateDiffChannels derives them.
        fresh.Channels[0] = first;
        for (int i = 1; i < kKelvo12Physical; ++i)
            readChannel(r, fresh.Channels[std::size_t(i)]);
    }
    // Replaces the stored indices, among them the -1 markers, by the positions, on which
    // DefaultName relies.
    for (int i = 0; i < kKelvo12Channels; ++i)
        fresh.Channels[std::size_t(i)].Index = i;
    fresh.UpdateDiffChannels();
    // The one assignment to this object comes last, so an exception from any read above leaves its
    // channels as they were.
    Channels = std::move(fresh.Channels);
}

// Copies by saving and loading, so the stored fields are carried over and checked as if read from
// a file, while ValueText starts empty and Aborted and OnProgress of this object stay.
void TKelvo12Config::CopyFrom(const TKelvo12Config& other)
{
    if (&other == this)
        return;
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    {
        // SaveToStream changes indices, so it needs a copy of the const source. The block ends the
        // writer's life before the buffer is read from its start.
        TKelvo12Config copy = other;
        TWriter w(buffer, 256);
        copy.SaveToStream(w);
    }
    buffer.seek(0);
    TReader r(buffer, 256);
    LoadFromStream(r);
}

AnsiString TKelvo12Config::EncodeUnitText(AnsiString text)
{
    // The pairs must be replaced before the lone degree sign, or "°C" would become 02 followed by
    // C instead of the single 03. The literals are split because C and F are hex digits and would
    // otherwise extend the escape.
    ReplaceAllText(text, "\xB0" "C", "\x03");
    ReplaceAllText(text, "\xB0" "F", "\x04");
    ReplaceAllText(text, "\xB0" "K", "\x05");
    ReplaceAllText(text, "\xB0", "\x02");
    ReplaceAllText(text, "\xB5", "\x01");
    ReplaceAllText(text, "\x80", "\x06");
    return text;
}

// Each code becomes one character, so a field keeps its length: 03 turns into the degree sign
// alone, 04 into F and 05 into K.
AnsiString TKelvo12Config::DecodeUnitText(AnsiString text)
{
    ReplaceAllText(text, "\x03", "\xB0");
    ReplaceAllText(text, "\x04", "F");
    ReplaceAllText(text, "\x05", "K");
    ReplaceAllText(text, "\x02", "\xB0");
    ReplaceAllText(text, "\x01", "\xB5");
    ReplaceAllText(text, "\x06", "\x80");
    return text;
}

// Gives the frames I, A, N, O, C to H, P, Q to X, Y, Z and the four from '[' to '^', 25 in all,
// plus '_' for the EEPROM. Byte 0 is the letter, and unused bytes stay zero.
std::vector<Kelvo12Frame> TKelvo12Config::UploadFrames(bool eeprom, const QDateTime& now, int language) const
{
    const auto ch = [this](int i) -> const TChannelData& { return Channels[std::size_t(i)]; };
    std::vector<Kelvo12Frame> frames;
    // The returned reference is valid until the next call, since growing the vector may move the
    // frames. A frame must therefore be filled completely before the next one is started.
    const auto frame = [&frames](char letter) -> Kelvo12Frame& {
        frames.emplace_back();
        frames.back()[0] = std::uint8_t(letter);
        return frames.back();
    };
    // The year is sent as an offset from 2000 to fit a byte, so 2031 becomes 31.
    const auto clockBytes = [&now](Kelvo12Frame& f) {
        f[1] = std::uint8_t(now.time().hour());
        f[2] = std::uint8_t(now.time().minute());
        f[3] = std::uint8_t(now.time().second());
        f[4] = std::uint8_t(now.date().day());
        f[5] = std::uint8_t(now.date().month());
        f[6] = std::uint8_t(now.date().year() - 2000);
    };
    // Modes of the pseudo-channels at 13..16 and the language at 17, as frames "O" and "P" repeat them.
    const auto diffModes = [&](Kelvo12Frame& f) {
        for (int i = 0; i < 4; ++i)
            f[std::size_t(13 + i)] = ch(kKelvo12Physical + i).Mode;
        f[17] = std::uint8_t(language);
    };
    // Fills three frames with 16-bit limits: B0 to B5, then C0 to C5, then the four
    // pseudo-channels. 'C' thus yields C, D and E for the high limits, and 'F' yields F, G and H
    // for the low ones.
    const auto limits = [&](char first, bool high) {
        const auto value = [&](int i) {
            const TChannelData& c = ch(i);
            return std::uint16_t(c.ToDeviceValue(high ? c.HighLimit : c.LowLimit));
        };
        Kelvo12Frame& a = frame(first);
        for (int i = 0; i < 6; ++i)
            putWord(a, 1 + 2 * i, value(i));
        Kelvo12Frame& b = frame(char(first + 1));
        for (int i = 0; i < 6; ++i)
            putWord(b, 1 + 2 * i, value(6 + i));
        Kelvo12Frame& c = frame(char(first + 2));
        for (int i = 0; i < 4; ++i)
            putWord(c, 1 + 2 * i, value(kKelvo12Physical + i));
        // C4 and C5 are sent a second time, behind the pseudo-channels at bytes 9 to 12.
        putWord(c, 9, value(10));
        putWord(c, 11, value(11));
    };
    // Four frames of four channels with four bytes each: channel 5 has g = 1 and i = 1, so its
    // factor lands in frame R at byte 5.
    const auto singles = [&](char first, bool factor) {
        for (int g = 0; g < 4; ++g) {
            Kelvo12Frame& f = frame(char(first + g));
            for (int i = 0; i < 4; ++i) {
                const TChannelData& c = ch(4 * g + i);
                putSingle(f, 1 + 4 * i, factor ? c.Factor : c.Offset);
            }
        }
    };

    clockBytes(frame('I'));
    Kelvo12Frame& a = frame('A');
    for (int i = 0; i < kKelvo12Channels; ++i)
        a[std::size_t(1 + i)] = ch(i).Mode;
    a[17] = std::uint8_t(language);
    Kelvo12Frame& n = frame('N');
    // The references belong to C0 to C5 alone, as words at 1 to 12 and sources at 13 to 18.
    for (int i = 0; i < 6; ++i) {
        putWord(n, 1 + 2 * i, std::uint16_t(ch(6 + i).VrefMillivolts));
        n[std::size_t(13 + i)] = ch(6 + i).VrefSource;
    }
    Kelvo12Frame& o = frame('O');
    for (int i = 0; i < kKelvo12Physical; ++i)
        o[std::size_t(1 + i)] = ch(i).AlarmCondition;
    diffModes(o);
    limits('C', true);
    limits('F', false);
    Kelvo12Frame& p = frame('P');
    for (int i = 0; i < kKelvo12Physical; ++i)
        p[std::size_t(1 + i)] = ch(i).AlarmMode;
    diffModes(p);
    singles('Q', true);
    singles('U', false);
    // Each unit has three bytes, two characters and a zero. Encoding comes before the cut, so "°C"
    // needs one byte.
    for (int g = 0; g < 2; ++g) {
        Kelvo12Frame& f = frame(char('Y' + g));
        for (int i = 0; i < 6; ++i)
            putText(f, 1 + 3 * i, EncodeUnitText(ch(6 * g + i).UnitText), 2);
    }
    // The names' third field has six bytes in the frame: a six-character name there has no zero byte.
    for (int g = 0; g < 4; ++g) {
        Kelvo12Frame& f = frame(char('[' + g));
        for (int i = 0; i < 3; ++i)
            putText(f, 1 + 7 * i, EncodeUnitText(ch(3 * g + i).Name), 6);
    }
    if (eeprom)
        clockBytes(frame('_'));
    return frames;
}

Kelvo12Frame TKelvo12Config::StatusRequest(const std::array<char, kKelvo12Physical>& outputs)
{
    Kelvo12Frame f{};
    f[0] = 'B';
    for (int i = 0; i < kKelvo12Physical; ++i)
        f[std::size_t(1 + i)] = std::uint8_t(outputs[std::size_t(i)]);
    // One letter and twelve outputs fill bytes 0 to 12; the dashes pad the request to the full 21
    // bytes.
    for (int i = 13; i < kKelvo12FrameSize; ++i)
        f[std::size_t(i)] = '-';
    return f;
}

void TKelvo12Config::progress()
{
    if (OnProgress)
        OnProgress();
}

// A short write counts as a failure, and an exception from the port is turned into false so that
// it does not leave the upload loop.
bool TKelvo12Config::SendFrameSerial(TCate& port, const Kelvo12Frame& frame)
{
    if (!port.IsOpen() || Aborted)
        return false;
    try {
        return port.Write(frame.data(), kKelvo12FrameSize) == kKelvo12FrameSize;
    } catch (const std::exception&) {
        return false;
    }
}

AnsiString TKelvo12Config::ReadAckSerial(TCate& port)
{
    AnsiString text;
    if (Aborted)
        return text;
    // Taken once before the loop, so the 2000 ms cover the whole answer and not the gap between
    // characters.
    const std::uint32_t start = GetClock().TickCount();
    try {
        while (text.find('\n') == AnsiString::npos) {
            if (GetClock().TickCount() - start >= std::uint32_t(kKelvo12AckTimeoutMs)) {
                Aborted = true;
                return "Timeout";
            }
            char c = 0;
            // Waiting characters are read one after another without a pause; the sleep is for an
            // empty queue. A port that is closed meanwhile is not reported at once but runs into
            // the time-out.
            if (port.IsOpen() && port.InQueCount() > 0 && port.Read(&c, 1) == 1)
                text += c;
            else
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    } catch (const std::exception&) {
        // A port error ends the exchange the same way as silence, so callers have one failure to
        // handle.
        Aborted = true;
        return "Timeout";
    }
    progress();
    return text;
}

bool TKelvo12Config::SendFrameUdp(CorvelClient& client, const Kelvo12Frame& frame)
{
    if (Aborted)
        return false;
    return CorvelSendRequest(client, frame.data(), kKelvo12FrameSize, std::uint8_t(kKelvo12ReplySize));
}

AnsiString TKelvo12Config::ReceiveReplyUdp(CorvelClient& client)
{
    if (Aborted)
        return {};
    // A failed transfer sets Aborted, which makes SendFrameUdp refuse the frames still to come.
    std::array<std::uint8_t, kKelvo12ReplySize> reply{};
    if (!CorvelReceiveReply(client, reply.data(), std::uint8_t(kKelvo12ReplySize))) {
        Aborted = true;
        return {};
    }
    progress();
    // The length is given explicitly, so zero bytes inside the reply do not shorten the text.
    return AnsiString(reinterpret_cast<const char*>(reply.data()), reply.size());
}

// Splits at semicolons and takes the odd fields: "a;1;b;2" gives "1" to channel 0 and "2" to
// channel 1. With too few fields the remaining channels keep their previous ValueText.
void TKelvo12Config::ParseValues(const AnsiString& reply)
{
    std::vector<AnsiString> fields;
    std::size_t from = 0;
    for (std::size_t at = reply.find(';'); at != AnsiString::npos; at = reply.find(';', from)) {
        fields.push_back(reply.substr(from, at - from));
        from = at + 1;
    }
    fields.push_back(reply.substr(from));
    for (int k = 0; k < kKelvo12Channels && std::size_t(2 * k + 1) < fields.size(); ++k)
        Channels[std::size_t(k)].ValueText = fields[std::size_t(2 * k + 1)];
}

// Both transports share this loop and supply their own send and answer steps. The frames are built
// once, with the clock read at the start; after an abort the loop still runs through them, but the
// senders refuse each one.
template <class Send, class Answer>
void TKelvo12Config::uploadFrames(bool eeprom, int language, Send send, Answer answer)
{
    for (const Kelvo12Frame& f : UploadFrames(eeprom, GetClock().Now(), language))
        if (send(f))
            answer();
}

bool TKelvo12Config::UploadSerial(TCate& port, bool eeprom, int language)
{
    // The frames carry the pseudo-channels' modes and factors, so these must be derived before the
    // frames are built.
    UpdateDiffChannels();
    if (!port.IsOpen())
        return false;
    Aborted = false;
    SleepMs(300);
    // Drops bytes left from earlier traffic; ReadAckSerial would take an old line feed for the
    // answer to the first frame.
    port.PurgeIn();
    port.PurgeOut();
    SleepMs(300);
    uploadFrames(
        eeprom, language, [&](const Kelvo12Frame& f) { return SendFrameSerial(port, f); },
        [&] { ReadAckSerial(port); });
    return !Aborted;
}

// The caller must have set the client's host and port. Clearing Aborted lets a new upload start
// after a failed one.
bool TKelvo12Config::UploadUdp(CorvelClient& client, bool eeprom, int language)
{
    UpdateDiffChannels();
    Aborted = false;
    uploadFrames(
        eeprom, language, [&](const Kelvo12Frame& f) { return SendFrameUdp(client, f); },
        [&] { ReceiveReplyUdp(client); });
    return !Aborted;
}

bool IsKelvo12StatusReply(const AnsiString& reply)
{
    // The size test comes first, so a shorter text is never indexed.
    return reply.size() == std::size_t(kKelvo12ReplySize) && reply[kKelvo12ReplySize - 2] == '\r';
}

// ---- files --------------------------------------------------------------------------------------------------

QByteArray Kelvo12FileBytes(TKelvo12Config& config, const Kelvo12FileExtras& extras)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        TWriter w(buffer, kFileBufferSize);
        config.SaveToStream(w);
        // The network variant writes 0 in place of the COM port, so that both variants have the
        // same three integers after the configuration.
        w.WriteInteger(extras.Network ? std::int32_t(0) : extras.Com);
        w.WriteInteger(extras.Language);
        w.WriteInteger(extras.Target);
        if (extras.Network) {
            w.WriteString(extras.Host);
            w.WriteString(extras.Port);
        }
        // The writer buffers, so its data must be flushed before buffer.data() is taken.
        w.FlushBuffer();
    }
    return buffer.data();
}

bool SaveKelvo12File(const QString& path, TKelvo12Config& config, const Kelvo12FileExtras& extras,
                     QString* error)
{
    // The bytes are complete in memory before the file is touched, so an exception while building
    // them leaves the old file alone.
    return WriteFileAtomically(path, Kelvo12FileBytes(config, extras), error);
}

// `extras` is input as well as output: its Network flag decides whether host and port are read,
// and its values serve where the file has none.
void LoadKelvo12File(const QString& path, TKelvo12Config& config, Kelvo12FileExtras& extras)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    TReader r(file, kFileBufferSize);
    TKelvo12Config fresh;
    fresh.LoadFromStream(r);
    Kelvo12FileExtras read = extras;
    try {
        // Read into locals first, so the three belong together: a file that ends after the COM
        // number gets the defaults for all three.
        const std::int32_t com = r.ReadInteger();
        const std::int32_t language = r.ReadInteger();
        const std::int32_t target = r.ReadInteger();
        read.Com = extras.Network ? extras.Com : com;
        read.Language = language;
        read.Target = target;
    } catch (const EStreamError&) {
        read.Com = extras.Network ? extras.Com : 3;
        read.Language = 0;
        read.Target = 0;
    }
    if (extras.Network) {
        try {
            // Both texts must be read before either is taken, so a new host is not paired with the
            // old port.
            AnsiString host = r.ReadString();
            AnsiString port = r.ReadString();
            read.Host = std::move(host);
            read.Port = std::move(port);
        } catch (const EStreamError&) {
        }
    }
    // Only the channels are moved; the caller's Aborted flag and OnProgress callback stay.
    config.Channels = std::move(fresh.Channels);
    extras = read;
}

} // namespace mx
