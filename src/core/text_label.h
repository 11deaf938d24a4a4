#pragma once
// A free line of text on the circuit sheet: no pins, no panel element, no part in a run.

#include <cstdint>
#include <functional>

#include <QFont>

#include "core/component.h"

namespace mx {

// The label's font as the record stores it. Height follows the Windows convention: negative is the character
// height, positive the cell height, both in sheet units.
struct TLabelFont {
    enum Style : std::uint8_t { Bold = 1, Italic = 2, Underline = 4, StrikeOut = 8 };
    AnsiString Name = "Arial"; // at most 31 characters in the record
    std::int16_t Height = -27; // size 20 at 96 pixels per inch
    std::uint8_t Styles = 0;
    TColor Color = 0;

    // Point size at 96 pixels per inch (negative for a positive height, as Windows reports it).
    int Size() const;
    void SetSize(int points);
    // The Qt font for painting in sheet units.
    QFont ToQFont() const;
};

class TText : public TBauteil {
    MX_CLASS(TText, TBauteil)
public:
    static constexpr int kMaxTextLength = 50;
    static constexpr int kMaxFontNameLength = 31;
    // Bytes of the raw record after the inherited part.
    static constexpr int kRecordSize = 32 + 2 + 1 + 4 + 2 + 2 + 51;

    AnsiString LabelText = "Text";
    std::int16_t LabelWidth = 200;
    std::int16_t LabelHeight = 200;
    std::function<void(TText*)> OnNeuZeichnen; // after the properties dialog, so that the owner redraws
    TLabelFont LabelFont;

    void Create() override;

    void PaintSymbol(QPainter& canvas) override;
    bool HitTest(QPoint point, const QTransform& toDevice) const override;
    bool HitTestEnd(QPoint point, QPoint* end) const override;
    void MoveBy(int dx, int dy) override;
    TRect GetBounds() const override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    int EditProperties() override;
    AnsiString GetInfoText() const override;

protected:
    TText() = default;
};

} // namespace mx
