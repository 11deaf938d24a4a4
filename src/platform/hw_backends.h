#pragma once
// Seams to the machine's hardware. Every device reaches hardware only through one of these interfaces, so a
// missing facility (no port I/O, no joystick, no MIDI) leaves a device inert instead of failing, and tests
// run every driver against an in-process fake. The program installs the Linux implementations at start; tests
// install fakes for their lifetime.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

namespace mx {

// ---- I/O ports of the PC's own buses (parallel port, ISA and PCI cards)
// -------------------------------------

class PortIoBackend {
public:
    virtual ~PortIoBackend() = default;
    // Opens the port-I/O facility for this run; false when it is not available.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Asks for access to the ports first..last; 0 when granted, an error code otherwise.
    virtual int GrantRange(std::uint16_t first, std::uint16_t last) = 0;
    // Reads and writes of granted ports; reads of ports without access answer nothing, writes do nothing.
    virtual std::optional<std::uint8_t> InByte(std::uint16_t port) = 0;
    virtual std::optional<std::uint16_t> InWord(std::uint16_t port) = 0;
    virtual bool OutByte(std::uint16_t port, std::uint8_t value) = 0;
    virtual bool OutWord(std::uint16_t port, std::uint16_t value) = 0;
};

// Error codes of GrantRange.
constexpr int kPortIoNotOpen = 9997;
constexpr int kPortIoRefused = 9998;

// The active backend (the Linux one unless a test installed another).
PortIoBackend& GetPortIoBackend();
// Installs a backend (nullptr restores the Linux one) and returns the previous one.
PortIoBackend* SetPortIoBackend(PortIoBackend* backend);

// The I/O permission map: one bit per port, bit (port mod 8) of byte (port div 8), a 0 bit allows access.
// Edits ports first..last with one read-modify-write per map byte touched; stops at the first failing call
// and answers its code (0 when every call succeeded or last < first).
int GrantPortRange(std::uint16_t first, std::uint16_t last, bool grant,
                   const std::function<int(std::uint16_t offset, std::uint8_t& value)>& readMapByte,
                   const std::function<int(std::uint16_t offset, std::uint8_t value)>& writeMapByte);

// Port I/O through ioperm() for ports up to 0x3FF and /dev/port above. Off unless enabled: the process must
// already hold CAP_SYS_RAWIO, given by the administrator (the program never installs drivers or raises its
// own privileges); start-up enables it when it does. Ports below 0x100 and the PCI configuration ports
// 0xCF8..0xCFF are never granted.
class LinuxPortIo : public PortIoBackend {
public:
    static void SetEnabled(bool enabled);
    static bool Enabled();
    // The effective capability set of this process holds CAP_SYS_RAWIO.
    static bool ProcessHoldsRawIo();
    // Enables port I/O when the process holds the capability; the program calls it once at start.
    static void EnableWhenPermitted();

    bool Open() override;
    void Close() override;
    bool IsOpen() const override { return m_open; }
    int GrantRange(std::uint16_t first, std::uint16_t last) override;
    std::optional<std::uint8_t> InByte(std::uint16_t port) override;
    std::optional<std::uint16_t> InWord(std::uint16_t port) override;
    bool OutByte(std::uint16_t port, std::uint8_t value) override;
    bool OutWord(std::uint16_t port, std::uint16_t value) override;

private:
    bool granted(std::uint16_t port, int width) const;
    bool m_open = false;
    int m_devPort = -1; // /dev/port, opened for the first grant above 0x3FF
    std::vector<std::pair<std::uint16_t, std::uint16_t>> m_ranges;
};

// A simulated chip behind some ports of FakePortIo; ports it does not cover use the plain register file.
class PortRegisterModel {
public:
    PortRegisterModel(std::uint16_t base, int size) : base(base), size(size) {}
    virtual ~PortRegisterModel() = default;
    bool Covers(std::uint16_t port) const { return port >= base && port < base + size; }
    virtual std::uint8_t Read(std::uint16_t port) = 0;
    virtual void Write(std::uint16_t port, std::uint8_t value) = 0;
    std::uint16_t base;
    int size;
};

// A PC parallel port: data (base), status (base + 1, set by the test as the outside lines), control
// (base + 2, bits 0-3 written by the program, bits 4-7 as `controlHigh`).
class LptRegisterModel : public PortRegisterModel {
public:
    explicit LptRegisterModel(std::uint16_t base) : PortRegisterModel(base, 3) {}
    std::uint8_t Read(std::uint16_t port) override;
    void Write(std::uint16_t port, std::uint8_t value) override;
    std::uint8_t data = 0, status = 0x78, control = 0xC4;
    std::vector<std::uint8_t> dataWrites, controlWrites;
};

// An 8255 in mode 0: ports A, B, C at base..base + 2, the control register at base + 3 (mode-set words with
// bit 7, bit set/reset commands of port C without). Input groups read `inputA/B/C`; output groups the
// latches.
class Chip8255Model : public PortRegisterModel {
public:
    explicit Chip8255Model(std::uint16_t base) : PortRegisterModel(base, 4) {}
    std::uint8_t Read(std::uint16_t port) override;
    void Write(std::uint16_t port, std::uint8_t value) override;
    std::uint8_t control = 0x9B; // all inputs after reset
    std::uint8_t latchA = 0, latchB = 0, latchC = 0;
    std::uint8_t inputA = 0, inputB = 0, inputC = 0;
    std::vector<std::uint8_t> controlWrites;
};

// A 16550 UART at base..base + 7: bytes written to THR collect in `sent`, `received` feeds RBR; LSR shows data
// ready and an always empty transmitter; with LCR bit 7 the first two registers are the divisor latch; MSR is
// the outside modem lines.
class Uart16550Model : public PortRegisterModel {
public:
    explicit Uart16550Model(std::uint16_t base) : PortRegisterModel(base, 8) {}
    std::uint8_t Read(std::uint16_t port) override;
    void Write(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t Divisor() const { return std::uint16_t(dll | (dlm << 8)); }
    std::uint8_t ier = 0, fcr = 0, lcr = 0, mcr = 0, msr = 0, scr = 0, dll = 0, dlm = 0;
    std::vector<std::uint8_t> sent;
    std::vector<std::uint8_t> received; // oldest first
};

// A register file with an access log and the permission map; ports without a stored value read 0xFF.
class FakePortIo : public PortIoBackend {
public:
    struct Access {
        bool write;
        int width; // 8 or 16
        std::uint16_t port;
        std::uint16_t value;
    };
    bool Open() override;
    void Close() override { m_open = false; }
    bool IsOpen() const override { return m_open; }
    int GrantRange(std::uint16_t first, std::uint16_t last) override;
    std::optional<std::uint8_t> InByte(std::uint16_t port) override;
    std::optional<std::uint16_t> InWord(std::uint16_t port) override;
    bool OutByte(std::uint16_t port, std::uint8_t value) override;
    bool OutWord(std::uint16_t port, std::uint16_t value) override;

    struct MapAccess {
        bool write;
        std::uint16_t offset;
        std::uint8_t value;
    };

    bool failOpen = false;
    bool refuseGrant = false;
    int openCount = 0;
    std::map<std::uint16_t, std::uint8_t> registers;
    std::vector<PortRegisterModel*> models; // not owned
    std::vector<std::pair<std::uint16_t, std::uint16_t>> granted;
    std::vector<Access> log;
    std::array<std::uint8_t, 8192> permissionMap = filledMap();
    std::vector<MapAccess> mapLog;

private:
    static std::array<std::uint8_t, 8192> filledMap();
    bool allowed(std::uint16_t port) const;
    std::uint8_t readRegister(std::uint16_t port);
    void writeRegister(std::uint16_t port, std::uint8_t value);
    bool m_open = false;
};

// Installs a backend for the lifetime of the guard.
class ScopedPortIo {
public:
    explicit ScopedPortIo(PortIoBackend* backend) : m_previous(SetPortIoBackend(backend)) {}
    ~ScopedPortIo() { SetPortIoBackend(m_previous); }
    ScopedPortIo(const ScopedPortIo&) = delete;
    ScopedPortIo& operator=(const ScopedPortIo&) = delete;

private:
    PortIoBackend* m_previous;
};

// ---- attached controllers that connection settings choose from
// ----------------------------------------------

class DeviceInventory {
public:
    virtual ~DeviceInventory() = default;
    // Numbers (from 1) of the joysticks that can be read now.
    virtual std::vector<int> Joysticks() = 0;
    // Names of the MIDI input and output devices, in device-index order.
    virtual std::vector<QString> MidiInputs() = 0;
    virtual std::vector<QString> MidiOutputs() = 0;
};

DeviceInventory& GetDeviceInventory();
DeviceInventory* SetDeviceInventory(DeviceInventory* inventory);

// Joysticks are the readable /dev/input/jsN (number N + 1); MIDI devices the raw MIDI nodes
// /dev/snd/midiCxDy, which serve both directions.
class LinuxDeviceInventory : public DeviceInventory {
public:
    std::vector<int> Joysticks() override;
    std::vector<QString> MidiInputs() override;
    std::vector<QString> MidiOutputs() override;
    // Folders searched (tests point them at a temporary tree).
    QString inputFolder = QStringLiteral("/dev/input");
    QString soundFolder = QStringLiteral("/dev/snd");
};

class FakeDeviceInventory : public DeviceInventory {
public:
    std::vector<int> Joysticks() override { return joysticks; }
    std::vector<QString> MidiInputs() override { return midiInputs; }
    std::vector<QString> MidiOutputs() override { return midiOutputs; }
    std::vector<int> joysticks;
    std::vector<QString> midiInputs, midiOutputs;
};

class ScopedDeviceInventory {
public:
    explicit ScopedDeviceInventory(DeviceInventory* inventory) : m_previous(SetDeviceInventory(inventory)) {}
    ~ScopedDeviceInventory() { SetDeviceInventory(m_previous); }
    ScopedDeviceInventory(const ScopedDeviceInventory&) = delete;
    ScopedDeviceInventory& operator=(const ScopedDeviceInventory&) = delete;

private:
    DeviceInventory* m_previous;
};

// ---- the sound card: wave input and sound playing
// ---------------------------------------------------------------------------

// The format of a PCM WAV file (8 or 16 bits, 1 to 8 channels) and where its samples lie, from the file's
// head alone: the chunks before the samples are walked, the samples are not read. False when the file is no
// such file.
struct WaveFormat {
    unsigned rate = 44100;
    int channels = 2;
    int bits = 16;
    qint64 dataOffset = 0;
    qint64 dataSize = 0;
};
bool ReadWaveHead(const QString& path, WaveFormat& format);

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    // Names of the wave-input devices; the index is the device number.
    virtual std::vector<QString> InputDevices() = 0;
    // Opens device n for 44,100 Hz, 16-bit, stereo recording; an empty text when it opened, else the reason.
    virtual QString OpenInput(int device) = 0;
    virtual void CloseInput() = 0;
    virtual void StartInput() = 0;
    virtual void StopInput() = 0;
    // Up to `max` bytes recorded since the last call (frames of left then right sample, 16-bit
    // little-endian); never waits.
    virtual std::size_t ReadInput(char* data, std::size_t max) = 0;
    // Plays a sound file in the background, cutting off a sound still playing; a file that cannot be played
    // gives the default sound. The file is opened and its head read here; its samples are read from that open
    // file while it plays.
    virtual void PlaySound(const QString& file) = 0;
};

AudioBackend& GetAudioBackend();
AudioBackend* SetAudioBackend(AudioBackend* backend);

// Recording and playing through ALSA: the input devices are the capture PCMs that ALSA names; a sound plays
// on the "default" PCM from a thread of its own (PCM WAV files; anything else plays a short default tone).
class AlsaAudio : public AudioBackend {
public:
    AlsaAudio();
    ~AlsaAudio() override;
    std::vector<QString> InputDevices() override;
    QString OpenInput(int device) override;
    void CloseInput() override;
    void StartInput() override;
    void StopInput() override;
    std::size_t ReadInput(char* data, std::size_t max) override;
    void PlaySound(const QString& file) override;

private:
    struct Impl;
    Impl* m_impl;
};

// Feeds recorded bytes from a queue the test fills and records what was played.
class FakeAudio : public AudioBackend {
public:
    std::vector<QString> InputDevices() override { return devices; }
    QString OpenInput(int device) override;
    void CloseInput() override { openDevice = -1; }
    void StartInput() override { started = true; }
    void StopInput() override { started = false; }
    std::size_t ReadInput(char* data, std::size_t max) override;
    void PlaySound(const QString& file) override { played.push_back(file); }

    // Appends one frame of left and right sample to the recorded bytes.
    void AddFrame(std::int16_t left, std::int16_t right);

    std::vector<QString> devices;
    QString openError; // the reason OpenInput gives, when set
    int openDevice = -1;
    bool started = false;
    QByteArray recorded;
    std::vector<QString> played;
};

class ScopedAudio {
public:
    explicit ScopedAudio(AudioBackend* backend) : m_previous(SetAudioBackend(backend)) {}
    ~ScopedAudio() { SetAudioBackend(m_previous); }
    ScopedAudio(const ScopedAudio&) = delete;
    ScopedAudio& operator=(const ScopedAudio&) = delete;

private:
    AudioBackend* m_previous;
};

} // namespace mx
