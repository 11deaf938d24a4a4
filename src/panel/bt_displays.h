#pragma once
// The display components: circuit components that carry the values on their inputs into their panel display
// once per step, passing a value on only when it differs from the one passed last, so that an unchanged
// circuit causes no repaint. The counter is the only one with an output.

#include <array>
#include <cstdint>

#include "core/grundbt.h"

namespace mx {

class TNumDisplay;
class TLEDDisplay;
class T7Segment;
class THexDisplay;
class TCounter;
class TASCII_Display;
class TMeter;
class TBarElement;

// Shared by the display components: fixed pin counts (a record with others is refused), symbol helpers.
class TBTDisplayBase : public TBTFront {
    MX_CLASS(TBTDisplayBase, TBTFront)
public:
    void LoadFromStream(TReader& reader, int version) override;

protected:
    TBTDisplayBase() = default;
    int m_inputs = 1;
    int m_outputs = 0;
    // The body's centre, halves toward zero.
    int cx() const { return Body.Left + (Body.Right - Body.Left) / 2; }
    int cy() const { return Body.Top + (Body.Bottom - Body.Top) / 2; }
    // The grey display box with a 2-wide frame (red when selected).
    void paintDisplayBox(QPainter& canvas, int x1, int y1, int x2, int y2);
};

class TBTNumDisplay : public TBTDisplayBase {
    MX_CLASS(TBTNumDisplay, TBTDisplayBase)
public:
    void Create() override;
    void NameInputs() override;
    AnsiString GetDisplayName() const override;
    void PaintSymbol(QPainter& canvas) override;
    void RefreshSymbol(QPainter& canvas) override;
    void Calculate() override;
    void ResetRun() override;
    void SetFrontElement(IFrontElement* element) override;
    TNumDisplay* Display() const { return m_display; }

protected:
    TBTNumDisplay() = default;
    // The value input: a text with the unformatted kind, a number otherwise.
    void passValue(int input);
    TNumDisplay* m_display = nullptr;
    AnsiString m_lastDrawn;
};

class TBTLEDDisplay : public TBTNumDisplay {
    MX_CLASS(TBTLEDDisplay, TBTNumDisplay)
public:
    void Create() override;
    void NameInputs() override;
    AnsiString GetDisplayName() const override;
    void Calculate() override;

protected:
    TBTLEDDisplay() = default;
};

class TBTStrDisplay : public TBTDisplayBase {
    MX_CLASS(TBTStrDisplay, TBTDisplayBase)
public:
    void Create() override;
    void NameInputs() override;
    AnsiString GetDisplayName() const override;
    void PaintSymbol(QPainter& canvas) override;
    void Calculate() override;
    void ResetRun() override;
    void SetFrontElement(IFrontElement* element) override;
    TNumDisplay* Display() const { return m_display; }

protected:
    TBTStrDisplay() = default;
    TNumDisplay* m_display = nullptr;
};

class TBTTextDisplay : public TBTStrDisplay {
    MX_CLASS(TBTTextDisplay, TBTStrDisplay)
public:
    static constexpr int kTextLength = 50;
    void Create() override;
    void NameInputs() override;
    AnsiString GetDisplayName() const override;
    void PaintSymbol(QPainter& canvas) override;
    void Calculate() override;
    void ResetRun() override;
    int EditProperties() override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    // Its texts are the user's: the display ends one that does not fit in "…".
    void SetFrontElement(IFrontElement* element) override;

    std::array<AnsiString, 16> Texts;

protected:
    TBTTextDisplay() = default;
};

class TBTCounter : public TBTDisplayBase {
    MX_CLASS(TBTCounter, TBTDisplayBase)
public:
    void Create() override;
    void NameInputs() override;
    void NameOutputs() override;
    void SetOutputCount(int n) override;
    AnsiString GetDisplayName() const override;
    void PaintSymbol(QPainter& canvas) override;
    void RefreshSymbol(QPainter& canvas) override;
    void Calculate() override;
    void ResetRun() override;
    void SetFrontElement(IFrontElement* element) override;
    TCounter* Counter() const { return m_counter; }

protected:
    TBTCounter() = default;
    TCounter* m_counter = nullptr;
    bool m_up = false;
    bool m_down = false;
    bool m_first = true;
    AnsiString m_lastDrawn;
};

class TBT7Segment : public TBTDisplayBase {
    MX_CLASS(TBT7Segment, TBTDisplayBase)
public:
    void Create() override;
    void NameInputs() override;
    AnsiString GetDisplayName() const override;
    void PaintSymbol(QPainter& canvas) override;
    void RefreshSymbol(QPainter& canvas) override;
    void Calculate() override;
    bool TellsInStep() const override { return false; }
    void ResetRun() override;
    void SetFrontElement(IFrontElement* element) override;
    T7Segment* Segment() const { return m_segment; }
    // Times the digit image was rebuilt by the step.
    int Rebuilds = 0;

protected:
    TBT7Segment() = default;
    T7Segment* m_segment = nullptr;
    int m_pattern = 0;
    int m_lastDrawn = 0;
};

class TBTHexDisplay : public TBTDisplayBase {
    MX_CLASS(TBTHexDisplay, TBTDisplayBase)
public:
    void Create() override;
    void NameInputs() override;
    AnsiString GetDisplayName() const override;
    void PaintSymbol(QPainter& canvas) override;
    void RefreshSymbol(QPainter& canvas) override;
    void Calculate() override;
    void ResetRun() override;
    void SetFrontElement(IFrontElement* element) override;
    THexDisplay* Hex() const { return m_hex; }

protected:
    TBTHexDisplay() = default;
    THexDisplay* m_hex = nullptr;
    char m_lastDrawn = 0;
};

class TBTASCII_Display : public TBTDisplayBase {
    MX_CLASS(TBTASCII_Display, TBTDisplayBase)
public:
    void Create() override;
    void NameInputs() override;
    AnsiString GetDisplayName() const override;
    void PaintSymbol(QPainter& canvas) override;
    void Calculate() override;
    void ResetRun() override;
    void SetFrontElement(IFrontElement* element) override;
    TASCII_Display* Ascii() const { return m_ascii; }

protected:
    TBTASCII_Display() = default;
    TASCII_Display* m_ascii = nullptr;
    int m_latched = 0;
    bool m_clock = false;
};

class TBTLedBar : public TBTDisplayBase {
    MX_CLASS(TBTLedBar, TBTDisplayBase)
public:
    void Create() override;
    void NameInputs() override;
    AnsiString GetDisplayName() const override;
    void PaintSymbol(QPainter& canvas) override;
    void Calculate() override;
    void ResetRun() override;
    void SetFrontElement(IFrontElement* element) override;
    TBarElement* Bar() const { return m_bar; }

protected:
    TBTLedBar() = default;
    TBarElement* m_bar = nullptr;
    Extended m_last = -1e8L;
};

class TBTLeuchtbalken : public TBTLedBar {
    MX_CLASS(TBTLeuchtbalken, TBTLedBar)
public:
    void Create() override;
    AnsiString GetDisplayName() const override;
    void PaintSymbol(QPainter& canvas) override;

protected:
    TBTLeuchtbalken() = default;
};

class TBTZeiger : public TBTDisplayBase {
    MX_CLASS(TBTZeiger, TBTDisplayBase)
public:
    void Create() override;
    void NameInputs() override;
    AnsiString GetDisplayName() const override;
    void PaintSymbol(QPainter& canvas) override;
    void Calculate() override;
    void ResetRun() override;
    void SetFrontElement(IFrontElement* element) override;
    TMeter* Meter() const { return m_meter; }
    // Times the element's value was set by the step.
    int Passes = 0;

protected:
    TBTZeiger() = default;
    TMeter* m_meter = nullptr;
    Extended m_last = -1e8L;
};

// Registers the display elements and their components.
void RegisterDisplayClasses();

} // namespace mx
