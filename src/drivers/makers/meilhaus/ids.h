#pragma once
// Any card of the maker's newer driver system ("meIDSmain.dll"): the user picks a device and one of its
// subdevices (analogue output or input, digital I/O, output or input, counter); the device builds one port
// whose pins mirror the subdevice's channels, configures every channel at run start and exchanges all
// channels in every step with the library's list-driven single-value call. One device serves one subdevice.

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "io/io_interface.h"
#include "io/output_record.h"

namespace mx {

class TComboProp;

namespace ids {
// Subdevice types.
constexpr std::int32_t kAnalogOut = 0x180001;
constexpr std::int32_t kAnalogIn = 0x180002;
constexpr std::int32_t kDigitalIO = 0x180003;
constexpr std::int32_t kDigitalOut = 0x180004;
constexpr std::int32_t kDigitalIn = 0x180005;
constexpr std::int32_t kCounter = 0x180006;
constexpr std::int32_t kInterrupt = 0x180007;
constexpr std::int32_t kCounter8254 = 0x190003; // the counter subtype the driver uses
// Bus types.
constexpr std::int32_t kBusPci = 0x1A0001;
constexpr std::int32_t kBusUsb = 0x1A0002;
// Entries of one exchange call on a PCI device.
constexpr int kMaxEntries = 32;
// Per-pin settings.
constexpr int kModeByte = 0;    // DriverFlags: input mode, 0 single-ended, 1 differential
constexpr int kDigitalByte = 2; // DriverFlags: 1 = one-bit digital pin
constexpr int kMaxRawInt = 5;   // DriverData: the range's maximum raw value
constexpr int kRangeInt = 9;    // DriverData: range index
// "DAC OUT", … for the six known types; empty for others.
const char* TypeName(std::int32_t type);
// Direction groups: 1 per pin, 8, 16 or 32 pins per group by the lowest capability bit 0..3; 0 without one.
int GroupSize(std::int32_t caps);
} // namespace ids

class TIDSPort : public TIOPort {
    MX_CLASS(TIDSPort, TIOPort)
public:
    void Create() override;
    // Builds the pins for a subdevice type and channel count.
    void Rebuild(std::int32_t type, int channels);
    std::int32_t Type = 0;
    RunEdge Load, Reset; // the counter's /LOAD and /RESET within the run
};

class TIDSInterface : public TIOInterface {
    MX_CLASS(TIDSInterface, TIOInterface)
public:
    void Create() override;
    void MachEsJetzt() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    int ShowConfigDialog() override;
    void SimStart() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    AnsiString Praefix() const override { return "IDS"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override { return "IDS"; }

    TIDSPort& Port() { return static_cast<TIDSPort&>(*Ports[0]); }
    // Binds the library; shows the driver message when it is missing.
    static bool Check();
    // Configures every channel of the chosen subdevice (nothing while unbound or with no choice).
    void ConfigureChannels();

    // Stream fields, in their order.
    std::int32_t DeviceChoice = 0; // 0 = none, n = library device n - 1
    std::int32_t Subdevice = 0;
    std::array<std::int32_t, 4> Dir{}; // 0 INPUT, 1 OUTPUT
    std::int32_t OutputMode = 0;       // 0 SINK, 1 SOURCE, 2 HIGH IMPEDANCE
    std::int32_t CounterMode = 0;      // 0..5
    std::int32_t ClockCode = 0x40004;
    std::int32_t ClockRow = 0;
    std::int32_t Reserved = 0;
    // Written back as read: a run start configures its own trigger (ConfigFlags goes with the analogue
    // channels' configuration) and every exchange its own single-call flags.
    std::int32_t TriggerChannel = 0, TriggerType = 0, TriggerEdge = 0, ConfigFlags = 0;
    std::int32_t SingleFlags = 0;

    std::int32_t BusType = 0; // read at run start

    // The library device and subdevice the choice stands for.
    int LibDevice() const { return DeviceChoice - 1; }

private:
    void exchange();
    void counterStep();
    void writeCounter(std::int32_t value);
    // Dialog pieces.
    void fillSubdevices();
    void rebuildPort();
    void setVisibility();
    void setCaption();
    void editPin(TPin& pin);
    TComboProp* m_deviceRow = nullptr;
    TComboProp* m_subdeviceRow = nullptr;
    TComboProp* m_outModeRow = nullptr;
    std::array<TComboProp*, 4> m_dirRows{};
    TComboProp* m_counterModeRow = nullptr;
    TComboProp* m_clockRow = nullptr;
    std::vector<std::int32_t> m_clockCodes;
    // While the page is open: the subdevice last chosen for each entry of the device row, the device and
    // subdevice the port's pins stand for, and the clock source last chosen. A list refilled by another row
    // shows again what was chosen in it.
    std::map<int, int> m_chosenSubdevice;
    std::pair<int, int> m_portStandsFor{-1, -1};
    std::int32_t m_chosenClock = 0;
};

} // namespace mx
