/*
 * Turns a control name and class id into an object whose calls go through C function pointers
 * taken from a shared library. CreateControl asks the one installed provider, which binds the
 * library on first use and wraps the raw object so that its destructor releases it. Call, Get and
 * Put on that object all end in Invoke, which turns a nonzero return code into a ControlError. A
 * provider must be installed before the first control is created.
 */
#include "platform/control_provider.h"

#include <map>
#include <vector>

#include "platform/vendor_library.h"

namespace mx {

namespace {

std::unique_ptr<ControlProvider>& installed()
{
    static std::unique_ptr<ControlProvider> provider;
    return provider;
}

// One provider library and its four entry points; kept for the program's life, since controls made from it
// may live until the end.
struct ProviderLibrary {
    explicit ProviderLibrary(const std::string& name) : lib(name + ".so") {}
    VendorLibrary lib;
    mxctl_create_fn create = nullptr;
    mxctl_invoke_fn invoke = nullptr;
    mxctl_release_fn release = nullptr;

    bool Bind()
    {
        // The create pointer doubles as the "bound" mark. It is assigned only after the version
        // matched and all three entry points were found, so a failed attempt leaves it null and
        // the next Create tries again.
        if (create)
            return true;
        if (!lib.Load())
            return false;
        const auto version = lib.Resolve<mxctl_version_fn>("mxctl_version");
        if (!version || version() != MXCTL_ABI_VERSION)
            return false;
        auto c = lib.Resolve<mxctl_create_fn>("mxctl_create");
        auto i = lib.Resolve<mxctl_invoke_fn>("mxctl_invoke");
        auto r = lib.Resolve<mxctl_release_fn>("mxctl_release");
        if (!c || !i || !r)
            return false;
        invoke = i;
        release = r;
        create = c;
        return true;
    }
};

class LibraryControl : public ControlObject {
public:
    LibraryControl(void* object, mxctl_invoke_fn invoke, mxctl_release_fn release)
        : m_object(object), m_invoke(invoke), m_release(release)
    {
    }
    ~LibraryControl() override { m_release(m_object); }

    mxctl_value Invoke(std::int32_t dispid, std::int32_t kind, mxctl_value* args, int argc) override
    {
        // A call that sets no result hands back MXCTL_EMPTY, which CtlNumber reads as 0.
        mxctl_value result{MXCTL_EMPTY, 0, {}};
        const std::int32_t rc = m_invoke(m_object, dispid, kind, args, argc, &result);
        if (rc != 0)
            throw ControlError("control call " + std::to_string(dispid) + " failed (" + std::to_string(rc) + ")");
        return result;
    }

private:
    void* m_object;
    mxctl_invoke_fn m_invoke;
    mxctl_release_fn m_release;
};

class LibraryControlProvider : public ControlProvider {
public:
    std::unique_ptr<ControlObject> Create(const std::string& controlName, const std::string& classId) override
    {
        if (controlName.empty())
            return nullptr;
        // The entry stays in the map even when binding fails; the key is the name as written, so
        // "X" and "x" get separate entries.
        auto& slot = m_libraries[controlName];
        if (!slot)
            slot = std::make_unique<ProviderLibrary>(controlName);
        if (!slot->Bind())
            return nullptr;
        void* object = slot->create(classId.c_str());
        if (!object)
            return nullptr;
        return std::make_unique<LibraryControl>(object, slot->invoke, slot->release);
    }

private:
    std::map<std::string, std::unique_ptr<ProviderLibrary>> m_libraries;
};

mxctl_value invokeList(ControlObject& control, std::int32_t dispid, std::int32_t kind,
                       std::initializer_list<mxctl_value> args)
{
    // The elements of an initializer list are const while Invoke takes writable arguments, hence
    // the copy. What a control writes into a byref argument lands in this copy and is lost on
    // return; a caller that needs it must call Invoke with its own array.
    std::vector<mxctl_value> list(args);
    return control.Invoke(dispid, kind, list.data(), int(list.size()));
}

} // namespace

double CtlNumber(const mxctl_value& x)
{
    switch (x.type) {
    case MXCTL_I16:
    case MXCTL_I32:
        return x.v.i;
    case MXCTL_BOOL:
        return x.v.i != 0 ? 1 : 0;
    case MXCTL_F32:
        return x.v.f;
    case MXCTL_F64:
        return x.v.d;
    default:
        return 0;
    }
}

bool CtlTrue(const mxctl_value& x)
{
    // Follows the numeric reading, so 0.5 is true while a text is false, whatever it says.
    return CtlNumber(x) != 0;
}

mxctl_value ControlObject::Call(std::int32_t dispid, std::initializer_list<mxctl_value> args)
{
    return invokeList(*this, dispid, MXCTL_METHOD, args);
}

mxctl_value ControlObject::Get(std::int32_t dispid, std::initializer_list<mxctl_value> indexes)
{
    return invokeList(*this, dispid, MXCTL_GET, indexes);
}

void ControlObject::Put(std::int32_t dispid, std::initializer_list<mxctl_value> indexesAndValue)
{
    invokeList(*this, dispid, MXCTL_PUT, indexesAndValue);
}

ControlProvider* GetControlProvider()
{
    return installed().get();
}

void SetControlProvider(std::unique_ptr<ControlProvider> provider)
{
    // The previous provider is destroyed here, along with its map of libraries.
    installed() = std::move(provider);
}

void InstallLibraryControlProvider()
{
    SetControlProvider(std::make_unique<LibraryControlProvider>());
}

std::unique_ptr<ControlObject> CreateControl(const std::string& controlName, const std::string& classId)
{
    ControlProvider* provider = GetControlProvider();
    if (!provider)
        return nullptr;
    // Callers have a single failure to handle: an exception from the provider ends as null too.
    try {
        return provider->Create(controlName, classId);
    } catch (...) {
        return nullptr;
    }
}

} // namespace mx
