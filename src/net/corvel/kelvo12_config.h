#pragma once
// The Kelvo12 temperature and I/O module's configuration: sixteen channel records (B0..B5, C0..C5 and the
// differential pseudo-channels C0-C1, C0-C2, C0-C3, C4-C5), their typed-stream record and the "*.Kelvo12"
// file, the upload frames (25 to RAM, 26 to EEPROM) over the module's serial line or UDP, and the status
// request 'B' with its 226-byte reply. Both the USB and the network variant use this one implementation.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "core/translation.h"
#include "platform/types.h"

namespace mx {

class TWriter;
class TReader;
class TCate;
class CorvelClient;

constexpr int kKelvo12Channels = 16;
constexpr int kKelvo12Physical = 12;
constexpr int kKelvo12FrameSize = 21;
constexpr int kKelvo12ReplySize = 226;
constexpr int kKelvo12RecordSize = 14;
constexpr int kKelvo12AckTimeoutMs = 2000;

enum Kelvo12Mode : std::uint8_t {
    kModeDisabled = 0,
    kModeTemperature = 1,
    kModeDigitalIn = 2,
    kModeDigitalOut = 3,
    kModeAlarm = 4,
    kModeAdc = 5,
};

using Kelvo12Frame = std::array<std::uint8_t, kKelvo12FrameSize>;

class TChannelData {
public:
    explicit TChannelData(std::int32_t index = 0);

    std::int32_t Index = 0;
    std::uint8_t Mode = kModeDisabled;
    AnsiString Name;
    double HighLimit = 22.0;
    double LowLimit = 0.0;
    std::uint8_t AlarmCondition = 0;
    std::uint8_t AlarmMode = 0;
    float Factor = 1.0f;
    float Offset = 0.0f;
    AnsiString UnitText;
    std::uint8_t VrefSource = 2;
    std::int32_t VrefMillivolts = 5000;
    AnsiString ValueText; // the module's last report, never stored

    // "B3-TMP" and the like; the pseudo-channels keep "C0-C1 " … whatever their mode.
    AnsiString DefaultName() const;
    // "°" for a temperature sensor, "V" for an ADC input, else empty.
    AnsiString DefaultUnit() const;
    double DefaultHighLimit() const;
    double DefaultLowLimit() const;
    long double ToSensorUnits(long double v) const { return (v - Offset) / Factor; }
    long double ToUserUnits(long double s) const { return s * Factor + Offset; }
    // The module's signed 16-bit number for a value in user units (ties to even, clamped).
    std::int16_t ToDeviceValue(double v) const;
    // Same mode, factor, unit and offset; for ADC inputs also the same reference.
    bool SameSensorSettings(const TChannelData& other) const;
};

// The channel's combo text stem: "B0".."C5", "DIFF C0-C1".."DIFF C4-C5".
AnsiString Kelvo12ChannelLetters(int index);

class TKelvo12Config {
public:
    TKelvo12Config();

    std::vector<TChannelData> Channels; // always kKelvo12Channels
    // Set when an exchange with the module failed; every send of this configuration is refused until cleared.
    bool Aborted = false;
    // After each answered frame and each status reply received.
    std::function<void()> OnProgress;

    // The pseudo-channels follow their partner channels' sensor settings (or are disabled).
    void UpdateDiffChannels();

    // Sixteen records, pseudo-channels first with index -1. Loading reads into a fresh set of channels that
    // replaces these only when the whole record was read; an early end or an impossible value throws
    // EStreamError. A first index of 0 or more is the older twelve-channel record.
    void SaveToStream(TWriter& writer);
    void LoadFromStream(TReader& reader);
    void CopyFrom(const TKelvo12Config& other);

    // The module's character codes for units and names, and back for the values it shows.
    static AnsiString EncodeUnitText(AnsiString text);
    static AnsiString DecodeUnitText(AnsiString text);

    // The upload frames in order: 25, and the 26th ("_") for the EEPROM. `now` is the PC clock's time,
    // `language` a language index.
    std::vector<Kelvo12Frame> UploadFrames(bool eeprom, const QDateTime& now, int language) const;
    // 'B', the outputs B0..B5 and C0..C5 ('1', '0' or 'x'), eight '-'.
    static Kelvo12Frame StatusRequest(const std::array<char, kKelvo12Physical>& outputs);

    // Serial line: the frame goes out when the port is open and nothing aborted.
    bool SendFrameSerial(TCate& port, const Kelvo12Frame& frame);
    // The answer up to its line feed; "Timeout" (and Aborted) when 2000 ms pass first.
    AnsiString ReadAckSerial(TCate& port);
    // UDP: the frame as a data request with reply length 226, unless aborted.
    bool SendFrameUdp(CorvelClient& client, const Kelvo12Frame& frame);
    // The 226-byte reply as text; empty (and Aborted) when none came within the client's time-out.
    AnsiString ReceiveReplyUdp(CorvelClient& client);
    // The value field of each channel's record into its ValueText.
    void ParseValues(const AnsiString& reply);

    // Uploads every frame, each waiting for its answer; the first unanswered one ends it. True when nothing
    // failed; false at once (nothing sent) for a closed port. `language` is the one the module shows (the
    // configuration dialog's choice, else the program's).
    bool UploadSerial(TCate& port, bool eeprom, int language = LanguageIndex());
    bool UploadUdp(CorvelClient& client, bool eeprom, int language = LanguageIndex());

private:
    template <class Send, class Answer> void uploadFrames(bool eeprom, int language, Send send, Answer answer);
    void progress();
};

// Every `from` in text replaced by `to`, left to right.
void ReplaceAllText(AnsiString& text, const AnsiString& from, const AnsiString& to);

// A status reply the drivers take: 226 characters with CR as the 225th.
bool IsKelvo12StatusReply(const AnsiString& reply);

// ---- "*.Kelvo12" files ----

// What follows the configuration in a file. The network dialog's files add host and port texts.
struct Kelvo12FileExtras {
    std::int32_t Com = 3;
    std::int32_t Language = 0;
    std::int32_t Target = 0; // 0 RAM, 1 EEPROM
    bool Network = false;
    AnsiString Host;
    AnsiString Port;
};

// The file's bytes.
QByteArray Kelvo12FileBytes(TKelvo12Config& config, const Kelvo12FileExtras& extras);
// Writes the file atomically; false with `error` when it could not be written (the old file stays).
bool SaveKelvo12File(const QString& path, TKelvo12Config& config, const Kelvo12FileExtras& extras,
                     QString* error = nullptr);
// Reads the file into `config` and `extras` only when its configuration was read whole; otherwise throws
// (EStreamError, or std::runtime_error when it cannot be opened) and leaves both unchanged. Missing trailing
// values take their defaults (USB: COM 3, language 0, target 0; network: language 0, target 0, host and
// port kept).
void LoadKelvo12File(const QString& path, TKelvo12Config& config, Kelvo12FileExtras& extras);

} // namespace mx
