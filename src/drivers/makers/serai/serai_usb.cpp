/*
 * Drives an EZ-USB converter box as a device with one analog and three digital ports, and checks
 * the Intel-HEX firmware it runs on. At run start the device opens its link, parses the firmware
 * file chosen by port C's direction, and loads it while the 8051 is held in reset. Polling then
 * copies chip memory through the shared Reply buffer into the pins, and sends port C's value out
 * when that port is an output. Run stop puts the 8051 back into reset before dropping the link.
 * Device number 0 means no box, and start, poll and stop then do no transfers.
 */
#include "drivers/makers/serai/serai_usb.h"

#include <QFile>

#include "core/hex_text.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/device_helpers.h"
#include "io/pin_edit.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/message.h"
#include "platform/text.h"
#include "platform/usb_transports.h"

namespace mx {

MX_CLASS_IMPL(TSerai812USBAnalogInPort)
MX_CLASS_IMPL(TSerai812USBPortA)
MX_CLASS_IMPL(TSerai812USBPortB)
MX_CLASS_IMPL(TSerai812USBPortC)
MX_CLASS_IMPL(TSerai812_USB)

namespace {

constexpr std::uint16_t kResults = 0x0200;
constexpr std::uint16_t kPortPins = 0x7F99;
// Directly follows the sixteen result bytes, 0x0200 to 0x020F, so writing it leaves the results
// alone.
constexpr std::uint16_t kPortCValue = 0x0210;
// A firmware text larger than this cannot be an image for the 8051's RAM.
constexpr qint64 kLargestHexFile = 1 << 20;

const QString kSettingsFile = QStringLiteral("Settings\\SERAI.ini");

// Accepts both letter cases and returns -1 for anything else, which the parser turns into an
// error.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

// Works on a local RAM copy and moves it into `image` only at the end record, so a failed parse
// leaves the caller's image unchanged. Gaps between records stay zero.
bool ParseFirmwareHex(const QByteArray& text, std::vector<std::uint8_t>& image, QString& error)
{
    std::vector<std::uint8_t> ram(kEzUsbRamSize, 0);
    std::size_t length = 0;
    int lineNumber = 0;
    for (const QByteArray& raw : text.split('\n')) {
        ++lineNumber;
        const QByteArray line = raw.trimmed();
        if (line.isEmpty())
            continue;
        // Returns false so that each check can leave the parser with `return fail(...)`; the
        // message carries the 1-based line number, blank lines included.
        auto fail = [&](const char* what) {
            error = QStringLiteral("line %1: %2").arg(lineNumber).arg(QLatin1String(what));
            return false;
        };
        // The shortest record is a colon plus five bytes, 11 characters. The colon makes every
        // valid length odd, so an even one would leave half a byte.
        if (line[0] != ':' || line.size() < 11 || line.size() % 2 == 0)
            return fail("not an Intel-HEX record");
        std::vector<std::uint8_t> bytes;
        for (qsizetype i = 1; i + 1 < line.size(); i += 2) {
            const int hi = hexDigit(line[i]), lo = hexDigit(line[i + 1]);
            if (hi < 0 || lo < 0)
                return fail("not a hexadecimal digit");
            bytes.push_back(std::uint8_t(hi * 16 + lo));
        }
        const std::size_t count = bytes[0];
        // The five extra bytes are the count, two address bytes, the type and the checksum: a
        // count of 3 needs 8 bytes. The copy below relies on this to stay inside the record.
        if (bytes.size() != count + 5)
            return fail("byte count does not match the record");
        // The sum wraps at 256 and includes the checksum byte, so a correct record gives 0: the
        // end record 00 00 00 01 FF adds up to 256.
        std::uint8_t sum = 0;
        for (std::uint8_t b : bytes)
            sum = std::uint8_t(sum + b);
        if (sum != 0)
            return fail("checksum is wrong");
        const std::uint32_t address = std::uint32_t(bytes[1]) << 8 | bytes[2];
        switch (bytes[3]) {
        case 0x00:
            // The end may touch the limit but not pass it: 16 bytes at 0x1FF0 end at 0x2000 and
            // fit, 17 do not.
            if (address + count > kEzUsbRamSize)
                return fail("load address lies beyond the 8051 RAM");
            std::copy(bytes.begin() + 4, bytes.begin() + 4 + std::ptrdiff_t(count), ram.begin() + address);
            // Records may come in any address order, so the length follows the highest end seen,
            // not the last record.
            length = std::max<std::size_t>(length, address + count);
            break;
        // Parsing stops here; lines after the end record are not looked at.
        case 0x01:
            if (length == 0)
                return fail("the image holds no data");
            ram.resize(length);
            image = std::move(ram);
            return true;
        // Extended address records are refused too, so a load address is always the plain 16-bit
        // one.
        default:
            return fail("record type is not data or end of file");
        }
    }
    error = QStringLiteral("the end record is missing");
    return false;
}

// ---- ports

void TSerai812USBAnalogInPort::Create()
{
    inherited::Create();
    const AnsiString prefix = LangText("Analog ", "Analogue ", "Analogique ");
    for (int n = 0; n < 8; ++n) {
        TPin& pin = AddPin(prefix + std::to_string(n) + " (S1-" + std::to_string(n + 1) + ")",
                           "An" + std::to_string(n), 0, 4.095L, false);
        // 4096 raw steps span 0 to 4.095, so one count stands for 0.001.
        pin.RawMin = 0;
        pin.RawMax = 4095;
    }
}

// The order of the pins matters: polling takes pin 0 from bit 4 of the port byte and pin 1 from
// bit 5.
void TSerai812USBPortA::Create()
{
    inherited::Create();
    Name = "Port A";
    SetIsInput(true);
    AddPin("Port A-Bit 4 (S2-11)", "PA4", 0, kHigh, false);
    AddPin("Port A-Bit 5 (S2-12)", "PA5", 0, kHigh, false);
}

// Pin k belongs to bit 5 + k, which the polling loop depends on.
void TSerai812USBPortB::Create()
{
    inherited::Create();
    Name = "Port B";
    SetIsInput(true);
    AddPin("Port B-Bit 5 (S2-6)", "PB5", 0, kHigh, false);
    AddPin("Port B-Bit 6 (S2-7)", "PB6", 0, kHigh, false);
    AddPin("Port B-Bit 7 (S2-8)", "PB7", 0, kHigh, false);
}

// Pin n is bit n, so the port can be moved as a whole byte. It starts as an input; the device
// switches the direction later.
void TSerai812USBPortC::Create()
{
    inherited::Create();
    Name = "Port C";
    SetIsInput(true);
    for (int n = 0; n < 8; ++n)
        AddPin("Port C-Bit " + std::to_string(n) + " (S3-" + std::to_string(n + 1) + ")", "PC" + std::to_string(n),
               0, kHigh, false);
}

// ---- device

TSerai812_USB::~TSerai812_USB() = default;

void TSerai812_USB::Create()
{
    inherited::Create();
    Name = "SERAI 8/12 USB";
    // Polling and SetPortCMode address the ports by index: 0 analog, 1 port A, 2 port B, 3 port C.
    // The mode call below therefore has to come after all four are added.
    AddPort<TSerai812USBAnalogInPort>();
    AddPort<TSerai812USBPortA>();
    AddPort<TSerai812USBPortB>();
    AddPort<TSerai812USBPortC>();
    BaseAddress = 0;
    SetPortCMode(false);
}

void TSerai812_USB::SetPortCMode(bool output)
{
    PortCOutput = output;
    Ports[3]->SetIsInput(!output);
    // Rebuilt after the direction change so that the flat list reflects the new side of port C's
    // pins.
    BuildFlatPinList();
}

QString TSerai812_USB::FirmwareFile(bool portCOutput)
{
    auto ini = OpenProgramIni(kSettingsFile);
    return ini->ReadString(QStringLiteral("Firmware"), portCOutput ? QStringLiteral("Output") : QStringLiteral("Input"));
}

void TSerai812_USB::SetFirmwareFile(bool portCOutput, const QString& path)
{
    auto ini = OpenProgramIni(kSettingsFile);
    ini->WriteString(QStringLiteral("Firmware"), portCOutput ? QStringLiteral("Output") : QStringLiteral("Input"),
                     path);
    if (!ini->UpdateFile())
        ShowMessage(FileMessageText(QStringLiteral("SERAI 8/12 USB"),
                                    Lang3Q("Die Datei kann nicht geschrieben werden:", "The file cannot be written:",
                                           "Impossible d'écrire dans le fichier :"),
                                    ini->FileName(), ini->ErrorString()),
                    QStringLiteral("SERAI 8/12 USB"), MB_ICONWARNING);
}

bool TSerai812_USB::writeMemoryByte(std::uint16_t address, std::uint8_t value)
{
    return m_link && m_link->WriteMemory(address, &value, 1);
}

// Each read fills Reply from its start and overwrites the one before, so a caller must use the
// bytes before reading again. A count above the buffer size fails without a transfer.
bool TSerai812_USB::readMemory(std::uint16_t address, std::size_t count)
{
    return m_link && count <= sizeof Reply && m_link->ReadMemory(address, Reply, count);
}

bool TSerai812_USB::loadFirmware(std::vector<std::uint8_t>& image, QString& error) const
{
    const QString path = FirmwareFile(PortCOutput);
    const QString lead = AnsiToQ(LangText("Firmware-Datei", "Firmware file", "Fichier du firmware"));
    if (path.isEmpty()) {
        error = lead +
                QStringLiteral(" (Port C %1): ")
                    .arg(AnsiToQ(PortCOutput ? Translate("Ausgang") : Translate("Eingang"))) +
                AnsiToQ(LangText("keine angegeben", "none named", "aucun indiqué"));
        return false;
    }
    QFile file(path);
    // One branch serves two failures; whether the file is open tells below if it was too large or
    // could not be opened.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestHexFile) {
        error = lead + QStringLiteral(" \"%1\": %2").arg(path, file.isOpen() ? QStringLiteral("too large")
                                                                               : file.errorString());
        return false;
    }
    QString why;
    if (!ParseFirmwareHex(file.readAll(), image, why)) {
        error = lead + QStringLiteral(" \"%1\": %2").arg(path, why);
        return false;
    }
    return true;
}

// Polling can fail on every tick, so the flag lets only the first failure through; SimStart clears
// it.
void TSerai812_USB::reportFailure(const QString& text)
{
    if (m_reported)
        return;
    m_reported = true;
    TellDeviceFailure(Name, text);
}

void TSerai812_USB::SimStart()
{
    Inert = false;
    m_reported = false;
    if (BaseAddress == 0)
        return;
    // Port C values are masked to 8 bits and can never equal this, so the first poll of a run
    // always writes the output.
    LastPortC = 0xFFFF;
    // An absent box is the first thing to know: its pins keep their values whatever the firmware files hold.
    m_link = GetEzUsbBus().Open(BaseAddress - 1);
    if (!m_link) {
        Inert = true;
        reportFailure(QStringLiteral("SERAI USB #%1: %2")
                          .arg(BaseAddress)
                          .arg(AnsiToQ(LangText("nicht gefunden", "not found", "introuvable"))));
        return;
    }
    // The whole image is read and checked before the box is touched.
    std::vector<std::uint8_t> image;
    QString error;
    if (!loadFirmware(image, error)) {
        Inert = true;
        m_link.reset();
        reportFailure(error);
        return;
    }
    // Reset comes first, so the 8051 does not execute RAM while it is being overwritten. A failed
    // reset write skips the download.
    const bool loaded = writeMemoryByte(kEzUsbCpuControl, 1) && m_link->WriteMemory(0, image.data(), image.size());
    if (!loaded || !writeMemoryByte(kEzUsbCpuControl, 0)) {
        // Without its firmware the 8051 must not run: it stays in reset.
        Inert = true;
        reportFailure(QStringLiteral("SERAI USB: ") +
                      AnsiToQ(LangText("Laden der Firmware fehlgeschlagen", "firmware download failed",
                                       "chargement du firmware échoué")));
        return;
    }
    inherited::SimStart();
}

void TSerai812_USB::SimStop()
{
    if (BaseAddress == 0)
        return;
    inherited::SimStop();
    // Must precede the release of the link, since the write goes through it.
    if (m_link)
        writeMemoryByte(kEzUsbCpuControl, 1);
    m_link.reset();
}

void TSerai812_USB::MachEsJetzt()
{
    if (BaseAddress == 0 || !m_link)
        return;
    // Polls at most once per clock tick, however often it is called.
    const std::uint32_t now = GetClock().TickCount();
    if (now == LastTick)
        return;
    LastTick = now;
    auto failed = [this] { reportFailure(QStringLiteral("SERAI USB: ") + AnsiToQ(LangText("Übertragung fehlgeschlagen", "transfer failed", "transfert échoué"))); };
    if (!readMemory(kResults, 16))
        return failed();
    TIOPort& analog = *Ports[0];
    // The first byte of each pair carries the upper eight bits and the second is added below them:
    // 0x80 and 0x05 give 128 * 16 + 5 = 2053.
    for (int i = 0; i < 8; ++i)
        analog.Pin(i).SetRawValue(std::uint16_t(Reply[2 * i] * 16 + Reply[2 * i + 1]));
    // The three bytes are ports A, B and C in that order; the analog bytes in Reply are gone after
    // this.
    if (!readMemory(kPortPins, 3))
        return failed();
    TIOPort& portC = *Ports[3];
    if (PortCOutput) {
        const std::uint16_t v = portC.ReadWord16() & 0xFF;
        if (v != LastPortC) {
            if (!writeMemoryByte(kPortCValue, std::uint8_t(v)))
                return failed();
            // Stored only after a successful write, so a failed value is tried again on the next
            // poll.
            LastPortC = v;
        }
    } else {
        portC.WriteWord16(Reply[2]);
    }
    TIOPort& portA = *Ports[1];
    portA.Pin(0).SetLogic((Reply[0] & 0x10) != 0);
    portA.Pin(1).SetLogic((Reply[0] & 0x20) != 0);
    TIOPort& portB = *Ports[2];
    // With 0xA0 in the port B byte, bits 5 and 7 are set: pins 0 and 2 go high and pin 1 low.
    for (int k = 0; k < 3; ++k)
        portB.Pin(k).SetLogic((Reply[1] >> (5 + k) & 1u) != 0);
}

void TSerai812_USB::getKonfigData()
{
    inherited::getKonfigData();
    std::vector<TIOPort*> ports;
    for (auto& port : Ports)
        ports.push_back(port.get());
    SetPortliste(ports);
    DeviceEdit = BaseAddress;
    PortCEdit = PortCOutput ? 1 : 0;
    FirmwareInput = QToAnsi(FirmwareFile(false));
    FirmwareOutput = QToAnsi(FirmwareFile(true));
    if (!Dialog)
        return;
    // "Kein" takes index 0, so the row index is the device number itself and needs no conversion
    // in ApplyConfig.
    std::vector<AnsiString> devices{Translate("Kein")};
    for (int n = 1; n <= 9; ++n)
        devices.push_back("SERAI USB #" + std::to_string(n));
    Dialog->AddComboRow(TranslateU("Gerät"), DeviceEdit, devices, 130);
    // Port C's direction moves its pins between the component's sides: not during a run.
    if (!LayoutFixed())
        Dialog->AddComboRow("Port C", PortCEdit, {Translate("Eingang"), Translate("Ausgang")}, 130);
    const AnsiString filter = "Intel-HEX (*.hex;*.ihx)|*.hex;*.ihx";
    Dialog->AddFileRow("Firmware (Port C " + Translate("Eingang") + ")", FirmwareInput, 0, 250, filter, "hex");
    Dialog->AddFileRow("Firmware (Port C " + Translate("Ausgang") + ")", FirmwareOutput, 0, 250, filter, "hex");
}

void TSerai812_USB::ApplyConfig()
{
    inherited::ApplyConfig();
    BaseAddress = DeviceEdit;
    // The ports take the box at once, as a read of the connections gives it to them.
    UpdatePorts();
    SetPortCMode(PortCEdit == 1);
    // The settings file is written only for a path that differs from the stored one.
    if (AnsiToQ(FirmwareInput) != FirmwareFile(false))
        SetFirmwareFile(false, AnsiToQ(FirmwareInput));
    if (AnsiToQ(FirmwareOutput) != FirmwareFile(true))
        SetFirmwareFile(true, AnsiToQ(FirmwareOutput));
}

// Only the port C mode goes into the stream; the device number is kept with the connections and
// the firmware paths in the settings file.
void TSerai812_USB::writeToStream(TWriter& writer)
{
    inherited::writeToStream(writer);
    writer.WriteBoolean(PortCOutput);
}

void TSerai812_USB::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    // Goes through the setter so that the port's direction and the flat pin list match the loaded
    // flag.
    SetPortCMode(reader.ReadBoolean());
}

void TSerai812_USB::SaveConnection(IniFile& file, const QString& section)
{
    file.WriteString(section, QStringLiteral("Name"), AnsiToQ(Name));
    file.WriteString(section, QStringLiteral("Device"), AnsiToQ(WordToHex4(std::uint32_t(BaseAddress))));
}

void TSerai812_USB::LoadConnection(IniFile& file, const QString& section)
{
    // A missing entry reads as "0000", which selects no device.
    BaseAddress =
        HexToWord(QToAnsi(file.ReadString(section, QStringLiteral("Device"), QStringLiteral("0000"))));
    UpdatePorts();
}

} // namespace mx
