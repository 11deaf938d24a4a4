#pragma once
// Signals turned into messages: (function code, value) pairs to the companion signal generator on every
// change of an input, and a configured hot key played into the program's own front panel on input edges.

#include <cstdint>
#include <functional>

#include "core/grundbt.h"
#include "core/hotkey.h"

namespace mx {

// The front panel's key handlers as the hot-key sender sees them: `down` true for the key-down handler.
// The shell installs it with the panel; without one the sender's edges go nowhere.
using PanelKeyHook = std::function<void(bool down, std::uint16_t key, std::uint8_t shift)>;
PanelKeyHook SetPanelKeyHook(PanelKeyHook hook);

class TBtSendMessage : public TGrundBT {
    MX_CLASS(TBtSendMessage, TGrundBT)
public:
    static constexpr int kHelpContext = 18565;
    static constexpr int kFunctionCount = 54;
    static constexpr Extended kStartValue = -30000;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    AnsiString GetInfoText() const override;
    int EditProperties() override;
    void ResetRun() override;
    void Calculate() override;

    // The page's list: entry n as "n - text".
    static std::vector<AnsiString> FunctionEntries();

    Extended LastValue = kStartValue;
    std::uint16_t FunctionCode = 33;
};

class TBTHotkey_Senden : public TGrundBT {
    MX_CLASS(TBTHotkey_Senden, TGrundBT)
public:
    static constexpr int kHelpContext = 18868;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    int EditProperties() override;
    void Calculate() override;

    THotkey Hotkey;
    bool PreviousLevel = false;
};

} // namespace mx
