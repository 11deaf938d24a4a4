#pragma once
// Binding of the CH341 USB bridge's library "CH341DLL.dll", shared by the generic CH341 device and the
// maker's CH341-based modules, and the separate binding of the Vanta9 module's own library "UVanta9DLL.dll",
// which offers three of the same entry points. Each is loaded on first use and kept for the program's life.
//
// Every entry point takes the device index first and answers a 32-bit Boolean (non-zero = success), except
// OpenDevice (a handle, unused) and CloseDevice. Integer arguments are 32-bit, the I2C device and the EEPROM
// memory type are bytes. Lengths passed by reference come back as the count the library transferred.

#include <cstdint>

namespace mx {

struct CH341Api {
    using U32 = std::uint32_t;
    using B32 = std::int32_t;
    using OpenDeviceFn = void* (*)(U32 index);
    using CloseDeviceFn = void (*)(U32 index);
    using TransferFn = B32 (*)(U32 index, void* buffer, U32* length);
    using SetAddrFn = B32 (*)(U32 index, U32 address);
    using StatusFn = B32 (*)(U32 index, U32* status);
    using SetOutputFn = B32 (*)(U32 index, U32 enable, U32 direction, U32 data);
    using SetD5D0Fn = B32 (*)(U32 index, U32 direction, U32 data);
    using StreamI2CFn = B32 (*)(U32 index, U32 writeLength, void* writeBuffer, U32 readLength, void* readBuffer);
    using ReadI2CFn = B32 (*)(U32 index, std::uint8_t device, U32 address, std::uint8_t* byte);
    using WriteI2CFn = B32 (*)(U32 index, std::uint8_t device, U32 address, U32 data);
    using EepromFn = B32 (*)(U32 index, std::uint8_t memoryType, U32 address, U32 length, void* buffer);
    using SetStreamFn = B32 (*)(U32 index, U32 mode);
    using BitStreamSPIFn = B32 (*)(U32 index, U32 length, void* buffer);
    using StreamSPIFn = B32 (*)(U32 index, U32 chipSelect, U32 length, void* buffer);

    // Null while unbound or when the library lacks the name; callers check before calling.
    OpenDeviceFn OpenDevice = nullptr;
    CloseDeviceFn CloseDevice = nullptr;
    TransferFn MemWriteAddr0 = nullptr;
    TransferFn MemWriteAddr1 = nullptr;
    TransferFn MemReadAddr0 = nullptr;
    TransferFn MemReadAddr1 = nullptr;
    TransferFn EppReadData = nullptr;
    TransferFn EppWriteData = nullptr;
    TransferFn EppReadAddr = nullptr;
    TransferFn EppWriteAddr = nullptr;
    SetAddrFn EppSetAddr = nullptr;
    StatusFn GetStatus = nullptr;
    StatusFn GetInput = nullptr;
    SetOutputFn SetOutput = nullptr;
    SetD5D0Fn Set_D5_D0 = nullptr;
    StreamI2CFn StreamI2C = nullptr;
    ReadI2CFn ReadI2C = nullptr;
    WriteI2CFn WriteI2C = nullptr;
    EepromFn ReadEEPROM = nullptr;
    EepromFn WriteEEPROM = nullptr;
    SetStreamFn SetStream = nullptr;
    BitStreamSPIFn BitStreamSPI = nullptr;
    StreamSPIFn StreamSPI4 = nullptr;
    StreamSPIFn StreamSPI3 = nullptr;
};

// "CH341DLL.dll": all 24 entry points.
const CH341Api& CH341();
bool CH341Loaded();
// True at once when bound; otherwise loads the library and resolves the names. False while the library is
// missing, so the next call tries again.
bool LoadCH341Library();

// "UVanta9DLL.dll": OpenDevice, CloseDevice and SetOutput only; its own loaded flag.
const CH341Api& Vanta9();
bool Vanta9Loaded();
bool LoadVanta9Library();

// For tests: forget the bindings.
void ResetCH341BindingForTest();
void ResetVanta9BindingForTest();

} // namespace mx
