#pragma once
// The sound card's input as two analog outputs, and a sound module that plays a WAV file on a falling edge.

#include <array>
#include <deque>
#include <vector>

#include "components/files/files_common.h"
#include "core/grundbt.h"

namespace mx {

// The wave input of the sound card (44,100 Hz, 16 bit, stereo) and its device list.
class TAudioInput {
public:
    TAudioInput();
    // Row 0 is "no device" in the UI language of now; row r is device r - 1.
    void ListDevices();
    // Opens the device DeviceID when it is one; a failure shows its reason in a box captioned "Audio Device".
    void Open();
    void Close();
    void Start();
    void Stop();
    void SetDeviceID(int v);

    int DeviceCount = 0;
    int DeviceID = 0;
    bool IsOpen = false;
    std::vector<AnsiString> DeviceNames;
};

class TBTAudioTrigger : public TGrundBT {
    MX_CLASS(TBTAudioTrigger, TGrundBT)
public:
    enum Output { kRight = 0, kLeft = 1 };
    static constexpr int kBufferCount = 4;
    static constexpr int kFramesPerBuffer = 11025; // a quarter of a second
    static constexpr int kBufferBytes = 4 * kFramesPerBuffer;
    static constexpr int kBlockBytes = 200000;
    // Header flags as the wave driver keeps them.
    static constexpr unsigned kDone = 1;
    static constexpr unsigned kPrepared = 2;
    static constexpr unsigned kInQueue = 16;

    struct Buffer {
        std::vector<char> data = std::vector<char>(kBlockBytes, 0);
        unsigned flags = 0;
        int recorded = 0;
    };

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    int EditProperties() override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    void PrepareRun() override;
    void StopRun() override;
    void Calculate() override;

    void QueueBuffer(int i);
    void PickSample();

    TAudioInput Audio;
    int DeviceIndex = 0;
    std::array<Buffer, kBufferCount> Buffers;
    Extended LeftSample = 0;
    Extended RightSample = 0;
    int CurrentBuffer = 0;
    std::int64_t BufferStart = 0;

protected:
    TBTAudioTrigger() = default;

private:
    // What the driver does in the background: fills the queued buffers in queue order and marks them done.
    void takeRecordedData();

    std::deque<int> m_queue;
};

class TBTSound : public TGrundBT {
    MX_CLASS(TBTSound, TGrundBT)
public:
    static constexpr std::size_t kMaxName = 255;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void PaintSymbol(QPainter& canvas) override;
    int EditProperties() override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    AnsiString GetInfoText() const override;
    void ResetRun() override;
    void Calculate() override;

    // Stores the name cut to 255 bytes.
    void SetWaveFile(const AnsiString& name) { WaveFile = name.substr(0, kMaxName); }
    // The file a run plays (FoundDataFile of the stored name; run start takes it into PlayName); the compiler
    // copies the same.
    QString SoundFile() const;

    QString PlayName;
    bool LastLevel = false;
    AnsiString WaveFile;

protected:
    TBTSound() = default;

private:
    // The file's head is looked at once a run, at the first edge: a file that is no PCM WAV file is told once
    // and not read again in that run (the default sound plays).
    bool m_headChecked = false;
    bool m_refused = false;
};

} // namespace mx
