/* A stand-in for the ROBO Interface library: two controllers (handles 0x100 and 0x101), a transfer area the
 * test reads and writes through FakeFt_Area, and a log of the calls. Built with FAKE_FT_OTHER_NAMES it names
 * the device count and the distance-sensor entry as other versions of the library do. */
#include <stdint.h>

#include "support/fake_call_log.h"

static uint8_t g_area[256];
static const char* const g_names[2] = {"ROBO Interface", "ROBO I/O Extension"};

int32_t InitFtLib(void)
{
    fakeLogLine("InitFtLib");
    return 0;
}

int32_t CloseFtLib(void)
{
    fakeLogLine("CloseFtLib");
    return 0;
}

int32_t InitFtUsbDeviceList(void)
{
    fakeLogLine("InitFtUsbDeviceList");
    return 0;
}

#ifdef FAKE_FT_OTHER_NAMES
uint32_t GetNumFtUsbDevice(void)
#else
uint32_t GetAnzFtUsbDevice(void)
#endif
{
    fakeLogLine("DeviceCount");
    return 2;
}

uintptr_t GetFtUsbDeviceHandle(int32_t index)
{
    fakeLogLine("GetFtUsbDeviceHandle(%d)", index);
    return index >= 0 && index < 2 ? 0x100 + (uintptr_t)index : 0;
}

const char* GetFtLongNameStrg(uintptr_t handle)
{
    return handle >= 0x100 && handle < 0x102 ? g_names[handle - 0x100] : "";
}

const char* GetFtShortNameStrg(uintptr_t handle)
{
    return handle ? "ROBO" : "";
}

int32_t OpenFtUsbDevice(uintptr_t handle)
{
    fakeLogLine("OpenFtUsbDevice(%#lx)", (unsigned long)handle);
    return handle ? 0 : (int32_t)0xE0001018u;
}

int32_t CloseFtDevice(uintptr_t handle)
{
    fakeLogLine("CloseFtDevice(%#lx)", (unsigned long)handle);
    return 0;
}

#ifdef FAKE_FT_OTHER_NAMES
int32_t SetFtDistanceSensorMode(uintptr_t handle, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
                                int32_t f, int32_t g)
#else
int32_t SetDistanceSensorMode(uintptr_t handle, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
                              int32_t f, int32_t g)
#endif
{
    fakeLogLine("DistanceSensorMode(%#lx,%d,%d,%d,%d,%d,%d,%d)", (unsigned long)handle, a, b, c, d, e, f, g);
    return 0;
}

int32_t StartFtTransferArea(uintptr_t handle, void* notify)
{
    fakeLogLine("StartFtTransferArea(%#lx,%d)", (unsigned long)handle, notify != 0);
    return 0;
}

int32_t StopFtTransferArea(uintptr_t handle)
{
    fakeLogLine("StopFtTransferArea(%#lx)", (unsigned long)handle);
    return 0;
}

void* GetFtTransferAreaAddress(uintptr_t handle)
{
    fakeLogLine("GetFtTransferAreaAddress(%#lx)", (unsigned long)handle);
    return g_area;
}

uint8_t* FakeFt_Area(void)
{
    return g_area;
}
