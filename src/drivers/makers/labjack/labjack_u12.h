#pragma once
// LabJack U12 on the maker's control (LJackUWX): every 100 ms one analogue-output/digital exchange (which also
// reads the counter and the digital lines) and three sampling calls, the third for the differential pairs.
// A direction pin that is low makes its line an output. The local ID is the base address. Per analogue input
// pair (set on its even pin): DriverFlags[0] 1 = differential, DriverData[2] the gain index 0..7.

#include <cstdint>
#include <functional>
#include <memory>

#include "io/io_interface.h"
#include "platform/control_provider.h"

namespace mx {

namespace u12pin {
constexpr int flagMode = 0, dataGain = 2;
} // namespace u12pin

// The analogue inputs' page: the pair's mode and the range, which sets the pin's limits. `interact` shows
// the page (default: the property dialog). Returns the modal result; pins without settings answer 2.
int EditLabJackU12Pin(TPin& pin, const std::function<int(TPropPage&)>& interact = {});

class TLabJack_U12Port : public TIOPort {
    MX_CLASS(TLabJack_U12Port, TIOPort)
public:
    ControlObject* Karte = nullptr;
    std::int32_t LocalId = 0;
};

class TLabJack_U12_AInPort : public TLabJack_U12Port {
    MX_CLASS(TLabJack_U12_AInPort, TLabJack_U12Port)
public:
    std::int32_t Channels[3] = {}; // packed channel lists 0-3, 4-7, 8-11
    std::int32_t Gains = 0;        // packed gains of the pairs
    void Create() override;
    void SimStart() override;
    // The three sampling calls; `led` as the exchange set it.
    void Sample(std::int32_t led);
};

// The other ports hold only their pins; the device's exchange reads and writes them.
class TLabJack_U12_AOutPort : public TLabJack_U12Port {
    MX_CLASS(TLabJack_U12_AOutPort, TLabJack_U12Port)
public:
    void Create() override;
};
class TLabJack_U12_IO_IN0bis3 : public TLabJack_U12Port {
    MX_CLASS(TLabJack_U12_IO_IN0bis3, TLabJack_U12Port)
public:
    void Create() override;
};
class TLabJack_U12_IO_OUT0bis3 : public TLabJack_U12Port {
    MX_CLASS(TLabJack_U12_IO_OUT0bis3, TLabJack_U12Port)
public:
    void Create() override;
};
class TLabJack_U12_DIR0bis3 : public TLabJack_U12Port {
    MX_CLASS(TLabJack_U12_DIR0bis3, TLabJack_U12Port)
public:
    void Create() override;
};
class TLabJack_U12_DIN0bis15 : public TLabJack_U12Port {
    MX_CLASS(TLabJack_U12_DIN0bis15, TLabJack_U12Port)
public:
    void Create() override;
};
class TLabJack_U12_DOUT0bis15 : public TLabJack_U12Port {
    MX_CLASS(TLabJack_U12_DOUT0bis15, TLabJack_U12Port)
public:
    void Create() override;
};
class TLabJack_U12_DIR0bis15 : public TLabJack_U12Port {
    MX_CLASS(TLabJack_U12_DIR0bis15, TLabJack_U12Port)
public:
    void Create() override;
};
class TLabJack_U12_Control : public TLabJack_U12Port {
    MX_CLASS(TLabJack_U12_Control, TLabJack_U12Port)
public:
    void Create() override;
};
class TLabJack_U12_Counter : public TLabJack_U12Port {
    MX_CLASS(TLabJack_U12_Counter, TLabJack_U12Port)
public:
    void Create() override;
};

class TLabJack_U12 : public TIOInterface {
    MX_CLASS(TLabJack_U12, TIOInterface)
public:
    enum PortIndex { AIn, AOut, IOIn, IOOut, IODir, DIn, DOut, DDir, Controls, Counter };
    std::unique_ptr<ControlObject> Control;
    std::uint32_t Stamp = 0; // tick count of the last exchange
    AnsiString LocalIdText;

    void Create() override;
    void MachEsJetzt() override;
    void ApplyConfig() override;
    void getKonfigData() override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    int ShowConfigDialog() override;
    void UpdatePorts() override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;
    AnsiString Praefix() const override { return "LJ"; }
    AnsiString BiboName() const override { return "LabJack U12"; }
    AnsiString Beschriftung() const override { return "LabJack U12"; }

    TIOPort& PortAt(PortIndex i) const { return *Ports[std::size_t(i)]; }

private:
    void exchange();
    bool m_exchanged = false; // this run has exchanged with the box
};

} // namespace mx
