#pragma once
// The switch, push-button and lamp components: circuit components bound to a panel switch (TSchalter) that
// put its state on their outputs or let it choose between inputs, and the lamp component that drives a
// plastic lamp (TPLampe) from its input. The push-button twins differ only in names, prefixes, help contexts
// and symbols; binding turns their element into a push button (RegisterSwitchClasses).

#include "core/grundbt.h"

namespace mx {

class TSchalter;
class TPLampe;

// What the six switch components share: the bound switch, read once per step.
class TBTSwitchFront : public TBTFront {
    MX_CLASS(TBTSwitchFront, TBTFront)
public:
    void SetFrontElement(IFrontElement* element) override;
    void RefreshSymbol(QPainter& canvas) override;
    TSchalter* Switch() const { return m_switch; }

protected:
    TBTSwitchFront() = default;
    // The state as the circuit reads it (a web press is seen once, Part of the switch's contract).
    bool readState();
    // x of a point `inside` units from the output-side (or the other) edge, mirrored flag applied.
    int insideX(bool outputSide, int inside) const;
    void setSymbolPen(QPainter& canvas, int width) const;
    // The push-button actuator: bar at cy + top, legs down by 6, rod (1 unit) down to rodEnd.
    void paintActuator(QPainter& canvas, int halfBar, int top, int rodEnd) const;

    TSchalter* m_switch = nullptr;
    bool m_drawn = false;
};

class TBTSchalter : public TBTSwitchFront {
    MX_CLASS(TBTSchalter, TBTSwitchFront)
public:
    void Create() override;
    void NameInputs() override {}
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    AnsiString GetDisplayName() const override;
    void LoadFromStream(TReader& reader, int version) override;
    void ResetRun() override;
    void Calculate() override;

protected:
    TBTSchalter() = default;
    void paintSwitchFigure(QPainter& canvas);
    bool m_lastOut = false;
};

class TBTTaster : public TBTSchalter {
    MX_CLASS(TBTTaster, TBTSchalter)
public:
    void Create() override;
    void PaintSymbol(QPainter& canvas) override;
    AnsiString GetDisplayName() const override;

protected:
    TBTTaster() = default;
};

class TBTAnalogSchalter : public TBTSwitchFront {
    MX_CLASS(TBTAnalogSchalter, TBTSwitchFront)
public:
    void Create() override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    AnsiString GetDisplayName() const override;
    void LoadFromStream(TReader& reader, int version) override;
    void Calculate() override;

protected:
    TBTAnalogSchalter() = default;
    // Selector (one output, two inputs) or distributor (one input, two outputs); returns the blade end y.
    int paintSelectorFigure(QPainter& canvas, bool distributor);
};

class TBTAnalogTaster : public TBTAnalogSchalter {
    MX_CLASS(TBTAnalogTaster, TBTAnalogSchalter)
public:
    void Create() override;
    void PaintSymbol(QPainter& canvas) override;
    AnsiString GetDisplayName() const override;

protected:
    TBTAnalogTaster() = default;
};

class TBTAnalogSchalter2 : public TBTAnalogSchalter {
    MX_CLASS(TBTAnalogSchalter2, TBTAnalogSchalter)
public:
    void Create() override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    AnsiString GetDisplayName() const override;
    void LoadFromStream(TReader& reader, int version) override;
    void Calculate() override;

protected:
    TBTAnalogSchalter2() = default;
};

class TBTAnalogTaster2 : public TBTAnalogSchalter2 {
    MX_CLASS(TBTAnalogTaster2, TBTAnalogSchalter2)
public:
    void Create() override;
    void PaintSymbol(QPainter& canvas) override;
    AnsiString GetDisplayName() const override;

protected:
    TBTAnalogTaster2() = default;
};

class TBTLampe : public TBTFront {
    MX_CLASS(TBTLampe, TBTFront)
public:
    void Create() override;
    void NameInputs() override;
    void NameOutputs() override {}
    void PaintSymbol(QPainter& canvas) override;
    void RefreshSymbol(QPainter& canvas) override;
    AnsiString GetDisplayName() const override;
    void LoadFromStream(TReader& reader, int version) override;
    void Calculate() override;
    void SetFrontElement(IFrontElement* element) override;
    TPLampe* Lamp() const { return m_lamp; }

protected:
    TBTLampe() = default;
    TPLampe* m_lamp = nullptr;
    TColor m_drawnColour = -1;
};

} // namespace mx
