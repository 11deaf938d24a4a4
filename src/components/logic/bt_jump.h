#pragma once
// Jump and jump target: a value crosses a sheet without a wire. The target that carries the label of a jump
// of its own sheet copies, in each step, the text that the jump read. Not a net: the value travels as number
// text.

#include "core/grundbt.h"

namespace mx {

class TBTJump : public TGrundBT {
    MX_CLASS(TBTJump, TGrundBT)
public:
    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void PaintSymbol(QPainter& canvas) override;
    TRect GetBounds() const override;
    int EditProperties() override;
    void Calculate() override;
    void LoadFromStream(TReader& reader, int version) override;

    // What the input read in the last step (kept between runs).
    const AnsiString& Text() const { return m_text; }

    static constexpr int kMaxNameLength = 6;

protected:
    TBTJump() = default;

private:
    AnsiString m_text;
};

class TBTJumpTarget : public TGrundBT {
    MX_CLASS(TBTJumpTarget, TGrundBT)
public:
    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    TRect GetBounds() const override;
    int EditProperties() override;
    void ResetRun() override;
    void StopRun() override;
    void Calculate() override;
    void LoadFromStream(TReader& reader, int version) override;

    // The jump bound at run start (the last one of the sheet carrying exactly the target's label), or nil.
    TBTJump* BoundJump() const { return m_bound; }

protected:
    TBTJumpTarget() = default;

private:
    TBTJump* m_bound = nullptr;
};

// Every jump on the sheet, in object order (none without a sheet).
std::vector<TBTJump*> JumpsOfSheet(const TPlatine* sheet);

} // namespace mx
