#pragma once
// Decorations: panel elements that belong to no circuit component – a scale, a text label, a bevel frame, a
// picture and a filled shape. They travel in the design's panel stream, not in element records.

#include <cstdint>

#include <QFont>
#include <QImage>

#include "panel/fp_element.h"

namespace mx {

enum TOrientierung : int { orRechts = 0, orLinks = 1, orOben = 2, orUnten = 3 };

class TSkale : public TFP_Element {
    MX_CLASS(TSkale, TFP_Element)
public:
    TSkale();

    int SKTeile() const { return m_teile; }
    int SKGrossSchritt() const { return m_grossSchritt; }
    int SKGrossStart() const { return m_grossStart; }
    int SKOrientierung() const { return m_orientierung; }
    // The numbers are clamped to 1..100; each setter repaints.
    void SetSKTeile(int n);
    void SetSKGrossSchritt(int n);
    void SetSKGrossStart(int n);
    void SetSKOrientierung(int o);
    // Swaps width and height when the orientation changes between horizontal (0, 1) and vertical (2, 3).
    void SetOrientationSize(int oldOrientation, int newOrientation);
    TColor ScaleColour = 0;

    struct Tick {
        QPoint from, to;
    };
    // The lines the scale draws, long ticks first for each position, then the short one.
    std::vector<Tick> TickLines() const;

    void Paint(QPainter& p) override;
    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    bool IsPublished() const override { return false; }

private:
    int m_teile = 20;
    int m_grossSchritt = 5;
    int m_grossStart = 1;
    int m_orientierung = orOben;
};

enum TTextAlign : int { taLeft = 0, taRight = 1, taCenter = 2 };

class TBeschriftung : public TFP_Element {
    MX_CLASS(TBeschriftung, TFP_Element)
public:
    TBeschriftung();

    AnsiString Text = "Text"; // at most 60 characters
    QFont TextFont;
    int FontHeight = -12; // Windows font height; Arial 9 pt
    TColor FontColour = 0;
    int Alignment = taLeft;

    void ApplyFontHeight(int height);
    void Paint(QPainter& p) override;
    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    bool IsPublished() const override { return false; }
};

enum TBevelShape : int {
    bsBox = 0,
    bsFrame = 1,
    bsTopLine = 2,
    bsBottomLine = 3,
    bsLeftLine = 4,
    bsRightLine = 5
};
enum TBevelStyle : int { bsLowered = 0, bsRaised = 1 };

class TRahmen : public TFP_Element {
    MX_CLASS(TRahmen, TFP_Element)
public:
    TRahmen();

    int BevelShape = bsBox;
    int BevelStyle = bsLowered;

    void Paint(QPainter& p) override;
    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    bool IsPublished() const override { return false; }
};

class TLogo : public TFP_Element {
    MX_CLASS(TLogo, TFP_Element)
public:
    TLogo();

    AnsiString FileName; // at most 255 characters
    QImage Picture;
    bool IsPlaceholder() const { return m_placeholder; }

    // 40 × 40, white with a black border and both diagonals; the element takes its size.
    void ShowPlaceholder(bool resizeElement = true);
    // Resolves the name in the project and data folders, stores the resolved name and loads the picture, or
    // shows the placeholder when the file is missing or unreadable.
    void LoadPicture(bool resizeForPlaceholder = true);
    // The picture file as LoadPicture finds it (ResolveDataFile); the compiler copies the same.
    QString PictureFile() const;
    void FitToPicture();

    void Paint(QPainter& p) override;
    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    void EditFrameAndBackground() override;

private:
    bool m_placeholder = true;
};

enum TShapeType : int {
    stRectangle = 0,
    stSquare = 1,
    stRoundRect = 2,
    stRoundSquare = 3,
    stEllipse = 4,
    stCircle = 5
};

class TFlaeche : public TFP_Element {
    MX_CLASS(TFlaeche, TFP_Element)
public:
    TFlaeche();

    int ShapeType = stRectangle;
    TColor FillColour = 0xFFFFFF;
    TColor PenColour = 0;
    int PenWidth = 1;

    void Paint(QPainter& p) override;
    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    bool IsPublished() const override { return false; }
};

} // namespace mx
