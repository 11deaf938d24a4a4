/*
 * Keeps one binding record for each of two libraries and fills its table of function pointers on
 * request. The accessors return a reference to the table inside the static record, so callers may
 * hold it: loading and resetting change the contents, not the address. A failed load leaves the
 * loaded flag false and the pointers null.
 */
#include "drivers/makers/ch341/ch341_binding.h"

#include "platform/vendor_library.h"

namespace mx {

namespace {

struct Binding {
    explicit Binding(const char* file) : lib(file) {}
    VendorLibrary lib;
    CH341Api api;
    bool loaded = false;

    // The signature is deduced from the field alone, so the field's type must match the entry
    // point; the compiler cannot check the name against it.
    template <class F> void resolve(F& fn, const char* name) { fn = lib.Resolve<F>(name); }
    void reset()
    {
        // The pointers are cleared before the unload, so none is left pointing into a library that
        // is gone.
        api = CH341Api{};
        loaded = false;
        lib.Unload();
    }
};

Binding& ch341()
{
    static Binding b("CH341DLL.dll");
    return b;
}

Binding& vanta9()
{
    static Binding b("UVanta9DLL.dll");
    return b;
}

} // namespace

const CH341Api& CH341()
{
    return ch341().api;
}

bool CH341Loaded()
{
    return ch341().loaded;
}

bool LoadCH341Library()
{
    Binding& b = ch341();
    if (b.loaded)
        return true;
    if (!b.lib.Load())
        return false;
    CH341Api& a = b.api;
    b.resolve(a.OpenDevice, "CH341OpenDevice");
    b.resolve(a.CloseDevice, "CH341CloseDevice");
    b.resolve(a.MemWriteAddr0, "CH341MemWriteAddr0");
    b.resolve(a.MemWriteAddr1, "CH341MemWriteAddr1");
    b.resolve(a.MemReadAddr0, "CH341MemReadAddr0");
    b.resolve(a.MemReadAddr1, "CH341MemReadAddr1");
    b.resolve(a.EppReadData, "CH341EppReadData");
    b.resolve(a.EppWriteData, "CH341EppWriteData");
    b.resolve(a.EppReadAddr, "CH341EppReadAddr");
    b.resolve(a.EppWriteAddr, "CH341EppWriteAddr");
    b.resolve(a.EppSetAddr, "CH341EppSetAddr");
    b.resolve(a.GetStatus, "CH341GetStatus");
    b.resolve(a.GetInput, "CH341GetInput");
    b.resolve(a.SetOutput, "CH341SetOutput");
    b.resolve(a.Set_D5_D0, "CH341Set_D5_D0");
    b.resolve(a.StreamI2C, "CH341StreamI2C");
    b.resolve(a.ReadI2C, "CH341ReadI2C");
    b.resolve(a.WriteI2C, "CH341WriteI2C");
    b.resolve(a.ReadEEPROM, "CH341ReadEEPROM");
    b.resolve(a.WriteEEPROM, "CH341WriteEEPROM");
    b.resolve(a.SetStream, "CH341SetStream");
    b.resolve(a.BitStreamSPI, "CH341BitStreamSPI");
    b.resolve(a.StreamSPI4, "CH341StreamSPI4");
    b.resolve(a.StreamSPI3, "CH341StreamSPI3");
    // Means that the library is loaded, not that each name was found; a missing name leaves just
    // its own pointer null.
    b.loaded = true;
    return true;
}

const CH341Api& Vanta9()
{
    return vanta9().api;
}

bool Vanta9Loaded()
{
    return vanta9().loaded;
}

bool LoadVanta9Library()
{
    Binding& b = vanta9();
    if (b.loaded)
        return true;
    if (!b.lib.Load())
        return false;
    // The other fields of this table stay null, so code that is handed it must test a pointer
    // before the call.
    b.resolve(b.api.OpenDevice, "CH341OpenDevice");
    b.resolve(b.api.CloseDevice, "CH341CloseDevice");
    b.resolve(b.api.SetOutput, "CH341SetOutput");
    b.loaded = true;
    return true;
}

void ResetCH341BindingForTest()
{
    ch341().reset();
}

void ResetVanta9BindingForTest()
{
    vanta9().reset();
}

} // namespace mx
