// The Kelvo12 configuration: device values and unit codes, the pseudo-channels, the stream in both layouts,
// "*.Kelvo12" files, the upload frames byte for byte, and the upload over a pty and over UDP with a module
// that stops answering.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include "core/stream.h"
#include "core/translation.h"
#include "io/serial/cate.h"
#include "net/corvel/corvel_fixture.h"
#include "net/corvel/corvel_sim.h"
#include "net/corvel/kelvo12_config.h"
#include "net/corvel/kelvo12_sim.h"
#include "platform/clock.h"

using namespace mx;
using namespace mx::test;

namespace {

// Takes a non-const reference because saving changes the object: the pseudo-channels' Index
// becomes -1. The inner block ends the writer's life first, so that what is left in its 256-byte
// buffer is in b before the data is read.
QByteArray saved(TKelvo12Config& config)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    {
        TWriter w(b, 256);
        config.SaveToStream(w);
    }
    return b.data();
}

void load(TKelvo12Config& config, const QByteArray& bytes)
{
    // QBuffer needs a pointer to a non-const array, hence the copy. Exceptions from LoadFromStream
    // pass through to the caller, which the tests for broken records rely on.
    QByteArray copy = bytes;
    QBuffer b(&copy);
    b.open(QIODevice::ReadOnly);
    TReader r(b, 256);
    config.LoadFromStream(r);
}

// A configuration that differs from the defaults in every field.
TKelvo12Config sample()
{
    TKelvo12Config c;
    for (int i = 0; i < 12; ++i) {
        TChannelData& ch = c.Channels[std::size_t(i)];
        // The B channels run through modes 0 to 4 and start again at 0; the six C channels,
        // indexes 6 to 11, all get 5, the ADC mode.
        ch.Mode = std::uint8_t(i < 6 ? i % 5 : 5);
        ch.Name = "N" + std::to_string(i);
        ch.HighLimit = 30.5 + i;
        ch.LowLimit = -2.25 - i;
        ch.AlarmCondition = std::uint8_t(40 + i % 8);
        ch.AlarmMode = std::uint8_t(i % 2);
        ch.Factor = 1.5f + float(i);
        ch.Offset = -0.5f * float(i);
        // The literal is split because a hex escape takes every hex digit that follows: written as
        // one piece, the C would become part of the number.
        ch.UnitText = i % 2 ? "\xB0" "C" : "mV";
        ch.VrefSource = std::uint8_t(i % 3);
        // Each C channel gets a reference of its own, 1006 to 1011 mV. ADC partners must share
        // theirs, so UpdateDiffChannels leaves the four pseudo-channels disabled.
        ch.VrefMillivolts = 1000 + i;
    }
    c.UpdateDiffChannels();
    return c;
}

// Index is left out on purpose: a saved object holds -1 in its pseudo-channels, a loaded one their
// real positions. Limits, factors and offsets are compared exactly, which works because the sample
// uses only halves and quarters.
void expectSameChannels(const TKelvo12Config& a, const TKelvo12Config& b)
{
    for (int i = 0; i < 16; ++i) {
        const TChannelData& x = a.Channels[std::size_t(i)];
        const TChannelData& y = b.Channels[std::size_t(i)];
        EXPECT_EQ(x.Mode, y.Mode) << i;
        EXPECT_EQ(x.Name, y.Name) << i;
        EXPECT_EQ(x.HighLimit, y.HighLimit) << i;
        EXPECT_EQ(x.LowLimit, y.LowLimit) << i;
        EXPECT_EQ(x.AlarmCondition, y.AlarmCondition) << i;
        EXPECT_EQ(x.AlarmMode, y.AlarmMode) << i;
        EXPECT_EQ(x.Factor, y.Factor) << i;
        EXPECT_EQ(x.Offset, y.Offset) << i;
        EXPECT_EQ(x.UnitText, y.UnitText) << i;
        EXPECT_EQ(x.VrefSource, y.VrefSource) << i;
        EXPECT_EQ(x.VrefMillivolts, y.VrefMillivolts) << i;
    }
}

// The system clock, with the wall clock fixed for the upload's time frames.
class FixedNowClock : public Clock {
public:
    explicit FixedNowClock(Clock& real) : m_real(real) {}
    // The counters pass through to the real clock so that timeouts still run; only Now stands
    // still.
    std::int64_t PerformanceCounter() override { return m_real.PerformanceCounter(); }
    std::int64_t PerformanceFrequency() override { return m_real.PerformanceFrequency(); }
    std::uint32_t TickCount() override { return m_real.TickCount(); }
    // A fixed time lets a test build the expected frames after the upload and still get the same
    // time bytes.
    QDateTime Now() override { return QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9)); }

private:
    // Held by reference, so the wrapped clock must outlive this object.
    Clock& m_real;
};

// Takes the length from the frame instead of looking for a terminator, since frames are full of
// zero bytes.
std::string bytes(const Kelvo12Frame& f)
{
    return std::string(reinterpret_cast<const char*>(f.data()), f.size());
}

} // namespace

TEST(Kelvo12Channel, DeviceValuesRoundHalfToEvenAndClamp)
{
    struct Case {
        int mode;
        int vref;
        float factor, offset;
        double v;
        int expected;
    };
    // Temperatures are (v − offset) / factor × 16: 22.5 gives 360, and 30 with factor 2 and offset
    // 10 gives 160. ADC values are scaled by 1023 over the reference: 2.5 V at 5000 mV is 511.5,
    // which rounds to the even 512, and at 1100 mV it is 2325. Results beyond 16 bits stop at
    // 32767 or -32768, a reference of 0 also ends at 32767, 0 / 0 gives 0, and so do modes 2 and
    // 4.
    const Case cases[] = {
        {1, 5000, 1, 0, 22.5, 360},     {1, 5000, 1, 0, -55.0, -880},   {1, 5000, 2, 10, 30.0, 160},
        {5, 5000, 1, 0, 2.5, 512},      {5, 1100, 1, 0, 2.5, 2325},     {5, 5000, 1, 0, 1000.0, 32767},
        {5, 5000, 1, 0, -1000.0, -32768}, {1, 5000, 1, 0, 1e9, 32767},  {2, 5000, 1, 0, 22.5, 0},
        {4, 5000, 1, 0, 3.0, 0},        {5, 0, 1, 0, 1.0, 32767},       {1, 5000, 0, 1, 1.0, 0},
    };
    for (const Case& c : cases) {
        TChannelData ch(6);
        ch.Mode = std::uint8_t(c.mode);
        ch.VrefMillivolts = c.vref;
        ch.Factor = c.factor;
        ch.Offset = c.offset;
        EXPECT_EQ(ch.ToDeviceValue(c.v), c.expected) << c.mode << " " << c.v << " vref " << c.vref;
    }
}

TEST(Kelvo12Channel, NamesUnitsAndLimitsByMode)
{
    TChannelData b3(3);
    EXPECT_EQ(b3.Name, "B3-DIS");
    // Setting Mode leaves Name as it was; the Default functions work out their answer from the
    // current mode on each call.
    b3.Mode = kModeTemperature;
    EXPECT_EQ(b3.DefaultName(), "B3-TMP");
    EXPECT_EQ(b3.DefaultUnit(), "\xB0");
    EXPECT_EQ(b3.DefaultHighLimit(), 90.0);
    EXPECT_EQ(b3.DefaultLowLimit(), 2.0);
    // Index 11 is C5, as the C channels start at index 6. Indexes 12 to 15 are the
    // pseudo-channels, whose names carry a trailing space.
    TChannelData c5(11);
    c5.Mode = kModeAdc;
    EXPECT_EQ(c5.DefaultName(), "C5-ADC");
    EXPECT_EQ(c5.DefaultUnit(), "V");
    EXPECT_EQ(c5.DefaultHighLimit(), 4.0);
    EXPECT_EQ(TChannelData(15).Name, "C4-C5 ");
    EXPECT_EQ(Kelvo12ChannelLetters(13), "DIFF C0-C2");
}

TEST(Kelvo12Config, UnitTextCodesBothWays)
{
    // A degree sign followed by C, F or K becomes one code, a lone one becomes 0x02. The last case
    // holds both: the pair gives 0x03 and the sign after it 0x02.
    const std::pair<AnsiString, AnsiString> encode[] = {
        {"\xB0" "C", "\x03"}, {"\xB0" "F", "\x04"}, {"\xB0" "K", "\x05"}, {"\xB0", "\x02"},
        {"\xB5" "A", "\x01" "A"}, {"\x80", "\x06"}, {"V", "V"}, {"\xB0" "C\xB0", "\x03\x02"},
    };
    for (const auto& [text, code] : encode)
        EXPECT_EQ(TKelvo12Config::EncodeUnitText(text), code) << text;
    // Decoding is not the reverse of encoding: 0x03 comes back as the bare degree sign without its
    // C, and 0x04 and 0x05 as the letter without the sign.
    const std::pair<AnsiString, AnsiString> decode[] = {
        {"21.5\x03", "21.5\xB0"}, {"\x04", "F"}, {"\x05", "K"}, {"\x02", "\xB0"}, {"3\x01" "A", "3\xB5" "A"},
        {"\x06", "\x80"},
    };
    for (const auto& [code, text] : decode)
        EXPECT_EQ(TKelvo12Config::DecodeUnitText(code), text);
}

TEST(Kelvo12Config, PseudoChannelsFollowTheirPartners)
{
    TKelvo12Config c;
    // Channels 6 and 7, C0 and C1, are the partners of pseudo-channel 12. They must agree in these
    // settings before it takes them over.
    for (int i : {6, 7}) {
        c.Channels[std::size_t(i)].Mode = kModeTemperature;
        c.Channels[std::size_t(i)].Factor = 2;
        c.Channels[std::size_t(i)].Offset = 1;
        c.Channels[std::size_t(i)].UnitText = "\xB0" "C";
    }
    // Name and limits belong to the pseudo-channel itself, so the update must leave them alone
    // while it copies mode, factor, offset and unit.
    c.Channels[12].Name = "own";
    c.Channels[12].HighLimit = 50;
    c.UpdateDiffChannels();
    EXPECT_EQ(c.Channels[12].Mode, kModeTemperature);
    EXPECT_EQ(c.Channels[12].Factor, 2.0f);
    EXPECT_EQ(c.Channels[12].Offset, 1.0f);
    EXPECT_EQ(c.Channels[12].UnitText, "\xB0" "C");
    EXPECT_EQ(c.Channels[12].Name, "own");
    EXPECT_EQ(c.Channels[12].HighLimit, 50.0);
    EXPECT_EQ(c.Channels[13].Mode, kModeDisabled); // C2 differs from C0

    // One differing unit is enough to disable the pair again, although mode, factor and offset
    // still match.
    c.Channels[7].UnitText = "K";
    c.UpdateDiffChannels();
    EXPECT_EQ(c.Channels[12].Mode, kModeDisabled);

    // ADC partners must share their reference too.
    for (int i : {10, 11}) {
        c.Channels[std::size_t(i)].Mode = kModeAdc;
        c.Channels[std::size_t(i)].VrefSource = 0;
        c.Channels[std::size_t(i)].VrefMillivolts = 3300;
    }
    c.UpdateDiffChannels();
    EXPECT_EQ(c.Channels[15].Mode, kModeAdc);
    EXPECT_EQ(c.Channels[15].VrefMillivolts, 3300);
    // Only the reference voltage differs now, 3000 against 3300 mV, and that alone disables C4-C5.
    c.Channels[11].VrefMillivolts = 3000;
    c.UpdateDiffChannels();
    EXPECT_EQ(c.Channels[15].Mode, kModeDisabled);
}

TEST(Kelvo12Config, StreamRoundTripsInBothLayouts)
{
    TKelvo12Config original = sample();
    const QByteArray bytes = saved(original);
    // The pseudo-channels come first, marked -1 (also in memory); the loaded ones get their indexes back.
    {
        QByteArray copy = bytes;
        QBuffer b(&copy);
        b.open(QIODevice::ReadOnly);
        TReader r(b, 256);
        EXPECT_EQ(r.ReadInteger(), -1);
        EXPECT_EQ(r.ReadInteger(), std::int32_t(original.Channels[12].Mode));
        EXPECT_EQ(r.ReadString(), "C0-C1 ");
    }
    EXPECT_EQ(original.Channels[12].Index, -1);
    TKelvo12Config loaded;
    load(loaded, bytes);
    expectSameChannels(original, loaded);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(loaded.Channels[std::size_t(i)].Index, i);
    // Saving the loaded copy must give the same bytes, which also covers the record order and the
    // -1 marks.
    EXPECT_EQ(saved(loaded), bytes);

    // The older record: twelve channels from index 0; the pseudo-channels start anew.
    QBuffer old;
    old.open(QIODevice::WriteOnly);
    {
        TWriter w(old, 256);
        TKelvo12Config source = sample();
        for (int i = 0; i < 12; ++i) {
            const TChannelData& c = source.Channels[std::size_t(i)];
            // The record starts with the channel's own index, so the first value in this stream is
            // 0 where the current layout has -1. The order of the eleven values after it must
            // match what the loader reads.
            w.WriteInteger(std::int32_t(i));
            w.WriteInteger(std::int32_t(c.Mode));
            w.WriteString(c.Name);
            w.WriteFloat(c.HighLimit);
            w.WriteFloat(c.LowLimit);
            w.WriteInteger(std::int32_t(c.AlarmCondition));
            w.WriteInteger(std::int32_t(c.AlarmMode));
            w.WriteFloat(c.Factor);
            w.WriteFloat(c.Offset);
            w.WriteString(c.UnitText);
            w.WriteInteger(std::int32_t(c.VrefSource));
            w.WriteInteger(c.VrefMillivolts);
        }
    }
    TKelvo12Config fromOld;
    // A leftover name shows that loading the older layout really resets the pseudo-channels and
    // does not just skip them.
    fromOld.Channels[13].Name = "stale";
    load(fromOld, old.data());
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(fromOld.Channels[std::size_t(i)].Name, "N" + std::to_string(i));
    EXPECT_EQ(fromOld.Channels[13].Name, "C0-C2 ");
    EXPECT_EQ(fromOld.Channels[13].HighLimit, 22.0);

    TKelvo12Config copy;
    copy.CopyFrom(original);
    expectSameChannels(original, copy);
}

TEST(Kelvo12Config, BrokenRecordsAreRefusedAndChangeNothing)
{
    TKelvo12Config original = sample();
    const QByteArray good = saved(original);
    const QByteArray cases[] = {
        good.left(good.size() / 2), // ends early
        good.left(3),
        QByteArray(),
        [&] {
            // a mode of 9 in the first record (index and mode take two bytes each)
            QBuffer x;
            x.open(QIODevice::WriteOnly);
            TWriter w(x, 256);
            w.WriteInteger(std::int32_t(-1));
            w.WriteInteger(std::int32_t(9));
            // The writer is still alive when x.data() is read, so its buffer has to be flushed by
            // hand here.
            w.FlushBuffer();
            // Replaces the first four bytes of a good stream, index and mode, and keeps the rest,
            // so the mode is the only thing wrong.
            return x.data() + good.mid(4);
        }(),
    };
    for (const QByteArray& bytes : cases) {
        TKelvo12Config target = sample();
        // The stream holds "N5" for this channel. In the last case that record arrives intact
        // after the bad one, so the name would change if the loader went on past the error.
        target.Channels[5].Name = "keep";
        EXPECT_THROW(load(target, bytes), EStreamError) << bytes.size();
        EXPECT_EQ(target.Channels[5].Name, "keep");
        EXPECT_EQ(target.Channels[0].Name, "N0");
    }
}

TEST(Kelvo12Config, FilesKeepTheirTrailingFieldsAndRefuseCutOnes)
{
    QTemporaryDir dir;
    const QString usbPath = dir.filePath("a.KELVO12"), netPath = dir.filePath("b.KELVO12");
    TKelvo12Config config = sample();
    Kelvo12FileExtras usb;
    usb.Com = 7;
    usb.Language = 1;
    usb.Target = 1;
    ASSERT_TRUE(SaveKelvo12File(usbPath, config, usb));
    Kelvo12FileExtras net;
    net.Network = true;
    net.Language = 1;
    net.Host = "10.0.0.5";
    net.Port = "37155";
    ASSERT_TRUE(SaveKelvo12File(netPath, config, net));

    TKelvo12Config back;
    Kelvo12FileExtras readUsb;
    LoadKelvo12File(usbPath, back, readUsb);
    expectSameChannels(config, back);
    EXPECT_EQ(readUsb.Com, 7);
    EXPECT_EQ(readUsb.Language, 1);
    EXPECT_EQ(readUsb.Target, 1);

    Kelvo12FileExtras readNet;
    // Network is set before loading because it tells the loader which trailer to expect: host and
    // port rather than the COM fields.
    readNet.Network = true;
    LoadKelvo12File(netPath, back, readNet);
    EXPECT_EQ(readNet.Host, "10.0.0.5");
    EXPECT_EQ(readNet.Port, "37155");
    EXPECT_EQ(readNet.Language, 1);

    // The network file's trailer: COM written as 0 after the stream.
    QFile f(netPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray whole = f.readAll();
    const QByteArray stream = saved(config);
    EXPECT_TRUE(whole.startsWith(stream));
    // Small integers are a tag byte 0x02 and the value, so 02 00 is the COM number 0 and the next
    // 02 opens the following integer. The explicit length 3 keeps the zero byte from ending the
    // literal.
    EXPECT_EQ(whole.mid(stream.size(), 3), QByteArray("\x02\x00\x02", 3));

    // Only the configuration: the trailing values take their defaults.
    {
        QFile only(dir.filePath("c.KELVO12"));
        ASSERT_TRUE(only.open(QIODevice::WriteOnly));
        only.write(stream);
    }
    Kelvo12FileExtras defaults;
    // Preset to values other than the defaults, so the checks show that a missing trailer
    // overwrites them with 3 and 0.
    defaults.Com = 9;
    defaults.Language = 1;
    LoadKelvo12File(dir.filePath("c.KELVO12"), back, defaults);
    EXPECT_EQ(defaults.Com, 3);
    EXPECT_EQ(defaults.Language, 0);
    EXPECT_EQ(defaults.Target, 0);

    // A file cut inside the configuration changes nothing.
    {
        // The block closes the file, so its bytes are on disk before the load below opens it.
        QFile cut(dir.filePath("d.KELVO12"));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(stream.left(stream.size() - 5));
    }
    TKelvo12Config open = sample();
    open.Channels[2].Name = "mine";
    // Starts from the USB values so that Com = 7 shows the extras survive a failed load as well as
    // the channels.
    Kelvo12FileExtras kept = usb;
    EXPECT_THROW(LoadKelvo12File(dir.filePath("d.KELVO12"), open, kept), EStreamError);
    EXPECT_EQ(open.Channels[2].Name, "mine");
    EXPECT_EQ(kept.Com, 7);
    EXPECT_THROW(LoadKelvo12File(dir.filePath("missing.KELVO12"), open, kept), std::runtime_error);
}

TEST(Kelvo12Config, UploadFramesByteForByte)
{
    TKelvo12Config c;
    c.Channels[0].Mode = kModeTemperature;
    c.Channels[0].HighLimit = 22.5;
    c.Channels[0].LowLimit = -55;
    c.Channels[0].UnitText = "\xB0" "C";
    c.Channels[0].Name = "ABCDEF";
    c.Channels[2].Name = "XYZUVW";
    c.Channels[10].Mode = kModeAdc;
    c.Channels[10].HighLimit = 2.5;
    c.Channels[10].VrefMillivolts = 5000;
    c.Channels[11].Mode = kModeAdc;
    c.Channels[11].HighLimit = 2.5;
    c.Channels[11].VrefMillivolts = 1100;
    c.Channels[11].VrefSource = 1;
    c.Channels[3].AlarmCondition = 47;
    c.Channels[4].AlarmMode = 1;
    c.Channels[5].Factor = 0.5f;
    c.Channels[13].Mode = 1; // as if an update made it so
    const QDateTime now(QDate(2026, 3, 7), QTime(14, 5, 9));
    const auto ram = c.UploadFrames(false, now, 1);
    const auto eeprom = c.UploadFrames(true, now, 1);
    ASSERT_EQ(ram.size(), 25u);
    ASSERT_EQ(eeprom.size(), 26u);
    std::string letters;
    for (const auto& f : eeprom)
        letters += char(f[0]);
    EXPECT_EQ(letters, "IANOCDEFGHPQRSTUVWXYZ[\\]^_");
    // The time frame holds hour 14, minute 5, second 9, day 7, month 3 and year 26, one byte each,
    // padded with zeros to 21 bytes.
    EXPECT_EQ(bytes(ram[0]), std::string("I\x0E\x05\x09\x07\x03\x1A", 7) + std::string(14, '\0'));
    EXPECT_EQ(bytes(eeprom[25]), "_" + bytes(ram[0]).substr(1));

    std::string a(21, '\0');
    a[0] = 'A';
    // Byte n + 1 holds the mode of channel n: channel 0 is at 1, channels 10 and 11 at 11 and 12,
    // channel 13 at 14. Byte 17 follows the sixteen modes and carries the language passed in.
    a[1] = 1;
    a[11] = 5;
    a[12] = 5;
    a[14] = 1;
    a[17] = 1;
    EXPECT_EQ(bytes(ram[1]), a);
    // N: references of C0..C5 (16 bits) and their sources.
    EXPECT_EQ(ram[2][9], 0x88);
    // C4's 5000 mV is 0x1388, stored low byte first in bytes 9 and 10; C5's 1100 mV is 0x044C in
    // the next two. The sources start at byte 13, so C5's is at 18.
    EXPECT_EQ(ram[2][10], 0x13);
    EXPECT_EQ(ram[2][11], 0x4C);
    EXPECT_EQ(ram[2][12], 0x04);
    EXPECT_EQ(ram[2][18], 1);
    EXPECT_EQ(ram[2][13], 2);
    // O repeats the pseudo-channels' modes and the language.
    EXPECT_EQ(ram[3][4], 47);
    EXPECT_EQ(ram[3][14], 1);
    EXPECT_EQ(ram[3][17], 1);
    // C: 22.5 → 360 = 0x0168; E repeats C4 and C5 (512 and 2325) after the pseudo-channels.
    EXPECT_EQ(ram[4][1], 0x68);
    EXPECT_EQ(ram[4][2], 0x01);
    // Bytes 1 to 8 belong to the four pseudo-channels, two bytes each, so the repeated C4 starts
    // at 9. Frame D below carries the same 512 in its regular place.
    EXPECT_EQ(ram[6][9] | (ram[6][10] << 8), 512);
    EXPECT_EQ(ram[6][11] | (ram[6][12] << 8), 2325);
    EXPECT_EQ(ram[5][9] | (ram[5][10] << 8), 512);
    // F: -55 → -880.
    EXPECT_EQ(std::int16_t(ram[7][1] | (ram[7][2] << 8)), -880);
    // P: alarm modes, then the repeated pseudo-channel modes.
    EXPECT_EQ(ram[10][5], 1);
    EXPECT_EQ(ram[10][14], 1);
    // R: factor of channel 5 (second single) = 0.5 = 0x3F000000.
    EXPECT_EQ(bytes(ram[12]).substr(5, 4), std::string("\x00\x00\x00\x3F", 4));
    // Y: "°C" is one byte 0x03 and a zero byte.
    EXPECT_EQ(bytes(ram[19]).substr(0, 4), std::string("Y\x03\x00\x00", 4));
    // "[": six-character names fill their fields; the third has no room for its zero byte.
    EXPECT_EQ(bytes(ram[21]), std::string("[ABCDEF\0B1-DIS\0XYZUVW", 21));
}

TEST(Kelvo12Config, StatusRequestAndReplyValues)
{
    // The request is "B", these twelve characters in channel order and eight dashes, 21 bytes like
    // an upload frame. Setting the first and last entry shows that the order is kept.
    std::array<char, 12> outputs;
    outputs.fill('x');
    outputs[0] = '1';
    outputs[11] = '0';
    EXPECT_EQ(bytes(TKelvo12Config::StatusRequest(outputs)), "B1xxxxxxxxxx0--------");

    const std::string reply = Kelvo12Reply({"21.5\x03", "ON", "ERR"});
    ASSERT_EQ(reply.size(), 226u);
    EXPECT_TRUE(IsKelvo12StatusReply(reply));
    EXPECT_FALSE(IsKelvo12StatusReply(reply.substr(0, 225)));
    std::string noCr = reply;
    // Byte 224, the last but one, must be a carriage return; the right length alone does not make
    // a valid reply.
    noCr[224] = ' ';
    EXPECT_FALSE(IsKelvo12StatusReply(noCr));

    TKelvo12Config c;
    c.ParseValues(reply);
    // Each text keeps six characters with its padding, and the unit code stays undecoded:
    // DecodeUnitText is a separate step.
    EXPECT_EQ(c.Channels[0].ValueText, "21.5\x03 ");
    EXPECT_EQ(c.Channels[1].ValueText, "ON    ");
    EXPECT_EQ(c.Channels[15].ValueText, "0.00  ");
}

// ---- uploads ------------------------------------------------------------------------------------------------

TEST_F(CorvelTest, SerialUploadSendsEveryFrameAndStopsAtTheFirstSilence)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    Kelvo12UsbSim module(pty);
    // GetClock must be asked before ScopedClock installs the fixed one. In the other order the
    // wrapper would forward to itself without end.
    FixedNowClock fixed(GetClock());
    ScopedClock scoped(&fixed);
    TKelvo12Config c = sample();
    TCate port;
    ASSERT_TRUE(com.map(4, pty.path()));
    port.SetPort(4);
    port.Open();
    ASSERT_TRUE(port.IsOpen());
    int progress = 0;
    c.OnProgress = [&] { ++progress; };

    ASSERT_TRUE(c.UploadSerial(port, true));
    const auto expected = c.UploadFrames(true, fixed.Now(), LanguageIndex());
    const auto got = module.frames();
    ASSERT_EQ(got.size(), 26u);
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], bytes(expected[i])) << i;
    EXPECT_EQ(progress, 26);

    // The module answers three frames: the fourth waits 2000 ms, and nothing follows it.
    module.clear();
    module.answerLimit = 3;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(c.UploadSerial(port, false));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(2000));
    EXPECT_TRUE(c.Aborted);
    // Three answered frames and the one that met silence; the other 21 must not be sent.
    EXPECT_EQ(module.frames().size(), 4u);
    // Once Aborted is set, a single frame is refused too.
    EXPECT_FALSE(c.SendFrameSerial(port, expected[0]));
    port.Close();

    // A closed port sends nothing.
    c.Aborted = false;
    EXPECT_FALSE(c.UploadSerial(port, false));
}

TEST_F(CorvelTest, UdpUploadWaitsForEveryReplyAndStopsAtTheFirstMissingOne)
{
    CorvelSim sim{"127.0.49.7", kCorvelPort, 1, "Kelvo"};
    ASSERT_TRUE(sim.ok());
    sim.setReply(Kelvo12Reply({}));
    FixedNowClock fixed(GetClock());
    ScopedClock scoped(&fixed);
    CorvelClient client;
    client.Host = "127.0.49.7";
    client.ReceiveTimeout = 300;
    TKelvo12Config c = sample();
    ASSERT_TRUE(c.UploadUdp(client, false));
    // Built with the same fixed time and language as the upload, so every byte can be compared.
    // Without the EEPROM flag there are 25 frames.
    const auto expected = c.UploadFrames(false, fixed.Now(), LanguageIndex());
    const auto requests = sim.requests();
    ASSERT_EQ(requests.size(), 25u);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].first, bytes(expected[i])) << i;
        EXPECT_EQ(requests[i].second, 226);
    }

    sim.clear();
    sim.shortenReply = 1; // a 225-byte reply counts as none
    EXPECT_FALSE(c.UploadUdp(client, true));
    // The first frame gets no valid reply, so it is neither repeated nor followed by the next one.
    EXPECT_EQ(sim.requests().size(), 1u);
    EXPECT_TRUE(c.Aborted);
}
