#pragma once
// Small blocks that compare, switch, hold, limit and scale analog values: comparator, sample and hold, the
// two relays, trigger, limiter, range check, amplifier, constant gain and offset, and the analog
// multiplexer and demultiplexer with 2, 4, 8 or 16 channels.

#include "core/grundbt.h"

namespace mx {

class TBTAnalogVgl : public TGrundBT {
    MX_CLASS(TBTAnalogVgl, TGrundBT)
public:
    // The last output is drawn at the top: "A>B", "A=B", "A<B" from the top.
    enum Output { kLess = 0, kEqual = 1, kGreater = 2 };
    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void LoadFromStream(TReader& reader, int version) override;
    void ResetRun() override;
    void Calculate() override;

protected:
    TBTAnalogVgl() = default;
};

// Takes "E" while "/Hld" is HIGH and holds it while LOW; the held value survives the end of a run.
class TBTSample : public TGrundBT {
    MX_CLASS(TBTSample, TGrundBT)
public:
    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void LoadFromStream(TReader& reader, int version) override;
    void ResetRun() override;
    void Calculate() override;
    void SaveState(IniFile& file, const AnsiString& sheetPath) override;
    void LoadState(IniFile& file, const AnsiString& sheetPath, int flags) override;

    Extended HeldValue = 0;

protected:
    TBTSample() = default;
};

// "A" is "E1" while "SEL" is HIGH, else "E0".
class TBTRelais : public TGrundBT {
    MX_CLASS(TBTRelais, TGrundBT)
public:
    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void LoadFromStream(TReader& reader, int version) override;
    void Calculate() override;

protected:
    TBTRelais() = default;
};

// "E" goes to "A1" while "SEL" is HIGH, else to "A0"; the other output is 0.
class TBTRelais_2 : public TGrundBT {
    MX_CLASS(TBTRelais_2, TGrundBT)
public:
    enum Output { kA1 = 0, kA0 = 1 }; // "A0" at the top
    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void LoadFromStream(TReader& reader, int version) override;
    void Calculate() override;

protected:
    TBTRelais_2() = default;
};

class TBTTrigger : public TGrundBT {
    MX_CLASS(TBTTrigger, TGrundBT)
public:
    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    int EditProperties() override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    AnsiString GetInfoText() const override;
    void ResetRun() override;
    void Calculate() override;

    Extended Threshold = 0;

protected:
    TBTTrigger() = default;
};

// While "EN" is HIGH, "IN" is limited to ["LiL", "LiH"]; "LiL" wins when both limits hold.
class TBTLimiter : public TGrundBT {
    MX_CLASS(TBTLimiter, TGrundBT)
public:
    enum Input { kEnable = 0, kIn = 1, kLimitHigh = 2, kLimitLow = 3 };
    // "A", "ClpH", "ClpL" from the top.
    enum Output { kClipLow = 0, kClipHigh = 1, kOut = 2 };
    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void LoadFromStream(TReader& reader, int version) override;
    void ResetRun() override;
    void Calculate() override;

protected:
    TBTLimiter() = default;
};

class TBTRangeCheck : public TGrundBT {
    MX_CLASS(TBTRangeCheck, TGrundBT)
public:
    enum Output { kBelow = 0, kInside = 1, kAbove = 2 }; // "OH", "OK", "OL" from the top
    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void LoadFromStream(TReader& reader, int version) override;
    void Calculate() override;

protected:
    TBTRangeCheck() = default;
};

// "Out" = "Off" + "In" * "A", each clamped: inputs and result to +-1e20, the gain to +-1e12.
class TBTVerstaerker : public TGrundBT {
    MX_CLASS(TBTVerstaerker, TGrundBT)
public:
    static constexpr Extended kValueLimit = 1e20L;
    static constexpr Extended kGainLimit = 1e12L;
    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void LoadFromStream(TReader& reader, int version) override;
    void ResetRun() override;
    void Calculate() override;

protected:
    TBTVerstaerker() = default;
};

// The shared part of the constant gain and offset (not a registered class): one number on the page, stored
// as a Float after the base record, shown in the info text; the output starts each run at 0.
class TBTValueBlock : public TGrundBT {
public:
    using inherited = TGrundBT;
    int EditProperties() override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    AnsiString GetInfoText() const override;
    void ResetRun() override;

protected:
    TBTValueBlock() = default;
    // The page row's caption: the key, translated when `translated`.
    void SetupValue(const char* shortName, int helpContext, Extended start, const char* rowKey, bool translated);
    Extended m_value = 0;

private:
    const char* m_rowKey = "";
    bool m_translated = false;
};

class TBTGain : public TBTValueBlock {
    MX_CLASS(TBTGain, TBTValueBlock)
public:
    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void Calculate() override;

    Extended& Factor = m_value;

protected:
    TBTGain() = default;
};

class TBTOffset : public TBTValueBlock {
    MX_CLASS(TBTOffset, TBTValueBlock)
public:
    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void Calculate() override;

    Extended& Offset = m_value;

protected:
    TBTOffset() = default;
};

// Inputs "EN", the select lines "S0".. (lowest bit first), then the channels "I0"..; the channel count
// follows from the input count.
class TBTAnalogMux : public TGrundBT {
    MX_CLASS(TBTAnalogMux, TGrundBT)
public:
    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    int EditProperties() override;
    void LoadFromStream(TReader& reader, int version) override;
    void ResetRun() override;
    void Calculate() override;

    int SelectLines() const;
    int ChannelCount() const { return 1 << SelectLines(); }
    void SetChannelCount(int k);

protected:
    TBTAnalogMux() = default;
};

// Inputs "EN", "IN", the select lines; outputs "A0".. . Outputs are written only when the selection or
// the input changes.
class TBTAnalogDemux : public TGrundBT {
    MX_CLASS(TBTAnalogDemux, TGrundBT)
public:
    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    int EditProperties() override;
    void LoadFromStream(TReader& reader, int version) override;
    void ResetRun() override;
    void Calculate() override;

    int SelectLines() const { return InputCount - 2; }
    int ChannelCount() const { return OutputCount; }
    void SetChannelCount(int k);
    // The list index of output "A" + channel.
    int OutputOf(int channel) const;

    int LastSelect = -1;
    Extended LastValue = 0;

protected:
    TBTAnalogDemux() = default;
};

} // namespace mx
