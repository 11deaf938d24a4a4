/*
 * Turns the text lines of HYGROSENS sensors into pin values for a temperature system, a humidity
 * sensor and a weather station. On each step the line port appends the waiting bytes to a line
 * buffer and hands one complete line to the ParseLine of its subclass, which reads hex fields at
 * fixed positions and sets a pin. The temperature system works with pairs of lines: an 'I' line
 * selects the sensor and the 'V' lines after it carry its value, so the order of lines matters.
 * The device classes create the matching port, offer the sensor count in the dialog and store the
 * COM port. After pins change they call BuildFlatPinList.
 */
#include "drivers/instruments/serial_devices/hygrosens.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "core/hex_text.h"
#include "core/property_page.h"
#include "core/translation.h"
#include "io/pin_edit.h"
#include "io/pin_layout.h"
#include "platform/rounding.h"

namespace mx {

MX_CLASS_IMPL(THygrosensLinePort)
MX_CLASS_IMPL(THT_Temp16AInPort)
MX_CLASS_IMPL(THT_FeuchteAInPort)
MX_CLASS_IMPL(THT_WetterAInPort)
MX_CLASS_IMPL(THT_Temp16)
MX_CLASS_IMPL(THT_Feuchte)
MX_CLASS_IMPL(THT_Wetter)

namespace {

constexpr int kHelp = 18830;
// Limits both SetSensorCount and the spin row of the dialog.
constexpr int kMaxSensors = 64;

// Positions count from 1, as in the line format: Sub("V0109C4", 4, 4) is "09C4". A start outside
// the text gives an empty string, and a count past the end gives what is there.
AnsiString Sub(const AnsiString& s, int from, int count)
{
    if (from < 1 || std::size_t(from) > s.size())
        return {};
    return s.substr(std::size_t(from - 1), std::size_t(count));
}

double Signed16(std::uint16_t w)
{
    // Reads the word as two's complement: 0xFF38 is 65336 and becomes -200, which the callers
    // scale to -2.00 degrees.
    return w > 32767 ? double(w) - 65536 : double(w);
}

void ConfigureHygrosens(TSerialInterface& device)
{
    ConfigureInstrumentLine(device, TBaudRate::br4800, TDataBits::_8, TParity::None, TStopBits::_1, false);
}

} // namespace

// ---- line reading -----------------------------------------------------------------------------------------

void THygrosensLinePort::SimStart()
{
    TIOPort::SimStart();
}

void THygrosensLinePort::MachEsJetzt()
{
    // While the port is closed nothing is parsed, not even lines already in the buffer.
    if (!comm || !comm->IsOpen())
        return;
    m_lines.Append(TextUpToZero(ReadQueued(comm.get(), 1000)));
    AnsiString line;
    if (m_lines.TakeLine(line)) // one line per step; the rest waits
        ParseLine(line);
}

// ---- temperature system -----------------------------------------------------------------------------------

void THT_Temp16AInPort::Create()
{
    inherited::Create();
    Name = LangText("Temperatursensoren", "Temperature sensors", "Capteurs température");
    SetSensorCount(20);
}

void THT_Temp16AInPort::SimStart()
{
    // Values are ignored until an 'I' line has named the sensor anew.
    m_current = -1;
    inherited::SimStart();
}

void THT_Temp16AInPort::SetSensorCount(int n)
{
    // The count is clamped, so 100 gives 64 pins and -3 gives none. The index k starts at 0, the
    // names at 1: "Sensor 1", "T1".
    ResizePins(*this, std::clamp(n, 0, kMaxSensors), [this](int k) {
        const std::string i = std::to_string(k + 1);
        TPin& pin = AddPin("Sensor " + i, "T" + i, -55, 125, false);
        pin.RawMin = 0;
        pin.RawMax = 65535;
    });
    SetIsInput(true);
}

void THT_Temp16AInPort::ParseLine(const AnsiString& line)
{
    // Seven characters are the least a 'V' line needs, as its value stands at positions 4 to 7.
    if (line.size() <= 6)
        return;
    if (line[0] == 'I') {
        const AnsiString id = Sub(line, 8, 12);
        // Cleared first, so that when no pin fits, the values of this sensor are dropped instead
        // of going to the previous one.
        m_current = -1;
        // An empty ID (a line of 7 characters) is found in no name.
        for (std::size_t i = 0; i < Pins.size() && !id.empty(); ++i)
            if (Pins[i]->Name.find(id) != AnsiString::npos) {
                m_current = int(i);
                // A '#' in the name marks a pin as taken; turning '?' into '#' keeps the search
                // below from giving this pin to another sensor.
                for (char& c : Pins[i]->Name)
                    if (c == '?')
                        c = '#';
                return;
            }
        // An unknown ID takes the first pin without '#'. The ID becomes part of the name, so the
        // loop above finds the same pin next time.
        for (std::size_t i = 0; i < Pins.size(); ++i)
            if (Pins[i]->Name.find('#') == AnsiString::npos) {
                m_current = int(i);
                Pins[i]->Name = "#" + id;
                return;
            }
    } else if (line[0] == 'V') {
        // The range is checked again because SetSensorCount may have removed the pin since its 'I'
        // line. "V0109C4" gives 0x09C4 = 2500, so 25.00 degrees; positions 2 and 3 are not used
        // here.
        if (m_current >= 0 && m_current < int(Pins.size()))
            Pin(m_current).SetValue(Signed16(HexToWord(Sub(line, 4, 4))) / 100);
    }
}

// ---- humidity sensor --------------------------------------------------------------------------------------

void THT_FeuchteAInPort::Create()
{
    // Calls TSerialPort::Create directly and adds its own two pins; ParseLine relies on
    // temperature being pin 0 and humidity pin 1.
    TSerialPort::Create();
    Name = LangText("Feuchte/Temperatursensor", "Humidity/temperature sensor", "Capteur Humidité/température");
    AddPin(LangText("Temperatur", "Temperature", "Température"), "T", -55, 125, false);
    AddPin(LangText("Feuchte", "Humidity", "Humidité"), LangText("F", "H", "H"), 0, 100, false);
    SetIsInput(true);
}

void THT_FeuchteAInPort::ParseLine(const AnsiString& text)
{
    const auto first = text.find_first_not_of(' ');
    const AnsiString line = first == AnsiString::npos ? AnsiString() : text.substr(first);
    if (line.size() < 7 || line[0] != 'V')
        return; // positions 2 to 7 are not all there
    const int channel = HexToWord(Sub(line, 2, 2));
    const double value = Signed16(HexToWord(Sub(line, 4, 4)));
    // Temperature counts in hundredths, humidity in two-hundredths: 0x2710 = 10000 is 100 degrees
    // on channel 1 but 50 % on channel 2. Other channels are ignored.
    if (channel == 1)
        Pin(0).SetValue(value / 100);
    else if (channel == 2)
        Pin(1).SetValue(value / 200);
}

// ---- weather station --------------------------------------------------------------------------------------

void THT_WetterAInPort::Create()
{
    inherited::Create();
    Name = TranslateU("Kanäle");
    // The order of the pins is the order of the channels, since ParseLine writes channel c to pin
    // c - 1. The literal is split after \xB0 because the C would otherwise be read as another hex
    // digit.
    AddPin("Air temperature [\xB0" "C]", "TA", -300, 300, false);
    AddPin("Rel. humidity [%]", "RH", 0, 100, false);
    AddPin("Dew point [\xB0" "C]", "TD", -300, 300, false);
    AddPin("Abs. humidity [g/m3]", "AH", 0, 100, false);
    for (int i = 1; i <= 4; ++i)
        AddPin("Light" + std::to_string(i) + "/AUX" + std::to_string(i) + " [Lx]", "L" + std::to_string(i), 0,
               65535, false);
    AddPin("Air pressure [Pa]", "PA", 0, 1000000, false);
    SetIsInput(true);
}

void THT_WetterAInPort::ParseLine(const AnsiString& line)
{
    if (line.size() <= 6 || line[0] != 'V')
        return;
    const int c = HexToWord(Sub(line, 2, 2));
    const std::uint16_t w = HexToWord(Sub(line, 4, 4));
    if (c < 1 || c > int(Pins.size()))
        return;
    double value = 0;
    switch (c) {
    case 1:
    case 3: value = Signed16(w) / 100; break;
    case 2: value = Signed16(w) / 200; break;
    // Taken as unsigned, unlike channels 1 to 3, so words above 32767 stay positive.
    case 4: value = w / 100.0; break;
    case 9: {
        // Pressure needs two words, hence 11 characters; a shorter line leaves the pin at its last
        // value.
        if (line.size() < 11)
            return; // the low word is not there
        // The high word comes first and the 32 bits are a float: "V0947C5E680" gives 0x47C5E680,
        // which is 101325 Pa. Widening before the shift avoids overflowing a signed int.
        const std::uint32_t bits = (std::uint32_t(w) << 16) | HexToWord(Sub(line, 8, 4));
        value = double(RoundEven(Extended(std::bit_cast<float>(bits))));
        break;
    }
    default: value = w; break;
    }
    Pin(c - 1).SetValue(value);
}

// ---- devices ----------------------------------------------------------------------------------------------

void THT_Temp16::Create()
{
    inherited::Create();
    Name = BiboName();
    OutputCount = 0;
    HelpContext = kHelp;
    AddPort<THT_Temp16AInPort>();
    BuildFlatPinList();
}

AnsiString THT_Temp16::BiboName() const
{
    return LangText("HYGROSENS\rTemperatursystem", "HYGROSENS\rtemperature system",
                    "Température sys.\rHYGROSENS");
}

void THT_Temp16::ConfigurePort()
{
    ConfigureHygrosens(*this);
}

void THT_Temp16::addRows(bool channelsEditable)
{
    inherited::getKonfigData();
    // Set before the early return, so the count matches the port even when no row is shown.
    DialogCount = SensorPort().GetPinCount();
    if (!Dialog || EditCompiled || EditRunning)
        return;
    TSpinProp* row = Dialog->AddSpinRow(TranslateU("Kanäle"), DialogCount, 1, kMaxSensors, 90);
    row->Enabled = channelsEditable;
    row->OnChange = [this](TProp& changed) {
        // Takes effect while the dialog is open. The pins must be resized first, as the flat pin
        // list and the port list are built from them.
        SensorPort().SetSensorCount(static_cast<TSpinProp&>(changed).Value);
        BuildFlatPinList();
        SetPortliste(PortsOf(*this));
    };
}

void THT_Temp16::getKonfigData()
{
    addRows(true);
}

void THT_Temp16::ApplyConfig()
{
    inherited::ApplyConfig();
    SensorPort().SetSensorCount(DialogCount);
    BuildFlatPinList();
}

void THT_Temp16::writeToStream(TWriter& writer)
{
    // The COM byte follows the inherited data; readFromStream must read in this same order, or
    // stored files no longer load correctly.
    inherited::writeToStream(writer);
    WriteComByte(writer, ComNumber());
}

void THT_Temp16::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    SelectComPort(ReadComByte(reader));
}

void THT_Feuchte::Create()
{
    inherited::Create();
    Name = "HYGROSENS";
    // Removes the ports the inherited Create added, so the humidity port is the only one.
    Ports.clear();
    AddPort<THT_FeuchteAInPort>();
    BuildFlatPinList();
}

AnsiString THT_Feuchte::BiboName() const
{
    return LangText("HYGROSENS Feuchte-\rTemperatursensor", "HYGROSENS humidity-\rtemperature sens.",
                    "Capteur humidité-\rtempérature HYGROSENS");
}

void THT_Feuchte::getKonfigData()
{
    // The count is shown but cannot be edited, because this sensor has a fixed pair of pins.
    addRows(false);
}

void THT_Wetter::Create()
{
    inherited::Create();
    Name = "HYGROSENS " + Translate("Wetter");
    OutputCount = 0;
    GeneralHelpTopic = true;
    AddPort<THT_WetterAInPort>();
    BuildFlatPinList();
}

AnsiString THT_Wetter::BiboName() const
{
    return "HYGROSENS\r" + Translate("Wetter");
}

void THT_Wetter::ConfigurePort()
{
    ConfigureHygrosens(*this);
}

void THT_Wetter::writeToStream(TWriter& writer)
{
    inherited::writeToStream(writer);
    WriteComByte(writer, ComNumber());
}

void THT_Wetter::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    SelectComPort(ReadComByte(reader));
}

} // namespace mx
