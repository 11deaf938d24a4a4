/*
 * Keeps one process-wide table of the card library's entry points, and a fixed table of card
 * names. LoadQLib fills the table and only then raises the loaded flag; the two accessors just
 * report that shared state and load nothing themselves. Code that uses the table therefore needs a
 * successful LoadQLib first, and a null test for the entry it wants.
 */
#include "drivers/makers/quancom/qlib_binding.h"

#include <array>

#include "platform/vendor_library.h"

namespace mx {

namespace {

VendorLibrary& library()
{
    // Built at the first call rather than at program start, so it does not depend on the
    // initialisation order of other globals.
    static VendorLibrary lib("QLIB32.dll");
    return lib;
}

QlibApi g_api;
bool g_loaded = false;

// clang-format off
const std::array<const char*, 114> kCardNames = {
    "PAR8DA", "UNITIMER", "PAR12AD", "PDAC4", "PAD12", "sPAD16", "PAD12DAC4", "PAD16DAC4", "PUNIREL", "ADGVT12",
    "ADGVT16", "PAR16AD", "PREL8", "PREL16", "POPTOREL16", "POPTO16IN", "PWDOG", "POPTOLCA", "WATCHDOG",
    "PTTL24IO", "PROTO1", "PROTO2", "PAR8R", "PAR8O", "PAR48IO", "PAR2DA", "DAC4", "OPTORELTTL", "OPTOREL16",
    "OPTOMOS", "OPTOLCALC", "OPTOLCA", "OPTO16IN", "DAC4UI", "DAC16BITDUAL", "ADI1", "ADI2", "AD12BIT",
    "C3X32BIT", "R220V", "REL16", "REL8", "REL8UM", "TIMER9", "TIMER9LCA", "TTL24IO", "WATCHDOG3", "MFB51",
    "TAP13PCI", "TAP13ISA", "USBWDOG1", "USBWDOG2", "USBWDOG3", "GPIB", "PCIGPIB", "USBGPIB", "PCITTL32",
    "PCIOPTOREL16", "PCIOPTO16IO", "PCIOPTO16IOLC", "PCIREL16", "PCIPROTO", "USBOPTOREL16", "USBOPTO16IO",
    "USBREL8", "USBOPTO8", "PCIAD16DAC4", "USBREL8LC", "USBOPTO8LC", "LOGICANALYZER", "TASTMAUS1", "PCIWDOG3",
    "PCIWDOG4", "USBOPTOREL32", "USBOPTOIO32", "PCIEXT64", "PCITTL64", "USBFLASH", "USBAD8LC", "USBOPTOIN64",
    "USBOPTOOUT64", "USBREL64", "PCITTL64FIFO", "PCIDAC416", "USBAD8DAC2", "SEROPTOREL32", "SERREL64",
    "ETHOPTOREL32", "ETHREL64", "USBOPTOREL8", "USBOPTOIO8", "USBAD8DAC214", "USBTTL24", "ETHOPTO64IN",
    "ETHOPTO64OUT", "ETHOPTO32IO", "ETHOPTOREL16", "ETHOPTO16IO", "ETHOPTOREL8", "ETHOPTO8IO", "SEROPTO64IN",
    "SEROPTO64OUT", "SEROPTO32IO", "SEROPTOREL16", "SEROPTO16IO", "SEROPTOREL8", "SEROPTO8IO", "USBPROTO1",
    "USBCAN1", "USBSPIMON", "USBSPIANA", "USBCOUNTER1", "PCIEXPTTL128", "PCIEXPPROTO1"};
// clang-format on

} // namespace

const QlibApi& Qlib()
{
    return g_api;
}

bool QlibLoaded()
{
    return g_loaded;
}

bool LoadQLib()
{
    // Each device calls this again; after the first success the call costs one test and leaves the
    // table as it is.
    if (g_loaded)
        return true;
    VendorLibrary& lib = library();
    if (!lib.Load())
        return false;
    // Success means only that the library loaded. A single unresolved name does not make the
    // binding fail; it shows up later as a null entry in a table that counts as loaded.
    g_api.OpenCard = lib.Resolve<QlibApi::OpenCardFn>("QAPIExtOpenCard");
    g_api.CloseCard = lib.Resolve<QlibApi::CloseCardFn>("QAPIExtCloseCard");
    // The writers up to 32 bits share one signature, which lets a port pick them from an array by
    // function number; the 64-bit one has its own type.
    g_api.WriteDO1 = lib.Resolve<QlibApi::WriteDOFn>("QAPIExtWriteDO1");
    g_api.WriteDO8 = lib.Resolve<QlibApi::WriteDOFn>("QAPIExtWriteDO8");
    g_api.WriteDO16 = lib.Resolve<QlibApi::WriteDOFn>("QAPIExtWriteDO16");
    g_api.WriteDO32 = lib.Resolve<QlibApi::WriteDOFn>("QAPIExtWriteDO32");
    g_api.WriteDO64 = lib.Resolve<QlibApi::WriteDO64Fn>("QAPIExtWriteDO64");
    g_api.ReadDI1 = lib.Resolve<QlibApi::ReadDIFn>("QAPIExtReadDI1");
    g_api.ReadDI8 = lib.Resolve<QlibApi::ReadDIFn>("QAPIExtReadDI8");
    g_api.ReadDI16 = lib.Resolve<QlibApi::ReadDIFn>("QAPIExtReadDI16");
    g_api.ReadDI32 = lib.Resolve<QlibApi::ReadDIFn>("QAPIExtReadDI32");
    g_api.ReadDI64 = lib.Resolve<QlibApi::ReadDI64Fn>("QAPIExtReadDI64");
    g_api.WriteDA = lib.Resolve<QlibApi::WriteDAFn>("QAPIExtWriteDA");
    g_api.LatchDA = lib.Resolve<QlibApi::LatchDAFn>("QAPIExtLatchDA");
    g_api.ReadAD = lib.Resolve<QlibApi::ReadADFn>("QAPIExtReadAD");
    g_api.GetLastErrorStringEx = lib.Resolve<QlibApi::ErrorStringFn>("QAPIGetLastErrorStringEx");
    g_api.Special = lib.Resolve<QlibApi::SpecialFn>("QAPIExtSpecial");
    g_loaded = true;
    return true;
}

std::string QuancomCardName(int id)
{
    // The sign is tested before the cast, as a negative id would turn into a huge index. With 114
    // names, id 113 is the last real one and 114 gives "RESERVED".
    if (id < 0 || id >= int(kCardNames.size()))
        return "RESERVED";
    return kCardNames[std::size_t(id)];
}

void ResetQLibBindingForTest()
{
    // The pointers are cleared before the unload, so the table is already empty when the library's
    // code goes away.
    g_api = QlibApi{};
    g_loaded = false;
    library().Unload();
}

} // namespace mx
