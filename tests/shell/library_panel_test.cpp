/*
 * Tests the panel that lists the entries of a library file and hands them over when clicked. The
 * fixture writes a file with four components, one of them hardware whose driver counts as missing,
 * and the tests load it into the panel. Positions are in sheet units, and ToDevice converts them
 * to the widget pixels needed for clicks and image checks. A click goes through the panel's hit
 * areas and ends in one of its signals or in the help viewer. The availability function and the
 * help viewer are process-wide and are reset after each test.
 */
#include "shell/library_panel.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "core/core_classes.h"
#include "core/folders.h"
#include "core/macro.h"
#include "core/project_file.h"
#include "core/registry.h"
#include "core/sheet.h"
#include "core/stream.h"
#include "support/message_capture.h"
#include "support/test_components.h"

using namespace mx;
using namespace mx::test;

namespace {

// Supplies what no entry of the other classes needs: a name of two lines separated by a carriage
// return, and a help topic that the help box test can recognise.
class TPanelTwoLine : public TGrundBT {
    MX_CLASS(TPanelTwoLine, TGrundBT)
public:
    TPanelTwoLine() = default;
    void Create() override
    {
        // The base class sets up the component first. The pin counts and names are set on top of
        // that.
        inherited::Create();
        SetInputCount(2);
        SetOutputCount(1);
        ShortName = "TL";
        HelpContext = 4711;
    }
    AnsiString GetDisplayName() const override { return "Zwei\rZeilen"; }
};
MX_CLASS_IMPL(TPanelTwoLine)

class TPanelHardware : public TestHardware {
    MX_CLASS(TPanelHardware, TestHardware)
public:
    TPanelHardware() = default;
    // The name has a single byte above ASCII, as component names are AnsiString. The hexadecimal
    // escape ends before the "t", which is no hexadecimal digit.
    AnsiString GetDisplayName() const override { return "Messger\xE4t"; }
};
MX_CLASS_IMPL(TPanelHardware)

// Darkest pixel (sum of channels) in a rectangle of sheet units.
int darkest(const QImage& image, const QTransform& toDevice, const TRect& units)
{
    // Units become pixels first, then the rectangle is clipped so that no pixel outside the image
    // is read.
    const QRect r =
        toDevice.mapRect(QRect(units.Left, units.Top, units.Right - units.Left, units.Bottom - units.Top))
            .intersected(image.rect());
    // Starts at white, 765. A rectangle wholly outside the image gives this value too, so a check
    // for a light area needs an image that covers it.
    int best = 3 * 255;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            best = std::min(best, c.red() + c.green() + c.blue());
        }
    return best;
}

// Gives the middle of a box in widget pixels, ready for a mouse event.
QPoint centre(const QTransform& toDevice, const TRect& r)
{
    return toDevice.map(QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
}

class LibraryPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The classes must be known before a library is read, since entries are created by their
        // class.
        RegisterCoreClasses();
        RegisterTestComponents();
        RegisterClass<TPanelTwoLine>();
        RegisterClass<TPanelHardware>();
        // Hardware first in the file; Tag 1 marks the one whose driver is "missing".
        TPlatine sheet;
        sheet.AddNew<TPanelHardware>()->Tag = 1;
        auto* comp = sheet.AddNew<TestComponent>();
        // Stored in the file so that a later test can tell this label from the one the constructor
        // sets.
        comp->SetLabel("Gespeichert");
        sheet.AddNew<TPanelTwoLine>();
        sheet.AddNew<TPanelHardware>()->Tag = 2;
        WriteLibraryFile(file("lib.bib"), sheet);
        // The answer depends on the tag alone. The two hardware entries have the same class, so
        // the panel must ask for each object.
        HardwareAvailability() = [](const TBauteil* obj) { return obj->Tag != 1; };
        panel.resize(180, 200);
    }
    void TearDown() override
    {
        // Both functions outlive the test object. Clearing them keeps later tests from calling
        // into a fixture that is gone, as the help viewer captures a test's local list.
        HardwareAvailability() = nullptr;
        SetHelpViewer(nullptr);
    }
    QString file(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // A point of entry i away from its boxes: on its name.
    QPoint onName(int i) const
    {
        // Names stand above their line, so a point 40 units higher hits the text and neither of
        // the boxes.
        const int line = panel.NameLine(i);
        return panel.ToDevice().map(QPoint(TLibraryPanel::kNameLeft + 30, line - 40));
    }

    QTemporaryDir dir;
    TLibraryPanel panel;
};

} // namespace

TEST_F(LibraryPanel, LoadsAndLaysOutEntries)
{
    ASSERT_TRUE(panel.LoadLibrary(file("lib.bib")));
    const TLibrary& lib = panel.Library();
    // The file holds hardware 1, the test component, the two-line one and hardware 2. Loading
    // moves just the unavailable one to the end and keeps the order of the others.
    ASSERT_EQ(lib.Count(), 4);
    EXPECT_EQ(lib.Entry(0)->ClassName(), "TestComponent");
    EXPECT_EQ(lib.Entry(1)->ClassName(), "TPanelTwoLine");
    EXPECT_EQ(lib.Entry(2)->Tag, 2);
    EXPECT_EQ(lib.Entry(3)->Tag, 1) << "the unavailable hardware component comes last";

    // Entry i's bottom is its top + bounds height + 75; the next starts 45 further down.
    int top = 20;
    // Carries the expected top from entry to entry. With a height of 100, for example, the first
    // would run from 20 to 195 and the second would start at 240.
    for (int i = 0; i < lib.Count(); ++i) {
        auto* comp = dynamic_cast<TIOBauteil*>(lib.Entry(i));
        const TRect b = comp->GetBounds();
        EXPECT_EQ(comp->Y, top);
        EXPECT_EQ(panel.EntryBottom(i), top + (b.Bottom - b.Top) + 75);
        for (auto* pin : comp->Inputs)
            EXPECT_TRUE(pin->Connected);
        top = panel.EntryBottom(i) + 45;
    }
    // 254 units are 80 pixels at zoom 5.
    EXPECT_EQ(panel.minimumHeight(), int(std::lround(top * 80.0 / 254.0)));
    EXPECT_GE(panel.height(), panel.minimumHeight());
    // The width of 180 pixels is 571.5 units, rounded to 572. The body below is therefore centred
    // at 286 + 50 = 336.
    EXPECT_EQ(panel.WidthInUnits(), int(std::lround(180 * 254.0 / 80.0)));
    // The body stands right of the centre by 20 (+30 with inputs and outputs).
    auto* comp = dynamic_cast<TIOBauteil*>(lib.Entry(0));
    const TRect b = comp->GetBounds();
    EXPECT_EQ(comp->X, panel.WidthInUnits() / 2 - (b.Right - b.Left) / 2 + 20 + 30);

    // The information box needs both conditions: entry 2 is available hardware, entry 3 is
    // hardware without its driver, and entry 0 is no hardware at all.
    EXPECT_TRUE(panel.HasInfoBox(2));
    EXPECT_FALSE(panel.HasInfoBox(3));
    EXPECT_FALSE(panel.HasInfoBox(0));

    // Hit test: the first entry whose bottom lies below the point.
    const QTransform t = panel.ToDevice();
    EXPECT_EQ(panel.EntryAt(t.map(QPoint(10, 0))), 0);
    EXPECT_EQ(panel.EntryAt(t.map(QPoint(10, panel.EntryBottom(0) - 1))), 0);
    EXPECT_EQ(panel.EntryAt(t.map(QPoint(10, panel.EntryBottom(0) + 2))), 1);
    // Below the last entry there is nothing to hit, and the result is -1.
    EXPECT_EQ(panel.EntryAt(t.map(QPoint(10, panel.EntryBottom(3) + 10))), -1);

    panel.SetCompact(true);
    for (int i = 0; i < lib.Count(); ++i)
        EXPECT_EQ(panel.EntryBottom(i), 99 * (i + 1));
    // In the compact view the height no longer depends on the components: four rows of 99 units
    // are 396 units, or 125 pixels.
    EXPECT_EQ(panel.minimumHeight(), int(std::lround(4 * 99 * 80.0 / 254.0)));
}

TEST_F(LibraryPanel, PickingAnEntryHandsOverAPastableBlock)
{
    ASSERT_TRUE(panel.LoadLibrary(file("lib.bib")));
    QSignalSpy picked(&panel, &TLibraryPanel::componentPicked);
    QSignalSpy macros(&panel, &TLibraryPanel::macroPicked);

    // A right click still makes the entry current, which a context menu needs, but sends no block.
    QTest::mouseClick(&panel, Qt::RightButton, {}, onName(0));
    EXPECT_EQ(picked.count(), 0) << "only the left button places";
    EXPECT_EQ(panel.CurrentEntry(), 0);

    QTest::mouseClick(&panel, Qt::LeftButton, {}, onName(0));
    ASSERT_EQ(picked.count(), 1);
    const QByteArray block = picked.at(0).at(0).toByteArray();

    TPlatine sheet;
    QBuffer in;
    in.setData(block);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    {
        // The block is read back the way a sheet is read from a stream. The reader ends with this
        // scope, before the buffer it reads from.
        TReader reader(in, kFileBufferSize);
        sheet.ReadSheet(in, reader, kCurrentFileVersion);
    }
    std::vector<TIOBauteil*> placed;
    for (auto& obj : sheet.Objects())
        if (auto* c = dynamic_cast<TIOBauteil*>(obj.get()))
            placed.push_back(c);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0]->ClassName(), "TestComponent");
    EXPECT_EQ(placed[0]->GetLabel(), "Testbaustein") << "the constructor's label, not the stored one";
    // The block places the component at the origin, whereas the entry in the panel keeps its own
    // position. Handing over must therefore not leave the entry moved.
    EXPECT_EQ(placed[0]->X, 0);
    EXPECT_EQ(placed[0]->Y, 0);
    EXPECT_NE(panel.Library().Entry(0)->Y, 0) << "the entry keeps its place in the panel";
    EXPECT_EQ(macros.count(), 0);
}

TEST_F(LibraryPanel, MacroEntriesGoThroughTheMacroSignal)
{
    TPlatine sheet;
    auto* macro = sheet.AddNew<TMakro>();
    // The macro gets a pin inside, so it is a macro with content and not an empty shell.
    macro->InnerSheet()->AddNew<TBTPin>();
    WriteLibraryFile(file("mak.bib"), sheet);
    ASSERT_TRUE(panel.LoadLibrary(file("mak.bib")));
    QSignalSpy picked(&panel, &TLibraryPanel::componentPicked);
    QSignalSpy macros(&panel, &TLibraryPanel::macroPicked);
    auto* entry = dynamic_cast<TMakro*>(panel.Library().Entry(0));
    ASSERT_NE(entry, nullptr);
    entry->FileName = "/tmp/x.mak";

    QTest::mouseClick(&panel, Qt::LeftButton, {}, onName(0));
    EXPECT_EQ(picked.count(), 0);
    ASSERT_EQ(macros.count(), 1);
    // A macro is passed as the entry itself, not as a block of bytes. The receiver thus sees the
    // file name set above, and the panel remembers the same object as the dragged macro.
    EXPECT_EQ(macros.at(0).at(0).value<TMakro*>(), entry);
    EXPECT_EQ(panel.DraggedMacro(), entry);
}

TEST_F(LibraryPanel, HelpAndInformationBoxes)
{
    ASSERT_TRUE(panel.LoadLibrary(file("lib.bib")));
    std::vector<int> topics;
    // Stands in for the help window and records the topic. It must be 4711, the value the two-line
    // class sets as its HelpContext.
    SetHelpViewer([&](const QString&, int, int topic) {
        topics.push_back(topic);
        return 1;
    });
    QSignalSpy picked(&panel, &TLibraryPanel::componentPicked);
    QSignalSpy links(&panel, &TLibraryPanel::manufacturerLinksRequested);
    const QTransform t = panel.ToDevice();

    QTest::mouseClick(&panel, Qt::LeftButton, {}, centre(t, panel.HelpBoxRect(1)));
    ASSERT_EQ(topics.size(), 1u);
    EXPECT_EQ(topics[0], 4711);

    QTest::mouseClick(&panel, Qt::LeftButton, {}, centre(t, panel.InfoBoxRect(2)));
    ASSERT_EQ(links.count(), 1);
    // The signal carries the entry itself, so the receiver can ask it for its links.
    EXPECT_EQ(links.at(0).at(0).value<TBauteil*>(), panel.Library().Entry(2));
    EXPECT_EQ(picked.count(), 0) << "the boxes do not place the component";

    // The unavailable component has no "i" box: a press there places it.
    QTest::mouseClick(&panel, Qt::LeftButton, {}, centre(t, panel.InfoBoxRect(3)));
    EXPECT_EQ(links.count(), 1);
    EXPECT_EQ(picked.count(), 1);
}

TEST_F(LibraryPanel, UnavailableHardwareIsGreyWithoutInformationBox)
{
    ASSERT_TRUE(panel.LoadLibrary(file("lib.bib")));
    // The panel is made as high as its content, as grab would otherwise cut off the lower entries
    // and their areas would count as white.
    panel.resize(180, panel.minimumHeight());
    const QImage image = panel.grab().toImage();
    if (qEnvironmentVariableIsSet("MX_SAVE_IMAGES"))
        image.save(QStringLiteral("/tmp/library_panel.png"));
    const QTransform t = panel.ToDevice();
    // Covers the strip in which a name stands, up to the panel's right edge, and stops above the
    // line itself so that the line's colour does not count.
    auto nameArea = [&](int i) {
        const int line = panel.NameLine(i);
        return TRect{TLibraryPanel::kNameLeft, line - 70, panel.WidthInUnits(), line - 20};
    };
    // Black names reach (near) black; the unavailable one is no darker than grey.
    EXPECT_LT(darkest(image, t, nameArea(0)), 3 * 60);
    EXPECT_LT(darkest(image, t, nameArea(2)), 3 * 60);
    // The darkest pixel must lie between 336 and 432. The lower bound excludes black text, and the
    // upper one excludes a name that was not drawn.
    const int grey = darkest(image, t, nameArea(3));
    EXPECT_GE(grey, 3 * 0x70);
    EXPECT_LE(grey, 3 * 0x90) << "the name is drawn, in grey";
    // An "i" box sits above the help box of the available hardware only (its outline is grey, its sign
    // black).
    EXPECT_LT(darkest(image, t, panel.InfoBoxRect(2)), 3 * 60);
    EXPECT_GT(darkest(image, t, panel.InfoBoxRect(3)), 3 * 0xC0);
    // Two-line name: both lines are drawn.
    const int line = panel.NameLine(1);
    // The area is split at 50 units above the line, so each half must contain dark pixels of its
    // own.
    EXPECT_LT(darkest(image, t, TRect{TLibraryPanel::kNameLeft, line - 85, 400, line - 50}), 3 * 60);
    EXPECT_LT(darkest(image, t, TRect{TLibraryPanel::kNameLeft, line - 50, 400, line - 8}), 3 * 60);

    // Background: the light gradient while enabled, silver while disabled.
    const QColor top = image.pixelColor(panel.width() - 2, 1);
    EXPECT_EQ(top, QColor(0xFA, 0xFA, 0xFF));
    panel.setEnabled(false);
    const QImage disabled = panel.grab().toImage();
    EXPECT_EQ(disabled.pixelColor(panel.width() - 2, 1), QColor(0xC0, 0xC0, 0xC0));
}

TEST_F(LibraryPanel, BadFilesAreReportedAndShowWhatWasRead)
{
    MessageCapture capture;
    QFile good(file("lib.bib"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();

    // Three kinds of damage are tried: a file that ends almost at once, one cut in the middle, and
    // one that never was a library. Each must give exactly one message and fewer than the four
    // entries.
    for (const QByteArray& damaged : {bytes.left(4), bytes.left(bytes.size() / 2), QByteArray("xyzxyzxyz")}) {
        QFile f(file("bad.bib"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damaged);
        f.close();
        // Emptied in each round, so that the count refers to one file.
        capture.clear();
        EXPECT_FALSE(panel.LoadLibrary(file("bad.bib")));
        ASSERT_EQ(capture.messages().size(), 1u);
        EXPECT_FALSE(capture.lastText().isEmpty());
        EXPECT_LT(panel.Library().Count(), 4);
        // A partly read library stays in the panel, so painting has to cope with whatever entries
        // arrived.
        panel.grab(); // paints what was read
    }

    capture.clear();
    EXPECT_FALSE(panel.LoadLibrary(file("missing.bib")));
    EXPECT_TRUE(capture.lastText().contains(QStringLiteral("kann nicht ge\u00f6ffnet werden")));
    // A file that cannot be opened also clears the panel; entries from the previous load do not
    // remain.
    EXPECT_EQ(panel.Library().Count(), 0);

    QFile empty(file("empty.bib"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    capture.clear();
    // A file of zero length counts as an empty library: loading succeeds without a message, unlike
    // the file cut to four bytes.
    EXPECT_TRUE(panel.LoadLibrary(file("empty.bib")));
    EXPECT_TRUE(capture.empty());
    EXPECT_EQ(panel.Library().Count(), 0);
}
