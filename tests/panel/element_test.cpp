/*
 * Tests panel elements from the outside: their byte record across versions, placement on
 * construction, frame width, hot keys, painting and the two property dialogs. The record tests
 * fill one element through configure and compare it with the bytes in kRecord46, while shortened
 * or altered copies of those bytes stand for older and damaged records. Painting is judged by
 * single pixels of a grabbed widget, and the dialogs by swapping in a lambda that plays the user.
 * Panel settings, the next element position and the dialog services are globals, so the fixture
 * resets the first two before each test and the dialog tests put the services back themselves.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "panel/design.h"
#include "panel/panel_globals.h"
#include "panel/test_elements.h"
#include "platform/text.h"

using namespace mx;
using namespace mx::test;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The inner block ends the writer's life before buf.data() is read. There is no explicit flush
// here, so bytes still held in the writer reach the buffer only when it is destroyed; without the
// block the result could be short.
QByteArray save(TFP_Element& el)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        el.SaveElementData(w);
    }
    return buf.data();
}

// Works on a copy because QBuffer wants a pointer to an array it may modify. The closing position
// check makes each load also prove that the given version consumes exactly its own fields, neither
// leaving bytes behind nor reading past them.
void load(TFP_Element& el, const QByteArray& bytes, int version)
{
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    TReader r(buf, kFileBufferSize);
    el.LoadElementData(r, version);
    EXPECT_EQ(r.GetPosition(), bytes.size()) << "version " << version;
}

class ElementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The classes must be registered before a design can create elements by name, as the
        // transparency test does with AddElement.
        RegisterPanelTestClasses();
        Panel() = PanelSettings{};
        NextElementPosition() = QPoint(32, 32);
    }
};

// Every field of the record, hot keys included, in the current form.
const char* const kRecord46 = "02 03 08 03 F1 D8 6400 3200 06 03 4C4544 09"
                              "02 02 02 01 02 01 02 02 04 00FF0000 03 FF00 08 08"
                              "02 41 09 09 08 02 02"
                              "02 00 08 08 08 02 00 02 00 08 08 08 02 00 02 00 08 08 08 02 00"
                              "02 00 08 08 08 02 00 02 00 08 08 08 02 00 02 00 08 08 08 02 00"
                              "02 00 08 08 08 02 00 02 00 08 08 08 02 00 02 00 08 08 08 02 00"
                              "02 07 09 08 02 01 06 03 3C623E 02 00";

// The values here and the bytes in kRecord46 describe the same element, so change them together.
// The footer lines are left empty on purpose; the memory copy test adds some.
void configure(TTestElement& el)
{
    el.ElementId = 3;
    el.SetFrontplattenNR(1);
    el.resize(100, 50);
    el.Hint = "LED";
    el.SetRunTimeAdjustable(true);
    el.BorderWidth = 2;
    el.BevelWidth = 1;
    el.BevelInner = bvLowered;
    el.BevelOuter = bvRaised;
    el.SetHintergrundFarbe(0x00FF00);
    el.SetFrameColor(0x0000FF);
    el.FrameColourFromPanel = false;
    el.BackgroundFromPanel = false;
    el.Hotkeys[0].SetKey('A');
    el.Hotkeys[0].SetShiftState(kShiftBit | kCtrlBit);
    el.Hotkeys[0].SetListIndex(2);
    el.WebOrder = 7;
    el.WebTitleRow = false;
    el.HtmlHeader = {"<b>"};
}

TEST_F(ElementTest, RecordOfVersion46HasEveryFieldAndReadsBackIdentically)
{
    TTestElement el;
    configure(el);
    EXPECT_EQ(save(el), hex(kRecord46));

    TTestElement back;
    load(back, hex(kRecord46), 46);
    EXPECT_EQ(back.ElementId, 3);
    EXPECT_EQ(back.FrontplattenNR(), 1);
    EXPECT_EQ(back.size(), QSize(100, 50));
    EXPECT_EQ(back.Hint, "LED");
    EXPECT_TRUE(back.RunTimeAdjustable());
    // Border 2, plus bevel width 1 for the lowered inner bevel and 1 for the raised outer one,
    // gives 4.
    EXPECT_EQ(back.FrameWidth(), 4);
    EXPECT_EQ(back.HintergrundFarbe(), 0x00FF00);
    EXPECT_EQ(back.FrameColor(), 0x0000FF);
    EXPECT_EQ(back.Hotkeys[0].Key(), 'A');
    EXPECT_EQ(back.Hotkeys[0].ShiftState(), kShiftBit | kCtrlBit);
    EXPECT_EQ(back.Hotkeys[0].ListIndex(), 2);
    EXPECT_EQ(back.WebOrder, 7);
    EXPECT_FALSE(back.WebTitleRow);
    EXPECT_EQ(back.HtmlHeader, std::vector<AnsiString>{"<b>"});
    // Saving again also covers the fields that have no check of their own above, such as the
    // unused hot keys.
    EXPECT_EQ(save(back), hex(kRecord46));
}

TEST_F(ElementTest, OlderVersionsReadOnlyTheirFields)
{
    // Version 2: ElementId and transparency only.
    TTestElement v2;
    // Set beforehand to show that loading a record without a hint leaves the present one alone.
    v2.Hint = "keep";
    load(v2, hex("02 05 09"), 2);
    EXPECT_EQ(v2.ElementId, 5);
    EXPECT_TRUE(v2.GetBisteTransparent());
    EXPECT_EQ(v2.size(), QSize(185, 41));
    EXPECT_EQ(v2.Hint, "keep");
    // A record this old holds no web order, so the element takes its ID, here 5.
    EXPECT_EQ(v2.WebOrder, 5);

    // Version 39 in the older form: a panel number of 0 or more and no sizes.
    TTestElement v39;
    load(v39, hex("02 04 08 02 02 06 01 58 08"), 39);
    EXPECT_EQ(v39.FrontplattenNR(), 2);
    EXPECT_EQ(v39.size(), QSize(185, 41));
    EXPECT_EQ(v39.Hint, "X");
    EXPECT_EQ(v39.WebOrder, 4);
    EXPECT_EQ(v39.BorderWidth, 0);

    // Version 39 in the current form: panel 0 and the raw sizes.
    TTestElement v39b;
    load(v39b, hex("02 04 08 03 F0D8 2000 1000 06 00 09"), 39);
    EXPECT_EQ(v39b.FrontplattenNR(), 0);
    EXPECT_EQ(v39b.size(), QSize(32, 16));
    EXPECT_TRUE(v39b.RunTimeAdjustable());

    // Version 42: frame fields and hot keys, but the web order still follows the ID.
    QByteArray v42bytes = hex(kRecord46);
    // Cuts off the web fields, which end the record. Parsing the same hex text again yields the
    // length, 13 bytes, so what remains stops right after the hot keys.
    v42bytes.chop(int(hex("02 07 09 08 02 01 06 03 3C623E 02 00").size()));
    TTestElement v42;
    v42.HtmlHeader = {"default"};
    load(v42, v42bytes, 42);
    // The ID 3, not the 7 that configure sets, because that value was in the part cut off. The
    // title row and header likewise keep what they had before loading.
    EXPECT_EQ(v42.WebOrder, 3);
    EXPECT_TRUE(v42.WebTitleRow);
    EXPECT_EQ(v42.HtmlHeader, std::vector<AnsiString>{"default"});
    EXPECT_EQ(v42.Hotkeys[0].Key(), 'A');
}

TEST_F(ElementTest, MemoryCopyWithVersion255CopiesEverything)
{
    TTestElement el;
    configure(el);
    el.HtmlFooter = {"a", "b"};
    TTestElement copy;
    // Version 255 has to pass every version check in the loader, so a copy made in memory loses no
    // field.
    load(copy, save(el), 255);
    EXPECT_EQ(save(copy), save(el));
}

TEST_F(ElementTest, DamagedRecordsFailWithAStreamError)
{
    TTestElement el;
    const QByteArray full = hex(kRecord46);
    // Each cut ends inside a value, not between two, and the last one lacks just the final byte.
    // The same element is reused after every failed load, since only the exception matters here.
    for (int cut : {1, 5, 9, 30, int(full.size()) - 1}) {
        QByteArray part = full.left(cut);
        QBuffer buf(&part);
        buf.open(QIODevice::ReadOnly);
        TReader r(buf, kFileBufferSize);
        EXPECT_THROW(el.LoadElementData(r, 46), EStreamError) << cut;
    }
    // A negative header line count.
    QByteArray bad = full;
    // The header count starts nine bytes before the end: two for itself, then 5 + 2 = 7 for the
    // one header string and the footer count. It is replaced by -1.
    bad.replace(bad.size() - 7 - 2, 2, hex("02 FF"));
    QBuffer buf(&bad);
    buf.open(QIODevice::ReadOnly);
    TReader r(buf, kFileBufferSize);
    EXPECT_THROW(el.LoadElementData(r, 46), EStreamError);
}

TEST_F(ElementTest, ConstructionCascades)
{
    std::vector<QPoint> at;
    // Each construction takes the next position and moves it 32 to the right; after x = 160 it
    // returns to x = 32, one row of 32 lower. Destroying the element does not give its position
    // back.
    for (int i = 0; i < 6; ++i) {
        TTestPlain el;
        at.push_back(el.pos());
    }
    EXPECT_EQ(at, (std::vector<QPoint>{{32, 32}, {64, 32}, {96, 32}, {128, 32}, {160, 32}, {32, 64}}));
    // The last column of the last row: the following element starts over at the top left in both
    // directions.
    NextElementPosition() = QPoint(160, 160);
    {
        TTestPlain el;
        EXPECT_EQ(el.pos(), QPoint(160, 160));
    }
    TTestPlain next;
    EXPECT_EQ(next.pos(), QPoint(32, 32));
    // An x below 32 is raised to 32, while y = 40 is already large enough and stays.
    NextElementPosition() = QPoint(5, 40);
    TTestPlain low;
    EXPECT_EQ(low.pos(), QPoint(32, 40));
}

TEST_F(ElementTest, TextToFloatAndFrameWidth)
{
    EXPECT_EQ(TFP_Element::TextToFloat("1,5"), 1.5L);
    EXPECT_EQ(TFP_Element::TextToFloat(" 2.25"), 2.25L);
    EXPECT_EQ(TFP_Element::TextToFloat("abc"), 0.0L);
    TTestPlain el;
    el.BorderWidth = 3;
    el.BevelWidth = 2;
    // Without a bevel only the border counts. Each bevel that is switched on, raised or lowered,
    // then adds the bevel width of 2: 3, 5, 7.
    EXPECT_EQ(el.FrameWidth(), 3);
    el.BevelOuter = bvLowered;
    EXPECT_EQ(el.FrameWidth(), 5);
    el.BevelInner = bvRaised;
    EXPECT_EQ(el.FrameWidth(), 7);
}

TEST_F(ElementTest, HotkeysFireOnExactShiftAndOnlyOnceUntilReleased)
{
    TTestElement el;
    el.Hotkeys[1].SetKey('B');
    el.Hotkeys[1].SetShiftState(kCtrlBit);
    el.Hotkeys[2].SetKey(0); // never fires
    el.HotkeyDown('B', 0);
    EXPECT_TRUE(el.Pressed.empty());
    el.HotkeyDown('B', kCtrlBit);
    // A repeated key down, as a held key sends, must not fire again. Only the release below makes
    // the key ready for another press.
    el.HotkeyDown('B', kCtrlBit);
    EXPECT_EQ(el.Pressed, std::vector<int>{1});
    el.HotkeyUp('B', 0); // the shift state is not compared on release
    EXPECT_EQ(el.Released, std::vector<int>{1});
    el.HotkeyDown('B', kCtrlBit);
    EXPECT_EQ(el.Pressed, (std::vector<int>{1, 1}));
    // Key 0 marks an unused entry. Without that rule this call would match entry 2, whose key and
    // shift state are both 0.
    el.HotkeyDown(0, 0);
    EXPECT_EQ(el.Pressed.size(), 2u);
}

TEST_F(ElementTest, InterfaceForTheCircuit)
{
    TTestElement el;
    IFrontElement& fe = el;
    el.Hint = "Lampe";
    fe.SetElementDesignator("LED4");
    el.SetFrontplattenNR(3);
    el.SetRunTimeAdjustable(true);
    EXPECT_EQ(fe.ElementCaption(), "Lampe");
    EXPECT_EQ(el.ElementName, "LED4");
    EXPECT_EQ(fe.PanelNumber(), 3);
    EXPECT_TRUE(fe.RunTimeAdjustable());
}

// Grabbing renders the widget even if it was never shown, so elements can be checked without a
// window. The point is in the widget's own coordinates.
QColor pixel(QWidget& w, QPoint p)
{
    return w.grab().toImage().pixelColor(p);
}

TEST_F(ElementTest, PaintsOwnOrPanelBackgroundInsideTheFrame)
{
    Panel().PanelColour = 0x00C0C0C0;
    TTestPlain el;
    el.resize(40, 30);
    el.BevelOuter = bvRaised;
    el.BorderWidth = 2;
    el.SetHintergrundFarbe(0x0000FF); // red
    el.BackgroundFromPanel = false;
    EXPECT_EQ(pixel(el, QPoint(20, 15)), QColor(255, 0, 0));
    EXPECT_EQ(pixel(el, QPoint(0, 0)), QColor(255, 255, 255)); // raised bevel, light side
    EXPECT_EQ(pixel(el, QPoint(39, 29)), QColor(128, 128, 128));
    EXPECT_EQ(pixel(el, QPoint(1, 10)), QColor(192, 192, 192)); // border in the panel's colour
    el.BackgroundFromPanel = true;
    EXPECT_EQ(pixel(el, QPoint(20, 15)), QColor(192, 192, 192));
    EXPECT_EQ(el.HintergrundFarbe(), 0x00C0C0C0); // adopted as its own
}

TEST_F(ElementTest, TransparentElementShowsWhatLiesBehindUnlessParked)
{
    Panel().PanelColour = 0x00FFFFFF;
    TDesign d;
    d.resize(200, 150);
    d.SetisEditing(false);
    auto* under = d.AddElement("TTestPlain");
    under->setGeometry(10, 10, 80, 80);
    under->SetHintergrundFarbe(0xFF0000); // blue
    auto* glass = d.AddElement("TTestElement");
    // The glass covers x 50 to 129 and the blue element ends at x = 89, so of the points tested
    // below, (60, 60) lies over both and (120, 60) over the bare design.
    glass->setGeometry(50, 50, 80, 40); // half over the blue element, half over the white design
    glass->SetHintergrundFarbe(0x00FF00);
    glass->SetBisteTransparent(true);
    d.show();
    // Called once all elements are placed and shown, as the glass paints from a stored picture of
    // what is behind it.
    d.RefreshTransparentElements();
    EXPECT_FALSE(glass->BackgroundBitmap.isNull());
    const QImage img = d.grab().toImage();
    EXPECT_EQ(img.pixelColor(60, 60), QColor(0, 0, 255));
    EXPECT_EQ(img.pixelColor(120, 60), QColor(255, 255, 255));

    glass->setParent(HiddenPanel());
    EXPECT_TRUE(glass->IsParked());
    // While parked it has no design behind it, so it paints its own green although it is still set
    // to transparent.
    EXPECT_EQ(pixel(*glass, QPoint(40, 20)), QColor(0, 255, 0));
    glass->setParent(&d); // back for the design to free
}

TEST_F(ElementTest, WebDialogBindsTheWebFields)
{
    BuildTranslationTable();
    ScopedLanguage english(kEnglish);
    TTestElement el;
    el.Hint = "Lampe";
    QStringList captions;
    // Starts from the current services and replaces only the page display, so the others keep
    // working.
    PropPageServices services = GetPropPageServices();
    services.showPage = [&captions](TPropPage& page) {
        for (auto& row : page.RowList)
            captions << AnsiToQ(row->RowCaption);
        EXPECT_EQ(page.Caption, "Lampe");
        EXPECT_EQ(page.HelpContext, 48100);
        // The rows are reached by index with unchecked casts, so their order must match the
        // captions expected below; row 0 is the heading.
        static_cast<TCheckProp*>(page.RowList[1].get())->Checked = false;
        static_cast<TSpinProp*>(page.RowList[3].get())->SetValue(20000);
        static_cast<TMemoProp*>(page.RowList[4].get())->Lines = {"<b>head</b>"};
        return kPropOk;
    };
    const PropPageServices previous = SetPropPageServices(services);
    EXPECT_EQ(el.ShowWebDialog(), kPropOk);
    SetPropPageServices(previous);
    EXPECT_EQ(captions,
              (QStringList{"Web", "Publish", "Title", "Sort order", "HTML (Header)", "HTML (Footer)"}));
    EXPECT_FALSE(el.WebPublished);
    // The 20000 entered above is limited to 10000.
    EXPECT_EQ(el.WebOrder, 10000);
    EXPECT_EQ(el.HtmlHeader, std::vector<AnsiString>{"<b>head</b>"});
}

TEST_F(ElementTest, FrameAndBackgroundDialogAppliesOnOkOnly)
{
    // The dialog service returns 1 for OK; with 2 the edited values are dropped.
    TTestPlain el;
    el.Hint = "Anzeige";
    el.ElementName = "DSP1";
    QString caption;
    // Only this first call yields the service that was in place before the test. It must be
    // restored at the end, also because this lambda refers to the local caption.
    const FrameDialogService previous = SetFrameDialogService([&caption](FrameBackgroundValues& v) {
        caption = v.Caption;
        return 2;
    });
    // The dialog's caption in the program's language, then the element's hint and name.
    const struct {
        int language;
        const char* caption;
    } languages[] = {{kGerman, "Rahmen & Hintergrund - Anzeige DSP1"},
                     {kEnglish, "Frame & Background - Anzeige DSP1"},
                     {kFrench, "Cadre & Fond - Anzeige DSP1"}};
    for (const auto& l : languages) {
        ScopedLanguage language(l.language);
        el.EditFrameAndBackground();
        EXPECT_EQ(caption, QString::fromUtf8(l.caption));
    }

    SetFrameDialogService([](FrameBackgroundValues& v) {
        v.Transparent = true;
        v.BevelOuter = bvRaised;
        v.BorderWidth = 4;
        v.FrameColourFromPanel = false;
        v.FrameColor = 0x0000FF;
        v.Background = 0x00FF00;
        return 1;
    });
    el.EditFrameAndBackground();
    EXPECT_TRUE(el.GetBisteTransparent());
    // Border 4 plus the default bevel width of 1 for the outer bevel; the inner one is off.
    EXPECT_EQ(el.FrameWidth(), 5);
    EXPECT_EQ(el.FrameColor(), 0x0000FF);
    EXPECT_EQ(el.HintergrundFarbe(), 0x00FF00);
    SetFrameDialogService([](FrameBackgroundValues& v) {
        v.BorderWidth = 9;
        return 2;
    });
    el.EditFrameAndBackground();
    // Still the 4 from the confirmed run, not the 9 entered before cancelling.
    EXPECT_EQ(el.BorderWidth, 4);
    SetFrameDialogService(previous);
}

} // namespace
