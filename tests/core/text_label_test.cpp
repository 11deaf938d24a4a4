/*
 * Checks a text label from creation to dialog: defaults, binary record, info text, painted size,
 * hit test, selection colour and properties. Records travel through in-memory buffers by way of
 * save and load. Painting goes to a scratch image and has to come before a check of the measured
 * size, because PaintSymbol is what updates the label's width and height. The dialog tests swap
 * the global page view for a lambda that edits rows and returns the button, and the old view comes
 * back when its scope ends.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include "core/colors.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/text_label.h"

using namespace mx;

namespace {

// The writer has a scope of its own so that it is destroyed before the bytes are taken; whatever
// it holds back until then would otherwise be absent from the result.
QByteArray save(TText& t)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        t.SaveToStream(w);
    }
    return buf.data();
}

// QBuffer needs a mutable array that outlives it, hence the local copy. An exception from
// LoadFromStream passes through to the caller, and the unique_ptr frees the half-read label.
std::unique_ptr<TText> load(const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    auto t = NewObject<TText>();
    TReader r(buf, kFileBufferSize);
    t->LoadFromStream(r, 46);
    return t;
}

// Builds a length byte, the text and zero padding: fixed("Hi", 51) gives 02 48 69 and then 48
// zeros. The text must be shorter than blockSize, as the length takes the first byte.
QByteArray fixed(const char* text, int blockSize)
{
    QByteArray b(blockSize, '\0');
    const int n = int(std::strlen(text));
    b[0] = char(n);
    for (int i = 0; i < n; ++i)
        b[1 + i] = text[i];
    return b;
}

// The picture is thrown away; callers want the label size that painting leaves behind. The painter
// is declared after the image, so it is destroyed first, as Qt requires.
void paint(TText& t)
{
    QImage image(400, 200, QImage::Format_RGB32);
    QPainter p(&image);
    t.PaintSymbol(p);
}

// Installs a page view for the duration of a test.
class ScopedPageView {
public:
    explicit ScopedPageView(std::function<int(TPropPage&)> show)
    {
        // Starting from the current services replaces showPage alone and leaves the other entries
        // as they were.
        PropPageServices s = GetPropPageServices();
        s.showPage = std::move(show);
        m_previous = SetPropPageServices(s);
    }
    ~ScopedPageView() { SetPropPageServices(m_previous); }

private:
    PropPageServices m_previous;
};

// Returns the first row of the kind, or null if there is none. The cast is unchecked, so T has to
// be the class that belongs to the kind passed in.
template <class T> T* row(TPropPage& page, TPropKind kind)
{
    for (auto& r : page.RowList)
        if (r->Kind() == kind)
            return static_cast<T*>(r.get());
    return nullptr;
}

} // namespace

TEST(TextLabel, NewLabelDefaults)
{
    auto t = NewObject<TText>();
    EXPECT_EQ(t->LabelText, "Text");
    EXPECT_EQ(t->LabelFont.Name, "Arial");
    EXPECT_EQ(t->LabelFont.Size(), 20);
    EXPECT_EQ(t->LabelFont.Styles, 0);
    EXPECT_EQ(t->LabelFont.Color, 0);
    EXPECT_EQ(t->LabelWidth, 200);
    EXPECT_EQ(t->LabelHeight, 200);
    EXPECT_EQ(t->X, 0);
    EXPECT_EQ(t->Y, 0);
    EXPECT_TRUE(t->HasPropertyPage);
    EXPECT_EQ(t->HelpContext, 9000);
    // A label has no pin end, so even its own origin is no hit.
    EXPECT_FALSE(t->HitTestEnd(QPoint(0, 0), nullptr));
}

TEST(TextLabel, RecordGoldenBytes)
{
    auto t = NewObject<TText>();
    t->X = 100;
    t->Y = -20;
    t->LabelText = "Hi";
    t->LabelFont.Styles = TLabelFont::Bold | TLabelFont::StrikeOut;
    t->LabelFont.Color = 0x00123456;

    // The lengths are given explicitly because a plain literal would end at its first zero byte.
    // After the 2 inherited bytes come 32 + 2 + 1 + 4 + 2 + 2 + 51 = 94 bytes, numbers low byte
    // first.
    QByteArray expected("\x02\x00", 2);            // inherited Tag 0
    expected += fixed("Arial", 32);                // font name
    expected += QByteArray("\xE5\xFF", 2);         // height -27 (size 20)
    expected += QByteArray("\x09", 1);             // bold | strike-out
    expected += QByteArray("\x56\x34\x12\x00", 4); // colour
    expected += QByteArray("\x64\x00", 2);         // X 100
    expected += QByteArray("\xEC\xFF", 2);         // Y -20
    expected += fixed("Hi", 51);                   // text
    const QByteArray bytes = save(*t);
    // Hex strings make a mismatch readable in the failure message.
    EXPECT_EQ(bytes.toHex(' ').toStdString(), expected.toHex(' ').toStdString());
    EXPECT_EQ(bytes.size(), 2 + TText::kRecordSize);
}

TEST(TextLabel, RoundTripKeepsEverythingAndCutsLongNames)
{
    auto t = NewObject<TText>();
    t->X = -300;
    t->Y = 70000; // only the low 16 bits are stored
    t->Tag = 7;
    // Exactly the 50 characters the record has room for, so nothing is cut.
    t->LabelText = std::string(50, 'x');
    t->LabelFont.Name = "A font name that is longer than thirty-one";
    t->LabelFont.Height = 33;
    t->LabelFont.Styles = TLabelFont::Italic | TLabelFont::Underline;
    t->LabelFont.Color = 0x0000FF;

    auto back = load(save(*t));
    EXPECT_EQ(back->Tag, 7);
    EXPECT_EQ(back->X, -300);
    // 70000 - 65536 = 4464, which fits a signed 16-bit number and so comes back positive.
    EXPECT_EQ(back->Y, 70000 - 65536);
    EXPECT_EQ(back->LabelText, t->LabelText);
    EXPECT_EQ(back->LabelFont.Name, t->LabelFont.Name.substr(0, 31));
    EXPECT_EQ(back->LabelFont.Height, 33);
    EXPECT_EQ(back->LabelFont.Styles, TLabelFont::Italic | TLabelFont::Underline);
    EXPECT_EQ(back->LabelFont.Color, 0x0000FF);
    EXPECT_EQ(save(*back), save(*back)) << "stable";
}

TEST(TextLabel, OverlongStoredLengthsAreCut)
{
    auto t = NewObject<TText>();
    QByteArray bytes = save(*t);
    bytes[2] = char(200);                      // font name length beyond its 31 characters
    // The offset adds up to 45: inherited bytes, name block, height, styles, colour, then X and Y.
    // A change to the record layout has to be followed here.
    bytes[2 + 32 + 2 + 1 + 4 + 4] = char(255); // text length beyond its 50
    auto back = load(bytes);
    EXPECT_EQ(back->LabelFont.Name.size(), 31u);
    EXPECT_EQ(back->LabelText.size(), 50u);
}

TEST(TextLabel, TruncatedRecordIsAReadError)
{
    auto t = NewObject<TText>();
    // The whole record has 96 bytes. The colour starts at offset 37, so a cut at 40 leaves three
    // of its four bytes.
    const QByteArray bytes = save(*t).left(40);
    EXPECT_THROW(load(bytes), EStreamError);
}

TEST(TextLabel, InfoText)
{
    auto t = NewObject<TText>();
    t->LabelText = "Pumpe 1";
    EXPECT_EQ(t->GetInfoText(), "Text\r\"Pumpe 1\"");
    t->LabelText.clear();
    // Without a text the separator and the quotes go too.
    EXPECT_EQ(t->GetInfoText(), "Text");
}

TEST(TextLabel, BoundsAreThirtyUnitsWiderThanTheText)
{
    auto t = NewObject<TText>();
    t->X = 40;
    t->Y = 60;
    paint(*t);
    // Measuring with the label's own font keeps the expectation right whichever font the machine
    // substitutes; the tolerance of 1 allows for rounding.
    const QFontMetricsF fm(t->LabelFont.ToQFont());
    EXPECT_NEAR(t->LabelWidth, fm.horizontalAdvance("Text") + 30, 1);
    EXPECT_NEAR(t->LabelHeight, fm.height(), 1);
    EXPECT_EQ(t->GetBounds(), (TRect{40, 60, 40 + t->LabelWidth, 60 + t->LabelHeight}));

    t->LabelText.clear();
    paint(*t);
    EXPECT_EQ(t->LabelWidth, 30);

    // Hit test in device pixels through the view mapping.
    t->LabelText = "Text";
    // The width is still 30 from the empty text, so the label is painted again before the hit
    // test.
    paint(*t);
    const QTransform half = QTransform::fromScale(0.5, 0.5);
    // At half scale, device point (21, 31) is (42, 62) on the sheet, inside a label that starts at
    // (40, 60); (19, 31) is (38, 62), left of it.
    EXPECT_TRUE(t->HitTest(QPoint(21, 31), half));
    EXPECT_FALSE(t->HitTest(QPoint(19, 31), half));
    t->MoveBy(-40, -60);
    EXPECT_TRUE(t->HitTest(QPoint(1, 1), half));
}

TEST(TextLabel, SelectedLabelDrawsRed)
{
    auto t = NewObject<TText>();
    t->X = 20;
    t->Y = 20;
    t->SetSelected(true);
    QImage image(300, 120, QImage::Format_RGB32);
    // A new QImage has undefined content, which would upset the pixel counts.
    image.fill(Qt::white);
    {
        QPainter p(&image);
        t->PaintSymbol(p);
    }
    int red = 0, dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each comparison adds 0 or 1, so the sums are pixel counts. The limits leave out the
            // pale edge pixels of smoothed text.
            red += c.red() > 200 && c.green() < 80 && c.blue() < 80;
            dark += c.red() < 80 && c.green() < 80;
        }
    EXPECT_GT(red, 50);
    EXPECT_EQ(dark, 0) << "the text is red while selected";
    EXPECT_TRUE(image.pixelColor(22, 22 + t->LabelHeight / 2).red() > 200) << "frame at X + 2";
}

TEST(TextLabel, PropertiesDialogOkAppliesRowsAndSetsPositiveHeight)
{
    auto t = NewObject<TText>();
    int redraws = 0;
    t->OnNeuZeichnen = [&](TText* sender) {
        EXPECT_EQ(sender, t.get());
        ++redraws;
    };
    int shownSize = 0;
    // Declared after the variables its lambda captures by reference, so the view is uninstalled
    // before they go.
    ScopedPageView view([&](TPropPage& page) {
        EXPECT_EQ(page.HelpContext, 0);
        EXPECT_EQ(page.RowList.size(), 5u);
        auto* edit = row<TEditProp>(page, TPropKind::Edit);
        auto* name = row<TFontNameProp>(page, TPropKind::FontName);
        auto* style = row<TFontStyleProp>(page, TPropKind::FontStyle);
        auto* color = row<TColorProp>(page, TPropKind::Color);
        // A missing row cancels the dialog, so the expectations below fail instead of a null
        // pointer being followed.
        if (!edit || !name || !style || !color)
            return kPropCancel;
        EXPECT_EQ(edit->MaxLength, 50);
        EXPECT_EQ(edit->Text, "Text");
        shownSize = name->FontSize;
        // Set directly on the row, 60 characters get past MaxLength; the label must cut them to 50
        // itself.
        edit->Text = std::string(60, 'y');
        name->FontName = "Courier";
        name->FontSize = 33;
        style->Bold = true;
        color->Color = 0x00FF00;
        return kPropOk;
    });
    EXPECT_EQ(t->EditProperties(), kPropOk);
    EXPECT_EQ(shownSize, 27) << "the dialog shows the absolute height as size";
    EXPECT_EQ(t->LabelText, std::string(50, 'y'));
    EXPECT_EQ(t->LabelFont.Name, "Courier");
    EXPECT_EQ(t->LabelFont.Height, 33);
    EXPECT_EQ(t->LabelFont.Styles, TLabelFont::Bold);
    EXPECT_EQ(t->LabelFont.Color, 0x00FF00);
    // One redraw for the whole dialog, not one for each changed row.
    EXPECT_EQ(redraws, 1);
}

// Left with Abbrechen, or with OK and nothing edited, the label keeps its height of -27 (the em square in
// pixels); turning it into +27 would draw the text 30 % narrower.
TEST(TextLabel, PropertiesDialogLeftWithoutAnEditKeepsTheHeight)
{
    for (const int leave : {kPropCancel, kPropOk}) {
        auto t = NewObject<TText>();
        ASSERT_EQ(t->LabelFont.Height, -27);
        ScopedPageView view([leave](TPropPage& page) {
            // The edit made before cancelling must be dropped. With OK nothing is touched: the
            // size row shows 27, and that unchanged value must not replace -27.
            if (leave == kPropCancel)
                if (auto* edit = row<TEditProp>(page, TPropKind::Edit))
                    edit->Text = "ignored";
            return leave;
        });
        EXPECT_EQ(t->EditProperties(), leave);
        EXPECT_EQ(t->LabelText, "Text") << leave;
        EXPECT_EQ(t->LabelFont.Height, -27) << leave;
    }
}
