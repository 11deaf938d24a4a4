// A file holding a choice this version does not know: a newer version's project or a hand edit, with an entry
// one step beyond a list (a function, a model, a style, a line setting, a COM number) or -1 where the list
// starts at 0. The program starts in German; each kind is put on the sheet as a project brings it, given its
// value and saved; where the value lies in a byte of the record that no entry of the page can set, the saved
// bytes get it at that place. The file is opened with Strg+L. Either the read keeps the value: the project
// saved again is the same bytes, pins and the wire on the last of them included, the page shows no entry for
// it and OK without an edit changes nothing, and a run starts and stops; or the open is refused with
// "Ungültiger Eigenschaftswert", naming the object as the sheet shows it, the field as its page shows it and
// the value.

#include <functional>
#include <string>

#include <QComboBox>

#include "app/serial_lines.h"
#include "app/sheet_builder.h"
#include "components/comm/email.h"
#include "components/control/measure.h"
#include "components/files/audio.h"
#include "components/files/program_start.h"
#include "components/memory/int_ops.h"
#include "components/sequential/clocks.h"
#include "core/stream.h"
#include "drivers/cards/kolter/kolter_pci.h"
#include "drivers/instruments/meters/dmm_interface.h"
#include "drivers/instruments/meters/hid_dmm_interface.h"
#include "drivers/makers/bmc/bmc_libadx.h"
#include "drivers/makers/deditec/deditec.h"
#include "drivers/makers/quancom/qlib_blocks.h"
#include "drivers/makers/quancom/quancom_usbrel8.h"
#include "drivers/makers/tctec/tctec.h"
#include "drivers/makers/ul/ul_interface.h"
#include "drivers/serial/com_direct.h"
#include "drivers/serial/com_interface.h"
#include "drivers/serial/user_interface.h"
#include "instruments/bt_scope.h"
#include "instruments/clock_elements.h"
#include "instruments/pen_plotter.h"
#include "instruments/scope.h"
#include "instruments/yt_recorder.h"
#include "net/corvel/freq.h"
#include "net/corvel/portix18.h"
#include "net/modbus/modbus_list_device.h"
#include "net/modbus/modbus_rtu_device.h"
#include "net/tcp_device.h"
#include "panel/bars.h"
#include "panel/joystick.h"
#include "panel/lamp3d.h"
#include "panel/leds.h"
#include "panel/num_display.h"
#include "panel/panel_binding.h"
#include "panel/plastic_lamp.h"
#include "panel/poti.h"
#include "panel/slider.h"
#include "panel/switch_element.h"

using namespace mx;
using namespace mx::test;

namespace {

template <class T> T& DeviceOf(TIOBauteil& c)
{
    auto* hw = dynamic_cast<TBTHardware*>(&c);
    T* device = hw ? dynamic_cast<T*>(hw->Device.get()) : nullptr;
    if (!device)
        throw std::runtime_error("not the device of the kind");
    return *device;
}

template <class T> T& ElementOfKind(TIOBauteil& c)
{
    T* element = dynamic_cast<T*>(ElementOf(c));
    if (!element)
        throw std::runtime_error("not the element of the kind");
    return *element;
}

// A serial device on COM 5 at 19200 8E2: the record holds Integer 5, then the indexes of the lists "Baud"
// ("19200" is the ninth of the rates), "Parity" ("Even", the third), "Data" ("8", the fifth) and "Stop" ("2",
// the third).
void LineOnCom5(TSerialInterface& device)
{
    device.SelectComPort(5);
    const auto port = device.SharedComPort();
    port->SetBaudRate(TBaudRate::br19200);
    port->SetParity(TParity::Even);
    port->SetDatabits(TDataBits::_8);
    port->SetStopbits(TStopBits::_2);
}
const QByteArray kCom5Line = QByteArray::fromHex("02050208020202040202");

// The saved bytes with the line on COM 5 replaced by `line` (the same ten bytes, one of them changed).
std::function<void(QByteArray&)> LineBytes(const char* line)
{
    return [line](QByteArray& bytes) {
        ASSERT_EQ(bytes.count(kCom5Line), 1) << "the line on COM 5 is not in the record once";
        bytes.replace(kCom5Line, QByteArray::fromHex(line));
    };
}

// Entry `index` of the page's list `row` chosen with the keys, and OK: the layout a device has before it is
// given a value beyond its list. The fixture running the walk does it.
std::function<void(TIOBauteil&, const char*, int)> ChooseOnPage;

enum class Rule { Keep, Refuse };

struct Kind {
    const char* what;
    const char* cls; // the class of the component, or of its device
    Rule rule;
    // The page's row of the field (Keep: the device's or component's page shows no entry in it; "" for a
    // field of a window or element) or, when refused, the field as the message names it.
    const char* field;
    const char* value; // as the message shows it
    std::function<void(TIOBauteil&)> give;
    // Writes the value into the saved bytes where no entry of the page can set it.
    std::function<void(QByteArray&)> patch = {};
    // The two byte values a field of one Integer byte takes with `give` and with `other`: the saved bytes
    // differ there only, and get `value` there.
    std::function<void(TIOBauteil&)> other = {};
};

// Kinds whose read keeps the value: pins hang on it, or it names a model, a port or an entry of this machine.
const Kind kKept[] = {
    {"DELIB Digital In, Funktion 5", "TDEDITEC_ReadDI", Rule::Keep, "Funktion", "5",
     [](TIOBauteil& c) {
         ChooseOnPage(c, "Funktion", 3); // DapiDIGet32: 32 pins
         auto& d = DeviceOf<TDEDITEC_ReadDI>(c);
         d.Function = 5;
         d.Port().Function = 5;
     }},
    {"DELIB Analog Out, Funktion -1", "TDEDITEC_WriteDA", Rule::Keep, "Funktion", "-1",
     [](TIOBauteil& c) {
         auto& d = DeviceOf<TDEDITEC_WriteDA>(c);
         d.Function = -1;
         d.Port().Function = -1;
     }},
    {"QLIB Read DI, Funktion 5", "TQuancom_ReadDI", Rule::Keep, "Funktion", "5",
     [](TIOBauteil& c) {
         ChooseOnPage(c, "Funktion", 4); // ReadDI64: 64 pins
         auto& d = DeviceOf<TQuancom_ReadDI>(c);
         d.Function = 5;
         d.Port().Function = 5;
     }},
    {"Quancom, Typ 4", "TQuancom_USBREL8", Rule::Keep, "Typ", "4",
     [](TIOBauteil& c) {
         ChooseOnPage(c, "Typ", 2); // USBOPTO8: the pins "Opto IN1".."Opto IN8"
         auto& d = DeviceOf<TQuancom_USBREL8>(c);
         d.ModuleType = 4;
         d.Port().ModuleType = 4;
     }},
    {"PCE Messgeräte, PCE-T400", "TPCEInterface", Rule::Keep, "Gerät", "PCE-T400",
     [](TIOBauteil& c) {
         ChooseOnPage(c, "Gerät", 1); // PCE-T390: four channels
         DeviceOf<TPCEInterface>(c).Name = "PCE-T400";
     }},
    {"Multimeter (COM), VC 999", "TDMMInterface", Rule::Keep, "Gerät", "VC 999",
     [](TIOBauteil& c) {
         ChooseOnPage(c, "Gerät", 5);
         DeviceOf<TDMMInterface>(c).Name = "VC 999";
     }},
    {"Multimeter (USB), UNI-T UT71E", "THID_DMM", Rule::Keep, "Gerät", "UNI-T UT71E",
     [](TIOBauteil& c) {
         ChooseOnPage(c, "Gerät", 12); // UNI-T UT61E
         DeviceOf<THID_DMM>(c).Name = "UNI-T UT71E";
     }},
    {"COM-Port (direkt), COM 100", "TCOM_D", Rule::Keep, "COM", "100",
     [](TIOBauteil& c) {
         DeviceOf<TCOM_D>(c).BaseAddress = 100;
         DeviceOf<TCOM_D>(c).UpdatePorts();
     }},
    {"COM-Port (direkt), COM -1", "TCOM_D", Rule::Keep, "COM", "-1",
     [](TIOBauteil& c) {
         DeviceOf<TCOM_D>(c).BaseAddress = -1;
         DeviceOf<TCOM_D>(c).UpdatePorts();
     }},
    {"UL, Funktion 28", "TULInterface", Rule::Keep, "UL-Funktion", "28",
     [](TIOBauteil& c) {
         ChooseOnPage(c, "UL-Funktion", 1); // cbAIn
         DeviceOf<TULInterface>(c).Function->FunctionType = 28;
     }},
    {"TOP16, Funktion 5", "TTop16", Rule::Keep, "Funktion", "5",
     [](TIOBauteil& c) { DeviceOf<TTop16>(c).FunctionIndex = 5; }},
    {"BMC LIBADX, Function 7", "TBMC_LIBADX", Rule::Keep, "Function", "7",
     [](TIOBauteil& c) { DeviceOf<TBMC_LIBADX>(c).Port().Function = 7; }},
    {"Programm starten, Fenster 3", "TBTEXE", Rule::Keep, "Fenster", "3",
     [](TIOBauteil& c) { static_cast<TBTEXE&>(c).WindowState = 3; }},
    {"Mittelwert, Abtastrate 14", "TBTMittelwert", Rule::Keep, "Abtastrate", "14",
     [](TIOBauteil& c) { static_cast<TBTMittelwert&>(c).RateIndex = 14; }},
    {"Integer Operation 5", "TBTIntOp", Rule::Keep, "Operation", "5",
     [](TIOBauteil& c) { static_cast<TBTIntOp&>(c).Operation = 5; }},
    {"Audio-Trigger, Eingang 99", "TBTAudioTrigger", Rule::Keep, "Eingang", "99",
     [](TIOBauteil& c) { static_cast<TBTAudioTrigger&>(c).DeviceIndex = 99; }},
    {"2-Kanal-Scope, Trigger 5", "TBT_Scope", Rule::Keep, "", "5",
     [](TIOBauteil& c) { static_cast<TBT_Scope&>(c).Window()->SetTriggerIndex(5); }},
    {"Y(t)-Schreiber, Abtastrate 20", "TBTGraf", Rule::Keep, "", "20",
     [](TIOBauteil& c) { ElementOfKind<TFPGraf>(c).TimebaseIndex = 20; }},
    {"Tagesschaltuhr, Wochentag 8", "TBTSchaltUhr", Rule::Keep, "", "8",
     [](TIOBauteil& c) { ElementOfKind<TSchaltUhr>(c).AlarmDay = 8; }},
};

// Kinds whose read refuses the value: a run could not do what the file asks, and a page cannot show it.
const Kind kSerialRefused[] = {
    {"COM Byte senden, Baud 18", "TComByteSenden", Rule::Refuse, "Baud", "18",
     [](TIOBauteil& c) { LineOnCom5(DeviceOf<TComByteSenden>(c)); }, LineBytes("02050212020202040202")},
    {"COM Byte senden, Parity 5", "TComByteSenden", Rule::Refuse, "Parity", "5",
     [](TIOBauteil& c) { LineOnCom5(DeviceOf<TComByteSenden>(c)); }, LineBytes("02050208020502040202")},
    {"COM Byte senden, Data 5", "TComByteSenden", Rule::Refuse, "Data", "5",
     [](TIOBauteil& c) { LineOnCom5(DeviceOf<TComByteSenden>(c)); }, LineBytes("02050208020202050202")},
    {"COM Byte senden, Stop 3", "TComByteSenden", Rule::Refuse, "Stop", "3",
     [](TIOBauteil& c) { LineOnCom5(DeviceOf<TComByteSenden>(c)); }, LineBytes("02050208020202040203")},
    {"COM Byte senden, Stop -1", "TComByteSenden", Rule::Refuse, "Stop", "-1",
     [](TIOBauteil& c) { LineOnCom5(DeviceOf<TComByteSenden>(c)); }, LineBytes("020502080202020402ff")},
    {"COM Byte senden, COM -1", "TComByteSenden", Rule::Refuse, "COM", "-1",
     [](TIOBauteil& c) { LineOnCom5(DeviceOf<TComByteSenden>(c)); }, LineBytes("02ff0208020202040202")},
    {"COM Byte senden, COM 101", "TComByteSenden", Rule::Refuse, "COM", "101",
     [](TIOBauteil& c) { LineOnCom5(DeviceOf<TComByteSenden>(c)); }, LineBytes("02650208020202040202")},
    {"Modbus/RTU, Baud 18", "TModbusRTU_ReadCoils", Rule::Refuse, "Baud", "18",
     [](TIOBauteil& c) { LineOnCom5(DeviceOf<TModbusRTU>(c)); }, LineBytes("02050212020202040202")},
    {"Modbus/RTU, COM -1", "TModbusRTU_ReadCoils", Rule::Refuse, "COM", "-1",
     [](TIOBauteil& c) { LineOnCom5(DeviceOf<TModbusRTU>(c)); }, LineBytes("02ff0208020202040202")},
    {"RS-232 Benutzer, Baud 18", "TUserInterface", Rule::Refuse, "Baud", "18",
     [](TIOBauteil& c) { DeviceOf<TUserInterface>(c).BaudIndex = 18; }},
    {"RS-232 Benutzer, Parity 5", "TUserInterface", Rule::Refuse, "Parity", "5",
     [](TIOBauteil& c) { DeviceOf<TUserInterface>(c).ParityIndex = 5; }},
    {"RS-232 Benutzer, Set DTR 3", "TUserInterface", Rule::Refuse, "Set DTR", "3",
     [](TIOBauteil& c) { DeviceOf<TUserInterface>(c).DataPort().DtrOption = 3; }},
    {"RS-232 Benutzer, Set RTS 3", "TUserInterface", Rule::Refuse, "Set RTS", "3",
     [](TIOBauteil& c) { DeviceOf<TUserInterface>(c).DataPort().RtsOption = 3; }},
};

const Kind kElementsRefused[] = {
    {"LED, Stil 7", "TBTLed", Rule::Refuse, "Stil", "7",
     [](TIOBauteil& c) { ElementOfKind<TPLED>(c).Style = 7; }},
    {"LED, Innerer Rand 3", "TBTLed", Rule::Refuse, "Innerer Rand", "3",
     [](TIOBauteil& c) { ElementOfKind<TPLED>(c).BevelInner = 3; }},
    {"Plastikleuchte, Form 6",
     "TBTLampe",
     Rule::Refuse,
     "Form",
     "6",
     [](TIOBauteil& c) { ElementOfKind<TPLampe>(c).Lampe->SetLedClass(ialcTrapezium); },
     {},
     [](TIOBauteil& c) { ElementOfKind<TPLampe>(c).Lampe->SetLedClass(ialcTriangle); }},
    // A negative width: no page sets one, no painter draws one (a width beyond a page's range is kept). The
    // plastic lamps' setter takes no negative width: the byte of the Integer their record holds becomes -1.
    {"LED, Randbreite -1", "TBTLed", Rule::Refuse, "Randbreite", "-1",
     [](TIOBauteil& c) { ElementOfKind<TPLED>(c).BorderWidth = -1; }},
    {"LED, Höhe/Tiefe -1", "TBTLed", Rule::Refuse, "Höhe/Tiefe", "-1",
     [](TIOBauteil& c) { ElementOfKind<TPLED>(c).BevelWidth = -1; }},
    {"Plastikleuchte, Breite -1",
     "TBTLampe",
     Rule::Refuse,
     "Breite",
     "-1",
     [](TIOBauteil& c) { ElementOfKind<TPLampe>(c).Lampe->SetOuterBorderDepth(3); },
     {},
     [](TIOBauteil& c) { ElementOfKind<TPLampe>(c).Lampe->SetOuterBorderDepth(4); }},
    {"Schalter als Plastiklampe, Randstärke -1",
     "TBTSchalter",
     Rule::Refuse,
     "Randstärke",
     "-1",
     [](TIOBauteil& c) {
         auto& s = ElementOfKind<TSchalter>(c);
         s.Darstellung = 3;
         s.Lampe->SetOuterBorderDepth(3);
     },
     {},
     [](TIOBauteil& c) {
         auto& s = ElementOfKind<TSchalter>(c);
         s.Darstellung = 3;
         s.Lampe->SetOuterBorderDepth(4);
     }},
    {"Einsteller, Charakteristik 3", "TBTPoti", Rule::Refuse, "Charakteristik", "3",
     [](TIOBauteil& c) { ElementOfKind<TPoti>(c).Characteristic = 3; }},
    {"Einsteller, Knopf 10", "TBTPoti", Rule::Refuse, "Knopf", "10",
     [](TIOBauteil& c) { ElementOfKind<TPoti>(c).KnobStyle = 10; }},
    {"Schieberegler, Charakteristik 3", "TBTSlider", Rule::Refuse, "Charakteristik", "3",
     [](TIOBauteil& c) { ElementOfKind<TSlider>(c).Characteristic = 3; }},
    // The scales' spin rows take 1..100, the Y(t) recorder's pen widths 0..10.
    {"Einsteller, Teilungen 101", "TBTPoti", Rule::Refuse, "Teilungen", "101",
     [](TIOBauteil& c) { ElementOfKind<TPoti>(c).ScaleDivisions = 101; }},
    {"Einsteller, Abstand 0", "TBTPoti", Rule::Refuse, "Abstand", "0",
     [](TIOBauteil& c) { ElementOfKind<TPoti>(c).ScaleSpacing = 0; }},
    {"Schieberegler, Start 0", "TBTSlider", Rule::Refuse, "Start", "0",
     [](TIOBauteil& c) { ElementOfKind<TSlider>(c).ScaleStart = 0; }},
    {"Schieberegler, Teilungen 101", "TBTSlider", Rule::Refuse, "Teilungen", "101",
     [](TIOBauteil& c) { ElementOfKind<TSlider>(c).ScaleDivisions = 101; }},
    {"Y(t)-Schreiber, Stiftbreite 11", "TBTGraf", Rule::Refuse, "Stiftbreite", "11",
     [](TIOBauteil& c) { ElementOfKind<TFPGraf>(c).Chart->Curves[1]->PenWidth = 11; }},
    {"2-Kanal-Scope, Anzeige 3",
     "TBT_Scope",
     Rule::Refuse,
     "Anzeige",
     "3",
     [](TIOBauteil& c) { static_cast<TBT_Scope&>(c).Window()->SetFarbStil(fsYellow); },
     {},
     [](TIOBauteil& c) { static_cast<TBT_Scope&>(c).Window()->SetFarbStil(fsGreen); }},
    {"Joystick, Vorgabe [X] 101", "TBTJoyst", Rule::Refuse, "Vorgabe [X]", "101",
     [](TIOBauteil& c) { ElementOfKind<TFPJoystick>(c).Preset = QPoint(101, 0); }},
    {"LED-Bar, Form 6",
     "TBTLedBar",
     Rule::Refuse,
     "Form",
     "6",
     [](TIOBauteil& c) { ElementOfKind<TLEDBAR>(c).Shape = 5; },
     {},
     [](TIOBauteil& c) { ElementOfKind<TLEDBAR>(c).Shape = 4; }},
    {"Numerisches Display, Ausrichtung 3", "TBTNumDisplay", Rule::Refuse, "Ausrichtung", "3",
     [](TIOBauteil& c) { ElementOfKind<TNumDisplay>(c).Alignment = 3; }},
    {"Schalter, Farbe 5",
     "TBTSchalter",
     Rule::Refuse,
     "Farbe",
     "5",
     [](TIOBauteil& c) { ElementOfKind<TSchalter>(c).SetFarbe(4); },
     {},
     [](TIOBauteil& c) { ElementOfKind<TSchalter>(c).SetFarbe(3); }},
};

const Kind kOthersRefused[] = {
    {"Integer Format, Bits 33", "TBTIntConv", Rule::Refuse, "Bits", "33",
     [](TIOBauteil& c) { static_cast<TBTIntConv&>(c).InputBits = 33; }},
    {"Integer Format, Signed/Unsigned 2", "TBTIntConv", Rule::Refuse, "Signed/Unsigned", "2",
     [](TIOBauteil& c) { static_cast<TBTIntConv&>(c).OutputSigned = 2; }},
    {"Taktgeber, Intervall 10000", "TBTTaktgeber", Rule::Refuse, "Intervall [x100ms]", "10000",
     [](TIOBauteil& c) { static_cast<TBTTaktgeber&>(c).Interval = 10000; }},
    {"Takt, Frequenz 0", "TBTHiTakt", Rule::Refuse, "Frequenz [Hz]", "0",
     [](TIOBauteil& c) { static_cast<TBTHiTakt&>(c).Frequency = 0; }},
    {"E-Mail, Verschlüsselung 2", "TBTEmailSenden", Rule::Refuse, "Verschlüsselung", "2",
     [](TIOBauteil& c) { static_cast<TBTEmailSenden&>(c).Encryption = 2; }},
    // Port 30000 is the Integer 0x7530; 70000 takes four bytes.
    {"Marlivox TCP, Port 70000", "TTCP", Rule::Refuse, "Port [TCP]", "70000",
     [](TIOBauteil& c) { DeviceOf<TTCP>(c).TcpPort = 30000; },
     [](QByteArray& bytes) {
         const QByteArray port = QByteArray::fromHex("033075");
         ASSERT_EQ(bytes.count(port), 1) << "port 30000 is not in the record once";
         bytes.replace(port, QByteArray::fromHex("0470110100"));
     }},
    // The ADC reference: "EXTERNAL", "VCC", "INTERNAL 1.1 V".
    {"Portix18 (USB), SOURCE 3", "TZetrix_Multi", Rule::Refuse, "SOURCE", "3",
     [](TIOBauteil& c) { DeviceOf<TZetrix_Multi>(c).RefSource = 3; }},
    {"Portix18 (NET), SOURCE -1", "TZetrix_Portix18_NET", Rule::Refuse, "SOURCE", "-1",
     [](TIOBauteil& c) { DeviceOf<TZetrix_Portix18_NET>(c).RefSource = -1; }},
    {"FREQ (USB), SOURCE 3", "TZetrixFreq", Rule::Refuse, "SOURCE", "3",
     [](TIOBauteil& c) { DeviceOf<TZetrixFreq>(c).Logic.refSource = 3; }},
    {"FREQ (NET), SOURCE 3", "TZetrixFreqNet", Rule::Refuse, "SOURCE", "3",
     [](TIOBauteil& c) { DeviceOf<TZetrixFreqNet>(c).Logic.refSource = 3; }},
    // The request lists' connection offers "Kein" and COM1..COM99.
    {"Modbus-Liste, COM 150", "TModbusList", Rule::Refuse, "COM", "150",
     [](TIOBauteil& c) {
         auto device = std::make_unique<TModbusConnectData>();
         device->DeviceName = "RTU";
         device->ConnType = ModbusConnRtu;
         device->ComNumber = 150;
         DeviceOf<TModbusList>(c).Lists.Devices.push_back(std::move(device));
     }},
    {"Kolter Zähler, Oszillator 3", "TCounter1", Rule::Refuse, "Oszillator", "3",
     [](TIOBauteil& c) { DeviceOf<TCounter1>(c).Oscillator = 3; }},
    {"Kolter Zähler, Oszillator -1",
     "TCounter1",
     Rule::Refuse,
     "Oszillator",
     "-1",
     [](TIOBauteil& c) { DeviceOf<TCounter1>(c).Oscillator = 1; },
     {},
     [](TIOBauteil& c) { DeviceOf<TCounter1>(c).Oscillator = 2; }},
};

// Counts a file holds beyond those its class has (Part of each class; a hand edit): a pin count that does not
// fit the class, with one inversion flag per pin as the component block lays them out, and an element's count
// beyond what its page and setter take. None is put right in silence: the read names the count.
const auto kPins = [](int inputs, int outputs) {
    return [inputs, outputs](TIOBauteil& c) {
        if (inputs >= 0)
            c.TIOBauteil::SetInputCount(inputs);
        if (outputs >= 0)
            c.TIOBauteil::SetOutputCount(outputs);
    };
};
const Kind kCountsRefused[] = {
    // Gates take 2 to 16 inputs, the inverter one.
    {"AND, 17 Eingänge", "TBTAnd", Rule::Refuse, "Eingänge", "17", kPins(17, -1)},
    {"AND, 1 Eingang", "TBTAnd", Rule::Refuse, "Eingänge", "1", kPins(1, -1)},
    {"EXOR, 2 Ausgänge", "TBTExor", Rule::Refuse, "Ausgänge", "2", kPins(-1, 2)},
    {"Inverter, 2 Eingänge", "TBTInverter", Rule::Refuse, "Eingänge", "2", kPins(2, -1)},
    // An LED has no outputs or the three sensor outputs; the other LEDs, switches and the lamp fixed pins.
    {"LED, 1 Ausgang", "TBTLed", Rule::Refuse, "Ausgänge", "1", kPins(-1, 1)},
    {"Duo-LED, 3 Eingänge", "TBTDuoLED", Rule::Refuse, "Eingänge", "3", kPins(3, -1)},
    {"RGB-LED, 2 Eingänge", "TBTRGB_LED", Rule::Refuse, "Eingänge", "2", kPins(2, -1)},
    {"Schalter, 2 Ausgänge", "TBTSchalter", Rule::Refuse, "Ausgänge", "2", kPins(-1, 2)},
    {"Taster, 1 Eingang", "TBTTaster", Rule::Refuse, "Eingänge", "1", kPins(1, -1)},
    {"Schalter 2 Eingänge, 3 Eingänge", "TBTAnalogSchalter", Rule::Refuse, "Eingänge", "3", kPins(3, -1)},
    {"Taster 2 Ausgänge, 3 Ausgänge", "TBTAnalogTaster2", Rule::Refuse, "Ausgänge", "3", kPins(-1, 3)},
    {"Plastikleuchte, 2 Eingänge", "TBTLampe", Rule::Refuse, "Eingänge", "2", kPins(2, -1)},
    // Logic blocks: the multiplexer of 4 channels has 7 inputs, the BCD decoder 10 outputs, the 4-bit adder
    // 9 inputs; the bus driver has one input more than outputs, the address decoder 1 to 16 inputs.
    {"4-Kanal-Multiplexer, 8 Eingänge", "TBTMUX4", Rule::Refuse, "Eingänge", "8", kPins(8, -1)},
    {"8-Kanal-Demultiplexer, 9 Ausgänge", "TBTDMUX8", Rule::Refuse, "Ausgänge", "9", kPins(-1, 9)},
    {"BCD-Dekoder, 9 Ausgänge", "TBTBCDDekoder", Rule::Refuse, "Ausgänge", "9", kPins(-1, 9)},
    {"4-bit-Addierer, 10 Eingänge", "TBTADD4", Rule::Refuse, "Eingänge", "10", kPins(10, -1)},
    {"Bustreiber, 10 Eingänge", "TBTBustreiber", Rule::Refuse, "Eingänge", "10", kPins(10, -1)},
    {"Adressdekoder, 17 Eingänge", "TBTAdressdekoder", Rule::Refuse, "Eingänge", "17", kPins(17, -1)},
    // Clocks, flip-flops, monoflops, counters.
    {"Taktgeber, 1 Eingang", "TBTTaktgeber", Rule::Refuse, "Eingänge", "1", kPins(1, -1)},
    {"RS-Flipflop, 3 Ausgänge", "TBTRSFF", Rule::Refuse, "Ausgänge", "3", kPins(-1, 3)},
    {"Monoflop, 3 Eingänge", "TBTMonoFlop", Rule::Refuse, "Eingänge", "3", kPins(3, -1)},
    {"4-bit-Zähler, 6 Ausgänge", "TBTCNT4", Rule::Refuse, "Ausgänge", "6", kPins(-1, 6)},
    // Text, analog and panel components.
    {"$Plus, 17 Eingänge", "TBTStrPlus", Rule::Refuse, "Eingänge", "17", kPins(17, -1)},
    {"Addierer, 2 Ausgänge", "TBTAdd", Rule::Refuse, "Ausgänge", "2", kPins(-1, 2)},
    {"Y(t)-Schreiber, 7 Eingänge", "TBTGraf", Rule::Refuse, "Eingänge", "7", kPins(7, -1)},
    {"Sampler, 7 Eingänge", "TBTSampler", Rule::Refuse, "Eingänge", "7", kPins(7, -1)},
    {"Numerisches Display, 2 Eingänge", "TBTNumDisplay", Rule::Refuse, "Eingänge", "2", kPins(2, -1)},
    {"Zähler, 2 Ausgänge", "TBTCounter", Rule::Refuse, "Ausgänge", "2", kPins(-1, 2)},
    {"Wecker, 0 Eingänge", "TBTSchaltUhr", Rule::Refuse, "Eingänge", "0", kPins(0, -1)},
    // Element counts: the LED bar has 3 to 50 LEDs, a knob 10 to 1000 steps, a numeric display at most 12
    // digits before the point, an LED display's segments a byte.
    {"LED-Bar, Anzahl 80",
     "TBTLedBar",
     Rule::Refuse,
     "Anzahl [LEDs]",
     "80",
     [](TIOBauteil& c) { ElementOfKind<TLEDBAR>(c).SetLEDAnzahl(50); },
     {},
     [](TIOBauteil& c) { ElementOfKind<TLEDBAR>(c).SetLEDAnzahl(49); }},
    {"Einsteller, Auflösung 5", "TBTPoti", Rule::Refuse, "Auflösung", "5",
     [](TIOBauteil& c) { ElementOfKind<TPoti>(c).Resolution = 5; }},
    {"Numerisches Display, NDVorKomma 13",
     "TBTNumDisplay",
     Rule::Refuse,
     "NDVorKomma",
     "13",
     [](TIOBauteil& c) { ElementOfKind<TNumDisplay>(c).SetNDVorKomma(12); },
     {},
     [](TIOBauteil& c) { ElementOfKind<TNumDisplay>(c).SetNDVorKomma(11); }},
    {"LED-Display, Dicke 300", "TBTLEDDisplay", Rule::Refuse, "Dicke", "300",
     [](TIOBauteil& c) { ElementOfKind<TLEDDisplay>(c).SegmentThickness = 300; }},
};

class UnknownChoices : public SerialLines {
protected:
    void SetUp() override
    {
        SerialLines::SetUp();
        ChooseOnPage = [this](TIOBauteil& c, const char* caption, int index) {
            openPage(
                &c,
                [&](TDefault_Dlg& page) {
                    QComboBox* box = row(page, caption);
                    ASSERT_NE(box, nullptr) << caption;
                    ASSERT_LT(index, box->count()) << caption;
                    box->setFocus();
                    QTest::keyClick(box, Qt::Key_Home);
                    for (int i = 0; i < index; ++i)
                        QTest::keyClick(box, Qt::Key_Down);
                    ASSERT_EQ(box->currentIndex(), index);
                },
                true);
        };
    }
    void TearDown() override
    {
        ChooseOnPage = nullptr;
        SerialLines::TearDown();
    }

    // The kind given its value (a kind that keeps it gets a wire on its last output, to an LED), the project
    // saved and, where the kind says so, given the value in its bytes.
    void give(const Kind& kind, TIOBauteil& placed)
    {
        kind.give(placed);
        if (kind.rule == Rule::Keep && placed.OutputCount > 0) {
            TPlatine& sheet = *form->MainSheet();
            TIOBauteil* led = SheetBuilder(sheet).Attach("TBTLed", 2400, &placed, placed.OutputCount - 1);
            sheet.OnObjectLoaded(led, kCurrentFileVersion); // its element, as a project brings it
        }
    }
    QByteArray saveWith(const Kind& kind, TIOBauteil& placed)
    {
        if (kind.other) {
            kind.other(placed);
            saveAs(QStringLiteral("Andere.prj"));
            const QByteArray other = FileBytes(chosenFile);
            give(kind, placed);
            saveAs(QStringLiteral("Neu.prj"));
            QByteArray bytes = FileBytes(chosenFile);
            EXPECT_EQ(bytes.size(), other.size()) << "the field is not one byte";
            qsizetype at = -1;
            for (qsizetype i = 0; i < bytes.size() && i < other.size(); ++i)
                if (bytes[i] != other[i]) {
                    EXPECT_EQ(at, -1) << "the records differ in more than one byte";
                    at = i;
                }
            EXPECT_GT(at, 0) << "the records do not differ";
            if (at > 0)
                bytes[at] = char(std::stoi(kind.value));
            return bytes;
        }
        give(kind, placed);
        saveAs(QStringLiteral("Neu.prj"));
        QByteArray bytes = FileBytes(chosenFile);
        if (kind.patch)
            kind.patch(bytes);
        return bytes;
    }

    // The row of the page that shows the field.
    static QComboBox* row(TDefault_Dlg& page, const char* caption)
    {
        for (TPropEditor* editor : page.PropScrollbox->Editors())
            if (editor->Prop().RowCaption == QToAnsi(QString::fromUtf8(caption)))
                return qobject_cast<QComboBox*>(editor->MainControl());
        return nullptr;
    }

    void walk(const Kind* begin, const Kind* end)
    {
        for (const Kind* k = begin; k != end; ++k) {
            const Kind& kind = *k;
            SCOPED_TRACE(kind.what);
            ASSERT_NO_FATAL_FAILURE(newProject(form->ProjectModified()));
            TIOBauteil* placed = addToSheet(kind.cls, QPoint(1000, 1000));
            ASSERT_NE(placed, nullptr);
            QByteArray written;
            try {
                written = saveWith(kind, *placed);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
                continue;
            }
            const std::string designator = placed->Designator();
            const int inputs = placed->InputCount, outputs = placed->OutputCount;
            {
                QFile file(program.dir.filePath(QStringLiteral("Neu.prj")));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(written);
            }
            ASSERT_NO_FATAL_FAILURE(newProject(false));
            messages.clear();
            chosenFile = program.dir.filePath(QStringLiteral("Neu.prj"));
            key(Qt::Key_L, Qt::ControlModifier);

            if (kind.rule == Rule::Refuse) {
                EXPECT_TRUE(form->Project().FileName().isEmpty()) << "opened";
                EXPECT_EQ(form->MainSheet()->ObjectCount(), 0);
                const QString told = messages.lastText();
                for (const std::string& part : {std::string("Ungültiger Eigenschaftswert"), designator,
                                                std::string(kind.field) + " = " + kind.value})
                    EXPECT_TRUE(told.contains(QString::fromStdString(part)))
                        << "the message \"" << told.toStdString() << "\" does not name " << part;
                continue;
            }

            ASSERT_EQ(form->Project().FileName(), chosenFile) << messages.lastText().toStdString();
            EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
            TPlatine& sheet = *form->MainSheet();
            ASSERT_FALSE(sheet.Objects().empty());
            auto* read = dynamic_cast<TIOBauteil*>(sheet.Objects().front().get());
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->InputCount, inputs);
            EXPECT_EQ(read->OutputCount, outputs);
            ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Wieder.prj")));
            EXPECT_EQ(SavedDifference(FileBytes(chosenFile), written), "the same bytes")
                << "opened and saved";

            // The page shows no entry for the value, and OK without an edit keeps it.
            if (*kind.field) {
                QString shown = QStringLiteral("(no page)");
                bool hasRow = false;
                openPage(
                    read,
                    [&](TDefault_Dlg& page) {
                        QComboBox* box = row(page, kind.field);
                        hasRow = box != nullptr;
                        shown = box ? box->currentText() : QStringLiteral("(no row)");
                    },
                    true);
                EXPECT_TRUE(hasRow) << "no row " << kind.field;
                EXPECT_EQ(shown.toStdString(), "") << "the page shows another entry";
                ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("Wieder.prj")));
                EXPECT_EQ(SavedDifference(FileBytes(chosenFile), written), "the same bytes")
                    << "OK on the page";
            }

            // A run starts with the value, steps and stops.
            key(Qt::Key_F9);
            EXPECT_TRUE(RunActive());
            for (int i = 0; i < 5; ++i)
                program.sim.Fire();
            stopRun(kind.what);
        }
    }
};

TEST_F(UnknownChoices, KeptWithThePinsAndWires)
{
    walk(std::begin(kKept), std::end(kKept));
}

TEST_F(UnknownChoices, LineSettingsAndComNumbersAreRefused)
{
    walk(std::begin(kSerialRefused), std::end(kSerialRefused));
}

TEST_F(UnknownChoices, ElementStylesAreRefused)
{
    walk(std::begin(kElementsRefused), std::end(kElementsRefused));
}

TEST_F(UnknownChoices, SettingsThatCannotRunAreRefused)
{
    walk(std::begin(kOthersRefused), std::end(kOthersRefused));
}

TEST_F(UnknownChoices, CountsBeyondTheClassAreRefused)
{
    walk(std::begin(kCountsRefused), std::end(kCountsRefused));
}

} // namespace
