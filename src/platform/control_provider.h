#pragma once
// Makers' automation controls (objects their software drives by dispatch ids) reach the drivers through one
// seam: the installed ControlProvider makes a control by its name and class id; the driver then calls it by
// dispatch id (methods, indexed properties, plain properties) and frees it by dropping the object. Start-up
// installs the provider of shared libraries with the C interface of platform/control_abi.h; without a
// provider, or when a control's library or class is missing, Create answers null ("control not installed").

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/control_abi.h"

namespace mx {

// A control call that failed (the control's own error); the drivers catch it where their step goes on.
class ControlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Argument and result values.
inline mxctl_value CtlI16(int v)
{
    mxctl_value x{MXCTL_I16, 0, {}};
    x.v.i = std::int16_t(v);
    return x;
}
inline mxctl_value CtlI32(std::int32_t v)
{
    mxctl_value x{MXCTL_I32, 0, {}};
    x.v.i = v;
    return x;
}
inline mxctl_value CtlF32(float v)
{
    mxctl_value x{MXCTL_F32, 0, {}};
    x.v.f = v;
    return x;
}
inline mxctl_value CtlF64(double v)
{
    mxctl_value x{MXCTL_F64, 0, {}};
    x.v.d = v;
    return x;
}
inline mxctl_value CtlBool(bool v)
{
    mxctl_value x{MXCTL_BOOL, 0, {}};
    x.v.i = v ? 1 : 0;
    return x;
}
// The text must outlive the call.
inline mxctl_value CtlText(const char* utf8)
{
    mxctl_value x{MXCTL_TEXT, 0, {}};
    x.v.text = utf8;
    return x;
}
// The same value, passed by reference: the control may change it.
inline mxctl_value CtlRef(mxctl_value x)
{
    x.byref = 1;
    return x;
}
// A result as a number (a Boolean gives 1 or 0; a text or none gives 0).
double CtlNumber(const mxctl_value& x);
bool CtlTrue(const mxctl_value& x);

class ControlObject {
public:
    virtual ~ControlObject() = default;
    // One call; throws ControlError when it fails. `args` may be changed by the control (byref arguments).
    virtual mxctl_value Invoke(std::int32_t dispid, std::int32_t kind, mxctl_value* args, int argc) = 0;

    mxctl_value Call(std::int32_t dispid, std::initializer_list<mxctl_value> args = {});
    mxctl_value Get(std::int32_t dispid, std::initializer_list<mxctl_value> indexes = {});
    // Indexes first, the value last.
    void Put(std::int32_t dispid, std::initializer_list<mxctl_value> indexesAndValue);
};

class ControlProvider {
public:
    virtual ~ControlProvider() = default;
    // The control, or null when it is not installed or cannot be made. Never throws.
    virtual std::unique_ptr<ControlObject> Create(const std::string& controlName, const std::string& classId) = 0;
};

// The installed provider (null: none), and installing one (null removes it).
ControlProvider* GetControlProvider();
void SetControlProvider(std::unique_ptr<ControlProvider> provider);
// Installs the provider of shared libraries: control "X" is "libX.so" or "X.so" in the drivers folder or the
// system library folders (platform/vendor_library.h); a library still missing is looked for again at the next
// Create.
void InstallLibraryControlProvider();

// Creates a control through the installed provider; null without one or when it cannot be made.
std::unique_ptr<ControlObject> CreateControl(const std::string& controlName, const std::string& classId);

} // namespace mx
