/*
 * Puts the panel's decorations through their limits, their stream format and the design-time
 * commands, without a main window. Elements are made by class name in a design, changed there, and
 * checked either on the widget itself or on the bytes a writer produces from it. Two helpers carry
 * the stream tests: one turns a save into a byte array, the other feeds bytes to a load and
 * insists that they are used up. The panel settings are global, so the fixture resets them before
 * a test starts and registers the classes that creation by name needs.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "core/stream.h"
#include "core/translation.h"
#include "panel/decorations.h"
#include "panel/design.h"
#include "panel/design_commands.h"
#include "panel/leds.h"
#include "panel/panel_globals.h"
#include "panel/sizer.h"
#include "panel/test_elements.h"
#include "platform/text.h"

using namespace mx;
using namespace mx::test;

namespace {

// The writer collects output in its own 4096-byte buffer, so it is flushed before the array is
// returned; without that a short record could come back empty or cut.
QByteArray written(const std::function<void(TWriter&)>& f)
{
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    TWriter w(b, 4096);
    f(w);
    w.FlushBuffer();
    return bytes;
}

// QBuffer wants an array it may change, hence the copy. The position check at the end catches a
// load that stops early or skips a field. When f throws, the check is passed over and the
// exception reaches the caller.
void readFrom(const QByteArray& bytes, const std::function<void(TReader&)>& f)
{
    QByteArray copy = bytes;
    QBuffer b(&copy);
    b.open(QIODevice::ReadOnly);
    TReader r(b, 4096);
    f(r);
    EXPECT_EQ(r.GetPosition(), bytes.size());
}

class DecorationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the first AddElement or stream read, as both find the class by its
        // name.
        RegisterPanelTestClasses();
        Panel() = PanelSettings{};
        Panel().GridSize = 16;
        d.resize(600, 400);
    }
    TDesign d;
};

} // namespace

TEST_F(DecorationTest, ScaleTicksOrientationAndLimits)
{
    TSkale s;
    EXPECT_EQ(s.size(), QSize(200, 30));
    const auto lines = s.TickLines();
    // 21 short ticks and long ticks at i = 1, 6, 11, 16, 21 (each long one spans the height).
    EXPECT_EQ(lines.size(), 26u);
    std::vector<int> longAt;
    for (const auto& t : lines)
        if (t.from.y() == 0 && t.to.y() == 30)
            longAt.push_back(t.from.x());
    // Long ticks stand at every fifth of 20 steps over the pixels 0 to 199, with integer division:
    // 995 / 20 gives 49, 1990 / 20 gives 99 and 2985 / 20 gives 149. Rounding up instead would
    // move them by a pixel.
    const std::vector<int> expected = {0, (199 * 5) / 20, (199 * 10) / 20, (199 * 15) / 20, 199};
    EXPECT_EQ(longAt, expected);

    // Going from a lying to an upright orientation swaps width and height; going from one upright
    // orientation to the other leaves the size as it is.
    s.SetOrientationSize(orOben, orRechts);
    EXPECT_EQ(s.size(), QSize(30, 200));
    s.SetOrientationSize(orRechts, orLinks);
    EXPECT_EQ(s.size(), QSize(30, 200));
    // The number of parts is held between 1 and 100, so a division by it never meets zero.
    s.SetSKTeile(0);
    EXPECT_EQ(s.SKTeile(), 1);
    s.SetSKTeile(500);
    EXPECT_EQ(s.SKTeile(), 100);
    EXPECT_FALSE(s.IsPublished());
}

TEST_F(DecorationTest, TextLabelAlignmentGatesAndPicturePlaceholder)
{
    TBeschriftung label;
    label.Alignment = taCenter;
    label.Text = std::string(70, 'x'); // stored cut to 60
    const QByteArray bytes = written([&](TWriter& w) { label.SaveElementData(w); });
    // A version-2 record: only the ID and the transparency flag before the label's own fields.
    const QByteArray base = written([&](TWriter& w) { label.TFP_Element::SaveElementData(w); });
    // The qualified call above writes the base fields alone, so the length of base tells where the
    // label's own fields start. They are reused byte for byte behind the short old head.
    const QByteArray v2 = written([](TWriter& w) {
                              w.WriteInteger(std::int32_t(1));
                              w.WriteBoolean(false);
                          }) +
                          bytes.mid(base.size());
    for (int version : {2, 46}) {
        TBeschriftung copy;
        // Both records carry taCenter in the label's own fields, yet at version 2 the label must
        // come out as taLeft, and the record must still be read to its end.
        readFrom(version == 2 ? v2 : bytes, [&](TReader& r) { copy.LoadElementData(r, version); });
        EXPECT_EQ(copy.Alignment, version == 2 ? taLeft : taCenter) << version;
        EXPECT_EQ(copy.Text.size(), 60u);
    }
    // A stored alignment of 7 is refused, naming the row.
    label.Alignment = 7;
    TBeschriftung copy;
    try {
        // The throw leaves readFrom before its position check, so the half-read record adds no
        // second failure.
        readFrom(written([&](TWriter& w) { label.SaveElementData(w); }),
                 [&](TReader& r) { copy.LoadElementData(r, 46); });
        ADD_FAILURE() << "read";
    } catch (const EStreamError& e) {
        EXPECT_EQ(std::string(e.what()), "Ung\xC3\xBCltiger Eigenschaftswert: " + TranslateU("Ausrichtung") + " = 7");
    }

    // A missing picture is no error: loading leaves a 40 by 40 placeholder, and the element takes
    // its size.
    TLogo logo;
    logo.FileName = "/no/such/picture.bmp";
    logo.LoadPicture();
    EXPECT_TRUE(logo.IsPlaceholder());
    EXPECT_EQ(logo.Picture.size(), QSize(40, 40));
    EXPECT_EQ(logo.size(), QSize(40, 40));
    EXPECT_TRUE(logo.IsPublished()); // the picture follows WebPublished
}

TEST_F(DecorationTest, PanelStreamRoundTripIsByteIdentical)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath("logo.png");
    // 12 by 8 differs from the placeholder's 40 by 40, so the size check at the end shows that the
    // real picture came back.
    QImage img(12, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(picture));

    auto* scale = static_cast<TSkale*>(d.AddElement("TSkale"));
    scale->SetSKTeile(10);
    scale->SetSKOrientierung(orLinks);
    scale->ScaleColour = 0xFF;
    auto* label = static_cast<TBeschriftung*>(d.AddElement("TBeschriftung"));
    label->Text = "Druck";
    label->Alignment = taRight;
    label->FontColour = 0x00FF00;
    auto* frame = static_cast<TRahmen*>(d.AddElement("TRahmen"));
    frame->BevelShape = bsTopLine;
    frame->BevelStyle = bsRaised;
    frame->setGeometry(5, 6, 70, 30);
    auto* logo = static_cast<TLogo*>(d.AddElement("TLogo"));
    logo->FileName = QToAnsi(picture);
    logo->LoadPicture();
    logo->FitToPicture();
    auto* shape = static_cast<TFlaeche*>(d.AddElement("TFlaeche"));
    shape->ShapeType = stCircle;
    shape->PenWidth = 3;
    shape->FillColour = 0x123456;
    // Off panel 0 on purpose: had the read moved the shape to another panel, the second stream
    // would differ from the first.
    shape->SetFrontplattenNR(1);

    const QByteArray first = written([&](TWriter& w) { d.WritePanelStream(w); });
    // Read from a file: elements from memory streams land on the incoming panel, from files they keep theirs.
    const QString path = dir.filePath("panel.bin");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(first);
    }
    TDesign back;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        TReader r(f, 4096);
        back.ReadPanelStream(r, 46);
    }
    // Fatal, because the checks below dereference the elements by index.
    ASSERT_EQ(back.ElementCount(), 5);
    const QByteArray second = written([&](TWriter& w) { back.WritePanelStream(w); });
    EXPECT_EQ(first, second);
    auto* s2 = dynamic_cast<TSkale*>(back.Element(0));
    ASSERT_NE(s2, nullptr);
    EXPECT_EQ(s2->SKTeile(), 10);
    EXPECT_EQ(s2->SKOrientierung(), orLinks);
    EXPECT_EQ(dynamic_cast<TBeschriftung*>(back.Element(1))->Text, "Druck");
    EXPECT_EQ(dynamic_cast<TRahmen*>(back.Element(2))->BevelShape, bsTopLine);
    EXPECT_EQ(back.Element(2)->geometry(), QRect(5, 6, 70, 30));
    auto* logo2 = dynamic_cast<TLogo*>(back.Element(3));
    EXPECT_FALSE(logo2->IsPlaceholder());
    EXPECT_EQ(logo2->size(), QSize(12, 8));
    EXPECT_EQ(dynamic_cast<TFlaeche*>(back.Element(4))->ShapeType, stCircle);
}

// With a grid of 16 a half step goes to the even multiple: 24 / 16 = 1.5 becomes 2 and gives 32,
// and 40 / 16 = 2.5 also becomes 2 and gives 32. Plain rounding up would send 40 to 48.
TEST_F(DecorationTest, AlignSnapsOneAndLinesUpSeveral)
{
    const struct {
        int left, expected;
    } snaps[] = {{23, 16}, {24, 32}, {40, 32}};
    for (const auto& c : snaps) {
        auto* el = d.AddElement("TRahmen");
        el->move(c.left, 50);
        d.SelectElement(d.IndexOfElement(el));
        AlignSelection(d, alLeftEdges);
        EXPECT_TRUE(d.IsSelected(el)); // selected again
        // Needed before x() is read: a selected element is a child of its sizer frame, and its
        // position then counts from the frame's corner.
        d.DeselectElement(-1);
        EXPECT_EQ(el->x(), c.expected) << c.left;
    }
    Panel().GridSize = 1;
    auto* el = d.Element(0);
    d.SelectElement(0);
    AlignSelection(d, alLeftEdges);
    d.DeselectElement(-1);
    EXPECT_EQ(el->x(), 16); // a grid below 2 leaves a single element alone

    TDesign d2;
    d2.resize(600, 400);
    auto* a = d2.AddElement("TRahmen");
    auto* b = d2.AddElement("TRahmen");
    auto* c = d2.AddElement("TRahmen");
    a->setGeometry(10, 10, 50, 20);
    b->setGeometry(100, 60, 30, 20);
    c->setGeometry(200, 120, 40, 40);
    for (auto* e : {a, b, c})
        d2.SelectElement(d2.IndexOfElement(e));
    // The right edges are 60, 130 and 240; the furthest one wins, so a moves to x = 190, b to 210,
    // and c stays. With several elements the selection is dropped afterwards, so their positions
    // can be read directly.
    AlignSelection(d2, alRightEdges);
    EXPECT_EQ(a->x() + a->width(), 240);
    EXPECT_EQ(b->x() + b->width(), 240);
    EXPECT_EQ(c->x(), 200);
    EXPECT_TRUE(d2.Frames().empty());
}

TEST_F(DecorationTest, DuplicateDeleteAndMenu)
{
    auto* label = static_cast<TBeschriftung*>(d.AddElement("TBeschriftung"));
    label->setGeometry(40, 50, 60, 20);
    label->Text = "A";
    d.SelectElement(0);
    // A copy lands 4 pixels right of and below its source, here at (44, 54), and the copy of that
    // one at (48, 58). The source does not stay selected, or the second call would make two copies
    // and the count would be 4.
    DuplicateSelection(d);
    ASSERT_EQ(d.ElementCount(), 2);
    auto* copy = static_cast<TBeschriftung*>(d.Element(1));
    EXPECT_EQ(copy->pos(), QPoint(44, 54));
    EXPECT_EQ(copy->Text, "A");
    EXPECT_EQ(copy->OwnerComponent, nullptr);
    d.SelectElement(1);
    DuplicateSelection(d);
    ASSERT_EQ(d.ElementCount(), 3);
    EXPECT_EQ(d.Element(2)->pos(), QPoint(48, 58));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(d.Element(i)->ElementId, i + 1);

    TDesignMenu* menu = InstallDesignContextMenu(d);
    ASSERT_EQ(InstallDesignContextMenu(d), menu);
    int tabs = 2;
    // Held by reference, so the menu asks for the current number of tabs whenever it is prepared.
    menu->Tabs.count = [&tabs] { return tabs; };
    menu->Tabs.caption = [](int i) { return QStringLiteral("P%1").arg(i); };
    d.MayMoveToPanel = true;
    // A bound element selected with a decoration: delete and duplicate are not offered.
    auto* bound = d.AddElement("TTestElement");
    d.SelectElement(0);
    d.SelectElement(d.IndexOfElement(bound));
    // Prepared twice in a row to show that the entries added at run time are replaced and do not
    // pile up; the counts below must be 1.
    menu->Prepare();
    menu->Prepare();
    int neu = 0, sub = 0;
    for (QAction* a : menu->actions()) {
        neu += a->objectName() == "NEUEFP";
        sub += a->objectName() == "FPLSUB";
        if (a->objectName() == "FPLSUB") {
            EXPECT_TRUE(a->isEnabled());
            EXPECT_EQ(a->menu()->actions().size(), 2 + tabs);
        }
    }
    EXPECT_EQ(neu, 1);
    EXPECT_EQ(sub, 1);
    EXPECT_FALSE(menu->Item(13)->isEnabled());
    EXPECT_FALSE(menu->Item(15)->isEnabled());
    EXPECT_FALSE(menu->Item(0)->isEnabled()); // two classes
    EXPECT_FALSE(menu->Item(1)->isEnabled()); // two selected
    d.DeselectElement(-1);
    d.SelectElement(0);
    d.SelectElement(1);
    menu->Prepare();
    EXPECT_TRUE(menu->Item(13)->isEnabled());
    // Three labels and the bound element make four; the two selected labels go, which leaves two,
    // and the label added next gets index 2.
    menu->Item(13)->trigger(); // delete
    EXPECT_EQ(d.ElementCount(), 2);
    menu->Item(7)->trigger(); // add label
    EXPECT_EQ(std::string(d.Element(2)->ClassName()), "TBeschriftung");
}
