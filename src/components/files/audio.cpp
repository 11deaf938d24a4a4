/*
 * Turns recorded stereo sound into two analog levels, and plays a WAV file when an input falls.
 * For recording, PrepareRun opens the chosen device and queues four buffers; each Calculate then
 * copies new data into the front buffer, requeues freed buffers and picks one frame by the clock.
 * The buffer flags carry the hand-over from queued to done to free. For playing, ResetRun fixes
 * the file, the first falling edge checks its head, and each falling edge starts a sound.
 * PrepareRun and ResetRun must precede a run's first Calculate.
 */
#include "components/files/audio.h"

#include <cmath>
#include <cstring>

#include <QFileInfo>
#include <QtEndian>

#include "components/analog/analog_common.h"
#include "components/files/files_common.h"
#include "core/folders.h"
#include "core/property_page.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/clock.h"
#include "platform/hw_backends.h"
#include "platform/message.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TBTAudioTrigger)
MX_CLASS_IMPL(TBTSound)

// ---- wave input
// -----------------------------------------------------------------------------------------------

TAudioInput::TAudioInput()
{
    ListDevices();
    DeviceID = 0;
}

void TAudioInput::ListDevices()
{
    const std::vector<QString> devices = GetAudioBackend().InputDevices();
    // Counted without the "none" row, so DeviceCount bounds device numbers and not rows: two
    // devices give three rows but only the IDs 0 and 1.
    DeviceCount = int(devices.size());
    DeviceNames.clear();
    DeviceNames.push_back(Lang3("KEIN", "NONE", "Aucun"));
    for (const QString& name : devices)
        DeviceNames.push_back(QToAnsi(name));
}

void TAudioInput::Open()
{
    // An ID that is no device is passed over without a message, so a run with no device chosen
    // starts silently.
    if (IsOpen || DeviceID < 0 || DeviceID >= DeviceCount)
        return;
    const QString error = GetAudioBackend().OpenInput(DeviceID);
    if (!error.isEmpty())
        ShowRunMessage(error, QStringLiteral("Audio Device"), MB_OK);
    else
        IsOpen = true;
}

void TAudioInput::Close()
{
    if (!IsOpen)
        return;
    IsOpen = false;
    GetAudioBackend().StopInput();
    GetAudioBackend().CloseInput();
}

void TAudioInput::Start()
{
    GetAudioBackend().StartInput();
}

void TAudioInput::Stop()
{
    GetAudioBackend().StopInput();
}

// An open input is closed before the change, since Open does nothing while IsOpen is set. An ID
// that is no device is stored too, but leaves the input closed: with two devices, -1 and 2 both
// do.
void TAudioInput::SetDeviceID(int v)
{
    if (v < 0 || v >= DeviceCount) {
        Close();
        DeviceID = v;
        return;
    }
    const bool wasOpen = IsOpen;
    Close();
    DeviceID = v;
    if (wasOpen)
        Open();
}

// ---- audio input component
// ------------------------------------------------------------------------------------

void TBTAudioTrigger::Create()
{
    inherited::Create();
    SetInputCount(0);
    SetOutputCount(2);
    ShortName = "AUD";
    HasPropertyPage = true;
    HelpContext = 18566;
}

AnsiString TBTAudioTrigger::GetDisplayName() const
{
    return Lang3("Audioeingang", "Audio input", "Entrée Audio");
}

void TBTAudioTrigger::NameOutputs()
{
    SetOutputNames({"R", "L"});
}

void TBTAudioTrigger::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    files::DrawSpeaker(canvas, *this);
}

int TBTAudioTrigger::EditProperties()
{
    TPropPage page;
    page.Caption = GetDisplayName();
    page.HelpContext = HelpContext;
    page.AddComboRow(TranslateU("Eingang"), DeviceIndex, Audio.DeviceNames, 180);
    analog::AddComponentOptions(page, *this);
    return page.ShowModal();
}

void TBTAudioTrigger::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    writer.WriteInteger(std::int32_t(DeviceIndex));
}

void TBTAudioTrigger::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 0, 2);
    // The inputs of this machine: one it lacks stays chosen.
    DeviceIndex = ReadKeptChoice(reader);
}

// Offers buffer i for recording from its first byte. The flags are cleared first, so a refused
// buffer has neither kPrepared nor kDone, which is what Calculate looks for in the next step.
void TBTAudioTrigger::QueueBuffer(int i)
{
    Buffer& b = Buffers[std::size_t(i)];
    b.flags = 0;
    b.recorded = 0;
    // Without an open device the driver refuses the header: it stays unprepared and is offered again.
    if (!Audio.IsOpen)
        return;
    b.flags = kPrepared | kInQueue;
    m_queue.push_back(i);
}

// Fills buffers from the front of the queue while the backend has data. A partly filled one stays
// in front: after 30000 of 44100 bytes, the next call asks for the other 14100. A full one keeps
// kPrepared beside kDone, so Calculate leaves it alone until PickSample has used it up.
void TBTAudioTrigger::takeRecordedData()
{
    if (!Audio.IsOpen)
        return;
    while (!m_queue.empty()) {
        Buffer& b = Buffers[std::size_t(m_queue.front())];
        const std::size_t n =
            GetAudioBackend().ReadInput(b.data.data() + b.recorded, std::size_t(kBufferBytes - b.recorded));
        b.recorded += int(n);
        if (b.recorded < kBufferBytes)
            return;
        b.flags = (b.flags & ~kInQueue) | kDone;
        m_queue.pop_front();
    }
}

void TBTAudioTrigger::PrepareRun()
{
    BufferStart = GetClock().PerformanceCounter();
    // List row 0 becomes device -1, which Open declines; the run then goes on without recording.
    Audio.SetDeviceID(DeviceIndex - 1);
    Audio.Open();
    if (Audio.IsOpen)
        Audio.Start();
    m_queue.clear();
    for (int i = 0; i < kBufferCount; ++i)
        QueueBuffer(i);
    LeftSample = 0;
    RightSample = 0;
}

void TBTAudioTrigger::StopRun()
{
    if (Audio.IsOpen) {
        Audio.Stop();
        Audio.Close();
    }
    m_queue.clear();
}

// Finds the frame by elapsed time, not by counting steps: 0.1 s after BufferStart is frame 4410,
// at byte 17640. Past the last frame, the done buffer with the lowest index takes over from its
// frame 0. When none is done, e stays out of range and the last samples are held.
void TBTAudioTrigger::PickSample()
{
    const std::int64_t now = GetClock().PerformanceCounter();
    std::int64_t e =
        std::int64_t(std::floor(Extended(now - BufferStart) / Extended(PerfFrequency()) * Extended(44100)));
    if (e >= kFramesPerBuffer) {
        Buffer& used = Buffers[std::size_t(CurrentBuffer)];
        // Cleared before the search, so this buffer cannot be picked again at once, and Calculate
        // requeues it in the next step.
        used.flags &= ~(kPrepared | kDone);
        for (int i = 0; i < kBufferCount; ++i) {
            if (Buffers[std::size_t(i)].flags & kDone) {
                CurrentBuffer = i;
                BufferStart = now;
                e = 0;
                break;
            }
        }
    }
    if (e < 0 || e >= kFramesPerBuffer)
        return;
    // Four bytes make a frame: 16 bits left, then 16 bits right.
    const char* frame = Buffers[std::size_t(CurrentBuffer)].data.data() + 4 * e;
    LeftSample = qFromLittleEndian<qint16>(frame);
    RightSample = qFromLittleEndian<qint16>(frame + 2);
}

void TBTAudioTrigger::Calculate()
{
    takeRecordedData();
    for (int i = 0; i < kBufferCount; ++i)
        if (!(Buffers[std::size_t(i)].flags & (kDone | kPrepared)))
            QueueBuffer(i);
    PickSample();
    // Scales to percent: 32767 gives 100, and -16384 about -50.
    WriteOutputAnalog(kRight, RightSample / 32767 * 100);
    WriteOutputAnalog(kLeft, LeftSample / 32767 * 100);
}

// ---- sound module
// ---------------------------------------------------------------------------------------------

void TBTSound::Create()
{
    inherited::Create();
    SetInputCount(1);
    SetOutputCount(0);
    ShortName = "SND";
    HasPropertyPage = true;
    HelpContext = 18550;
}

AnsiString TBTSound::GetDisplayName() const
{
    return Lang3("Soundmodul", "Sound module", "Module sonore");
}

void TBTSound::NameInputs()
{
    SetInputNames({"|E"});
}

void TBTSound::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    files::DrawSpeaker(canvas, *this);
}

int TBTSound::EditProperties()
{
    AnsiString name = WaveFile;
    TPropPage page;
    page.Caption = GetLabel();
    page.HelpContext = HelpContext;
    page.AddFileRow(TranslateU("Datei") + " [*.wav]", name, 0, 300, "Wave (*.wav)|*.wav", "WAV");
    analog::AddComponentOptions(page, *this);
    const int result = page.ShowModal();
    SetWaveFile(name);
    return result;
}

void TBTSound::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    // A length byte and 255 characters, untagged.
    char block[kMaxName + 1] = {};
    // The length has to fit one byte. A length of 200 may turn negative as a char, but
    // LoadFromStream reads it through uint8_t and gets 200 again.
    const std::size_t n = std::min(WaveFile.size(), kMaxName);
    block[0] = char(n);
    std::memcpy(block + 1, WaveFile.data(), n);
    writer.Write(block, sizeof block);
}

void TBTSound::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 1, 0);
    char block[kMaxName + 1];
    reader.Read(block, sizeof block);
    const std::size_t n = std::uint8_t(block[0]);
    // The name stays as the user chose it, also when the file is not there now; each run looks it up.
    SetWaveFile(AnsiString(block + 1, n));
}

QString TBTSound::SoundFile() const
{
    return FoundDataFile(WaveFile);
}

AnsiString TBTSound::GetInfoText() const
{
    const AnsiString part = files::FilePart(WaveFile);
    return part.empty() ? inherited::GetInfoText() : inherited::GetInfoText() + "\r" + part;
}

void TBTSound::ResetRun()
{
    // An input that is LOW in the first step is therefore no edge. The levels LOW, HIGH, LOW, LOW
    // play one sound, in the third step.
    LastLevel = false;
    PlayName = SoundFile();
    m_headChecked = false;
    m_refused = false;
}

void TBTSound::Calculate()
{
    const bool level = ReadInputLogic(0);
    if (LastLevel && !level) {
        if (!m_headChecked) {
            m_headChecked = true;
            WaveFormat format;
            // A file that is not there plays the default sound unasked; one that is there but no sound file (a
            // FIFO or a device among them, which are not read) is the user's mistake.
            m_refused = QFileInfo::exists(PlayName) && !ReadWaveHead(PlayName, format);
            if (m_refused)
                ShowRunMessage({.text = FileMessageText(
                                    ReporterName(*this),
                                    Lang3Q("Die Datei ist keine WAV-Datei, die abgespielt werden kann:",
                                           "The file is no WAV file that can be played:",
                                           "Le fichier n'est pas un fichier WAV qui peut être lu :"),
                                    PlayName),
                                .flags = MB_ICONWARNING,
                                .cause = MessageCause(this, "play")});
        }
        GetAudioBackend().PlaySound(m_refused ? QString() : PlayName);
    }
    LastLevel = level;
}

} // namespace mx
