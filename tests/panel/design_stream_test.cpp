/*
 * Builds designs and component sheets in memory, saves them, reads them back and holds the second
 * save against the first byte by byte; older layouts are put together by hand to see which fields
 * they leave alone. In a project the sheet with its element records comes first and the design's
 * panel stream follows, and reading keeps that order before it restacks by ID. The later tests
 * drive designs through web requests and check the names, the HTML and the JPEG snapshots that
 * result. The panel settings and the run flag are global: the fixture resets the former, and a
 * test that sets the flag must put it back.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "core/core_classes.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "core/stream.h"
#include "panel/decorations.h"
#include "panel/design.h"
#include "panel/jpeg_writer.h"
#include "panel/panel_binding.h"
#include "panel/panel_globals.h"
#include "panel/sizer.h"
#include "panel/test_elements.h"

using namespace mx;
using namespace mx::test;

namespace {

// Picks out the front components in sheet order, so index 0 is the one added first. The pointers
// belong to the sheet and are valid while it keeps the components.
std::vector<TIOBauteil*> components(const TPlatine& sheet)
{
    std::vector<TIOBauteil*> out;
    for (int i = 0; i < sheet.ObjectCount(); ++i)
        if (auto* c = dynamic_cast<TestFrontComponent*>(sheet.Object(i)))
            out.push_back(c);
    return out;
}

// The inner block ends the writer before the bytes are taken. The callers do not flush, so the end
// of the writer has to bring out what it still holds.
template <class F> QByteArray written(F&& write)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        write(w);
    }
    return buf.data();
}

class PanelStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterCoreClasses();
        RegisterPanelTestClasses();
        Panel() = PanelSettings{};
        ASSERT_TRUE(dir.isValid());
    }

    // A root design with two decorations and its own frame and web fields.
    static void decorate(TDesign& d)
    {
        // The values differ from each other and the second frame sits on panel 1, so a swapped or
        // dropped field shows up in the comparisons.
        auto* r1 = d.AddElement("TRahmen");
        r1->setGeometry(10, 20, 100, 60);
        r1->Hint = "Rahmen";
        auto* r2 = d.AddElement("TRahmen");
        r2->setGeometry(200, 20, 30, 30);
        r2->SetFrontplattenNR(1);
        d.BorderWidth = 3;
        d.BevelOuter = bvLowered;
        d.FrameColourFromPanel = false; // an own frame colour, not the panel's
        d.SetFrameColor(0x123456);
        d.WebOrder = 9;
        d.WebTitleRow = false;
        d.HtmlHeader = {"<h1>Kopf</h1>"};
        d.HtmlFooter = {"a", "b"};
    }

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // The project sequence: sheet block with element records, then the root design's panel stream.
    QByteArray saveProject(TPlatine& sheet, TDesign& d, const QString& file)
    {
        // The IDs are given out anew in stacking order before anything is written, as the stacking
        // is restored from them on opening. Leave this out and a project could come back in
        // another order.
        d.RenumberElements();
        QFile f(file);
        // EXPECT and not ASSERT, since a fatal assertion may stand only in a function that returns
        // void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        {
            // The writer's block must end before the file is closed, or its last buffer would have
            // nowhere to go.
            TWriter w(f, kFileBufferSize);
            sheet.WriteSheet(f, w, false);
            d.WritePanelStream(w);
        }
        f.close();
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    void openProject(TPlatine& sheet, TDesign& d, const QString& file, int version = 46)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // One reader runs through both parts. It reads the file in blocks, so a second reader made
        // after the sheet would start behind bytes the first one had already taken.
        TReader r(f, kFileBufferSize);
        sheet.ReadSheet(f, r, version);
        d.ReadPanelStream(r, version);
        // Comes last: the elements of the sheet's components are read before the decorations, and
        // the right order can be set only when all of them are there.
        d.RestackById();
    }

    // The hooks keep a reference to the design, and removing a component removes its element
    // there. So the design must outlive the sheet: declare it first, as locals are destroyed in
    // reverse order. Without a pointer for the active panel, panel 0 counts as active.
    static void hook(TPlatine& sheet, TDesign& d, int* active = nullptr)
    {
        PanelSheetBinding b;
        b.designOf = [&d](TPlatine*) { return &d; };
        b.activePanel = [active] { return active ? *active : 0; };
        InstallPanelHooks(sheet, b);
    }

    QTemporaryDir dir;
};

TEST_F(PanelStreamTest, PanelStreamRoundTripIsByteIdentical)
{
    TDesign d;
    decorate(d);
    const QByteArray first = written([&](TWriter& w) { d.WritePanelStream(w); });
    {
        QFile f(path("panel.bin"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(first);
    }

    // Read from a file: decorations keep their panel (from memory streams they land on the active one).
    TDesign back;
    QFile f(path("panel.bin"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    {
        TReader r(f, kFileBufferSize);
        back.ReadPanelStream(r, 46);
        // Nothing may be left over: in a project file a wrong length here would shift whatever is
        // read next.
        EXPECT_EQ(r.GetPosition(), first.size());
    }
    ASSERT_EQ(back.ElementCount(), 2);
    EXPECT_EQ(back.Element(0)->geometry(), QRect(10, 20, 100, 60));
    EXPECT_EQ(back.Element(0)->Hint, "Rahmen");
    EXPECT_EQ(back.HtmlFooter, (std::vector<AnsiString>{"a", "b"}));
    EXPECT_FALSE(back.WebTitleRow);
    EXPECT_EQ(back.FrameColor(), 0x123456);
    // The strictest check comes last; the single values above only make it easier to see which
    // field is wrong.
    EXPECT_EQ(written([&](TWriter& w) { back.WritePanelStream(w); }), first);

    // Restoring a snapshot: decorations are removed first, then read again.
    back.RemoveDecorations();
    EXPECT_EQ(back.ElementCount(), 0);
}

TEST_F(PanelStreamTest, OlderPanelStreamsReadOnlyTheirFields)
{
    // Version 39: one decoration (ElementId 1, not transparent, panel 0 with sizes, hint, flag) and no
    // design fields.
    const QByteArray v39 = QByteArray::fromHex("0201 0607 545261686D656E 020A 020C"
                                               "0201 08 03F0D8 2800 1400 0600 08"
                                               "2800 1400 01 00"); // the frame's size, shape, style
    TDesign d;
    // A value set beforehand, to show that reading version 39 leaves the design's own fields as
    // they were instead of resetting them.
    d.BorderWidth = 7;
    QByteArray copy = v39;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    {
        TReader r(buf, kFileBufferSize);
        d.ReadPanelStream(r, 39);
        EXPECT_EQ(r.GetPosition(), v39.size());
    }
    ASSERT_EQ(d.ElementCount(), 1);
    EXPECT_EQ(d.Element(0)->geometry(), QRect(10, 12, 40, 20));
    EXPECT_EQ(dynamic_cast<TRahmen*>(d.Element(0))->BevelShape, bsFrame);
    EXPECT_EQ(d.BorderWidth, 7);

    // Version 42: design frame fields, but the web order follows the IDs.
    TDesign src;
    decorate(src);
    src.ElementId = 5;
    // The expected web orders below are these IDs, 2 and 5. The 9 that decorate() sets as web
    // order must not turn up.
    src.Element(1)->ElementId = 2;
    QByteArray full = written([&](TWriter& w) { src.WritePanelStream(w); });
    // Cut the version-43 fields: the decorations' web tails and the design's.
    TDesign v42;
    // The design's own ID is not part of the stream written below, so it is set on the reading
    // side too.
    v42.ElementId = 5;
    QByteArray bytes;
    {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        TWriter w(out, kFileBufferSize);
        w.WriteInteger(std::int32_t(2));
        for (int i = 0; i < 2; ++i) {
            TFP_Element* el = src.Element(i);
            w.WriteString(el->ClassName());
            w.WriteInteger(std::int32_t(el->x()));
            w.WriteInteger(std::int32_t(el->y()));
            // The qualified call writes the common fields without the frame's own ones. They end
            // with the web fields, which version 42 did not have yet.
            const QByteArray data = written([&](TWriter& ew) { el->TFP_Element::SaveElementData(ew); });
            // web order, published, title row, two empty lists: 2+1+1+2+2 bytes (or more with lines)
            const int tail = int(written([&](TWriter& ew) {
                                     // The length of an integer in the stream depends on its
                                     // value, so the tail is measured by writing the same fields
                                     // once more. The two lists count as empty, which holds
                                     // because decorate() gives the frames no HTML lines.
                                     ew.WriteInteger(el->WebOrder);
                                     ew.WriteBoolean(true);
                                     ew.WriteBoolean(true);
                                     ew.WriteInteger(std::int32_t(0));
                                     ew.WriteInteger(std::int32_t(0));
                                 }).size());
            w.Write(data.constData(), std::size_t(data.size() - tail));
            // The frame's own fields: client width and height, bevel shape and style.
            const std::uint8_t own[6] = {std::uint8_t(el->width()), std::uint8_t(el->width() >> 8),
                                         std::uint8_t(el->height()), std::uint8_t(el->height() >> 8), 0, 0};
            // Sizes go out low byte first: width 100 as 100, 0 and height 60 as 60, 0; a width of
            // 300 would be 44, 1. They are raw bytes without a type mark, unlike the integers
            // written before them.
            w.Write(own, 6);
        }
        for (int v : {3, 1, 0, int(bvLowered), int(src.HintergrundFarbe()), 0x123456})
            w.WriteInteger(std::int32_t(v));
        w.WriteBoolean(false);
        w.WriteBoolean(true);
        // Here the writer is still alive when the bytes are taken, so it has to be flushed by
        // hand.
        w.FlushBuffer();
        bytes = out.data();
    }
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    {
        TReader r(in, kFileBufferSize);
        v42.ReadPanelStream(r, 42);
        EXPECT_EQ(r.GetPosition(), bytes.size());
    }
    ASSERT_EQ(v42.ElementCount(), 2);
    // Without web fields in the stream, the element's order comes from its ID 2 and the design's
    // from its ID 5, while the HTML header stays empty.
    EXPECT_EQ(v42.Element(1)->WebOrder, 2);
    EXPECT_EQ(v42.WebOrder, 5);
    EXPECT_EQ(v42.BorderWidth, 3);
    EXPECT_TRUE(v42.HtmlHeader.empty());
}

TEST_F(PanelStreamTest, ProjectWithElementRecordsRoundTripsByteIdentical)
{
    TDesign d;
    decorate(d);
    TPlatine sheet;
    // The hooks go in before the first component is added, so the sheet knows its design from the
    // start.
    hook(sheet, d);
    auto* c1 = sheet.AddNew<TestFrontComponent>();
    auto* c2 = sheet.AddNew<TestFrontComponent>();
    // Binding makes an element in the design and links both ways: the component points to its
    // element and the element to its owner. The name carries a running number, TFC1 and then TFC2.
    auto* e1 = static_cast<TTestElement*>(BindFrontElement(d, *c1));
    auto* e2 = static_cast<TTestElement*>(BindFrontElement(d, *c2));
    ASSERT_TRUE(e1 && e2);
    EXPECT_EQ(e1->ElementName, "TFC1");
    EXPECT_EQ(e2->ElementName, "TFC2");
    EXPECT_EQ(c1->FrontElement, e1);
    EXPECT_EQ(e1->OwnerComponent, c1);
    e1->setGeometry(40, 50, 120, 70);
    e1->Hotkeys[3].SetKey('Q');
    e1->Hotkeys[3].SetShiftState(kAltBit);
    e2->setGeometry(300, 10, 60, 60);
    e2->SetFrontplattenNR(2);
    e2->HtmlFooter = {"<i>f</i>"};
    // e2 is to be the topmost element. On opening, the decorations are read after it and would lie
    // above it, so the check on the last element proves that the IDs were used.
    d.SelectElement(d.IndexOfElement(e2));
    d.BringSelectionToFront();
    // Takes the frames away again, so that the save starts from elements lying directly on the
    // design.
    d.DeselectElement(-1);

    const QByteArray first = saveProject(sheet, d, path("a.prj"));

    TDesign d2;
    TPlatine sheet2;
    hook(sheet2, d2);
    openProject(sheet2, d2, path("a.prj"));
    ASSERT_EQ(d2.ElementCount(), 4);
    const auto comps = components(sheet2);
    ASSERT_EQ(comps.size(), 2u);
    auto* b1 = dynamic_cast<TTestElement*>(ElementOf(*comps[0]));
    ASSERT_TRUE(b1);
    EXPECT_EQ(b1->geometry(), QRect(40, 50, 120, 70));
    EXPECT_EQ(b1->Hotkeys[3].Key(), 'Q');
    EXPECT_EQ(b1->Hotkeys[3].ShiftState(), kAltBit);
    auto* b2 = ElementOf(*comps[1]);
    EXPECT_EQ(b2->FrontplattenNR(), 2);  // elements from files keep their panel
    EXPECT_EQ(d2.Elements().back(), b2); // stacking restored from the IDs
    // Saving renumbers the elements, so the bytes can match only if the stacking order came back
    // as well as every stored field.
    EXPECT_EQ(saveProject(sheet2, d2, path("b.prj")), first);
}

TEST_F(PanelStreamTest, SelectedElementWritesTheSameRecordAndStaysSelected)
{
    TDesign d;
    auto* el = d.AddElement("TTestElement");
    el->setGeometry(30, 40, 50, 20);
    // The record of the unselected element is the measure for the one written while it is
    // selected.
    const QByteArray plain = written([&](TWriter& w) { d.WriteElementStream(el, w); });
    d.SelectElement(0);
    TSizer* f = d.FrameOf(el);
    const QRect frame = f->geometry();
    // Inside its frame the element stands at (6, 6), but the record must hold its place on the
    // design, (30, 40). The same frame object must still be there afterwards, with its geometry
    // unchanged.
    EXPECT_EQ(written([&](TWriter& w) { d.WriteElementStream(el, w); }), plain);
    EXPECT_EQ(d.FrameOf(el), f);
    EXPECT_EQ(f->geometry(), frame);
    EXPECT_EQ(el->parentWidget(), f);
    EXPECT_EQ(el->pos(), QPoint(6, 6));
    // This element was never added to the design, so no byte is written for it.
    TTestPlain foreign;
    EXPECT_TRUE(written([&](TWriter& w) { d.WriteElementStream(&foreign, w); }).isEmpty());
}

TEST_F(PanelStreamTest, PastedElementsLandOnTheActivePanel)
{
    TDesign d;
    TPlatine sheet;
    int active = 2;
    hook(sheet, d, &active);
    auto* c = sheet.AddNew<TestFrontComponent>();
    BindFrontElement(d, *c);
    c->SetSelected(true);
    sheet.CopySelection();
    QByteArray clip = sheet.ClipboardData();
    QBuffer buf(&clip);
    buf.open(QIODevice::ReadOnly);
    TReader r(buf, kFileBufferSize);
    TPlatine target;
    // The target sheet shares the design with the source, so the pasted element joins the first
    // one there and the count becomes 2.
    hook(target, d, &active);
    target.ReadSheet(buf, r, 255);
    ASSERT_EQ(components(target).size(), 1u);
    EXPECT_EQ(ElementOf(*components(target)[0])->FrontplattenNR(), 2);
    EXPECT_EQ(d.ElementCount(), 2);
}

TEST_F(PanelStreamTest, DeletingTheComponentRemovesItsElement)
{
    TDesign d;
    TPlatine sheet;
    hook(sheet, d);
    auto* c = sheet.AddNew<TestFrontComponent>();
    TFP_Element* el = BindFrontElement(d, *c);
    d.SelectElement(0);
    MirrorElementSelection(*c, false);
    EXPECT_FALSE(d.IsSelected(el));
    MirrorElementSelection(*c, true);
    EXPECT_TRUE(d.IsSelected(el));
    // Removed while selected: both the element and its sizer frame must go, or the frame would be
    // left standing around nothing.
    sheet.Remove(c);
    EXPECT_EQ(d.ElementCount(), 0);
    EXPECT_TRUE(d.Frames().empty());
}

// ---- web
// ----------------------------------------------------------------------------------------------------

class WebTest : public PanelStreamTest {
protected:
    void SetUp() override
    {
        // First the base set-up, because it replaces the panel settings and would wipe the values
        // set here.
        PanelStreamTest::SetUp();
        Panel().PanelTitle = "Anlage";
        Panel().WebClientNo = 2;
        // Ends with a slash like a stored folder setting; the snapshots are then looked for in
        // TempFiles below it.
        Panel().WebServerFolder = dir.path() + QLatin1Char('/');
        d.ElementName = "Anlage";
        d.PropertiesHandler = [] {};
        x = named("X");
        x->resize(60, 30);
    }
    // Adds to the fixture's own design unless another one is given. The cast relies on the class
    // registered under that name.
    TTestElement* named(const AnsiString& name, TDesign* on = nullptr)
    {
        auto* el = static_cast<TTestElement*>((on ? on : &d)->AddElement("TTestElement"));
        el->ElementName = name;
        return el;
    }
    QString snapshot(const char* webName) const
    {
        return dir.path() + QStringLiteral("/TempFiles/") + QString::fromLatin1(webName) +
               QStringLiteral(".JPG");
    }

    TDesign d;
    TTestElement* x = nullptr;
};

TEST_F(WebTest, ActionReachesTheElementAndRewritesItsSnapshot)
{
    // The request names the element by its web name. The action must reach it once and leave a
    // fresh snapshot on disk; the temporary folder starts out empty, so the file can come only
    // from this call.
    d.ApplyWebAction("ClientNo=2&FPLNo=0&Control=MainModul.X&Action=1", 1);
    EXPECT_EQ(x->Actions, std::vector<int>{1});
    QFile f(snapshot("MainModul.X"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray jpeg = f.readAll();
    ASSERT_GT(jpeg.size(), 2);
    // 0xFF 0xD8 is the marker a JPEG file begins with. The decoding below then shows that the rest
    // is complete too.
    EXPECT_EQ(quint8(jpeg[0]), 0xFF);
    EXPECT_EQ(quint8(jpeg[1]), 0xD8);
    QImage img;
    ASSERT_TRUE(img.loadFromData(jpeg, "JPG"));
    EXPECT_EQ(img.size(), QSize(60, 30));
}

TEST_F(WebTest, SubmitsUnpublishedElementsAndNestedDesigns)
{
    auto* w1 = named("W1");
    auto* hidden = named("H1");
    hidden->WebPublished = false;
    auto* nested = static_cast<TDesign*>(d.AddElement("TDesign"));
    nested->ElementName = "Makro 1: M1";
    auto* led = named("LED1", nested);

    // The form of a submitted field: the name that the select markup carries, an equals sign and
    // the chosen value. What stands after the sign is handed to the element.
    d.ApplyWebAction("Client2.FPL0.MainModul.W1=A2", 12);
    EXPECT_EQ(w1->Submits, std::vector<AnsiString>{"A2"});
    // An element that is not published takes no action, even when a request names it correctly.
    d.ApplyWebAction("ClientNo=2&Control=MainModul.H1&Action=5", 5);
    EXPECT_TRUE(hidden->Actions.empty());
    // The name of the nested design holds a colon and a space, so the path has to be followed by
    // whole names and not split at such characters.
    d.ApplyWebAction("ClientNo=2&Control=MainModul.Makro 1: M1.LED1&Action=7", 7);
    EXPECT_EQ(led->Actions, std::vector<int>{7});
    EXPECT_TRUE(x->Actions.empty());

    // Parts are cut to 1000 characters after "MainModul".
    const AnsiString value(1500, 'v');
    d.ApplyWebAction("a=1&MainModul.W1=" + value, 12);
    ASSERT_EQ(w1->Submits.size(), 2u);
    // The name with its equals sign takes 13 of the 1000 characters, so 987 of the 1500 reach the
    // element.
    EXPECT_EQ(w1->Submits[1].size(), 1000u - std::string("MainModul.W1=").size());
}

TEST_F(WebTest, WebNamesAndSnapshotNames)
{
    auto* nested = static_cast<TDesign*>(d.AddElement("TDesign"));
    nested->ElementName = "Makro 1: M1";
    auto* led = named("LED1", nested);
    d.MatchSettingsName("MainModul", "");
    EXPECT_EQ(x->QualifiedName, "MainModul.Anlage.X");
    // The panel's title is taken out of the qualified name: MainModul.Anlage.X becomes
    // MainModul.X.
    EXPECT_EQ(x->GetWebName(), "MainModul.X");
    EXPECT_EQ(led->GetWebName(), "MainModul.Makro 1: M1.LED1");
    // In the file name the colon turns into a space, which makes two in a row; the web name keeps
    // the colon.
    EXPECT_EQ(led->SnapshotFileName(), QStringLiteral("MainModul.Makro 1  M1.LED1.JPG"));
    led->ElementName = "../x";
    d.MatchSettingsName("MainModul", "");
    // The slash becomes an underscore, so the name stays a single file name and points to no other
    // folder. The dots remain.
    EXPECT_EQ(led->SnapshotFileName(), QStringLiteral("MainModul.Makro 1  M1..._x.JPG"));
    // The link carries the web name, percent-encoded, and not the file name: a space is %20 and
    // the slash %2F, while the colon stays.
    EXPECT_EQ(led->DetailsQuery(1), "ClientNo=2&FPLNo=0&Control=MainModul.Makro%201:%20M1...%2Fx&Action=1");
    Panel().PanelTitle.clear();
    EXPECT_EQ(x->GetWebName(), "MainModul.Anlage.X"); // no title: nothing is removed
}

TEST_F(WebTest, PanelPageEscapesCircuitTextAndKeepsUserHtml)
{
    d.MatchSettingsName("MainModul", "");
    x->Hint = "<i>Lamp</i>";
    x->HtmlHeader = {"<p>raw</p>"};
    // Three elements that must be missing from the page: one on another panel, one not published,
    // and a plain frame, which cannot be published at all.
    auto* other = named("Y");
    other->SetFrontplattenNR(1);
    auto* off = named("Z");
    off->WebPublished = false;
    d.AddElement("TRahmen");
    QStringList lines;
    // A panel number with an empty name gives the page of that panel; -1 with a web name, as
    // below, gives the details of one element.
    d.WritePanelHtml(0, "", lines);
    const QStringList expected = {
        "</BR>",
        "</BR><table border=\"0\" width=\"100%\" bgcolor=#CCCCCC><colgroup><col width=\"40\"><col "
        "width=\"100\">"
        "<col width=\"150\"></colgroup><tr>",
        "<th><div align=\"left\"><FONT SIZE=\"2\">X</div></th>",
        "<th><div align=\"left\"><FONT SIZE=\"2\">&lt;i&gt;Lamp&lt;/i&gt;</div></th>",
        "</tr></table></BR>",
        "<p>raw</p>",
        "<A HREF=\"/Details?ClientNo=2&FPLNo=0&Control=MainModul.X&Action=1\"><IMG BORDER=\"0\" "
        "SRC=\"\\TempFiles\\MainModul.X.jpg\" Alt=\"&lt;i&gt;Lamp&lt;/i&gt;\"></A> ",
    };
    EXPECT_EQ(lines, expected);
    // Writing the page also writes the picture it refers to; no action was applied in this test.
    EXPECT_TRUE(QFile::exists(snapshot("MainModul.X")));

    QStringList details;
    d.WritePanelHtml(-1, "MainModul.X", details);
    ASSERT_EQ(details.size(), 6);
    EXPECT_EQ(details[4], "<p>raw</p>");
    EXPECT_EQ(details[5],
              "<meta http-equiv=\"refresh\" content=\"3\"><img src=\"/TempFiles/MainModul.X.jpg\" "
              "Alt=\"&lt;i&gt;Lamp&lt;/i&gt;\"> ");

    // Title row off: no table on the panel page, still one on the details page.
    x->WebTitleRow = false;
    // The list still holds the first page with its table, so it is emptied before the search for
    // one.
    lines.clear();
    d.WritePanelHtml(0, "", lines);
    EXPECT_FALSE(lines.join("").contains("<table"));
    details.clear();
    d.WritePanelHtml(-1, "MainModul.X", details);
    EXPECT_TRUE(details.join("").contains("<table"));
}

TEST_F(WebTest, NestedDesignOnAPanelListsAllItsElementsAndDetailsAreFoundInside)
{
    auto* nested = static_cast<TDesign*>(d.AddElement("TDesign"));
    nested->ElementName = "Makro 1: M1";
    nested->SetFrontplattenNR(1);
    auto* led = named("LED1", nested);
    // Panel 3 here and page 1 below: what counts is the panel of the nested design, not that of
    // the element inside it.
    led->SetFrontplattenNR(3); // a nested design lists all its elements
    x->SetFrontplattenNR(0);
    QStringList lines;
    d.WritePanelHtml(1, "", lines);
    const QString page = lines.join("\n");
    EXPECT_TRUE(page.contains("MainModul.Makro 1  M1.LED1.jpg"));
    EXPECT_FALSE(page.contains("MainModul.X.jpg"));
    // The rule and the darker background belong to the part of a nested design; the plain page
    // expected in the test before has neither.
    EXPECT_TRUE(page.contains("<HR>"));
    EXPECT_TRUE(page.contains("bgcolor=#666666"));

    QStringList details;
    d.WritePanelHtml(-1, "MainModul.Makro 1: M1.LED1", details);
    EXPECT_TRUE(details.join("").contains("/TempFiles/MainModul.Makro 1  M1.LED1.jpg"));
}

TEST_F(WebTest, SelectAndImageMapMarkup)
{
    d.MatchSettingsName("MainModul", "");
    QStringList lines;
    // An option's value is the given letter with the index, A0 and A1, and index 1 is preselected.
    // The option texts are escaped, as they come from the circuit.
    x->WriteHtmlSelect(lines, {"an", "<aus>"}, 1, 64, "Wahl", 'A');
    const QStringList expected = {
        "<select style=\"width:96px;\" name=\"Client2.FPL0.MainModul.X\">",
        "<option VALUE=\"A0\">an",
        "<option VALUE=\"A1\"selected>&lt;aus&gt;",
        "</select> Wahl</BR>",
    };
    EXPECT_EQ(lines, expected);
    // The area wants corners, not a size: 1 + 10 = 11 and 2 + 20 = 22. QRect's right() and
    // bottom() would give 10 and 21, one less each.
    EXPECT_EQ(
        x->HtmlAreaRect(3, QRect(1, 2, 10, 20), "Ein"),
        "<area shape=\"rect\" coords=\"1,2,11,22\" HREF=\"/Details?ClientNo=2&FPLNo=0&Control=MainModul.X&"
        "Action=3\"alt=\"Ein\" title=\"Ein\">");
    EXPECT_EQ(
        x->HtmlAreaTriangle(4, {0, 0}, {5, 0}, {2, 4}, "Auf"),
        "<area shape=\"poly\" coords=\"0,0,5,0,2,4\" HREF=\"/Details?ClientNo=2&FPLNo=0&Control=MainModul.X&"
        "Action=4\"alt=\"Auf\" title=\"Auf\">");
    auto* deco = d.AddElement("TRahmen");
    // Whether an element can be published depends on its kind; WebPublished is its own switch, and
    // turning it off does not change the former.
    EXPECT_FALSE(deco->CanBePublished());
    x->WebPublished = false;
    EXPECT_TRUE(x->CanBePublished());
    EXPECT_FALSE(x->WebPublished);
}

TEST_F(WebTest, RunningTitleShowsOnlyTheCaption)
{
    x->Hint = "Lampe";
    SetRunActive(true);
    QStringList lines;
    x->WriteHtmlTitle(lines);
    // The flag is global, so it is reset before the first fatal check, which could leave the test
    // early and let later tests run as if a circuit were running.
    SetRunActive(false);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[1], "<th><div align=\"left\"><FONT SIZE=\"2\"></div></th>");
    EXPECT_EQ(lines[3], "<th><div align=\"left\"><FONT SIZE=\"2\">Lampe</div></th>");
}

TEST(Jpeg, EncodesWithLibjpegAndDecodes)
{
    // JPEG works in blocks of 8 or 16 pixels; 33 and 17 are each one more than a multiple of 16,
    // so padding that was not cut off again would show in the decoded size.
    QImage img(33, 17, QImage::Format_RGB32);
    img.fill(QColor(200, 10, 10));
    const QByteArray jpeg = EncodeJpeg(img, 90);
    ASSERT_GT(jpeg.size(), 100);
    EXPECT_EQ(quint8(jpeg[0]), 0xFF);
    EXPECT_EQ(quint8(jpeg[1]), 0xD8);
    QImage back;
    ASSERT_TRUE(back.loadFromData(jpeg, "JPG"));
    EXPECT_EQ(back.size(), img.size());
    const QColor c = back.pixelColor(16, 8);
    // The compression loses detail, so the colour in the middle need only be near: red between 192
    // and 208, green between 2 and 18.
    EXPECT_NEAR(c.red(), 200, 8);
    EXPECT_NEAR(c.green(), 10, 8);
    QString error;
    // An empty image gives no bytes and a text in error, so a caller can tell the failure by the
    // empty result.
    EXPECT_TRUE(EncodeJpeg(QImage(), 90, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
