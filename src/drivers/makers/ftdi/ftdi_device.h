#pragma once
// The D2XX binding of the FTDI-based USB boxes and their base device. The binding resolves its fifty slots
// once and is released at program end; the device base selects one attached device by its USB description
// (the k-th match, counted from 1 in D2XX index order, kept in the base address) and opens and closes it.

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/makers/ftdi/d2xx.h"
#include "io/io_interface.h"

namespace mx {

constexpr int kD2xxSlotCount = 50;

const D2xxApi& D2xx();
bool D2XXLoaded();
// True at once when bound; otherwise loads "FTD2XX.DLL" (false while missing) and resolves the fifty slots;
// installs the unload that the program runs at its end.
bool LoadD2XXLibrary();
void UnloadD2XXLibrary();
// The slots that were found (for diagnostics): 0 while unbound.
int D2xxBoundSlots();

// The text of a D2XX status after a call name, as the message shows it ("GetFTDeviceCount - Device not
// found..."); empty for status 0.
AnsiString FTStatusMessage(const AnsiString& callName, FtStatus status);
// Shows that text in an error box; nothing for status 0.
void FTStatusText(const AnsiString& callName, FtStatus status);

// The attached devices as last listed: their number and their descriptions by D2XX index.
std::uint32_t& FtdiDeviceCount();
std::vector<std::string>& FtdiDeviceList();
// Asks the bound library for the number of devices into FtdiDeviceCount; a failing status is shown (the count
// keeps its last value). Answers the status. Does not bind the library.
FtStatus GetFTDeviceCount();

class TFTDIPort : public TIOPort {
    MX_CLASS(TFTDIPort, TIOPort)
};

class TFTDIDevice : public TIOInterface {
    MX_CLASS(TFTDIDevice, TIOInterface)
public:
    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    // The base run start: counts and lists the devices, opens the selected one and starts the ports; without
    // a match the ports do not run. Derived devices call it after CheckD2XX.
    void SimStart() override;
    void SimStop() override;
    AnsiString Praefix() const override { return "LPT"; }
    AnsiString BiboName() const override { return "FTDI"; }
    AnsiString Beschriftung() const override { return BiboName(); }

    // Binds the library; when it is missing shows the driver message and answers false.
    bool CheckD2XX();
    // The D2XX index of the selected device, or -1; fills the device list first when it is empty.
    int FindDevice();

    std::string DescriptionFilter; // empty: every device
    FtHandle Handle = nullptr;
    std::vector<AnsiString> Choices; // the device row's items while the page is open
};

} // namespace mx
