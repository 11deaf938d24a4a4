/*
 * Checks the library file format from writing through reading to pasting an entry onto a sheet. A
 * library file is a five-byte header, an entry count and then a class name and record per entry,
 * followed by a trailer that readers ignore. The fixture builds a standard sheet and offers raw
 * byte access, so tests can compare, cut or forge files. Classes must be registered before
 * reading, because entries are created from their stored class names. The tests also pin down the
 * state left after errors: entries already read stay, and the library-reading flag is off again.
 */
#include <gtest/gtest.h>

#include <random>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/core_classes.h"
#include "core/library_file.h"
#include "core/macro.h"
#include "core/project_file.h"
#include "core/registry.h"
#include "core/segment.h"
#include "core/sheet.h"
#include "core/stream.h"
#include "support/test_components.h"

using namespace mx;
using namespace mx::test;

namespace {

// A component whose display name spans two lines in the library.
class TLibTwoLine : public TGrundBT {
    MX_CLASS(TLibTwoLine, TGrundBT)
public:
    TLibTwoLine() = default;
    void Create() override
    {
        inherited::Create();
        SetInputCount(1);
        SetOutputCount(1);
        ShortName = "TL";
        HelpContext = 4711;
    }
    // The carriage return separates the two display lines. The umlaut is a single ANSI byte, and
    // its hex escape ends correctly because the next letter, h, is not a hex digit.
    AnsiString GetDisplayName() const override { return "Z\xE4hler\r8 Bit"; }
};
MX_CLASS_IMPL(TLibTwoLine)

class LibraryFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterCoreClasses();
        RegisterTestComponents();
        // Registered like the shared test classes, since the reader can only create an entry whose
        // class name it finds.
        RegisterClass<TLibTwoLine>();
    }
    // The hook is process-wide. GoogleTest runs TearDown even after a fatal assertion, so it
    // cannot leak into the next test.
    void TearDown() override { HardwareAvailability() = nullptr; }

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Hardware first, a changed component, a two-line component, a macro with one macro pin.
    static void build(TPlatine& sheet, bool withMacro = true)
    {
        sheet.AddNew<TestHardware>();
        auto* comp = sheet.AddNew<TestComponent>();
        comp->SetInputCount(3);
        comp->Inputs[1]->Inverted = true;
        // The changes here must survive a library file, except this label: it is stored but
        // dropped on reading.
        comp->SetLabel("Eigenes Label");
        comp->AdjustableAtRunTime = true;
        // Puts pin stubs on the sheet as further objects, which the library writer has to leave
        // out.
        sheet.RecreatePinStubs(comp);
        sheet.AddNew<TLibTwoLine>();
        if (withMacro) {
            auto* macro = sheet.AddNew<TMakro>();
            macro->Name = "Mak";
            macro->InnerSheet()->AddNew<TBTPin>();
        }
        sheet.Print.Headline = "ignored by library readers";
    }

    static QByteArray readAll(const QString& file)
    {
        QFile f(file);
        // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
        // function that returns one.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    static void writeBytes(const QString& file, const QByteArray& bytes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(LibraryFile, WriteThenReadKeepsEntriesAndDropsStoredLabels)
{
    TPlatine sheet;
    build(sheet);
    WriteLibraryFile(path("lib.bib"), sheet);
    EXPECT_FALSE(sheet.NoElements) << "library mode is only switched on for the write";

    const QByteArray bytes = readAll(path("lib.bib"));
    ASSERT_GE(bytes.size(), 5);
    // The fourth byte is the version, 0x2E or 46. The length is passed explicitly because the
    // header contains zero bytes.
    EXPECT_EQ(bytes.left(5), QByteArray("\x02\x00\x00\x2E\x00", 5));

    TLibrary lib;
    lib.LoadFromFile(path("lib.bib"));
    EXPECT_EQ(lib.Version, 46);
    EXPECT_EQ(lib.FileName, path("lib.bib"));
    ASSERT_EQ(lib.Count(), 4) << "pin stubs are not entries";
    EXPECT_EQ(lib.Entry(0)->ClassName(), "TestHardware");
    EXPECT_EQ(lib.Entry(1)->ClassName(), "TestComponent");
    EXPECT_EQ(lib.Entry(2)->ClassName(), "TLibTwoLine");
    EXPECT_EQ(lib.Entry(3)->ClassName(), "TMakro");

    auto* comp = dynamic_cast<TestComponent*>(lib.Entry(1));
    ASSERT_NE(comp, nullptr);
    EXPECT_EQ(comp->InputCount, 3);
    EXPECT_TRUE(comp->Inputs[1]->Inverted);
    EXPECT_TRUE(comp->AdjustableAtRunTime);
    EXPECT_EQ(comp->GetLabel(), "Testbaustein") << "the stored label is dropped";
    EXPECT_FALSE(LibraryReading()) << "the library-reading flag is cleared after the read";

    // The macro's record (with its nested sheet block) was read completely, so nothing after it shifted.
    auto* macro = dynamic_cast<TMakro*>(lib.Entry(3));
    ASSERT_NE(macro, nullptr);
    EXPECT_EQ(macro->Name, "Mak");
    // The macro has one inner pin, and the total is rounded up to an even number.
    EXPECT_EQ(macro->InputCount + macro->OutputCount, 2);

    EXPECT_EQ(EntryDisplayName(lib.Entry(2)), "Z\xE4hler\r8 Bit");
    // The carriage return becomes a space, for places that show the name on one line.
    EXPECT_EQ(DisplayNameOneLine(lib.Entry(2)), "Z\xE4hler 8 Bit");
    EXPECT_EQ(DisplayNameOneLine(lib.Entry(3)), macro->GetDisplayName());

    // The same sheet read as a project (with has-element Booleans) would not match: the library has none.
    TPlatine withElements;
    build(withElements);
    QBuffer projectBlock;
    projectBlock.open(QIODevice::WriteOnly);
    {
        // The inner scope ends the buffered writer before the block is measured, so that no bytes
        // are still held back in it.
        TWriter w(projectBlock, kFileBufferSize);
        withElements.WriteSheet(projectBlock, w, false);
    }
    QBuffer libraryBlock;
    libraryBlock.open(QIODevice::WriteOnly);
    WriteLibrary(libraryBlock, withElements);
    // Header (5 bytes) in, one Boolean byte per component out, the macro pin inside the macro included.
    EXPECT_EQ(libraryBlock.data().size(), projectBlock.data().size() + 5 - 5);
}

TEST_F(LibraryFile, HeaderVersionGatesTheRecords)
{
    // A version 39 entry has neither run-time flag nor label: the label comes from the display name.
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        // The same header with 39 in the version place, which makes the reader expect the older,
        // shorter record.
        const char header[5] = {2, 0, 0, 39, 0};
        w.Write(header, 5);
        w.WriteInteger(std::int32_t(1));
        w.WriteString("TestComponent");
        for (int v : {0, 100, 200, 2, 1}) // Tag, X, Y, inputs, outputs
            w.WriteInteger(std::int32_t(v));
        w.WriteBoolean(false);                // mirrored
        // One inversion flag per pin, inputs first. The first is true, so the check on Inputs[0]
        // below also shows that the fields before it were read at the right offsets.
        for (bool inv : {true, false, false}) // 2 inputs, 1 output
            w.WriteBoolean(inv);
    }
    writeBytes(path("v39.bib"), buf.data());
    TLibrary lib;
    lib.LoadFromFile(path("v39.bib"));
    EXPECT_EQ(lib.Version, 39);
    ASSERT_EQ(lib.Count(), 1);
    auto* comp = dynamic_cast<TIOBauteil*>(lib.Entry(0));
    EXPECT_TRUE(comp->Inputs[0]->Inverted);
    EXPECT_FALSE(comp->AdjustableAtRunTime);
    EXPECT_EQ(comp->GetLabel(), "Testbaustein");
}

TEST_F(LibraryFile, TinyFilesAreEmptyLibraries)
{
    // Zero and one byte are the lengths accepted as an empty library; from two bytes on, a file
    // with an incomplete header is an error.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("\x02", 1)}) {
        writeBytes(path("tiny.bib"), bytes);
        TLibrary lib;
        EXPECT_NO_THROW(lib.LoadFromFile(path("tiny.bib"))) << bytes.size();
        EXPECT_EQ(lib.Count(), 0);
    }
}

TEST_F(LibraryFile, DamagedFilesGiveClearErrors)
{
    // Without a macro, whose nested sheet block in a file carries a trailer of its own.
    TPlatine sheet;
    build(sheet, false);
    WriteLibraryFile(path("good.bib"), sheet);
    const QByteArray good = readAll(path("good.bib"));
    // Where the records end: the same library written to memory has no trailer.
    QBuffer mem;
    mem.open(QIODevice::WriteOnly);
    WriteLibrary(mem, sheet);
    const qsizetype recordsEnd = mem.data().size();
    ASSERT_LT(recordsEnd, good.size());
    // The file must begin with exactly these bytes, or recordsEnd would not mark where the records
    // end in it.
    ASSERT_EQ(good.left(recordsEnd), mem.data());

    // Every cut inside the header or the records fails with a stream or class error; a cut trailer does not
    // matter, since library readers ignore it.
    for (qsizetype cut = 2; cut <= good.size(); ++cut) {
        writeBytes(path("cut.bib"), good.left(cut));
        TLibrary lib;
        bool failed = false;
        // Only the two expected error types are caught; another type would leave the loop and fail
        // the test.
        try {
            lib.LoadFromFile(path("cut.bib"));
        } catch (const EStreamError&) {
            failed = true;
        } catch (const EClassError&) {
            failed = true;
        }
        // A cut exactly at recordsEnd must load, because all records are there and just the
        // trailer is missing.
        EXPECT_EQ(failed, cut < recordsEnd) << "cut at " << cut;
        // Three is the number of entries in the uncut file, since build() was called without the
        // macro.
        EXPECT_LE(lib.Count(), 3);
    }

    struct Case {
        const char* name;
        QByteArray bytes;
        const char* message;
    };
    // Forges a file with a valid version 46 header and whatever the body writes after it. The
    // writer's scope ends before the bytes are returned.
    auto block = [](std::function<void(TWriter&)> body) {
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        {
            TWriter w(b, kFileBufferSize);
            const char header[5] = {2, 0, 0, 46, 0};
            w.Write(header, 5);
            body(w);
        }
        return b.data();
    };
    // The messages are compared as exact UTF-8 text. The "other edition" header differs from a
    // valid one in its first byte only. The huge count has no entries behind it, so reading must
    // end at the end of the data, and a negative count must give the same error instead of an
    // empty library.
    const Case cases[] = {
        {"short header", QByteArray("\x02\x00\x00", 3), "Stream-Lesefehler"},
        {"other edition", QByteArray("\x07\x00\x00\x2E\x00\x02\x00", 7), "Falsches Dateiformat!"},
        {"unknown class", block([](TWriter& w) {
             w.WriteInteger(std::int32_t(1));
             w.WriteString("TNirgends");
         }),
         "Klasse TNirgends nicht gefunden"},
        {"huge count", block([](TWriter& w) { w.WriteInteger(std::int32_t(2000000000)); }),
         "Stream-Lesefehler"},
        {"negative count", block([](TWriter& w) { w.WriteInteger(std::int32_t(-3)); }), "Stream-Lesefehler"},
        {"count is a string", block([](TWriter& w) { w.WriteString("x"); }),
         "Ung\xC3\xBCltiger Eigenschaftswert"},
    };
    for (const Case& c : cases) {
        writeBytes(path("bad.bib"), c.bytes);
        TLibrary lib;
        try {
            lib.LoadFromFile(path("bad.bib"));
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }

    // Garbage after a valid header: never a crash, always a clear error or a (short) library.
    std::mt19937 rng(1234);
    // The generator has a fixed seed, so every run sees the same 200 inputs and a failure can be
    // repeated. Each input has 1 to 64 random bytes after the header.
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes("\x02\x00\x00\x2E\x00", 5);
        const int n = 1 + int(rng() % 64);
        for (int i = 0; i < n; ++i)
            bytes.append(char(rng() & 0xFF));
        writeBytes(path("noise.bib"), bytes);
        TLibrary lib;
        try {
            lib.LoadFromFile(path("noise.bib"));
        } catch (const EStreamError&) {
        } catch (const EClassError&) {
        }
    }

    TLibrary missing;
    try {
        missing.LoadFromFile(path("nowhere.bib"));
        ADD_FAILURE() << "a missing file loads";
    } catch (const EStreamError& e) {
        // The literal is split after the umlaut because the next letter, f, is a hex digit and
        // would otherwise be taken into the escape.
        EXPECT_NE(std::string(e.what()).find("kann nicht ge\xC3\xB6"
                                             "ffnet werden"),
                  std::string::npos)
            << e.what();
    }
    // A missing folder, or a folder in the file's place: the message names the file.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Ordner.bib")));
    // The first path has no parent folder, which the writer is expected not to create; in the
    // second a folder already holds the file's name.
    for (const QString& file : {dir.filePath("no/such/folder/x.bib"), dir.filePath("Ordner.bib")})
        try {
            WriteLibraryFile(file, sheet);
            ADD_FAILURE() << "writing " << file.toStdString() << " succeeds";
        } catch (const EStreamError& e) {
            // Only the start is compared, which leaves the rest of the message open.
            EXPECT_TRUE(
                QString::fromUtf8(e.what()).startsWith("Datei \"" + file + "\" kann nicht erstellt werden. "))
                << e.what();
        }
}

TEST_F(LibraryFile, EntriesBeforeAnErrorStay)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        const char header[5] = {2, 0, 0, 46, 0};
        w.Write(header, 5);
        // The count promises two entries, but the second names an unregistered class, so reading
        // fails after one complete entry.
        w.WriteInteger(std::int32_t(2));
        w.WriteString("TestComponent");
        auto c = NewObject<TestComponent>();
        c->SaveToStream(w);
        w.WriteString("TUnbekannt");
    }
    writeBytes(path("half.bib"), buf.data());
    TLibrary lib;
    EXPECT_THROW(lib.LoadFromFile(path("half.bib")), EClassError);
    ASSERT_EQ(lib.Count(), 1);
    EXPECT_EQ(lib.Entry(0)->ClassName(), "TestComponent");
    // The flag must be cleared on the error path too, or later reads in this process would still
    // be treated as library reads.
    EXPECT_FALSE(LibraryReading());
}

TEST_F(LibraryFile, UnavailableHardwareMovesLastInOrder)
{
    TPlatine sheet;
    auto* hw1 = sheet.AddNew<TestHardware>();
    // The tags tell the two hardware entries apart after reading, since they share one class.
    hw1->Tag = 1;
    sheet.AddNew<TestComponent>();
    auto* hw2 = sheet.AddNew<TestHardware>();
    hw2->Tag = 2;
    sheet.AddNew<TLibTwoLine>();
    WriteLibraryFile(path("hw.bib"), sheet);

    TLibrary lib;
    lib.LoadFromFile(path("hw.bib"));
    ASSERT_EQ(lib.Count(), 4);
    EXPECT_EQ(lib.Entry(0)->ClassName(), "TestHardware") << "available hardware keeps its place";

    // Only the entry with Tag 1 is unavailable. The stored order hardware 1, component, hardware
    // 2, two-line becomes component, hardware 2, two-line, hardware 1.
    HardwareAvailability() = [](const TBauteil* obj) { return obj->Tag != 1; };
    // Loading again into the same object replaces the old entries, so the indexes start from 0
    // again.
    lib.LoadFromFile(path("hw.bib"));
    EXPECT_EQ(lib.Entry(0)->ClassName(), "TestComponent");
    EXPECT_EQ(lib.Entry(1)->Tag, 2);
    EXPECT_EQ(lib.Entry(2)->ClassName(), "TLibTwoLine");
    EXPECT_EQ(lib.Entry(3)->Tag, 1);
    EXPECT_FALSE(IsEntryAvailable(lib.Entry(3)));
    EXPECT_TRUE(IsEntryAvailable(lib.Entry(0))) << "only hardware components can be unavailable";

    // Now both hardware entries move behind the others, and they keep their order: 1 before 2.
    HardwareAvailability() = [](const TBauteil*) { return false; };
    lib.LoadFromFile(path("hw.bib"));
    EXPECT_EQ(lib.Entry(2)->Tag, 1);
    EXPECT_EQ(lib.Entry(3)->Tag, 2);
}

TEST_F(LibraryFile, PasteBlockPlacesACopyAtTheOrigin)
{
    TPlatine sheet;
    build(sheet);
    WriteLibraryFile(path("lib.bib"), sheet);
    TLibrary lib;
    lib.LoadFromFile(path("lib.bib"));

    // Runs over every entry of the standard sheet, so the macro with its nested sheet is pasted as
    // well.
    for (int i = 0; i < lib.Count(); ++i) {
        TBauteil* entry = lib.Entry(i);
        // A position away from the origin, so that the zeros expected in the copy prove a reset.
        // The entry itself must still have these values after the block is made.
        entry->X = 333;
        entry->Y = 444;
        const QByteArray block = EntryPasteBlock(entry);
        EXPECT_EQ(entry->X, 333);
        EXPECT_EQ(entry->Y, 444);

        TPlatine target;
        QBuffer in;
        in.setData(block);
        in.open(QIODevice::ReadOnly);
        {
            TReader r(in, kFileBufferSize);
            target.ReadSheet(in, r, kCurrentFileVersion);
        }
        // Bytes left over would mean that the block's writer and the sheet's reader disagree about
        // the format.
        EXPECT_EQ(in.pos(), block.size()) << entry->ClassName() << ": the block is read to its end";
        TIOBauteil* placed = nullptr;
        // The sheet may hold other objects besides the component, so the search goes by type.
        for (auto& obj : target.Objects())
            if (auto* c = dynamic_cast<TIOBauteil*>(obj.get()))
                placed = c;
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placed->ClassName(), entry->ClassName());
        EXPECT_EQ(placed->X, 0);
        EXPECT_EQ(placed->Y, 0);
        EXPECT_TRUE(placed->GetSelected());
        // The target is a fresh sheet, so its numbering starts at 1.
        EXPECT_EQ(placed->Number, 1) << "the sheet numbers the pasted component";
    }
}
