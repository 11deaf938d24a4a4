#pragma once
// TBTHotkey_Empfangen: a component without a panel element whose output is HIGH while its key combination is
// held in the front-panel window during a run. The window hands every key to ReceiverKeyDown/ReceiverKeyUp,
// which pass it to all receivers alive.

#include <cstdint>
#include <vector>

#include "core/grundbt.h"
#include "core/hotkey.h"

namespace mx {

class TBTHotkey_Empfangen : public TGrundBT {
    MX_CLASS(TBTHotkey_Empfangen, TGrundBT)
public:
    ~TBTHotkey_Empfangen() override;
    void Create() override;
    void PaintSymbol(QPainter& canvas) override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    int EditProperties() override;
    void ResetRun() override;
    void NameOutputs() override;
    AnsiString GetDisplayName() const override;
    void CheckStoredPins() const override;

    THotkey Hotkey;

protected:
    TBTHotkey_Empfangen() = default;
};

// Every receiver alive, in creation order.
const std::vector<TBTHotkey_Empfangen*>& HotkeyReceivers();

// A key pressed (virtual-key code, shift byte) or released in the front-panel window during a run.
void ReceiverKeyDown(std::uint16_t key, std::uint8_t shift);
void ReceiverKeyUp(std::uint16_t key);

} // namespace mx
