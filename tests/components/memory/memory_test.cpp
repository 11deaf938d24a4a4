/*
 * Tests the RAM and ROM components and the hex text files that fill them. The first tests check
 * the text reader and writer on plain byte arrays; the next ones step the components and watch
 * their image at run start, on write edges and at stop. The record tests compare stored bytes,
 * load older records and check that impossible pin counts are refused. Further tests cover which
 * file the compiler copies and how little of a huge binary file is read. Tests that create
 * components by name register them first.
 */
#include "components/memory/memory.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>

#include <gtest/gtest.h>

#include "components/memory/register_memory.h"
#include "core/compiler.h"
#include "core/folders.h"
#include "core/persistent.h"
#include "core/registry.h"
#include "core/stream.h"
#include "core/translation.h"
#include "support/bytes_read.h"
#include "support/step_runner.h"

namespace mx {
namespace {

using test::StepRunner;

// The file is closed when this function returns, so the content is complete before a test opens it
// for reading. A failed assertion leaves just this helper, not the calling test.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray Lines(int n, const char* line)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b += QByteArray(line) + "\r\n";
    return b;
}

TEST(MemoryHexText, ReaderTakesUpperCasePairsLineByLine)
{
    QTemporaryDir dir;
    struct Case {
        const char* what;
        QByteArray content;
        int size;
        int want;
        std::vector<std::uint8_t> first;
    };
    // Two hex digits count as a byte when they stand side by side on one line. In "ABC" the C is
    // left without a partner; in "0x1F" the x separates the 0, and 1F remains. The 64 KB case puts
    // A at offset 65535 and B at 65536, on either side of a block border. The literal with the
    // byte 0 is split because the digit 3 would otherwise join the octal escape, and its length is
    // passed since a plain string would end there.
    const Case cases[] = {
        {"300 lines into 256 bytes", Lines(300, "7F"), 256, 256, {0x7F, 0x7F}},
        {"10 lines into 1 KB", Lines(10, "01"), 1024, 10, {1, 1}},
        {"pairs separated by blanks", "12 34 56\r\n", 256, 3, {0x12, 0x34, 0x56}},
        {"odd digit skipped", "ABC\r\n", 256, 1, {0xAB, 0}},
        {"prefix skipped", "0x1F\r\n", 256, 1, {0x1F}},
        {"lower case skipped", "a5\r\nff\r\n", 256, 0, {0}},
        {"no pair across lines", "A\nB\n", 256, 0, {0}},
        {"two pairs on one line", "1234\n", 256, 2, {0x12, 0x34}},
        {"a byte 0 ends the text", QByteArray("12\0" "34\r\n", 7), 256, 1, {0x12, 0}},
        {"a pair across the reader's blocks", QByteArray(64 * 1024 - 1, ' ') + "AB\r\n", 256, 1, {0xAB, 0}},
        {"a line of 200 KB", QByteArray(200 * 1024, ' ') + "CD", 256, 1, {0xCD, 0}},
    };
    for (const Case& k : cases) {
        const QString path = dir.filePath("m.hex");
        WriteFile(path, k.content);
        // The buffer is larger than the memory sizes used and is filled with EE, so both a missed
        // clear and a write past the end show up.
        std::vector<std::uint8_t> image(kMemoryImageSize, 0xEE);
        EXPECT_EQ(LoadMemoryHexText(path, image.data(), k.size), k.want) << k.what;
        for (std::size_t i = 0; i < k.first.size(); ++i)
            EXPECT_EQ(image[i], k.first[i]) << k.what << " byte " << i;
        // The rest of the memory is cleared; bytes beyond the memory size are not touched.
        EXPECT_EQ(image[std::size_t(k.size - 1)], k.want == k.size ? image[0] : 0) << k.what;
        EXPECT_EQ(image[std::size_t(k.size)], 0xEE) << k.what;
    }
    std::vector<std::uint8_t> image(256, 0xEE);
    // A missing file reports 0 bytes but still clears the memory.
    EXPECT_EQ(LoadMemoryHexText(dir.filePath("missing.hex"), image.data(), 256), 0);
    EXPECT_EQ(image[0], 0);
    EXPECT_EQ(image[255], 0);
}

TEST(MemoryHexText, WriterPutsOneUpperCaseLinePerByte)
{
    QTemporaryDir dir;
    std::vector<std::uint8_t> image(256, 255);
    image[1] = 0x0A;
    const QString path = dir.filePath("out.hex");
    ASSERT_TRUE(SaveMemoryHexText(path, image.data(), 256));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Each byte takes two digits, a carriage return and a line feed.
    EXPECT_EQ(bytes.size(), 256 * 4);
    EXPECT_TRUE(bytes.startsWith("FF\r\n0A\r\nFF\r\n"));
    std::vector<std::uint8_t> back(256, 0);
    EXPECT_EQ(LoadMemoryHexText(path, back.data(), 256), 256);
    EXPECT_EQ(back, image);
    EXPECT_FALSE(SaveMemoryHexText(dir.filePath("no/such/folder/x.hex"), image.data(), 256));
}

// Drives a RAM by whole numbers instead of single pins. The component must be declared before the
// runner, because members are built in declaration order and the runner is built on the component.
struct RamBench {
    RamBench() : c(NewObject<TBTRAM>()), r(*c) { c->ResetRun(); }
    void Address(int a)
    {
        // Line i carries bit i, so address 5 sets A0 and A2 HIGH. All address lines are driven,
        // since an open one would read HIGH.
        for (int i = 0; i < c->AddressLines(); ++i)
            r.SetLogic(i, (a >> i) & 1);
    }
    void Data(int d)
    {
        for (int i = 0; i < 8; ++i)
            r.SetLogic(c->AddressLines() + i, (d >> i) & 1);
    }
    void Rw(bool high) { r.SetLogic(c->RwInput(), high); }
    int Out() const
    {
        int v = 0;
        // Output 0 is "D7", so bit i is found on output 7 - i.
        for (int i = 0; i < 8; ++i)
            if (r.OutLogic(7 - i))
                v |= 1 << i;
        return v;
    }
    std::unique_ptr<TBTRAM> c;
    StepRunner r;
};

TEST(Memory, PinsAndShape)
{
    auto ram = NewObject<TBTRAM>();
    // Eight address lines, eight data inputs and "|R/W" make 17, and 2^8 addresses give 256 bytes.
    // The ROM has address lines alone: ten of them give 1024.
    EXPECT_EQ(ram->InputCount, 17);
    EXPECT_EQ(ram->MemorySize(), 256);
    EXPECT_EQ(ram->Inputs[0]->Name, "A0");
    EXPECT_EQ(ram->Inputs[8]->Name, "Di0");
    EXPECT_EQ(ram->Inputs[16]->Name, "|R/W");
    EXPECT_EQ(ram->Outputs[0]->Name, "D7");
    EXPECT_EQ(ram->Outputs[7]->Name, "D0");
    EXPECT_EQ(ram->HelpContext, 18385);
    auto rom = NewObject<TBTROM>();
    EXPECT_EQ(rom->InputCount, 10);
    EXPECT_EQ(rom->MemorySize(), 1024);
    EXPECT_EQ(rom->Inputs[9]->Name, "A9");
    EXPECT_EQ(rom->ShortName, "ROM");
    EXPECT_EQ(rom->HelpContext, 18390);

    EXPECT_EQ(ram->GetInfoText().substr(ram->GetInfoText().rfind('\r')), "\r256 Bytes");
    // 16 address lines plus the nine other inputs, so the size becomes 2^16 = 65536. The info text
    // is expected to show the file name without its folder.
    ram->SetInputCount(16 + 9);
    ram->LoadAtStart = true;
    ram->FileName = "C:\\data\\mem.hex";
    const AnsiString info = ram->GetInfoText();
    EXPECT_NE(info.find("\r65536 Bytes\rmem.hex"), AnsiString::npos) << info;
}

TEST(Memory, RamReadsWhileHighAndWritesOnceOnTheFallingEdge)
{
    RamBench b;
    b.c->Image[5] = 0x5A;
    b.Address(5);
    b.r.Step(); // "|R/W" open reads HIGH: read
    EXPECT_EQ(b.Out(), 0x5A);

    b.Data(0xC3);
    b.Rw(false);
    b.r.Step();
    EXPECT_EQ(b.c->Image[5], 0xC3);
    EXPECT_EQ(b.Out(), 0x5A); // the written byte is not shown in this step
    b.Address(6);
    b.Data(0x11);
    // Address and data change while the line stays LOW. A write on level instead of on the edge
    // would store 11 hex at address 6.
    b.r.Step(3);
    EXPECT_EQ(b.c->Image[6], 0); // held LOW: no further write
    b.Rw(true);
    b.Address(5);
    b.r.Step();
    EXPECT_EQ(b.Out(), 0xC3);
}

TEST(Memory, RamLowAtRunStartWritesNothingUntilItWasHigh)
{
    RamBench b;
    b.Address(1);
    b.Data(0xFF);
    b.Rw(false);
    // A run begins as if the line had been LOW before, so LOW in the first step is no edge.
    // Otherwise starting a run could overwrite the byte at whatever address is present.
    b.r.Step(2);
    EXPECT_EQ(b.c->Image[1], 0);
    b.Rw(true);
    b.r.Step();
    b.Rw(false);
    b.r.Step();
    EXPECT_EQ(b.c->Image[1], 0xFF);
}

TEST(Memory, LoadAtStartReadsTheFileAtRunStartAndAgainAtStop)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("rom.hex");
    WriteFile(path, Lines(10, "42"));
    RamBench b;
    b.c->LoadAtStart = true;
    b.c->FileName = path.toStdString();
    // This byte lies beyond the ten the file holds, so it shows that loading also clears the rest.
    b.c->Image[200] = 9;
    b.c->ResetRun();
    EXPECT_EQ(b.c->Image[0], 0x42);
    EXPECT_EQ(b.c->Image[9], 0x42);
    EXPECT_EQ(b.c->Image[10], 0);
    EXPECT_EQ(b.c->Image[200], 0);
    b.Address(0);
    b.Data(1);
    // This step reads with "|R/W" open, which counts as HIGH and makes the following LOW a falling
    // edge.
    b.r.Step();
    b.Rw(false);
    b.r.Step();
    EXPECT_EQ(b.c->Image[0], 1);
    b.c->StopRun();
    EXPECT_EQ(b.c->Image[0], 0x42); // what the run wrote is replaced

    QFile::remove(path);
    b.c->ResetRun();
    EXPECT_EQ(b.c->Image[0], 0); // a missing file gives an all-zero image

    auto rom = NewObject<TBTROM>();
    StepRunner r(*rom);
    rom->Image[3] = 0x80;
    // LoadAtStart is off here, so the reset leaves the image alone and the byte at 3 survives.
    rom->ResetRun();
    r.SetLogic(0, true);
    r.SetLogic(1, true);
    // Left open, these lines would read HIGH and address 1023 would be read instead of 3.
    for (int i = 2; i < 10; ++i)
        r.SetLogic(i, false);
    r.Step();
    EXPECT_TRUE(r.OutLogic(0)); // D7
    EXPECT_FALSE(r.OutLogic(7));
}

// The bytes a record writes after the base record.
QByteArray Tail(TBTMemoryBase& c)
{
    // Writes the record twice, once whole and once through the base class by a qualified call that
    // bypasses the override. The whole one must begin with the base bytes, and what follows them
    // is returned.
    QBuffer all, base;
    all.open(QIODevice::WriteOnly);
    base.open(QIODevice::WriteOnly);
    {
        TWriter w(all, kFileBufferSize);
        c.SaveToStream(w);
        TWriter b(base, kFileBufferSize);
        c.TGrundBT::SaveToStream(b);
    }
    EXPECT_TRUE(all.data().startsWith(base.data()));
    return all.data().mid(base.data().size());
}

// Loads a record into a new object of the named class, which must be registered and derived from
// the memory base, as the casts are unchecked. If asked for, `left` gets the number of bytes not
// consumed.
std::unique_ptr<TBTMemoryBase> Read(const char* cls, const QByteArray& bytes, int version, qint64* left = nullptr)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    std::unique_ptr<TPersistent> o = CreateObjectByName(cls);
    {
        TReader r(buf, kFileBufferSize);
        static_cast<TBauteil&>(*o).LoadFromStream(r, version);
    }
    if (left)
        *left = buf.bytesAvailable();
    // Ownership moves from the general pointer to the typed one.
    return std::unique_ptr<TBTMemoryBase>(static_cast<TBTMemoryBase*>(o.release()));
}

TEST(MemoryRecords, GoldenBytesOfRamAndRom)
{
    RegisterMemoryComponents();
    auto ram = NewObject<TBTRAM>();
    ram->LoadAtStart = true;
    ram->FileName = "mem.hex";
    ram->Image[0] = 0xAB;
    ram->Image[255] = 0xCD;
    ram->Image[256] = 0xEF; // beyond a 256-byte memory: not stored
    QByteArray want = QByteArray::fromHex("0906076d656d2e686578");
    QByteArray image(256, '\0');
    image[0] = char(0xAB);
    image[255] = char(0xCD);
    // The RAM stores its own settings before the image; the ROM below stores them after it.
    EXPECT_EQ(Tail(*ram), want + image);

    auto rom = NewObject<TBTROM>();
    rom->SetInputCount(16);
    rom->Image[65535] = 1;
    QByteArray romImage(65536, '\0');
    romImage[65535] = 1;
    EXPECT_EQ(Tail(*rom), romImage + QByteArray::fromHex("080600"));

    // Whole records read back.
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        ram->SaveToStream(w);
    }
    qint64 left = -1;
    auto back = Read("TBTRAM", buf.data(), 46, &left);
    EXPECT_EQ(left, 0);
    EXPECT_TRUE(back->LoadAtStart);
    EXPECT_EQ(back->FileName, "mem.hex");
    EXPECT_EQ(back->Image[255], 0xCD);
    // The byte planted beyond the memory size is gone after loading.
    EXPECT_EQ(back->Image[256], 0);
}

TEST(MemoryRecords, VersionOneHoldsNoRamBlockAndOnlyTheRomImage)
{
    RegisterMemoryComponents();
    // Tag 0, X 300, Y 300, the counts, not mirrored: the base record of version 1.
    const QByteArray ramBytes = QByteArray::fromHex("0200032c01032c0102110208" "08");
    qint64 left = -1;
    // The four extra bytes act as a marker: if all four remain, loading stopped exactly at the end
    // of the record.
    auto ram = Read("TBTRAM", ramBytes + "rest", 1, &left);
    EXPECT_EQ(left, 4); // nothing of the RAM's own was read
    EXPECT_FALSE(ram->LoadAtStart);
    EXPECT_EQ(ram->MemorySize(), 256);

    const QByteArray romBytes = QByteArray::fromHex("0200032c01032c0102080208" "08");
    QByteArray image(256, '\x11');
    auto rom = Read("TBTROM", romBytes + image + "rest", 1, &left);
    // The ROM takes the 256 image bytes, matching its eight address lines, and nothing after them.
    EXPECT_EQ(left, 4);
    EXPECT_EQ(rom->MemorySize(), 256);
    EXPECT_EQ(rom->Image[255], 0x11);
    EXPECT_FALSE(rom->LoadAtStart);
}

TEST(MemoryRecords, CountsOutsideTheMemorySizesAreRefused)
{
    RegisterMemoryComponents();
    BuildTranslationTable();
    // ROM with 17 address lines, RAM with 7 and 17: refused before any image byte is read.
    for (const auto& [cls, inputs] : {std::pair<const char*, int>{"TBTROM", 17}, {"TBTRAM", 16}, {"TBTRAM", 26}}) {
        // The RAM counts include nine other inputs, so 16 and 26 mean 7 and 17 address lines, one
        // below and one above the accepted range.
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        {
            TWriter w(buf, kFileBufferSize);
            w.WriteInteger(std::int32_t(0));
            w.WriteInteger(std::int32_t(300));
            w.WriteInteger(std::int32_t(300));
            w.WriteInteger(std::int32_t(inputs));
            w.WriteInteger(std::int32_t(8));
            w.WriteBoolean(false);
        }
        try {
            // Plenty of zero bytes follow the record, so a refusal can't be caused by the data
            // running out. The message is compared as well, to tell the two apart.
            Read(cls, buf.data() + QByteArray(200000, '\0'), 1);
            ADD_FAILURE() << cls << " " << inputs << " accepted";
        } catch (const EStreamError& e) {
            EXPECT_EQ(std::string(e.what()), std::string(kInvalidPropertyValue) + ": Eingänge = " +
                                                 std::to_string(inputs));
        }
    }
}

// The compiler copies the file a loading memory reads at run start, from where the memory finds it: a name
// without a folder stands for the file in the program's Data folder.
TEST(MemoryRecords, CompilerCopiesTheHexFileOfALoadingMemory)
{
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    SetProgramFolder(program.path());
    ASSERT_TRUE(QDir().mkpath(program.filePath("Data")));
    WriteFile(program.filePath("Data/mem.hex"), "A5\r\n");
    RegisterMemoryComponents();
    auto ram = NewObject<TBTRAM>();
    ram->FileName = "mem.hex";
    // A file name alone is not enough; the file is listed once LoadAtStart is set.
    EXPECT_TRUE(CompileFilesOf(*ram).isEmpty());
    ram->LoadAtStart = true;
    EXPECT_EQ(CompileFilesOf(*ram), QStringList{program.filePath("Data/mem.hex")});
    ram->ResetRun();
    EXPECT_EQ(ram->Image[0], 0xA5); // the same file
    // The program folder is shared by the whole process, so it must not keep pointing at the
    // temporary directory.
    SetProgramFolder(QString());
}

// A file that is no text (a program, a picture) is read no further than its first byte 0, however large.
TEST(MemoryHexText, AHugeFileThatIsNoTextIsNotReadWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The literal is split because E is a hex digit and would extend the escape. The text holds no
    // pair, as L follows the E, and the file goes on with zeros, so reading can end right there.
    const QString path = test::SparseFile(dir.filePath("Bild.hex"), "\x7F" "ELF", 400LL * 1024 * 1024);
    ASSERT_FALSE(path.isEmpty());
    std::vector<std::uint8_t> image(kMemoryImageSize, 0xEE);
    // The counter covers the whole process, so the difference is taken. The limit of 1 MB leaves
    // room for block-wise reading yet is far below the 400 MB of the file.
    const qint64 before = test::BytesReadByProcess();
    EXPECT_EQ(LoadMemoryHexText(path, image.data(), 256), 0);
    EXPECT_LT(test::BytesReadByProcess() - before, 1024 * 1024);
    EXPECT_EQ(image[0], 0);
}

} // namespace
} // namespace mx
