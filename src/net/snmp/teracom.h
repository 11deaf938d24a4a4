#pragma once
// The Teracom network I/O controllers over SNMP version 1. Each model is a table (its pins with their object
// identifiers, which read pins are logic states and which are values, and what each control edge writes);
// the shared base reads the "Status (Read)" pins periodically under the read community and sends the writes
// of falling control edges as one SetRequest under the write community. Only edges of the running run count;
// a SetRequest that is not answered, or answered with an error, is sent again with the next request that is
// due (its relays with their values of then) until the agent takes it.
//
// The vendor's agents answer under one of two enterprise numbers; the device's base address is the index of
// the one in use. Every unanswered request switches it, so the project keeps the number that last worked.

#include <array>
#include <cstdint>
#include <vector>

#include "io/output_record.h"
#include "net/snmp/snmp_client.h"

namespace mx {

// The enterprise prefixes, index = base address.
const std::vector<AnsiString>& TeracomPrefixes();

struct TeracomPin {
    AnsiString name;
    AnsiString label;
    AnsiString oid; // relative to the enterprise prefix, with its leading dot
    Extended max = 5.0L;
};

struct TeracomControl {
    enum Kind { SetRelays, Pulse, PulseTime };
    AnsiString name;
    AnsiString label;
    Kind kind = Pulse;
    std::vector<int> relays; // SetRelays: the Status (Write) pins written
    AnsiString oid;          // Pulse: set to 1
    int relay = 0;           // PulseTime: relay index 0..3
};

struct TeracomModel {
    std::vector<TeracomPin> writePins; // "Status (Write)": relay states; oid = write-list entry
    std::vector<TeracomPin> readPins;  // "Status (Read)"; oid = read-list entry
    int logicFirst = 0, logicLast = -1;
    int valueFirst = 0, valueLast = -1;
    bool valuesInTenths = false;
    std::vector<TeracomControl> controls; // "Control" edge pins; "Busy" follows them
    bool busyLowWithoutReply = true;      // false: "Busy" stays HIGH until a good reply
};

const TeracomModel& TeracomTcw120Model();
const TeracomModel& TeracomTcw110Model();
const TeracomModel& TeracomTcw112Model();
const TeracomModel& TeracomTcw121Model();
const TeracomModel& TeracomTcw180Model();
const TeracomModel& TeracomTcw240bModel();

class TTeracomSNMP : public TSNMPC {
    MX_CLASS(TTeracomSNMP, TSNMPC)
public:
    void Create() override;
    void getKonfigData() override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void BuildRequest() override;
    void HandleReply() override;
    void OnNoReply() override;
    bool WritePending() override;
    virtual void BuildOIDLists();

    AnsiString MapID(const AnsiString& relative) const;
    AnsiString EnterpiseID() const;
    int PrefixIndex() const { return BaseAddress == 1 ? 1 : 0; }

    const TeracomModel* Model() const { return m_model; }
    TIOPort& StatusWritePort() { return *Ports.at(0); }
    TIOPort& StatusReadPort() { return *Ports.at(1); }
    TIOPort& ControlPort() { return *Ports.at(2); }
    TPin& BusyPin() { return ControlPort().Pin(int(ControlPort().Pins.size()) - 1); }

    // Bit n: Control pin n fell and the agent has not taken its write yet.
    std::uint32_t PendingWrites = 0;

protected:
    // Sets the model's names, flag, host and ports.
    void setModel(const TeracomModel& model, const AnsiString& name, bool generic, const AnsiString& host);
    // The Status (Read) pins the next read request asks for.
    virtual std::pair<int, int> readGroup();
    // The value sent for a pulse-time control.
    virtual AnsiString pulseTimeValue(int relay) const;
    // A Control pin rose, or was high at the first look of a run.
    virtual void risingEdge(int control) { (void)control; }

private:
    const TeracomModel* m_model = nullptr;
    std::vector<RunEdge> m_edges;   // the Control edge pins within this run
    std::uint32_t m_inFlight = 0;   // the writes of the SetRequest awaiting its reply
    bool m_readAfterWrite = false;  // a taken SetRequest is followed by a read at once
};

#define MX_TERACOM_MODEL(Cls, Parent, Model, Title, Prefix, Caption, Generic, Host)                           \
    class Cls : public Parent {                                                                              \
        MX_CLASS(Cls, Parent)                                                                                \
    public:                                                                                                  \
        void Create() override                                                                               \
        {                                                                                                    \
            inherited::Create();                                                                             \
            setModel(Model(), Title, Generic, Host);                                                         \
        }                                                                                                    \
        AnsiString Praefix() const override { return Prefix; }                                               \
        AnsiString BiboName() const override { return Title; }                                               \
        AnsiString Beschriftung() const override { return Caption; }                                         \
    };

MX_TERACOM_MODEL(TCW100, TTeracomSNMP, TeracomTcw120Model, "Teracom TCW120", "TCW2B-", "TCW120", true,
                 "192.168.32.182")
MX_TERACOM_MODEL(TCW110, TTeracomSNMP, TeracomTcw110Model, "Teracom TCW110", "TCW110-", "TCW110", true,
                 "192.168.1.2")
MX_TERACOM_MODEL(TCW112, TTeracomSNMP, TeracomTcw112Model, "Teracom TCW112", "TCW112-", "TCW112", false,
                 "192.168.1.2")
MX_TERACOM_MODEL(TCW121, TTeracomSNMP, TeracomTcw121Model, "Teracom TCW121", "TCW121-", "TCW121", true,
                 "192.168.1.2")
MX_TERACOM_MODEL(TCW122, TCW121, TeracomTcw121Model, "Teracom TCW122", "TCW122-", "TCW122", false,
                 "192.168.1.2")
MX_TERACOM_MODEL(TCW180, TTeracomSNMP, TeracomTcw180Model, "Teracom TCW180", "TCW180-", "TCW180", true,
                 "192.168.1.2")
MX_TERACOM_MODEL(TCW181, TCW180, TeracomTcw180Model, "Teracom TCW181", "TCW181-", "TCW181", false,
                 "192.168.1.2")

#undef MX_TERACOM_MODEL

// Reads its 28 inputs in three rotating groups and sends pulse times taken on the rising pulse edges.
class TCW240B : public TTeracomSNMP {
    MX_CLASS(TCW240B, TTeracomSNMP)
public:
    void Create() override;
    AnsiString Praefix() const override { return "TCW240B-"; }
    AnsiString BiboName() const override { return "Teracom TCW240B"; }
    AnsiString Beschriftung() const override { return "TCW240B"; }

    // 0: pins 12..19, 1: pins 20..27, 2: pins 0..11.
    std::uint8_t ReadGroupPhase = 0;
    std::array<std::int32_t, 4> PulseTimes{}; // x 100 ms

protected:
    std::pair<int, int> readGroup() override;
    AnsiString pulseTimeValue(int relay) const override;
    void risingEdge(int control) override;
};

// The pulse time of a pin value in milliseconds: clamped to 0.1 s .. 24 h, in units of 100 ms.
std::int32_t TeracomPulseTime(Extended ms);

} // namespace mx
