#pragma once
// Parallel registers and transparent latches of 2, 4, 8 and 16 bits. A register takes its data on the
// LOW-to-HIGH edge of "|CK" and shows it on the following HIGH-to-LOW edge; a latch follows its data while
// "CK" is HIGH and holds while it is LOW. "/RST" clears the outputs (a register keeps what it sampled).

#include <cstdint>

#include "core/grundbt.h"

namespace mx {

struct RegisterDesc {
    const char* shortName;
    int width;
    bool latch;
    const char* name[3];       // type name, UTF-8, German / English / French
    const char* caption[3];    // symbol caption by language
    bool captionInAnyLanguage; // drawn (German text) for a language other than the three
};

// Shared behaviour; each registered class only picks its description. Not a class of its own in the registry.
class TBTRegisterBase : public TGrundBT {
public:
    enum Input { kReset = 0, kClock = 1, kData0 = 2 };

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

    const RegisterDesc& Desc() const { return *m_desc; }

    bool PreviousClock = false; // registers only
    std::int32_t State = 0;     // shown at the outputs
    std::int32_t Sampled = 0;   // registers only: data taken at the last rising edge

protected:
    explicit TBTRegisterBase(const RegisterDesc& desc) : m_desc(&desc) {}

private:
    void show(std::int32_t next);
    const RegisterDesc* m_desc;
};

#define MX_REGISTER_CLASS(Cls)                                                                               \
    class Cls : public TBTRegisterBase {                                                                     \
        MX_CLASS(Cls, TBTRegisterBase)                                                                       \
    public:                                                                                                  \
        static const RegisterDesc kDesc;                                                                     \
        Cls() : TBTRegisterBase(kDesc) {}                                                                    \
    };

MX_REGISTER_CLASS(TBTREG2)
MX_REGISTER_CLASS(TBTREG4)
MX_REGISTER_CLASS(TBTREG8)
MX_REGISTER_CLASS(TBTREG16)
MX_REGISTER_CLASS(TBTREG2_T)
MX_REGISTER_CLASS(TBTREG4_T)
MX_REGISTER_CLASS(TBTREG8_T)
MX_REGISTER_CLASS(TBTREG16_T)

#undef MX_REGISTER_CLASS

} // namespace mx
