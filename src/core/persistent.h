#pragma once
// Root of every class that files name: components, the text label, devices. A class carries a static
// description (name, parent, factory) so that the registry can create it from the name stored in a file.
//
// Objects are built in two phases, as the stored formats assume: the C++ constructor only makes the object,
// then the virtual Create() sets it up. Inside Create() virtual calls reach the most derived class (a
// component takes its label from its own display name there), which a C++ constructor could not do.

#include <memory>
#include <string>

namespace mx {

class TPersistent;

struct TClassInfo {
    const char* name;
    const TClassInfo* parent; // nullptr for TPersistent
    TPersistent* (*factory)();

    // This class or one of its ancestors is `base`.
    bool InheritsFrom(const TClassInfo& base) const;
};

class TPersistent {
public:
    virtual ~TPersistent() = default;
    TPersistent(const TPersistent&) = delete;
    TPersistent& operator=(const TPersistent&) = delete;

    // The virtual constructor; overrides call the parent's Create() first.
    virtual void Create() {}

    static const TClassInfo& StaticClassInfo();
    virtual const TClassInfo& ClassInfo() const { return StaticClassInfo(); }
    std::string ClassName() const { return ClassInfo().name; }
    bool InheritsFrom(const TClassInfo& other) const;

protected:
    TPersistent() = default;
};

// Creates an object of a class and runs its virtual constructor.
template <class T>
std::unique_ptr<T> NewObject()
{
    std::unique_ptr<T> p(static_cast<T*>(T::StaticClassInfo().factory()));
    p->Create();
    return p;
}

} // namespace mx

// In the class body: MX_CLASS(TBTAnd, TGrundBT)
#define MX_CLASS(Cls, Parent)                                                                                \
public:                                                                                                      \
    using inherited = Parent;                                                                                \
    static const ::mx::TClassInfo& StaticClassInfo();                                                        \
    const ::mx::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

// In one .cpp file: MX_CLASS_IMPL(TBTAnd)
#define MX_CLASS_IMPL(Cls)                                                                                   \
    const ::mx::TClassInfo& Cls::StaticClassInfo()                                                           \
    {                                                                                                        \
        static const ::mx::TClassInfo info{#Cls, &inherited::StaticClassInfo(),                             \
                                           []() -> ::mx::TPersistent* { return new Cls(); }};                \
        return info;                                                                                         \
    }
