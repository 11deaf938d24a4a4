/*
 * Binds the Meilhaus card libraries by name and keeps the entry points of each in a table of
 * function pointers. A MeLibrary object guards each table: the first successful load fills it
 * through a resolve function, later loads return at once, and a failed one leaves everything
 * unbound for another try. Callers read the tables through const references, so after an unload
 * they find null pointers there instead of old addresses. The 8254 counter functions use separate
 * tables and library objects, one per card type.
 */
#include "drivers/makers/meilhaus/me_binding.h"

#include <array>

namespace mx {

bool MeLibrary::Load(void (*resolve)(const VendorLibrary&))
{
    if (m_loaded)
        return true;
    if (!m_lib.Load())
        return false;
    // An entry point that is not found does not make the load fail: the library counts as bound
    // and that one pointer stays null.
    resolve(m_lib);
    m_loaded = true;
    return true;
}

void MeLibrary::Unload(void (*clear)())
{
    if (!m_loaded)
        return;
    // The table is emptied before the library is freed, so no pointer into unloaded code is left
    // in it. A second call returns above without running `clear`.
    clear();
    m_loaded = false;
    m_lib.Unload();
}

namespace {

template <class F> void bind(F& slot, const VendorLibrary& lib, const char* name)
{
    // F comes from the slot, so the declaration in the table's struct decides the signature of the
    // call; nothing here checks it against the library.
    slot = lib.Resolve<F>(name);
}

// ---- ME4000

Me4000Api g_me4000;
MeLibrary& me4000Lib()
{
    // Created on first use, so it is ready whatever the order in which static objects of other
    // files are set up.
    static MeLibrary lib("ME4000.dll");
    return lib;
}
void resolveMe4000(const VendorLibrary& lib)
{
    bind(g_me4000.AISingle, lib, "me4000AISingle");
    bind(g_me4000.AIDigitToVolt, lib, "me4000AIDigitToVolt");
    bind(g_me4000.AOVoltToDigit, lib, "me4000AOVoltToDigit");
    bind(g_me4000.AOSingle, lib, "me4000AOSingle");
    bind(g_me4000.DIOConfig, lib, "me4000DIOConfig");
    bind(g_me4000.DIOGetByte, lib, "me4000DIOGetByte");
    bind(g_me4000.DIOSetByte, lib, "me4000DIOSetByte");
    // Set while resolving, so only a library that was really bound gets an unloader.
    SetLibraryUnloader(BoundLibrary::ME4000, [] { UnloadME4000Library(); });
}

// ---- ME630

Me630Api g_me630;
MeLibrary& me630Lib()
{
    static MeLibrary lib("ME630.dll");
    return lib;
}
void resolveMe630(const VendorLibrary& lib)
{
    // These names start with an underscore, unlike those of the other libraries, and must be spelt
    // exactly so to be found.
    bind(g_me630.DIGetTTLByte, lib, "_me630DIGetTTLByte");
    bind(g_me630.DIGetOptoByte, lib, "_me630DIGetOptoByte");
    bind(g_me630.DOSetRelayWord, lib, "_me630DOSetRelayWord");
    bind(g_me630.DIGetRelayWord, lib, "_me630DIGetRelayWord");
    SetLibraryUnloader(BoundLibrary::ME630, [] { UnloadME630Library(); });
}

// ---- ME9x

Me9xApi g_me9x;
MeLibrary& me9xLib()
{
    static MeLibrary lib("ME9x_32.dll");
    return lib;
}
void resolveMe9x(const VendorLibrary& lib)
{
    bind(g_me9x.Me94DisableInt, lib, "me94DisableInt");
    bind(g_me9x.Me96DisableInt, lib, "me96DisableInt");
    bind(g_me9x.Me94DIGetByte, lib, "me94DIGetByte");
    bind(g_me9x.Me96DIGetByte, lib, "me96DIGetByte");
    bind(g_me9x.Me95DOSetByte, lib, "me95DOSetByte");
    bind(g_me9x.Me96DOSetByte, lib, "me96DOSetByte");
    SetLibraryUnloader(BoundLibrary::ME9x, [] { UnloadME9xLibrary(); });
}

// ---- ME1400

Me1400Api g_me1400;
MeLibrary& me1400Lib()
{
    static MeLibrary lib("ME1400.dll");
    return lib;
}
void resolveMe1400(const VendorLibrary& lib)
{
    bind(g_me1400.EnableInt, lib, "me1400EnableInt");
    bind(g_me1400.DisableInt, lib, "me1400DisableInt");
    bind(g_me1400.DIOSetPortDirection, lib, "me1400DIOSetPortDirection");
    bind(g_me1400.DIGetByte, lib, "me1400DIGetByte");
    bind(g_me1400.DOSetByte, lib, "me1400DOSetByte");
    SetLibraryUnloader(BoundLibrary::ME1400, [] { UnloadME1400Library(); });
}

// ---- ME8100

Me8100Api g_me8100;
MeLibrary& me8100Lib()
{
    static MeLibrary lib("ME8100.dll");
    return lib;
}
void resolveMe8100(const VendorLibrary& lib)
{
    bind(g_me8100.EnableInt, lib, "me8100EnableInt");
    bind(g_me8100.DisableInt, lib, "me8100DisableInt");
    bind(g_me8100.DIGetWord, lib, "me8100DIGetWord");
    bind(g_me8100.DOSetWord, lib, "me8100DOSetWord");
    bind(g_me8100.SetSinkSourceMode, lib, "me8100SetSinkSourceMode");
    bind(g_me8100.TristateON, lib, "me8100DIOSetTristateON");
    bind(g_me8100.TristateOFF, lib, "me8100DIOSetTristateOFF");
    SetLibraryUnloader(BoundLibrary::ME8100, [] { UnloadME8100Library(); });
}

// ---- ME1000

Me1000Api g_me1000;
MeLibrary& me1000Lib()
{
    static MeLibrary lib("ME1000.dll");
    return lib;
}
void resolveMe1000(const VendorLibrary& lib)
{
    bind(g_me1000.DIGetLong, lib, "me1000DIGetLong");
    bind(g_me1000.DOSetLong, lib, "me1000DOSetLong");
    bind(g_me1000.DIOSetPortDirection, lib, "me1000DIOSetPortDirection");
}

// ---- 8254 slots

std::array<Me8254Api, kMe8254Slots> g_me8254;
// Gives ME8254() something lasting to refer to when the card type has no slot; all its pointers
// are null.
const Me8254Api kNo8254{};
// These objects are separate from the ones above, even for the same DLL. ME8254Loaded(0) can be
// true while ME1400Loaded() is false, and UnloadME1400Library leaves the counter functions bound.
MeLibrary& me8254Lib(int slot)
{
    static MeLibrary libs[kMe8254Slots] = {MeLibrary("ME1400.dll"),
                                           MeLibrary("ME4000.dll"),
                                           MeLibrary("ME8100.dll")};
    return libs[slot];
}
// The slot is a template argument because Load takes a plain function pointer, which cannot carry
// a slot number along.
template <int Slot> void resolve8254(const VendorLibrary& lib)
{
    static const char* const kNames[kMe8254Slots][3] = {
        {"me1400CntWrite", "me1400CntRead", "me1400CntInitSrc"},
        {"me4000CntWrite", "me4000CntRead", nullptr},
        {"me8100CntWrite", "me8100CntRead", nullptr},
    };
    Me8254Api& api = g_me8254[Slot];
    bind(api.CntWrite, lib, kNames[Slot][0]);
    bind(api.CntRead, lib, kNames[Slot][1]);
    // A card without this function has a null name, which must not reach the lookup; its pointer
    // stays null.
    if (kNames[Slot][2])
        bind(api.CntInitSrc, lib, kNames[Slot][2]);
}

} // namespace

const Me4000Api& ME4000() { return g_me4000; }
bool ME4000Loaded() { return me4000Lib().Loaded(); }
bool LoadME4000Library() { return me4000Lib().Load(resolveMe4000); }
void UnloadME4000Library() { me4000Lib().Unload([] { g_me4000 = {}; }); }

const Me630Api& ME630() { return g_me630; }
bool ME630Loaded() { return me630Lib().Loaded(); }
bool LoadME630Library() { return me630Lib().Load(resolveMe630); }
void UnloadME630Library() { me630Lib().Unload([] { g_me630 = {}; }); }

const Me9xApi& ME9x() { return g_me9x; }
bool ME9xLoaded() { return me9xLib().Loaded(); }
bool LoadME9xLibrary() { return me9xLib().Load(resolveMe9x); }
void UnloadME9xLibrary() { me9xLib().Unload([] { g_me9x = {}; }); }

const Me1400Api& ME1400() { return g_me1400; }
bool ME1400Loaded() { return me1400Lib().Loaded(); }
bool LoadME1400Library() { return me1400Lib().Load(resolveMe1400); }
void UnloadME1400Library() { me1400Lib().Unload([] { g_me1400 = {}; }); }

const Me8100Api& ME8100() { return g_me8100; }
bool ME8100Loaded() { return me8100Lib().Loaded(); }
bool LoadME8100Library() { return me8100Lib().Load(resolveMe8100); }
void UnloadME8100Library() { me8100Lib().Unload([] { g_me8100 = {}; }); }

const Me1000Api& ME1000() { return g_me1000; }
bool ME1000Loaded() { return me1000Lib().Loaded(); }
bool LoadME1000Library() { return me1000Lib().Load(resolveMe1000); }

const Me8254Api& ME8254(int cardType)
{
    return cardType >= 0 && cardType < kMe8254Slots ? g_me8254[std::size_t(cardType)] : kNo8254;
}

bool ME8254Loaded(int cardType)
{
    // The range is tested first because me8254Lib indexes its array unchecked.
    return cardType >= 0 && cardType < kMe8254Slots && me8254Lib(cardType).Loaded();
}

bool LoadME8254Functions(int cardType)
{
    // Entry n must be the instantiation for slot n, or one card's functions would land in
    // another's table.
    static void (*const kResolve[kMe8254Slots])(const VendorLibrary&) = {resolve8254<0>, resolve8254<1>,
                                                                          resolve8254<2>};
    if (cardType < 0 || cardType >= kMe8254Slots)
        return false;
    return me8254Lib(cardType).Load(kResolve[cardType]);
}

void ResetMeilhausBindingsForTest()
{
    UnloadME4000Library();
    UnloadME630Library();
    UnloadME9xLibrary();
    UnloadME1400Library();
    UnloadME8100Library();
    me1000Lib().Unload([] { g_me1000 = {}; });
    // The callback cannot capture the slot, so it clears nothing and the whole table is emptied
    // after the loop.
    for (int slot = 0; slot < kMe8254Slots; ++slot)
        me8254Lib(slot).Unload([] {});
    g_me8254 = {};
    // The ME-1000 and the 8254 slots are not listed because they set no unloader.
    for (BoundLibrary b : {BoundLibrary::ME4000, BoundLibrary::ME630, BoundLibrary::ME9x, BoundLibrary::ME1400,
                           BoundLibrary::ME8100})
        SetLibraryUnloader(b, {});
}

} // namespace mx
