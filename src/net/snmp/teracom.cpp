/*
 * Turns per-model tables into ports, object identifiers and SNMP requests for relay and sensor
 * controllers. setModel builds three ports and the identifier lists from a table in the same
 * order, so one index serves the table entry, the pin and the list entry. WritePending collects
 * falling control edges as bits in PendingWrites, BuildRequest turns those bits into a SetRequest
 * or, with none set, asks for a group of read pins, and HandleReply clears the accepted bits and
 * fills the read pins. OnNoReply keeps the bits, marks the read pins and switches the enterprise
 * prefix, which means rebuilding the lists.
 */
#include "net/snmp/teracom.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/numtext.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "platform/rounding.h"

namespace mx {

MX_CLASS_IMPL(TTeracomSNMP)
MX_CLASS_IMPL(TCW100)
MX_CLASS_IMPL(TCW110)
MX_CLASS_IMPL(TCW112)
MX_CLASS_IMPL(TCW121)
MX_CLASS_IMPL(TCW122)
MX_CLASS_IMPL(TCW180)
MX_CLASS_IMPL(TCW181)
MX_CLASS_IMPL(TCW240B)

namespace {

// The literal is split because a hex escape takes every hex digit that follows; unsplit, the C
// would become part of the escape.
const AnsiString kDegrees = "TEMP [\xB0" "C]";

std::string num(int n)
{
    return std::to_string(n);
}

// The relay numbers are zero-based and index both the Status (Write) pins and WriteList, so they
// must stay within the model's writePins.
TeracomControl setRelays(const AnsiString& name, const AnsiString& label, std::vector<int> relays)
{
    TeracomControl c;
    c.name = name;
    c.label = label;
    c.kind = TeracomControl::SetRelays;
    c.relays = std::move(relays);
    return c;
}

TeracomControl pulse(const AnsiString& name, const AnsiString& label, const AnsiString& oid)
{
    TeracomControl c;
    c.name = name;
    c.label = label;
    c.kind = TeracomControl::Pulse;
    c.oid = oid;
    return c;
}

TeracomControl pulseTime(const AnsiString& name, const AnsiString& label, int relay)
{
    TeracomControl c;
    c.name = name;
    c.label = label;
    c.kind = TeracomControl::PulseTime;
    c.relay = relay;
    return c;
}

} // namespace

const std::vector<AnsiString>& TeracomPrefixes()
{
    // The order is tied to PrefixIndex and repeated in EnterpiseID; all three have to change
    // together.
    static const std::vector<AnsiString> prefixes = {"1.3.6.1.4.1.17095", "1.3.6.1.4.1.38783"};
    return prefixes;
}

std::int32_t TeracomPulseTime(Extended ms)
{
    // NaN is replaced first, because clamp would pass it through and its conversion to an integer
    // is undefined. 50 is raised to 100 and gives 1, 1234 gives 12, and the upper limit gives
    // 864000, well within 32 bits.
    const Extended clamped = std::clamp<Extended>(std::isnan(ms) ? 100.0L : ms, 100.0L, 86400000.0L);
    return std::int32_t(RoundEven(clamped / 100.0L));
}

// ---- models
// -------------------------------------------------------------------------------------------------

const TeracomModel& TeracomTcw120Model()
{
    // Each model is built once, on the first call, and keeps its address until the program ends.
    // Devices rely on that, since they hold only a pointer to it.
    static const TeracomModel m = [] {
        TeracomModel m;
        m.writePins = {{"REL1", "RL1", ".3.1.1.0"}, {"REL2", "RL2", ".3.1.2.0"}};
        m.readPins = {{"REL1", "RL1", ".3.1.1.0"}, {"REL2", "RL2", ".3.1.2.0"}, {"DIN1", "DI1", ".3.3.1.0"},
                      {"DIN2", "DI2", ".3.3.2.0"}, {"AIN1", "A1", ".3.2.1.0"},  {"AIN2", "A2", ".3.2.3.0"},
                      {kDegrees, "T", ".3.4.0"}};
        // Both ranges are inclusive indexes into readPins: here 0 to 3 are the relays and digital
        // inputs, 4 to 6 the analog inputs and the temperature. Inserting a read pin means moving
        // them.
        m.logicFirst = 0, m.logicLast = 3, m.valueFirst = 4, m.valueLast = 6;
        m.controls = {setRelays("Set REL", "|SET", {0, 1}), pulse("Pulse REL1", "|PR1", ".3.1.3.0"),
                      pulse("Pulse REL2", "|PR2", ".3.1.4.0")};
        m.busyLowWithoutReply = false;
        return m;
    }();
    return m;
}

const TeracomModel& TeracomTcw110Model()
{
    static const TeracomModel m = [] {
        TeracomModel m;
        m.writePins = {{"REL1", "RL1", ".3.1.1.0"}};
        m.readPins = {{"REL", "RL", ".3.1.1.0"}, {"DIN", "DI", ".3.3.1.0"}, {"AIN", "AI", ".3.2.1.0"},
                      {kDegrees, "T", ".3.4.0"}};
        m.logicFirst = 0, m.logicLast = 1, m.valueFirst = 2, m.valueLast = 3;
        m.controls = {setRelays("Set REL", "|SET", {0}), pulse("Pulse REL", "|PR1", ".3.1.3.0")};
        m.busyLowWithoutReply = false;
        return m;
    }();
    return m;
}

const TeracomModel& TeracomTcw112Model()
{
    static const TeracomModel m = [] {
        TeracomModel m;
        m.writePins = {{"REL1", "RL1", ".3.2.0"}};
        m.readPins = {{"REL", "RL", ".3.2.0"},
                      {"DIN", "DI", ".3.1.0"},
                      {"AIN", "AI", ".3.4.0"},
                      {kDegrees, "T", ".3.5.0"},
                      {"HUM [%]", "RH", ".3.6.0", 100.0L}};
        m.logicFirst = 0, m.logicLast = 1, m.valueFirst = 2, m.valueLast = 4;
        // Applies to the whole value range 2 to 4, so a reply of 455 for the humidity pin is shown
        // as 45.5.
        m.valuesInTenths = true;
        m.controls = {setRelays("Set REL", "|SET", {0}), pulse("Pulse REL", "|PR1", ".3.3.0")};
        m.busyLowWithoutReply = false;
        return m;
    }();
    return m;
}

const TeracomModel& TeracomTcw121Model()
{
    static const TeracomModel m = [] {
        TeracomModel m;
        m.writePins = {{"REL1", "RL1", ".3.3.0"}, {"REL2", "RL2", ".3.5.0"}};
        m.readPins = {{"REL1", "RL1", ".3.3.0"},   {"REL2", "RL2", ".3.5.0"},   {"DIN1", "DI1", ".3.1.0"},
                      {"DIN2", "DI2", ".3.2.0"},   {"Volt1", "V1", ".3.7.0"},   {"Volt2", "V2", ".3.8.0"},
                      {"Temp1", "T1", ".3.9.0"},   {"Temp2", "T2", ".3.10.0"},  {"Humi1", "H1", ".3.11.0"},
                      {"Humi2", "H2", ".3.12.0"}};
        m.logicFirst = 0, m.logicLast = 3, m.valueFirst = 4, m.valueLast = 9;
        m.valuesInTenths = true;
        // Each relay has its own set control here, so a fall on "Set REL2" writes only relay index
        // 1, whereas the TCW120 table writes both relays on one edge.
        m.controls = {setRelays("Set REL1", "|SR1", {0}), pulse("Pulse REL1", "|PR1", ".3.4.0"),
                      setRelays("Set REL2", "|SR2", {1}), pulse("Pulse REL2", "|PR2", ".3.6.0")};
        return m;
    }();
    return m;
}

const TeracomModel& TeracomTcw180Model()
{
    static const TeracomModel m = [] {
        TeracomModel m;
        // The identifiers follow from n: relay 1 has state .3.2.0 and pulse .3.10.0, relay 8 has
        // .3.9.0 and .3.17.0. That leaves .3.1.0 for the digital input and .3.18.0 onward for the
        // group pulses.
        for (int n = 1; n <= 8; ++n) {
            const TeracomPin relay{"REL" + num(n), "RL" + num(n), ".3." + num(n + 1) + ".0"};
            m.writePins.push_back(relay);
            m.readPins.push_back(relay);
            m.controls.push_back(setRelays("Set REL" + num(n), "|SR" + num(n), {n - 1}));
            m.controls.push_back(pulse("Pulse REL" + num(n), "|PR" + num(n), ".3." + num(n + 9) + ".0"));
        }
        m.readPins.push_back({"DIN", "DI", ".3.1.0"});
        // Pins 0 to 7 are the relays and 8 is DIN. The value range keeps its default of 0 to -1,
        // which matches no pin.
        m.logicFirst = 0, m.logicLast = 8;
        m.controls.push_back(pulse("ALL ON", "A1", ".3.18.0"));
        m.controls.push_back(pulse("ALL OFF", "A0", ".3.19.0"));
        m.controls.push_back(pulse("ALL PULSE", "AP", ".3.20.0"));
        return m;
    }();
    return m;
}

const TeracomModel& TeracomTcw240bModel()
{
    static const TeracomModel m = [] {
        TeracomModel m;
        for (int n = 1; n <= 4; ++n) {
            const TeracomPin relay{"REL" + num(n), "RL" + num(n), ".1.3.4." + num(n) + ".1.0"};
            m.writePins.push_back(relay);
            m.readPins.push_back(relay);
            m.controls.push_back(setRelays("Set REL" + num(n), "|SR" + num(n), {n - 1}));
            m.controls.push_back(pulseTime("Pulse REL" + num(n), "|PR" + num(n), n - 1));
        }
        // The order of these loops fixes the read indexes: relays 0 to 3, DIN 4 to 7, Volt 8 to
        // 11, Sens a 12 to 19 and Sens b 20 to 27. TCW240B::readGroup has these boundaries written
        // out as numbers, so both must change together. Sens3b, for example, is pin 22 with
        // identifier .1.3.1.3.2.0.
        for (int n = 1; n <= 4; ++n)
            m.readPins.push_back({"DIN" + num(n), "DI" + num(n), ".1.3.3." + num(n) + ".0"});
        for (int n = 1; n <= 4; ++n)
            m.readPins.push_back({"Volt" + num(n), "V" + num(n), ".1.3.2." + num(n) + ".0"});
        for (const char* side : {"a", "b"})
            for (int n = 1; n <= 8; ++n)
                m.readPins.push_back({"Sens" + num(n) + side, "S" + num(n) + side,
                                      ".1.3.1." + num(n) + (side[0] == 'a' ? ".1.0" : ".2.0")});
        m.logicFirst = 0, m.logicLast = 7, m.valueFirst = 8, m.valueLast = 27;
        m.valuesInTenths = true;
        return m;
    }();
    return m;
}

// ---- shared base
// --------------------------------------------------------------------------------------------

void TTeracomSNMP::Create()
{
    inherited::Create();
    TeracomPrefixes();
    BaseAddress = 1;
    // No model is set yet, so this only empties the lists; setModel fills them.
    BuildOIDLists();
}

void TTeracomSNMP::setModel(const TeracomModel& model, const AnsiString& name, bool generic,
                            const AnsiString& host)
{
    m_model = &model;
    Name = name;
    GeneralHelpTopic = generic;
    Client->Host = host;
    // TCW122 and TCW181 run setModel twice, first through their parent's Create. Without clearing,
    // the second run would append three more ports while the accessors still returned the first
    // three.
    Ports.clear();
    // List order: Status (Write), Status (Read), Control.
    TIOPort* write = AddPort<TIOPort>();
    write->Name = "Status (Write)";
    write->SetIsInput(false);
    for (const TeracomPin& p : model.writePins)
        write->AddPin(p.name, p.label, 0, p.max, false);
    TIOPort* read = AddPort<TIOPort>();
    read->Name = "Status (Read)";
    read->SetIsInput(true);
    for (const TeracomPin& p : model.readPins)
        read->AddPin(p.name, p.label, 0, p.max, false);
    TIOPort* control = AddPort<TIOPort>();
    control->Name = "Control";
    control->SetIsInput(false);
    for (const TeracomControl& c : model.controls)
        control->AddPin(c.name, c.label, 0, 5.0L, false);
    // "Busy" has to stay the last pin: BusyPin finds it by that position, and WritePending leaves
    // the last pin out of its edge scan.
    control->AddPin("Busy", "BSY", 0, 5.0L, false).IsOutput = false;
    BuildFlatPinList();
    UpdatePorts();
    BuildOIDLists();
}

AnsiString TTeracomSNMP::MapID(const AnsiString& relative) const
{
    return TeracomPrefixes()[std::size_t(PrefixIndex())] + relative;
}

AnsiString TTeracomSNMP::EnterpiseID() const
{
    // Unlike the entries of TeracomPrefixes, these texts end in a dot, so they do not combine with
    // the relative identifiers of the tables, which bring their own.
    return PrefixIndex() == 1 ? "1.3.6.1.4.1.38783." : "1.3.6.1.4.1.17095.";
}

void TTeracomSNMP::BuildOIDLists()
{
    ReadList.clear();
    WriteList.clear();
    if (!m_model)
        return;
    for (const TeracomPin& p : m_model->readPins)
        ReadList.push_back(MapID(p.oid));
    for (const TeracomPin& p : m_model->writePins)
        WriteList.push_back(MapID(p.oid));
}

void TTeracomSNMP::getKonfigData()
{
    inherited::getKonfigData();
    if (!Dialog)
        return;
    Dialog->AddCaptionRow("SNMP");
    Dialog->AddEditRow("Read Community", ReadCommunity, 0, 120);
    // The write community is the agent's password for writes.
    Dialog->CreateEditRow("Write Community", WriteCommunity, 0, 120)->Masked = true;
}

void TTeracomSNMP::readFromStream(TReader& r)
{
    // In the check below the port count comes first, so the port accessors are not reached unless
    // there are exactly three ports. The extra 1 for the control port is "Busy".
    inherited::readFromStream(r);
    // The steps index the pins of the three ports by the model's tables.
    if (m_model && (Ports.size() != 3 || StatusWritePort().Pins.size() != m_model->writePins.size() ||
                    StatusReadPort().Pins.size() != m_model->readPins.size() ||
                    ControlPort().Pins.size() != m_model->controls.size() + 1))
        throw EStreamError(EStreamError::InvalidValue, kInvalidPropertyValue);
    BuildOIDLists();
}

std::pair<int, int> TTeracomSNMP::readGroup()
{
    return {0, int(StatusReadPort().Pins.size()) - 1};
}

AnsiString TTeracomSNMP::pulseTimeValue(int relay) const
{
    (void)relay;
    return "1";
}

namespace {

RunEdge lowAtRunStart()
{
    RunEdge edge;
    edge.ResetTo(false);
    return edge;
}

} // namespace

void TTeracomSNMP::SimStart()
{
    inherited::SimStart();
    // No edge and no write of the last run acts in this one: every edge pin starts the run LOW, so a pin HIGH
    // in the first step is a rising edge (the TCW240B takes a pulse time on it) and a pin held LOW sends nothing.
    m_edges.assign(ControlPort().Pins.size(), lowAtRunStart());
    PendingWrites = 0;
    m_inFlight = 0;
    m_readAfterWrite = false;
}

void TTeracomSNMP::BuildRequest()
{
    inherited::BuildRequest();
    BusyPin().SetLogic(true);
    // Records which writes this request carries. It is 0 for a read, so the reply to a read clears
    // no pending bit.
    m_inFlight = PendingWrites;
    if (PendingWrites != 0) {
        // The community comes first because changing it empties the query, which would lose the
        // PDU type and any bindings set before.
        Client->SetCommunity(WriteCommunity);
        Client->Query.pduType = kPduSetRequest;
        // Bit n stands for control n, and all pending controls share one request. On a TCW121 a
        // fall of "Pulse REL2", control 3, sets PendingWrites to 8 and yields the single binding
        // .3.6.0 = 1.
        for (std::size_t bit = 0; bit < m_model->controls.size(); ++bit) {
            if (!(PendingWrites & (1u << bit)))
                continue;
            const TeracomControl& c = m_model->controls[bit];
            switch (c.kind) {
            case TeracomControl::SetRelays:
                // The levels are taken from the pins now, not when the edge fell. On a TCW120 with
                // REL1 HIGH and REL2 LOW this writes .3.1.1.0 = 1 and .3.1.2.0 = 0.
                for (int i : c.relays)
                    Client->AddBinding(WriteList.at(std::size_t(i)), StatusWritePort().Pin(i).IsHigh() ? "1" : "0",
                                       kAsnInteger);
                break;
            case TeracomControl::Pulse:
                Client->AddBinding(MapID(c.oid), "1", kAsnInteger);
                break;
            case TeracomControl::PulseTime:
                // The pulse identifier is derived from the relay, not stored in the table: relay
                // index 2 gives .1.3.4.3.2.0, beside its state at .1.3.4.3.1.0.
                Client->AddBinding(MapID(".1.3.4." + num(c.relay + 1) + ".2.0"), pulseTimeValue(c.relay),
                                   kAsnInteger);
                break;
            }
        }
        return;
    }
    Client->SetCommunity(ReadCommunity);
    Client->Query.pduType = kPduGetRequest;
    // Called once per read request, because an override may move on to its next group with each
    // call.
    const auto [first, last] = readGroup();
    for (int i = first; i <= last && i < int(ReadList.size()); ++i)
        Client->AddBinding(ReadList[std::size_t(i)], "", kAsnNull);
}

bool TTeracomSNMP::WritePending()
{
    // The flag is used up here and the edges are not looked at in this call; they are fed at the
    // next one.
    if (m_readAfterWrite) {
        m_readAfterWrite = false;
        return true;
    }
    bool fell = false;
    TIOPort& control = ControlPort();
    const int edges = int(control.Pins.size()) - 1; // every pin but "Busy"
    if (int(m_edges.size()) < edges)
        m_edges.resize(std::size_t(edges), lowAtRunStart());
    // The limit of 32 matches the bits of PendingWrites and keeps the shift defined. The largest
    // table, TCW180, has 19 controls.
    for (int i = 0; i < edges && i < 32; ++i) {
        RunEdge& edge = m_edges[std::size_t(i)];
        const RunEdge::Kind kind = edge.Feed(control.Pin(i).IsHigh());
        if (kind == RunEdge::Falling) {
            PendingWrites |= 1u << i;
            fell = true;
        } else if (kind == RunEdge::Rising) {
            risingEdge(i);
        }
    }
    // Only a new fall makes a request due here. Bits kept from a failed write do not, so their
    // repetition follows the timing in MachEsJetzt.
    return fell;
}

void TTeracomSNMP::HandleReply()
{
    BusyPin().SetLogic(false);
    // The agent took the writes: they are done, and their relays are read back at once.
    if (m_inFlight != 0) {
        PendingWrites &= ~m_inFlight;
        m_inFlight = 0;
        m_readAfterWrite = true;
    }
    TIOPort& read = StatusReadPort();
    // Bindings are matched by identifier, not by position. The answer to a SetRequest therefore
    // also updates relay pins found in ReadList, while pulse identifiers, which are not in it, are
    // skipped.
    for (const SnmpVarBind& vb : Client->Reply.bindings) {
        const auto at = std::find(ReadList.begin(), ReadList.end(), vb.oid);
        if (at == ReadList.end())
            continue;
        const int i = int(at - ReadList.begin());
        if (i >= int(read.Pins.size()))
            continue;
        TPin& pin = read.Pin(i);
        pin.Text = vb.value;
        const Extended value = ParseNumber(vb.value);
        // A pin outside both ranges gets only the text. With valuesInTenths a reply of "235" sets
        // a value pin to 23.5, without it to 235.
        if (i >= m_model->logicFirst && i <= m_model->logicLast)
            pin.SetLogic(value != 0);
        if (i >= m_model->valueFirst && i <= m_model->valueLast)
            pin.SetValue(m_model->valuesInTenths ? value / 10 : value);
    }
}

void TTeracomSNMP::OnNoReply()
{
    // Writes not taken stay pending: the next request that is due sends them again.
    m_inFlight = 0;
    if (m_model && m_model->busyLowWithoutReply)
        BusyPin().SetLogic(false);
    // This also runs when a request could not be sent or was answered with an error, so the read
    // pins do not keep old values in those cases either. An SNMP version 1 agent reports an
    // identifier it does not know by an error status, so a wrong prefix can show up that way too.
    for (auto& pin : StatusReadPort().Pins) {
        pin->Text = "no reply";
        pin->SetValue(0);
    }
    // A device that does not answer is tried under the other enterprise number.
    BaseAddress = PrefixIndex() == 1 ? 0 : 1;
    UpdatePorts();
    // HandleReply compares full identifiers, so the lists must follow the prefix at once. Pending
    // writes take the new prefix too, as BuildRequest maps them when it builds the request.
    BuildOIDLists();
}

// ---- TCW240B
// ------------------------------------------------------------------------------------------------

void TCW240B::Create()
{
    inherited::Create();
    setModel(TeracomTcw240bModel(), "Teracom TCW240B", false, "192.168.1.2");
}

std::pair<int, int> TCW240B::readGroup()
{
    const int last = int(StatusReadPort().Pins.size()) - 1;
    // The phase advances when a request is built, not when it is answered, so a group whose reply
    // is lost waits until its turn comes round again. Starting from phase 0 the order is 12 to 19,
    // 20 to 27, then 0 to 11.
    switch (ReadGroupPhase) {
    case 0:
        ReadGroupPhase = 1;
        return {12, 19};
    case 1:
        ReadGroupPhase = 2;
        return {20, last};
    default:
        ReadGroupPhase = 0;
        return {0, 11};
    }
}

AnsiString TCW240B::pulseTimeValue(int relay) const
{
    return std::to_string(PulseTimes.at(std::size_t(relay)));
}

void TCW240B::risingEdge(int control)
{
    // The pin's value at the rise is the pulse time in milliseconds, and the later fall sends it:
    // a rise to 2000 stores 20, which BuildRequest writes as "20". A change while the pin stays
    // HIGH is no new rise and leaves the stored time alone.
    const TeracomControl& c = Model()->controls.at(std::size_t(control));
    if (c.kind == TeracomControl::PulseTime)
        PulseTimes.at(std::size_t(c.relay)) = TeracomPulseTime(ControlPort().Pin(control).GetValue());
}

} // namespace mx
