#pragma once
// Bidirectional shift registers of 4, 8 and 16 bits, plain and with parallel load. On the HIGH-to-LOW edge
// of "|CK" the bits move one place in the direction of "L/R", taking in the "DL"/"DR" level sampled in the
// step before the edge; "/LD" LOW loads the data sampled before the edge and wins even over "/RST".

#include <cstdint>

#include "core/grundbt.h"

namespace mx {

struct ShiftRegisterDesc {
    const char* shortName;
    int width;
    bool loadable;
    const char* name[3]; // type name, UTF-8, German / English / French
    const char* caption; // the same in every language
};

// Shared behaviour; each registered class only picks its description. Not a class of its own in the registry.
class TBTShiftRegisterBase : public TGrundBT {
public:
    enum Input { kClock = 0, kReset = 1, kLeftRight = 2, kDL = 3, kDR = 4, kLoad = 5, kData0 = 6 };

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

    const ShiftRegisterDesc& Desc() const { return *m_desc; }

    bool PreviousClock = false;
    bool SampledDL = false;
    bool SampledDR = false;
    std::int32_t State = 0;
    std::int32_t LoadValue = 0; // loadable classes only

protected:
    explicit TBTShiftRegisterBase(const ShiftRegisterDesc& desc) : m_desc(&desc) {}

private:
    const ShiftRegisterDesc* m_desc;
};

#define MX_SHIFT_REGISTER_CLASS(Cls)                                                                         \
    class Cls : public TBTShiftRegisterBase {                                                                \
        MX_CLASS(Cls, TBTShiftRegisterBase)                                                                  \
    public:                                                                                                  \
        static const ShiftRegisterDesc kDesc;                                                                \
        Cls() : TBTShiftRegisterBase(kDesc) {}                                                               \
    };

MX_SHIFT_REGISTER_CLASS(TBTSREG)
MX_SHIFT_REGISTER_CLASS(TBTSREG8)
MX_SHIFT_REGISTER_CLASS(TBTSREG16)
MX_SHIFT_REGISTER_CLASS(TBTSREGL)
MX_SHIFT_REGISTER_CLASS(TBTSREGL8)
MX_SHIFT_REGISTER_CLASS(TBTSREGL16)

#undef MX_SHIFT_REGISTER_CLASS

} // namespace mx
