#pragma once
// The base class of every hardware device. A device is a port that owns an ordered list of ports and keeps,
// in its own pin list, flat copies of all port pins with the device outputs first: flat index i below
// OutputCount is device output i, flat index OutputCount + j is device input j. The hardware component talks
// to the device only through flat indexes; values always live in the port pins.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

#include "io/io_port.h"

namespace mx {

class IniFile;

class TIOInterface : public TIOPort {
    MX_CLASS(TIOInterface, TIOPort)
public:
    TIOInterface() = default;
    ~TIOInterface() override;

    AnsiString BaseText; // BaseAddress as 4 upper-case hexadecimal digits, edited in the dialog
    int BaseEdit = 0;    // BaseAddress for rows that edit it as a number or list index
    std::vector<std::unique_ptr<TIOPort>> Ports;
    int OutputCount = 8;
    int HelpContext = 35500;
    bool GeneralHelpTopic = false;

    // The device cannot reach its hardware (maker software or platform facility missing, backend not open);
    // set by drivers, which then leave the hardware alone.
    bool Inert = false;
    // A failure inside a step, run start or device scan; set by the hardware component, which stops calling
    // MachEsJetzt until the next run start. FailureText says what failed.
    bool Failed = false;
    AnsiString FailureText;
    // I/O port access was granted at this device's run start (decided per device).
    bool PortAccess = false;

    void Create() override;

    // ---- TIOPort operations with the device behaviour ----
    int GetPinCount() const override;
    void MachEsJetzt() override;
    void SetPinValue(int flatIndex, Extended value) override;
    void SetPinString(int flatIndex, const AnsiString& text) override;
    Extended GetPinValue(int flatIndex) const override;
    Extended GetInputValue(int input) const override;
    AnsiString getStringInput(int input) const override;
    std::int64_t GetPinTimeStamp(int input) const override;
    void ClearPins() override;
    void ApplyConfig() override;
    void getKonfigData() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void FreePins() override;
    void SimStart() override;
    void SimStop() override;
    void BuildInfoLines() override;
    void Trigger() override;
    void SetOutputPinUsed(int output, bool used) override;
    void SetInputPinUsed(int input, bool used) override;

    // ---- device operations ----
    virtual AnsiString GetInputPinName(int input) const;    // "Pin nicht vorhanden!" outside
    virtual AnsiString GetOutputPinName(int output) const;  // "Pin nicht vorhanden!" outside
    virtual AnsiString GetInputPinLabel(int input) const;   // "!!!" outside
    virtual AnsiString GetOutputPinLabel(int output) const; // "!!!" outside
    // Shows Dialog modally; any result but OK restores the snapshot. Returns the modal result.
    virtual int ShowConfigDialog();
    // A new page of the shared property dialog: caption Name, help context 0, pins button shown.
    virtual std::unique_ptr<TPropPage> CreateConfigDialog();
    virtual void RestoreConfig();
    virtual void UpdatePorts();
    virtual void FreePorts();
    virtual void SaveConnection(IniFile& file, const QString& section);
    virtual void LoadConnection(IniFile& file, const QString& section);
    virtual AnsiString Praefix() const { return "HW"; }
    virtual AnsiString BiboName() const { return "Hardware"; }
    virtual AnsiString Beschriftung() const { return "Interface"; }
    // Before the hardware component names its inputs: devices whose component has inputs no port pin stands
    // for (a clock) raise OutputCount here. Such devices also take those indexes in SetPinValue themselves.
    virtual void PrepareComponentInputs() {}
    // The component input that is such a clock and named separately, or -1.
    virtual int ClockInputIndex() const { return -1; }

    // ---- non-virtual ----
    // Every output's sent record unknown, in the flat list and in every port: the next step writes them all.
    // Run start does it; a driver does it when the link to its hardware comes back.
    void ForgetSentOutputs();
    void BuildFlatPinList();
    // Rebuilds the flat list, then the number of device inputs.
    int InputCount();
    bool HasSnapshot() const { return m_snapshot != nullptr; }
    // What the pins' records hold beside their values, on the flat list and on every port, kept before the
    // device's run start and given back after its stop: what a run sets there for itself (a resolution the
    // hardware answered with, the lines its timers take) is no change of the project. A port whose pins the
    // run rebuilt keeps them.
    void KeepPinRecords();
    void RestorePinRecords();
    // Creates a port of class P (two-phase) and appends it.
    template <class P> P* AddPort()
    {
        Ports.push_back(NewObject<P>());
        return static_cast<P*>(Ports.back().get());
    }

protected:
    // The flat pin at an index; throws std::out_of_range outside the list.
    const TPin& flatPin(int flatIndex) const { return *Pins.at(std::size_t(flatIndex)); }
    TIOPort& portOf(int flatIndex) const;

private:
    std::unique_ptr<QByteArray> m_snapshot;
    // The ports' classes and names when the snapshot was taken: a record does not carry the names a page
    // gives its ports, so Cancel puts them back itself.
    std::vector<std::pair<std::string, AnsiString>> m_snapshotNames;
    bool m_holdsPortIo = false;
    // The flat list's pins, then each port's, as KeepPinRecords found them; empty outside a run.
    std::vector<std::vector<std::unique_ptr<TPin>>> m_keptPins;
};

// The port-I/O facility is opened at the first device's run start and closed after the last device stopped.
void AcquirePortIo();
void ReleasePortIo();

} // namespace mx
