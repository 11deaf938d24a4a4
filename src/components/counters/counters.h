#pragma once
// Synchronous up/down counters of 4, 8 and 16 bits and decade counters, plain and with parallel load.
// The count moves on the HIGH-to-LOW edge of "|CK"; "/ENT" and "/ENP" enable counting on HIGH despite their
// bar, "/RCO" shows the carry computed one step earlier, "/LD" loads while LOW (level, not edge) and "/RST"
// wins over everything.

#include <cstdint>

#include "core/grundbt.h"

namespace mx {

// What distinguishes one counter class from another.
struct CounterDesc {
    const char* shortName;
    int width;              // number of Q outputs (and of D inputs when loadable)
    int terminal;           // highest count: 15, 255, 65535 or 9
    bool loadable;          // "/LD" and the data inputs
    bool keepsCount;        // carries the count across runs under "Z"
    const char* name[3];    // type name, UTF-8, German / English / French
    const char* caption[3]; // symbol caption by language
};

// Shared behaviour; each registered class only picks its description. Not a class of its own in the registry.
class TBTCounterBase : public TGrundBT {
public:
    enum Input { kClock = 0, kReset = 1, kUpDown = 2, kEnT = 3, kEnP = 4, kLoad = 5, kData0 = 6 };
    enum Output { kRco = 0, kQTop = 1 };

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void SaveState(IniFile& file, const AnsiString& sheetPath) override;
    void LoadState(IniFile& file, const AnsiString& sheetPath, int flags) override;
    void Calculate() override;
    bool TellsInStep() const override { return false; }
    void ResetRun() override;
    void CheckStoredPins() const override;

    const CounterDesc& Desc() const { return *m_desc; }

    bool PreviousClock = false;
    bool Carry = false;
    std::int32_t Count = 0;

protected:
    explicit TBTCounterBase(const CounterDesc& desc) : m_desc(&desc) {}

private:
    const CounterDesc* m_desc;
};

#define MX_COUNTER_CLASS(Cls)                                                                                \
    class Cls : public TBTCounterBase {                                                                      \
        MX_CLASS(Cls, TBTCounterBase)                                                                        \
    public:                                                                                                  \
        static const CounterDesc kDesc;                                                                      \
        Cls() : TBTCounterBase(kDesc) {}                                                                     \
    };

MX_COUNTER_CLASS(TBTCNT4)
MX_COUNTER_CLASS(TBTCNT8)
MX_COUNTER_CLASS(TBTCNT16)
MX_COUNTER_CLASS(TBTCNT4D)
MX_COUNTER_CLASS(TBTCNTLD)
MX_COUNTER_CLASS(TBTCNTL)
MX_COUNTER_CLASS(TBTCNTL8)
MX_COUNTER_CLASS(TBTCNTL16)

#undef MX_COUNTER_CLASS

} // namespace mx
