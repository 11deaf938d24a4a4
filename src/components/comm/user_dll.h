#pragma once
// The user library component: code the user wrote, in a shared library with the entry points of
// user_library_api.h, run as a component. Opening a project never runs a library the user has not
// confirmed: an unconfirmed library keeps the component's record as read (pins included) and is bound only
// after the user agreed (a question at open, or the import dialog); confirmed paths are kept in the
// settings. A compiled program binds its own project's libraries.

#include <array>
#include <cstdint>
#include <functional>

#include <QString>
#include <QStringList>

#include "core/grundbt.h"
#include "platform/user_library.h"

namespace mx {

constexpr int kUserSlots = 101;        // array elements, and the most pins served
constexpr int kUserTextLength = 1000;  // characters of a text buffer (a zero follows)
constexpr int kUserNameBuffer = 256;

// 101 packed 10-byte extended values, as the plain entry points see them.
struct PackedExtendedArray {
    std::array<std::uint8_t, 10 * kUserSlots> bytes{};
    Extended Get(int i) const;
    void Set(int i, Extended v);
    std::uint8_t* Data() { return bytes.data(); }
};

// What the import dialog works on. The dialog calls the library's Configure and CConfigure on copies of the
// component's user arrays, which the component takes on OK.
struct UserLibraryDialogData {
    QString chosenFileName;
    PackedExtendedArray* userValues = nullptr;
    std::array<double, kUserSlots>* cUserValues = nullptr;
};
// The dialog lives with the widgets; the shell installs it. Answers the modal result (1 OK, 2 cancel).
using UserLibraryDialogHook = std::function<int(UserLibraryDialogData&)>;
UserLibraryDialogHook SetUserLibraryDialogHook(UserLibraryDialogHook hook);

// Asks the user whether the library at this path may run; the shell installs the question. Without it no
// unconfirmed library is bound.
using UserLibraryConfirmHook = std::function<bool(const QString& path)>;
UserLibraryConfirmHook SetUserLibraryConfirmHook(UserLibraryConfirmHook hook);

// Confirmed paths: "Settings/UserLibraries.ini" in the program folder (or the per-user folder).
bool UserLibraryConfirmed(const QString& path);
void ConfirmUserLibrary(const QString& path);
// Asks through the hook when not confirmed yet; a yes is remembered.
bool ConfirmUserLibraryOnce(const QString& path);

// A library bound by name: its 22 entry points (nullptr when missing).
struct UserLibraryEntries {
    using PlainInit = void (*)(std::uint8_t*, std::uint8_t*);
    using CInit = void (*)(double*, double*);
    using PlainCount = int (*)();
    using PlainCountEx = int (*)(std::uint8_t*);
    using CCountEx = int (*)(double*);
    using PlainName = void (*)(int, unsigned char*);
    using CName = void (*)(int, char*);
    using PlainRun = void (*)(std::uint8_t*, std::uint8_t*, std::uint8_t*);
    using CRun = void (*)(double*, double*, double*);
    using PlainRunEx = void (*)(std::uint8_t*, std::uint8_t*, std::uint8_t*, char**);
    using CRunEx = void (*)(double*, double*, double*, char**);
    using PlainConfig = void (*)(std::uint8_t*);
    using CConfig = void (*)(double*);

    PlainRun SimStart = nullptr, SimStop = nullptr;
    CRun CSimStart = nullptr, CSimStop = nullptr;
    PlainCount NumInputs = nullptr, NumOutputs = nullptr;
    PlainCountEx NumInputsEx = nullptr, NumOutputsEx = nullptr;
    CCountEx CNumInputsEx = nullptr, CNumOutputsEx = nullptr;
    PlainRun Calculate = nullptr;
    CRun CCalculate = nullptr;
    PlainRunEx CalculateEx = nullptr;
    CRunEx CCalculateEx = nullptr;
    PlainName InputName = nullptr, OutputName = nullptr;
    CName GetInputName = nullptr, GetOutputName = nullptr;
    PlainConfig Configure = nullptr;
    CConfig CConfigure = nullptr;
    PlainInit InitValues = nullptr;
    CInit CInitValues = nullptr;

    // Looks every entry point up (plain name, then with a leading underscore); clears them without a library.
    void Bind(const UserLibrary& library);
};

class TBTDLL : public TGrundBT {
    MX_CLASS(TBTDLL, TGrundBT)
public:
    static constexpr int kHelpContext = 18515;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void PaintSymbol(QPainter& canvas) override;
    void NameInputs() override;
    void NameOutputs() override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    int EditProperties() override;
    // The designator number is the library's element 100 of UserValues from the moment it is given, so that
    // the dialog and a run, which set that element, find it as stored.
    void SetNumber(int number) override;
    void Calculate() override;
    void ResetRun() override;
    void StopRun() override;
    AnsiString GetInfoText() const override;

    // Binds the library at `path` (the file name is kept also when loading fails) and takes its pins.
    void LoadUserDll(const QString& path);
    void UpdatePinCounts();
    bool Bound() const { return m_library.IsOpen(); }
    const UserLibraryEntries& Entries() const { return m_entries; }
    // The library a read project binds: the stored name as ResolveDataFile finds it (the compiler copies the
    // same); empty without a name.
    QString LibraryFile() const;

    AnsiString DllFileName;
    PackedExtendedArray InValues, OutValues, UserValues;
    std::array<double, kUserSlots> CInValues{}, COutValues{}, CUserValues{};
    std::array<char*, kUserSlots> TextPointers{};
    std::array<std::array<char, kUserTextLength + 1>, kUserSlots> TextBuffers{};

private:
    void readInputs(bool texts);
    void writeOutputs(bool fromC, bool texts);
    void userToC();
    void cToUser();
    void runPair(UserLibraryEntries::PlainRun plain, UserLibraryEntries::CRun c);
    int outputPin(int j) const { return OutputCount - 1 - j; }

    UserLibrary m_library;
    UserLibraryEntries m_entries;
};

} // namespace mx
