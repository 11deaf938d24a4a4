/*
 * Declares two base classes that hold the behaviour and eight concrete classes, made by one macro,
 * that add only Create and a display name. The number of select inputs, passed by Create to the
 * setup method of its base, determines pin counts, pin names, caption and the indices used in
 * Calculate. The demultiplexer base also remembers its last selection, so that it writes its
 * outputs only on a change.
 */
#pragma once
// Multiplexers (2, 4, 8, 16 data inputs) and demultiplexers (2, 4, 8, 16 outputs), enabled by "EN" on HIGH.

#include "core/grundbt.h"

namespace mx {

// Shared implementation of the multiplexers (not a registered class).
class TBTMuxBase : public TGrundBT {
public:
    using inherited = TGrundBT;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void Calculate() override;
    bool TellsInStep() const override { return false; }
    void ResetRun() override;
    void LoadFromStream(TReader& reader, int version) override;

    int SelectCount() const { return m_selects; }
    // One to four selects give 2, 4, 8 or 16 data inputs.
    int DataCount() const { return 1 << m_selects; }

protected:
    TBTMuxBase() = default;
    // Call it from Create after the inherited Create, so that its counts and names are the ones
    // that remain.
    void SetupMux(int selects, const char* shortName);
    // "EN", "S0".., "D0"..
    int ExpectedInputs() const { return 1 + m_selects + DataCount(); }

private:
    // The default of 1 gives the counts meaningful values before SetupMux runs; LoadFromStream
    // checks against this number and does not change it.
    int m_selects = 1;
};

// Shared implementation of the demultiplexers (not a registered class).
class TBTDemuxBase : public TGrundBT {
public:
    using inherited = TGrundBT;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void Calculate() override;
    bool TellsInStep() const override { return false; }
    void ResetRun() override;
    void LoadFromStream(TReader& reader, int version) override;

    int SelectCount() const { return m_selects; }
    int ChannelCount() const { return 1 << m_selects; }
    // The selection last written; -1 for none (disabled or not yet written).
    int LastSelection = -1;

protected:
    TBTDemuxBase() = default;
    void SetupDemux(int selects, const char* shortName);

private:
    // Fixes the channel count, and with it the reversed output order that NameOutputs and
    // Calculate share.
    int m_selects = 1;
};

// Only declares Create and GetDisplayName, so each class made with it needs both defined in the
// source file.
#define MX_MUX_CLASS(Cls, Base)                                                                              \
    class Cls : public Base {                                                                                \
        MX_CLASS(Cls, Base)                                                                                  \
    public:                                                                                                  \
        void Create() override;                                                                              \
        AnsiString GetDisplayName() const override;                                                          \
                                                                                                             \
    protected:                                                                                               \
        Cls() = default;                                                                                     \
    };

MX_MUX_CLASS(TBTMUX2, TBTMuxBase)
MX_MUX_CLASS(TBTMUX4, TBTMuxBase)
MX_MUX_CLASS(TBTMUX8, TBTMuxBase)
MX_MUX_CLASS(TBTMUX16, TBTMuxBase)
MX_MUX_CLASS(TBTDMUX2, TBTDemuxBase)
MX_MUX_CLASS(TBTDMUX4, TBTDemuxBase)
MX_MUX_CLASS(TBTDMUX8, TBTDemuxBase)
MX_MUX_CLASS(TBTDMUX16, TBTDemuxBase)

#undef MX_MUX_CLASS

} // namespace mx
