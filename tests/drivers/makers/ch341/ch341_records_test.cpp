/*
 * Exercises the stream format and the fixed identity of the CH341 family of devices. Devices are
 * written to a byte array by save and read by load into a second, newly built object, so each
 * value that matches has passed through the stream. ownFieldBytes measures how much a device class
 * adds to the framework's record, which pins the record size. The second test compares names,
 * labels and pin counts, then passes a device's connection entry through an ini file.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include "core/stream.h"
#include "drivers/makers/ch341/ch341a.h"
#include "drivers/makers/ch341/vanta9.h"
#include "drivers/makers/ch341/zetrix_adc.h"
#include "drivers/makers/ch341/zetrix_outputs.h"
#include "platform/ini_file.h"

using namespace mx;

namespace {

QByteArray save(TIOInterface& d)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    TWriter writer(buffer, 4096);
    d.writeToStream(writer);
    // The writer works through a 4096-byte buffer, so its pending bytes must be pushed out before
    // the array is returned.
    writer.FlushBuffer();
    return bytes;
}

// Taking the bytes by value gives QBuffer a modifiable array of its own, which lives until the
// read is finished.
void load(TIOInterface& d, QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TReader reader(buffer, 4096);
    d.readFromStream(reader);
}

// The record of a fresh device of class D with its own fields after the framework's part.
template <class D> std::size_t ownFieldBytes()
{
    // One device is written twice: through its own override, and further down through a qualified
    // base call that bypasses virtual dispatch. The difference in size is what the class itself
    // adds.
    auto d = NewObject<D>();
    QByteArray all = save(*d);
    QByteArray framework;
    {
        QBuffer buffer(&framework);
        buffer.open(QIODevice::WriteOnly);
        TWriter writer(buffer, 4096);
        d->TIOInterface::writeToStream(writer);
        writer.FlushBuffer();
    }
    // The subtraction means something only if the framework part is a true prefix. A shorter full
    // record would also wrap to a huge unsigned number.
    EXPECT_TRUE(all.startsWith(framework));
    return std::size_t(all.size() - framework.size());
}

} // namespace

TEST(CH341Records, OwnFieldsFollowTheFrameworkPartAndComeBack)
{
    // Integers of the stream: tag and value (an Integer that fits a byte takes two bytes, up to 16 bits three).
    EXPECT_EQ(ownFieldBytes<TCH341A>(), 2u);            // function index 0
    EXPECT_EQ(ownFieldBytes<TZetrix_ADC>(), 3u + 2u);    // 4095, 0
    // This class starts with a Reference of 700, which is too large for a byte as well: three
    // bytes, then two for the delay of 0.
    EXPECT_EQ(ownFieldBytes<TZetrix_ADC_PT100>(), 3u + 2u);
    EXPECT_EQ(ownFieldBytes<TZetrix_DAC>(), 0u);
    EXPECT_EQ(ownFieldBytes<TZetrix_Tresk>(), 0u);
    EXPECT_EQ(ownFieldBytes<TUSBVanta9>(), 0u);

    auto a = NewObject<TCH341A>();
    a->Function = 17;
    a->BaseAddress = 200;
    auto b = NewObject<TCH341A>();
    load(*b, save(*a));
    EXPECT_EQ(b->Function, 17);
    EXPECT_EQ(b->BaseAddress, 200);
    EXPECT_EQ(b->OutputCount, 6); // the port's mixed directions come back pin by pin
    EXPECT_EQ(b->GetInputPinLabel(5), "ERR");

    auto adc = NewObject<TZetrix_ADC>();
    adc->Reference = 5000;
    adc->RequestDelay = 250;
    // The class adds just two integers of its own to the record, so this pin value has to travel
    // in the framework part.
    adc->Port->Pin(5).DriverData[zadc::dataDisabled] = 1;
    auto adc2 = NewObject<TZetrix_ADC>();
    load(*adc2, save(*adc));
    EXPECT_EQ(adc2->Reference, 5000);
    EXPECT_EQ(adc2->RequestDelay, 250);
    EXPECT_EQ(adc2->Port->Pin(5).DriverData[zadc::dataDisabled], 1);

    auto pt = NewObject<TZetrix_ADC_PT100>();
    pt->RequestDelay = 40;
    pt->Port->Pin(2).DriverData[zadc::dataShunt] = 470;
    auto pt2 = NewObject<TZetrix_ADC_PT100>();
    load(*pt2, save(*pt));
    // Reference was never assigned here, so the class's own starting value must survive the round
    // trip.
    EXPECT_EQ(pt2->Reference, 700);
    EXPECT_EQ(pt2->RequestDelay, 40);
    EXPECT_EQ(pt2->Port->Pin(2).DriverData[zadc::dataShunt], 470);
}

TEST(CH341Records, NamesAndLayouts)
{
    struct Case {
        // The owning pointer makes a Case move-only, so the loop below takes each one by
        // reference.
        std::unique_ptr<TIOInterface> device;
        const char* name;
        const char* prefix;
        const char* library;
        const char* symbol;
        const char* port;
        std::size_t pins;
    };
    Case cases[] = {
        {NewObject<TCH341A>(), "CH341A", "CH341A-", "CH341A", "CH341A", "Parameter", 12},
        {NewObject<TUSBVanta9>(), "USB-Vanta9", "USBVanta9-", "Zetrix\rUSB-Vanta9", "USB-Vanta9", "DIGITAL OUT", 9},
        {NewObject<TZetrix_DAC>(), "USB DAC", "DAC-", "Zetrix\rUSB DAC", "DAC", "DAC", 2},
        {NewObject<TZetrix_ADC>(), "USB ADC", "ADC-", "Zetrix\rUSB ADC", "ADC", "ADC", 12},
        {NewObject<TZetrix_ADC_PT100>(), "USB ADC (PT100)", "ADC-", "Zetrix\rUSB ADC(PT100)", "PT100 @ ADC", "TEMP", 4},
        {NewObject<TZetrix_Tresk>(), "USB Tresk", "Tresk-", "Zetrix\rUSB Tresk", "REL", "REL", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.device->Name, c.name);
        EXPECT_EQ(c.device->Praefix(), c.prefix);
        EXPECT_EQ(c.device->BiboName(), c.library);
        EXPECT_EQ(c.device->Beschriftung(), c.symbol);
        // This has to be an ASSERT, because the lines after it index Ports[0].
        ASSERT_EQ(c.device->Ports.size(), 1u);
        EXPECT_EQ(c.device->Ports[0]->Pins.size(), c.pins);
        // The port name is a plain char pointer; wrapping it in std::string compares the text
        // instead of the addresses.
        if (std::string(c.port) != "Parameter") { // translated
            EXPECT_EQ(c.device->Ports[0]->Name, c.port);
        }
    }
    auto g = NewObject<TCH341A>();
    EXPECT_EQ(g->OutputCount, 6);
    EXPECT_EQ(g->GetOutputPinLabel(4), "$w");
    EXPECT_EQ(g->GetOutputPinLabel(5), "|CLK");
    EXPECT_EQ(g->GetInputPinLabel(4), "$r");
    EXPECT_EQ(g->GetInputPinLabel(5), "ERR");
    auto v = NewObject<TUSBVanta9>();
    EXPECT_EQ(v->Ports[0]->Pin(8).Name, "OUT 8  - Pin 1");
    EXPECT_TRUE(v->GeneralHelpTopic);

    QTemporaryDir dir;
    IniFile ini(dir.filePath("c.ini"));
    // The address is stored as four hexadecimal digits, so 0x1F becomes "001F".
    v->BaseAddress = 0x1F;
    v->SaveConnection(ini, "V");
    EXPECT_EQ(ini.ReadString("V", "Device"), QStringLiteral("001F"));
    EXPECT_EQ(ini.ReadString("V", "Name"), QStringLiteral("USB-Vanta9"));
    // Nothing was saved under this section, so loading must fall back to 0, and the port's copy of
    // the address must follow the device's.
    v->LoadConnection(ini, "none");
    EXPECT_EQ(v->BaseAddress, 0);
    EXPECT_EQ(v->Ports[0]->BaseAddress, 0);
}
