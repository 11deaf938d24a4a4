/*
 * Writes sheets to files, buffers and the clipboard, reads them back into fresh or filled sheets,
 * and compares objects, print settings and raw bytes. A block starts with a count that leaves out
 * pin stubs, followed by records that begin with a class name; files of the current version also
 * carry a trailer with print settings, memory streams do not. Most tests build a small wired sheet
 * and pass it through the file helpers, while the damage tests write a block by hand. Classes have
 * to be registered before anything is read, since records name them.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include "core/core_classes.h"
#include "core/macro.h"
#include "core/registry.h"
#include "core/segment.h"
#include "core/sheet.h"
#include "core/stream.h"
#include "support/test_components.h"

using namespace mx;
using namespace mx::test;

namespace {

class SheetStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterCoreClasses();
        RegisterTestComponents();
    }

    // Makes three counted objects, a source, a probe and the wire between them, plus the stubs.
    // Layout comes before the wire because the wire's ends are taken from the pin positions. The
    // headline and comment give the trailer something to carry.
    static void build(TPlatine& sheet)
    {
        auto* src = sheet.AddNew<TestSource>();
        src->X = 0;
        src->Y = 0;
        src->DoLayout();
        sheet.RecreatePinStubs(src);
        auto* prb = sheet.AddNew<TestProbe>();
        prb->X = 300;
        prb->Y = 0;
        prb->DoLayout();
        sheet.RecreatePinStubs(prb);
        TSegment* s = sheet.AddSegment(src->Outputs[0]->Position, prb->Inputs[0]->Position);
        sheet.NormalizeWires(s);
        sheet.Print.Headline = "Kopf";
        sheet.Print.Comment = {"a", "b"};
    }

    QByteArray writeFile(TPlatine& sheet, const QString& path)
    {
        QFile f(path);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        {
            // The writer's scope ends before the file is closed, so whatever it still buffers has
            // an open file to go to.
            TWriter w(f, kFileBufferSize);
            sheet.WriteSheet(f, w, false);
        }
        f.close();
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    // A failed open leaves only this helper; the calling test goes on with its sheet unread.
    void readFile(TPlatine& sheet, const QString& path, int version)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        TReader r(f, kFileBufferSize);
        sheet.ReadSheet(f, r, version);
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(SheetStream, FileRoundTripIsByteIdentical)
{
    TPlatine a;
    build(a);
    const QByteArray first = writeFile(a, dir.filePath("a.bin"));
    TPlatine b;
    readFile(b, dir.filePath("a.bin"), 46);
    // Components, wire and stubs are back; the count excluded the stubs.
    EXPECT_EQ(b.ObjectCount(), a.ObjectCount());
    EXPECT_EQ(b.Print.Headline, "Kopf");
    EXPECT_EQ(b.Print.Comment.size(), 2u);
    for (auto& obj : b.Objects())
        EXPECT_TRUE(obj->GetSelected()); // every read object ends up selected
    const QByteArray second = writeFile(b, dir.filePath("b.bin"));
    // Compared as hex so that a mismatch prints legibly. Equal bytes also cover the fields that
    // the checks above do not name.
    EXPECT_EQ(first.toHex(), second.toHex());
}

TEST_F(SheetStream, CountExcludesStubsAndHasElementFollowsComponents)
{
    TPlatine a;
    build(a);
    const QByteArray bytes = writeFile(a, dir.filePath("a.bin"));
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    TReader r(buf, kFileBufferSize);
    EXPECT_EQ(r.ReadInteger(), 3); // source, probe, wire
    EXPECT_EQ(r.ReadString(), "TestSource");
}

TEST_F(SheetStream, ClipboardHasNoTrailerAndOnlySelection)
{
    TPlatine a;
    build(a);
    a.SelectAll(false);
    // Object 0 is the source, the first one built. Its stub is not selected here, yet the reading
    // sheet ends up with both, since stubs are made anew for a component that is read.
    a.Object(0)->SetSelected(true);
    a.CopySelection();
    const QByteArray clip = a.ClipboardData();
    TPlatine b;
    QBuffer buf;
    buf.setData(clip);
    buf.open(QIODevice::ReadOnly);
    {
        TReader r(buf, kFileBufferSize);
        b.ReadSheet(buf, r, 46);
    }
    EXPECT_EQ(buf.pos(), clip.size()); // nothing left: no trailer in memory streams
    EXPECT_EQ(b.ObjectCount(), 2);    // the source and its stub
}

TEST_F(SheetStream, ReadingAppendsToExistingObjects)
{
    TPlatine a;
    build(a);
    writeFile(a, dir.filePath("a.bin"));
    TPlatine b;
    build(b);
    // Clearing the old objects' selection lets the last check tell them from the read ones, which
    // end up selected.
    b.SelectAll(false);
    const int before = b.ObjectCount();
    readFile(b, dir.filePath("a.bin"), 46);
    // Nothing is merged, although both sets lie at the same coordinates.
    EXPECT_EQ(b.ObjectCount(), 2 * before);
    EXPECT_FALSE(b.Object(0)->GetSelected());
}

TEST_F(SheetStream, Version39HasNoTrailer)
{
    // Wires only: their records carry no version gates, so the block reads the same at version 39.
    TPlatine a;
    a.AddSegment({0, 0}, {100, 0});
    a.AddSegment({0, 100}, {100, 100});
    // Write without trailer by going through memory, then store it as a file.
    a.SelectAll(true);
    a.CopySelection();
    {
        QFile f(dir.filePath("v39.bin"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(a.ClipboardData());
    }
    TPlatine b;
    b.Print.Scale = 0.5L;
    // Here the version alone says that no trailer follows: the device is a file, for which a
    // current version would expect one. The print settings must still come out with the values
    // below.
    readFile(b, dir.filePath("v39.bin"), 39);
    EXPECT_EQ(b.ObjectCount(), 2);
    EXPECT_EQ(b.Print.ZoomPosition, 120);
    EXPECT_EQ(b.Print.PrinterIndex, -1);
    EXPECT_TRUE(b.Print.BlackWhite);
}

TEST_F(SheetStream, MacroWithInnerSheetRoundTrips)
{
    TPlatine a;
    auto* m = a.AddNew<TMakro>();
    m->Name = "Filter";
    auto* pin1 = m->InnerSheet()->AddNew<TBTPin>();
    pin1->Name = "In";
    auto* pin2 = m->InnerSheet()->AddNew<TBTPin>();
    pin2->Name = "Out";
    pin2->Y = 200;
    pin2->DoLayout();
    auto* pin3 = m->InnerSheet()->AddNew<TBTPin>();
    pin3->Y = 400;
    pin3->DoLayout();
    // Inputs take the odd pin: three pins give (3 + 1) / 2 = 2 inputs. Pin numbers 1 and 2 both
    // fall on inputs, so the name "Out" turns up at Inputs[1] and not at an output.
    m->SetMacroPinCount(3);
    m->SetMacroPinName(1, "In");
    m->SetMacroPinName(2, "Out");
    const QByteArray first = writeFile(a, dir.filePath("m.bin"));
    TPlatine b;
    readFile(b, dir.filePath("m.bin"), 46);
    auto* mb = dynamic_cast<TMakro*>(b.Object(0));
    ASSERT_NE(mb, nullptr);
    EXPECT_EQ(mb->Name, "Filter");
    // three macro pins make two inputs and two outputs
    EXPECT_EQ(mb->InputCount, 2);
    EXPECT_EQ(mb->OutputCount, 2);
    EXPECT_EQ(mb->Inputs[0]->Name, "In");
    EXPECT_EQ(mb->Inputs[1]->Name, "Out");
    // The link must lead to the sheet that was read into, not to the one that was written.
    EXPECT_EQ(mb->InnerSheet()->Parent, &b);
    EXPECT_EQ(writeFile(b, dir.filePath("m2.bin")).toHex(), first.toHex());
}

TEST_F(SheetStream, UnknownClassAndDamage)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        w.WriteInteger(std::int32_t(1));
        w.WriteString("TNoSuchThing");
    }
    buf.close();
    buf.open(QIODevice::ReadOnly);
    TPlatine s;
    {
        TReader r(buf, kFileBufferSize);
        // Caught by hand because the message is checked as well as the type. An exception of
        // another type is not caught here and fails the test.
        try {
            s.ReadSheet(buf, r, 46);
            FAIL() << "expected an error";
        } catch (const EClassError& e) {
            EXPECT_STREQ(e.what(), "Klasse TNoSuchThing nicht gefunden");
        }
    }
    // A huge count in a short stream is damage.
    QBuffer big;
    big.open(QIODevice::WriteOnly);
    {
        TWriter w(big, kFileBufferSize);
        // Still a positive 32-bit number, so it is the short stream and not the sign that exposes
        // it. The class name after it is a registered one, which rules out the unknown class
        // error.
        w.WriteInteger(std::int32_t(2000000000));
        w.WriteString("TestSource");
    }
    big.close();
    big.open(QIODevice::ReadOnly);
    TReader r(big, kFileBufferSize);
    EXPECT_THROW(s.ReadSheet(big, r, 46), EStreamError);
}

TEST_F(SheetStream, TinyStreamIsAnEmptyBlock)
{
    QBuffer buf;
    // One byte cannot hold a count and a record; such a stream has to leave the sheet empty
    // without an error.
    buf.setData(QByteArray(1, '\x02'));
    buf.open(QIODevice::ReadOnly);
    TPlatine s;
    TReader r(buf, kFileBufferSize);
    EXPECT_NO_THROW(s.ReadSheet(buf, r, 46));
    EXPECT_EQ(s.ObjectCount(), 0);
}

// The read of a macro's sheet (a paste into its open sheet) only names the macro in the caption: it shows no
// progress window and so leaves none behind, when the block was read whole and when it failed.
TEST_F(SheetStream, MacroSheetReadShowsNoProgress)
{
    // Records every position reported; the other callbacks do nothing.
    struct ProgressHost : ISheetHost {
        std::vector<int> positions;
        void SheetModeChanged(TPlatine&, int) override {}
        void SheetSelectionChanged(TPlatine&) override {}
        void SheetModified(TPlatine&) override {}
        void SheetProgress(int position, const QString&) override { positions.push_back(position); }
        void SheetLevelsRedrawn(TPlatine&) override {}
        void SheetStatesRedrawn(TPlatine&) override {}
    };
    TPlatine source;
    build(source);
    source.SelectAll(true);
    source.CopySelection();
    QByteArray damaged;
    {
        QBuffer buf(&damaged);
        buf.open(QIODevice::WriteOnly);
        // Declared after the buffer and so destroyed before it, which lets the writer finish while
        // the buffer is still open.
        TWriter w(buf, kFileBufferSize);
        w.WriteInteger(std::int32_t(1));
        w.WriteString("TNoSuchThing");
    }
    for (const QByteArray& block : {source.ClipboardData(), damaged}) {
        SCOPED_TRACE(block == damaged ? "damaged" : "whole");
        TPlatine top;
        auto* macro = top.AddNew<TMakro>();
        TPlatine& inner = *macro->InnerSheet();
        inner.Parent = &top;
        inner.OwnerMacro = macro;
        ProgressHost host;
        // Both sheets report to the same host, so progress sent through the outer sheet would be
        // recorded too.
        top.Host = &host;
        inner.Host = &host;
        // A QBuffer needs a byte array it may modify, and the loop variable is const.
        QByteArray bytes = block;
        QBuffer buf(&bytes);
        buf.open(QIODevice::ReadOnly);
        TReader r(buf, kFileBufferSize);
        try {
            inner.ReadSheet(buf, r, 46);
        } catch (const std::exception&) {
            // An error is accepted for the damaged block only; if the whole one throws, this
            // comparison fails.
            EXPECT_EQ(block, damaged);
        }
        // Exactly one report is allowed, on success and on failure alike: any further position
        // would be a progress bar shown or moved.
        EXPECT_EQ(host.positions, std::vector<int>{-2}) << "the macro's name as caption, the bar untouched";
    }
}
