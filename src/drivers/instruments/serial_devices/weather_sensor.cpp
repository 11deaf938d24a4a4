/*
 * Turns the byte stream of a receiver on a COM port into pin values for one chosen sensor. In each
 * step a device feeds at most one received byte into the assembler shared by the devices on that
 * COM port; it then looks at that assembler and, when a complete telegram carries its own address,
 * writes the decoded values to its pins. The address decides which pins exist, how the data bytes
 * are decoded and which type the dialog shows. Dialog and stream therefore both end in BuildPins,
 * and the stream holds the address rather than the type index.
 */
#include "drivers/instruments/serial_devices/weather_sensor.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "drivers/instruments/serial_devices/serial_instrument.h"
#include "io/pin_edit.h"
#include "io/pin_layout.h"

namespace mx {

MX_CLASS_IMPL(TWettersensorInPort)
MX_CLASS_IMPL(TWettersensor)

namespace {

constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEtx = 0x03;
constexpr int kRemote = 127;

struct WeatherType {
    const char* de;
    const char* en;
    const char* fr;
    int base;
};

// Row 0 has to stay the remote control, because WeatherTypeOfAddress returns 0 for 127 and
// searches from row 1. Each other row covers eight addresses from its base. Addresses 80 to 87, 96
// to 103 and 112 to 126 belong to no row. The row number is also the item index in the dialog's
// list.
const WeatherType kTypes[] = {
    {"Fernbedienung", "Remote control", "Commande", 127},
    {"Aussensensor I   V1.1", "Outdoor sensor I  V1.1", "Capteur extérieur I  V1.1", 0},
    {"Aussensensor I   V1.2", "Outdoor sensor I  V1.2", "Capteur extérieur I  V1.2", 8},
    {"Aussensensor II  V1.1", "Outdoor sensor II V1.1", "Capteur extérieur II V1.1", 16},
    {"Aussensensor II  V1.2", "Outdoor sensor II V1.2", "Capteur extérieur II V1.2", 24},
    {"Regensensor V1.1", "Rain sensor V1.1", "Capteur de pluie V1.1", 32},
    {"Regensensor V1.2", "Rain sensor V1.2", "Capteur de pluie V1.2", 40},
    {"Windsensor V1.1", "Wind sensor V1.1", "Anémomètre V1.1", 48},
    {"Windsensor V1.2", "Wind sensor V1.2", "Anémomètre V1.2", 56},
    {"Innensensor V1.1", "Indoor sensor V1.1", "Capteur intérieur V1.1", 64},
    {"Innensensor V1.2", "Indoor sensor V1.2", "Capteur intérieur V1.2", 72},
    {"Helligkeitssensor V1.2", "Luminocity sensor V1.2", "Capteur de luminosité V1.2", 88},
    {"Pyranometer V1.2", "Pyranometer V1.2", "Pyranomètre V1.2", 104},
};

// S(x, y): 13 bits, signed by bit 6 of x.
double Signed13(std::uint8_t x, std::uint8_t y)
{
    // Six bits of x and seven of y form the number, and bit 6 of x moves it into the negative
    // half, so the range is -8192 to 8191. For example, x = 0x01 and y = 72 give 200, while x =
    // 0x7F and y = 118 give 8182 - 8192 = -10.
    int v = (x & 0x3F) * 128 + y;
    if (x & 0x40)
        v -= 8192;
    return v;
}

// Covers finding or creating an entry in the map; work on the returned assembler happens outside
// it.
std::mutex g_assemblersMutex;

} // namespace

void WeatherAssembler::Feed(std::uint8_t b)
{
    // STX restarts at any position, so after a lost byte or a start in mid-telegram the assembler
    // is in step again at the next STX. Clearing the flag stops the devices from applying a buffer
    // that is about to be overwritten.
    if (b == kStx) {
        position = 1;
        complete = false;
    }
    // Bit 7 is dropped only for storage. The control characters are compared with the raw byte, so
    // 0x82 is stored as 2 without restarting the telegram.
    buffer[position] = b & 0x7F;
    if (b == kEtx && position == 8)
        complete = true;
    // Wrapping from 8 to 1 keeps the index inside the nine-byte buffer even when no STX arrives.
    position = position >= 8 ? 1 : position + 1;
}

WeatherAssembler& WeatherAssemblerOfPort(int comNumber)
{
    static std::map<int, WeatherAssembler> assemblers;
    std::lock_guard lock(g_assemblersMutex);
    // A COM number asked for the first time gets a fresh assembler that waits at position 1.
    return assemblers[comNumber]; // node addresses stay valid
}

int WeatherTypeCount()
{
    return int(std::size(kTypes));
}

AnsiString WeatherTypeName(int index)
{
    if (index < 0 || index >= WeatherTypeCount())
        return {};
    return LangText(kTypes[index].de, kTypes[index].en, kTypes[index].fr);
}

int WeatherTypeBase(int index)
{
    // An index outside the table, such as -1, also yields 127, so a caller that must tell it from
    // the remote control has to check the index first.
    return index >= 0 && index < WeatherTypeCount() ? kTypes[index].base : kRemote;
}

int WeatherTypeOfAddress(int address)
{
    if (address == kRemote)
        return 0;
    // Address 19 lies in 16 to 23 and gives type 3; address 85 lies in no range and gives -1.
    for (int i = 1; i < WeatherTypeCount(); ++i)
        if (address >= kTypes[i].base && address < kTypes[i].base + 8)
            return i;
    return -1;
}

// ---- the port ---------------------------------------------------------------------------------------------

void TWettersensorInPort::Create()
{
    inherited::Create();
    SetIsInput(true);
    BuildPins(0);
}

void TWettersensorInPort::BuildPins(int address)
{
    // m_address starts at -1, so the call from Create does build pins. Later calls with the same
    // address leave the existing pins as they are.
    if (address == m_address)
        return;
    m_address = address;
    RebuildPins(*this, [&] {
        buildPinsOf(address);
        SetIsInput(true);
    });
}

// ApplyTelegram writes the pins by the order in which they are added here, so both must change
// together. An address outside the ranges, such as 85, adds no pin.
void TWettersensorInPort::buildPinsOf(int a)
{
    // The versions alternate every eight addresses: 19 / 8 = 2 is even and means V1.1, 25 / 8 = 3
    // is odd and means V1.2.
    const AnsiString version = (a / 8) % 2 == 0 ? "V1.1" : "V1.2";
    const auto temperature = [this] {
        AddPin(LangText("Temperatur", "Temperature", "Température"), "T", -30, 70, false);
    };
    const auto humidity = [this] {
        AddPin(LangText("Feuchte", "Humidity", "Humidité"), LangText("F", "H", "H"), 0, 100, false);
    };
    if (a == kRemote) {
        Name = LangText("Fernbedienung", "Remote control", "Commandes");
        AddPin(LangText("Hauscode", "ID", "ID"), LangText("C", "I", "I"), 0, 7, false);
        AddPin(LangText("Typ", "Type", "Type"), "T", 0, 7, false);
        AddPin(LangText("Gruppe", "Group", "Groupe"), "G", 0, 7, false);
        AddPin(LangText("Adresse", "Address", "Addresse"), "A", 0, 7, false);
        AddPin(LangText("Befehl", "Command", "Commande"), LangText("B", "C", "C"), 0, 7, false);
    } else if (a >= 0 && a <= 15) {
        Name = LangText("Aussensensor ", "Outdoor sensor ", "Capteur extérieur ") + version;
        temperature();
    } else if (a >= 16 && a <= 31) {
        Name = LangText("Aussensensor ", "Outdoor sensor ", "Capteur extérieur ") + version +
               LangText(" mit Feuchte", " with humidity", " avec humidité");
        temperature();
        humidity();
    } else if (a >= 32 && a <= 47) {
        Name = LangText("Regensensor ", "Rain sensor ", "Capteur de pluie ") + version;
        AddPin(LangText("Zählerstand", "Counter", "Compteur"), "Z", 0, 4095, false);
    } else if (a >= 48 && a <= 63) {
        Name = LangText("Windsensor ", "Wind sensor ", "Anémomètre ") + version;
        AddPin(LangText("Geschwindigkeit", "Velocity", "Vélocité"), "V", 0, 500, false);
        AddPin(LangText("Richtung", "Direction", "Direction"), LangText("W", "D", "D"), 0, 360, false);
        AddPin(LangText("Schwankungsbreite", "Variation", "Variation"), LangText("D", "R", "R"), 0, 3, false);
    } else if (a >= 64 && a <= 79) {
        Name = LangText("Innensensor ", "Indoor sensor ", "Capteur intérieur ") + version;
        temperature();
        humidity();
        AddPin(LangText("Luftdruck", "Pressure", "Pression"), "P", 0, 0, false);
    } else if (a >= 88 && a <= 95) {
        Name = LangText("Helligkeitssensor V1.2", "Luminocity sensor V1.2", "Luxmètre V1.2");
        AddPin(LangText("Helligkeit", "Luminocity", "Luminosité"), LangText("H", "L", "L"), 0, 0, false);
    } else if (a >= 104 && a <= 111) {
        Name = LangText("Pyranometer V1.2", "Pyranometer V1.2", "Pyranomètre V1.2");
        AddPin(LangText("Strahlungsleistung", "Radiation", "Radiation"), "P", 0, 0, false);
    }
}

void TWettersensorInPort::ReadFrame()
{
    if (!comm)
        return;
    std::uint8_t b = 0;
    if (comm->Read(&b, 1) == 1)
        WeatherAssemblerOfPort(comm->Port()).Feed(b);
}

void TWettersensorInPort::MachEsJetzt()
{
    if (!comm || !comm->IsOpen())
        return;
    // Feeding and applying are separate, so a device also applies a telegram whose last byte was
    // fed by another device on the same port.
    if (comm->InQueCount() > 0)
        ReadFrame();
    const WeatherAssembler& telegram = WeatherAssemblerOfPort(comm->Port());
    // The telegram stays applied in every step until the next STX.
    if (telegram.complete && telegram.Address() == m_address)
        ApplyTelegram(telegram);
}

void TWettersensorInPort::ApplyTelegram(const WeatherAssembler& t)
{
    const int a = m_address;
    // A pin index the port does not have is skipped.
    const auto set = [this](int pin, double v) {
        if (pin < int(Pins.size()))
            Pin(pin).SetValue(v);
    };
    // Temperatures arrive in tenths: D1 = 1 and D2 = 72 give 200, which is shown as 20.0.
    if (a >= 0 && a <= 15)
        set(0, Signed13(t.D(1), t.D(2)) / 10);
    else if (a >= 16 && a <= 31) {
        set(0, Signed13(t.D(1), t.D(2)) / 10);
        set(1, t.D(3));
    } else if (a >= 32 && a <= 47)
        set(0, (t.D(1) & 0x0F) * 128 + t.D(2));
    else if (a >= 48 && a <= 63) {
        set(0, Signed13(t.D(1), t.D(2)) / 10);
        set(2, t.D(3) & 3);
        set(1, (t.D(4) & 0x7F) * 128 + t.D(5));
    } else if (a >= 64 && a <= 79) {
        set(0, Signed13(t.D(1), t.D(2)) / 10);
        set(1, t.D(3));
        set(2, Signed13(t.D(4), t.D(5)));
    } else if ((a >= 88 && a <= 95) || (a >= 104 && a <= 111)) {
        // The low two bits of D3 choose the decade: D1 = 2, D2 = 44 and D3 = 2 give 300 * 100 =
        // 30000.
        static const double kPow[] = {1, 10, 100, 1000};
        set(0, ((t.D(1) & 0x7F) * 128 + t.D(2)) * kPow[t.D(3) & 3]);
    } else if (a == kRemote)
        for (int i = 0; i < 5; ++i)
            set(i, t.D(i + 1) & 7);
}

// ---- the device -------------------------------------------------------------------------------------------

void TWettersensor::Create()
{
    inherited::Create();
    Name = LangText("ELV-Wettersensor", "ELV weather sensor", "Capteur météo ELV");
    OutputCount = 0;
    GeneralHelpTopic = true;
    AddPort<TWettersensorInPort>();
    BuildFlatPinList();
}

AnsiString TWettersensor::BiboName() const
{
    return LangText("ELV\rWettersensor", "ELV\rWeather sensor", "ELV\rCapteur météo");
}

void TWettersensor::ConfigurePort()
{
    ConfigureInstrumentLine(*this, TBaudRate::br19200, TDataBits::_8, TParity::Odd, TStopBits::_2, false);
}

// The pins of the chosen type and address; the remote control has one address.
void TWettersensor::applySelection()
{
    // An address of no type this version knows keeps its pins until a type is chosen.
    if (!KnownChoice(TypeIndex, WeatherTypeCount()))
        return;
    const int base = WeatherTypeBase(TypeIndex);
    SensorPort().BuildPins(base);
    // Base 16 with address 5 gives 21, and the mask keeps the sum inside the type's eight
    // addresses.
    if (base != kRemote)
        SensorPort().BuildPins(base + (AddressInType & 7));
}

void TWettersensor::getKonfigData()
{
    inherited::getKonfigData();
    m_typeRow = nullptr;
    m_addressRow = nullptr;
    if (!Dialog || EditCompiled || EditRunning)
        return;
    const int address = SensorPort().Address();
    TypeIndex = WeatherTypeOfAddress(address); // -1: none the list shows
    AddressInType = address & 7;
    std::vector<AnsiString> names;
    for (int i = 0; i < WeatherTypeCount(); ++i)
        names.push_back(WeatherTypeName(i));
    m_typeRow = Dialog->AddComboRow(Translate("Sensor"), TypeIndex, names, 180);
    m_addressRow = Dialog->AddSpinRow(Translate("Adresse"), AddressInType, 0, 7, 50);
    // Takes effect while the dialog is still open, so the port list follows the selected sensor at
    // once.
    const auto changed = [this](TProp&) {
        if (m_typeRow)
            TypeIndex = m_typeRow->ItemIndex;
        if (m_addressRow)
            AddressInType = m_addressRow->Value;
        applySelection();
        SetPortliste(PortsOf(*this));
        if (m_addressRow)
            m_addressRow->Enabled = WeatherTypeBase(TypeIndex) != kRemote;
    };
    m_typeRow->OnChange = changed;
    m_addressRow->OnChange = changed;
    // Run once by hand so that pins, port list and the state of the address row match before the
    // first edit.
    changed(*m_typeRow);
}

void TWettersensor::ApplyConfig()
{
    inherited::ApplyConfig();
    applySelection();
    BuildFlatPinList();
}

void TWettersensor::writeToStream(TWriter& writer)
{
    // readFromStream needs the address before the inherited part, so it is written first; the COM
    // byte comes last in both.
    writer.WriteInteger(SensorPort().Address());
    inherited::writeToStream(writer);
    WriteComByte(writer, ComNumber());
}

void TWettersensor::readFromStream(TReader& reader)
{
    // The sensor's address; one of no type this version knows keeps the pins read.
    int address = ReadKeptChoice(reader);
    if (address == 255)
        address = kRemote;
    SensorPort().BuildPins(address);
    inherited::readFromStream(reader);
    SelectComPort(ReadComByte(reader));
    // Neither selection is stored; both are derived from the address just read.
    TypeIndex = WeatherTypeOfAddress(SensorPort().Address());
    AddressInType = SensorPort().Address() & 7;
}

} // namespace mx
