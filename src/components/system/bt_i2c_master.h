#pragma once
// I2C master driven bit by bit through logic pins. A falling edge on "|NOW" expands the program into a queue
// of micro-steps; one micro-step runs per clock event (each change of "CLK", or every step with the internal
// clock). "/SCL" and "/SDA" pull the bus lines low while HIGH; "SDA" reads the data line back. One busy flag
// is shared by every master of the program, so only one runs a program at a time.

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "core/grundbt.h"

namespace mx {

// What the program editor shows and changes.
struct I2CEditorData {
    std::vector<int> program;
    bool internalClock = true;
    int loopCount = 1;
};

// The program editor lives with the widgets; the shell installs it. The hook returns the dialog's modal
// result (1 OK, 2 cancel) and changes the data only on OK. Without a hook the page answers cancel.
using I2CEditorHook = std::function<int(I2CEditorData& data)>;
// Installs the hook and returns the previous one.
I2CEditorHook SetI2CEditorHook(I2CEditorHook hook);

class TBT_I2C_Master : public TGrundBT {
    MX_CLASS(TBT_I2C_Master, TGrundBT)
public:
    enum Input { kSdaIn = 0, kSclIn = 1, kAdr = 2, kWr = 3, kClk = 4, kNow = 5 };
    enum Output { kErr = 0, kBsy = 1, kRd = 2, kSclOut = 3, kSdaOut = 4 };
    static constexpr int kHelpContext = 18757;
    static constexpr std::uint32_t kAckTimeoutMs = 1000;
    static constexpr int kMinLoops = 1;
    static constexpr int kMaxLoops = 100000;

    TBT_I2C_Master() = default;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    void CheckStoredPins() const override;
    int EditProperties() override;
    void Calculate() override;
    void ResetRun() override;

    // Stored.
    std::vector<int> Program;
    bool InternalClock = true;
    int LoopCount = 1;

    // Run state.
    std::deque<std::uint8_t> Queue;
    bool PreviousStart = false;
    bool PreviousClock = false;
    AnsiString ReceivedText;
    AnsiString WriteText;
    int WriteIndex = 1;
    std::uint8_t ReceiveRegister = 0;
    int LoopCounter = 0;
    std::uint32_t AckWaitStart = 0; // tick count; 0 while no wait is timed

    // The program-wide busy flag.
    static bool BusBusy();
    static void SetBusBusy(bool busy);

private:
    void startProgram();
    void microStep();
};

} // namespace mx
