/*
 * Drives the table element and its component together and checks what ends up in the grid, the
 * exported text, the clipboard, the element record, the web page and the painted header. Input
 * values are set through a step runner, and a falling edge on the Add input turns them into a row
 * stamped with the fake clock's time and date. Language and number locale are pinned to German,
 * since heading words and decimal separators follow them. The export tests also point the program
 * folder at a temporary directory and start a small script there that records the arguments and
 * text it receives.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>

#include <QHeaderView>
#include <QImage>
#include <QLabel>

#include "core/folders.h"
#include "core/numtext.h"
#include "core/stream.h"
#include "core/translation.h"
#include "instruments/register_instruments.h"
#include "instruments/table.h"
#include "panel/design.h"
#include "panel/leds.h"
#include "panel/panel_binding.h"
#include "panel/panel_globals.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "panel/page_driver.h"
#include "platform/text.h"
#include "support/message_capture.h"
#include "support/step_runner.h"

using namespace mx;
using namespace mx::test;

namespace {

// Holds one component with its bound element and a runner that steps it. Members are destroyed in
// reverse order of declaration, so the runner goes before the component it steps, and the scoped
// clock before the clock it points to.
class TableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterPanelClasses();
        RegisterInstrumentClasses();
        Panel() = PanelSettings{};
        // Fixed before a row is added, because the time and date cells are compared with this
        // moment: the first row in each test reads 12:00:05.
        clock.now = QDateTime(QDate(2026, 12, 10), QTime(12, 0, 5));
        make(2);
    }
    // A table component with `channels` inputs E1.., bound to its element.
    void make(int channels)
    {
        // A test may call make again for another channel count; comp, table and runner then all
        // refer to the new pair.
        comp = NewObject<TBTTabelle>();
        table = dynamic_cast<TTabelle*>(BindFrontElement(design, *comp));
        ASSERT_NE(table, nullptr);
        table->SetKanal(channels);
        // The two inputs behind the channels are Add and reset, so two channels give four inputs:
        // E1 and E2 at 0 and 1, Add at 2, reset at 3.
        comp->SetInputCount(channels + 2);
        runner = std::make_unique<StepRunner>(*comp);
        // Add starts high, the level from which a falling edge can follow. Reset is left unset
        // here, and rows can be added in that state.
        runner->SetLogic(add(), true);
        runner->Reset();
    }
    // Both control pins are counted from the end, so they stay right when a test changes the
    // number of channels.
    int add() const { return comp->InputCount - 2; }
    int rst() const { return comp->InputCount - 1; }
    // Adds one row from the current input values: a step with Add high, then one with Add low for
    // the falling edge. Add is left low, so further steps alone add nothing.
    void addRow()
    {
        runner->SetLogic(add(), true);
        runner->Step();
        runner->SetLogic(add(), false);
        runner->Step();
    }
    // Reads the channel cells of one grid row, followed by its time and date cells; with two
    // channels that makes four. Row 0 holds the headings, so data starts at row 1.
    std::vector<AnsiString> row(int r) const
    {
        std::vector<AnsiString> cells;
        for (int c = 0; c < table->Kanal() + 2; ++c)
            cells.push_back(table->Grid->Cell(c, r));
        return cells;
    }

    // Decides the heading words, here "Zeit" and "Datum".
    ScopedLanguage language{kGerman};
    // Decides the decimal separator, so 1.5 is shown with a comma.
    ScopedNumberLocale locale{QLocale(QStringLiteral("de_DE"))};
    FakeClock clock;
    ScopedClock scoped{&clock};
    TDesign design;
    std::unique_ptr<TBTTabelle> comp;
    TTabelle* table = nullptr;
    std::unique_ptr<StepRunner> runner;
};

} // namespace

TEST_F(TableTest, FallingEdgesAddFormattedRows)
{
    EXPECT_EQ(comp->Inputs[0]->Name, "E1");
    EXPECT_EQ(comp->Inputs[2]->Name, "|Add");
    EXPECT_EQ(comp->Inputs[3]->Name, "/RST");
    // An empty table still has two rows: the headings and one blank data row.
    EXPECT_EQ(table->Grid->RowCount(), 2);
    const AnsiString date = ShortDateText(clock.now.date());
    runner->Set(0, 1.5);
    runner->Set(1, 2.25);
    addRow();
    // The default format keeps a place for the sign, four digits before the separator and two
    // behind it, so 1.5 becomes a blank followed by 0001,50.
    EXPECT_EQ(row(1), (std::vector<AnsiString>{" 0001,50", " 0002,25", "12:00:05", date}));
    // Still two, because the first data row fills the blank one instead of going below it.
    EXPECT_EQ(table->Grid->RowCount(), 2);
    clock.AdvanceMs(1000);
    runner->Set(0, -3);
    addRow();
    // The minus takes the place of the leading blank. Channel 2 was not set again and keeps its
    // 2.25.
    EXPECT_EQ(row(2), (std::vector<AnsiString>{"-0003,00", " 0002,25", "12:00:06", date}));
    runner->Step(3); // no edge, no row
    EXPECT_EQ(table->DataRows(), 2);
    const std::vector<AnsiString> file = table->BuildFileLines();
    // The heading line plus two data rows.
    ASSERT_EQ(file.size(), 3u);
    EXPECT_EQ(file[0], ";;Zeit;Datum");
    // The sign blank of the second value is kept in the file; cells are joined as they stand, with
    // a semicolon between them.
    EXPECT_EQ(file[2], "-0003,00; 0002,25;12:00:06;" + date);
}

TEST_F(TableTest, ExportTextsUseTheLocaleSeparatorBeforeTheDate)
{
    // The cells are written straight into the grid with decimal points, so that the export has
    // something to replace. The date has points too and must come out unchanged.
    const std::vector<AnsiString> cells = {"1.50", "2.25", "12:00:05", "10.12.2026"};
    table->Grid->SetRow(1, cells);
    table->Grid->SetCell(0, 0, "U1");
    EXPECT_EQ(table->BuildFileLines(),
              (std::vector<AnsiString>{"U1;;Zeit;Datum", "1,50;2,25;12:00:05;10.12.2026"}));
    // The same lines as for the file, but with tabs between the cells.
    EXPECT_EQ(table->BuildTableText(),
              (std::vector<AnsiString>{"U1\t\tZeit\tDatum", "1,50\t2,25\t12:00:05\t10.12.2026"}));

    QTemporaryDir dir;
    ASSERT_TRUE(table->WriteTextFile(dir.filePath("t.txt")));
    QFile f(dir.filePath("t.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Lines end in CR LF, the last one included.
    EXPECT_EQ(f.readAll(), QByteArray("U1;;Zeit;Datum\r\n1,50;2,25;12:00:05;10.12.2026\r\n"));

    table->CopyToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("U1\t\tZeit\tDatum\r\n1,50\t2,25\t12:00:05\t10.12.2026\r\n"));

    // Under a point locale nothing is replaced; English header words.
    ScopedNumberLocale c(QLocale::c());
    // From here to the end of the test this replaces the fixture's German setting. The table was
    // made under German, so the next checks show that the heading words follow a later change of
    // language.
    ScopedLanguage en(kEnglish);
    EXPECT_EQ(table->BuildFileLines()[0], "U1;;Time;Date");
    EXPECT_EQ(table->BuildFileLines()[1], "1.50;2.25;12:00:05;10.12.2026");

    // A file that cannot be written is reported and nothing else changes.
    MessageCapture messages;
    // The folder "missing" does not exist and opening a file does not create it, so the write
    // fails.
    EXPECT_FALSE(table->WriteTextFile(dir.filePath("missing/t.txt")));
    EXPECT_FALSE(messages.empty());
}

// The file the table writes, and the one it hands to a spreadsheet or editor, are text as this desktop's
// programs read it: UTF-8, the user's column captions as typed and the time and date words of the language;
// the clipboard gets the same text.
TEST_F(TableTest, ExportedTextIsUtf8InEachLanguage)
{
    // One language with two captions outside plain ASCII and the heading line expected for them.
    struct Case {
        int language;
        const char* captions[2]; // UTF-8, as the user typed them
        const char* header;      // the file's first line
    };
    const Case cases[] = {
        {kGerman, {"Zählerstand", "Grüße €"}, "Zählerstand;Grüße €;Zeit;Datum"},
        {kEnglish, {"Meter “A”", "Level – 2"}, "Meter “A”;Level – 2;Time;Date"},
        {kFrench, {"Température", "Cœur à l’œuvre"}, "Température;Cœur à l’œuvre;Heure;Date"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Hides the fixture member of the same name and is undone at the end of each pass, so the
        // cases don't affect one another.
        ScopedLanguage language(c.language);
        table->Grid->SetCell(0, 0, Utf8ToAnsi(c.captions[0]));
        table->Grid->SetCell(1, 0, Utf8ToAnsi(c.captions[1]));
        table->Grid->SetRow(1, {Utf8ToAnsi("é"), Utf8ToAnsi("ü"), "12:00:05", "10.12.2026"});
        // Each pass writes the same path. The comparison with the whole content below would also
        // show text left over from the pass before.
        ASSERT_TRUE(table->WriteTextFile(dir.filePath("t.txt")));
        QFile f(dir.filePath("t.txt"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll().toStdString(), std::string(c.header) + "\r\né;ü;12:00:05;10.12.2026\r\n");
        table->CopyToClipboard();
        // Takes the clipboard text up to the first CR LF. Turning semicolons into tabs gives the
        // expected line because none of the captions contains a semicolon.
        EXPECT_EQ(QGuiApplication::clipboard()->text().section(QStringLiteral("\r\n"), 0, 0),
                  QString::fromUtf8(c.header).replace(QLatin1Char(';'), QLatin1Char('\t')));
    }
}

TEST_F(TableTest, ResetLowClearsInEveryStepAndAnOpenResetNever)
{
    runner->Set(0, 1);
    addRow();
    addRow();
    // Headings plus two data rows; the first of them used up the blank row.
    EXPECT_EQ(table->Grid->RowCount(), 3);
    runner->SetLogic(rst(), false);
    runner->Step();
    // Clearing goes back to the headings and one blank row, not to the headings alone.
    EXPECT_EQ(table->Grid->RowCount(), 2);
    EXPECT_EQ(row(1), (std::vector<AnsiString>{"", "", "", ""}));
    addRow(); // held low: nothing can be added
    EXPECT_EQ(table->Grid->Cell(0, 1), "");
    // An open reset counts as not active, although the input was low just before. The two rows
    // that follow fill the blank row and add one more, which gives three again.
    runner->Open(rst());
    addRow();
    addRow();
    EXPECT_EQ(table->Grid->RowCount(), 3);
}

// A row whose first cell is empty looks like the blank starting row if only that cell is examined;
// the next row must still go below it.
TEST_F(TableTest, AnEmptyFirstCellDoesNotLoseTheRow)
{
    make(1);
    // Lets the input's text through as it is, so that an empty string really gives an empty cell.
    table->Formats[0].KindBits = fkUnformatted;
    runner->SetText(0, "");
    addRow();
    runner->SetText(0, "zwei");
    addRow();
    // Headings, the row with the empty text and the row with "zwei"; two would mean that the first
    // row had been overwritten.
    EXPECT_EQ(table->Grid->RowCount(), 3);
    EXPECT_EQ(table->Grid->Cell(0, 1), "");
    // With one channel the time stands in column 1, and it shows that the row was really recorded.
    EXPECT_EQ(table->Grid->Cell(1, 1), "12:00:05");
    EXPECT_EQ(table->Grid->Cell(0, 2), "zwei");
}

TEST_F(TableTest, TheOldestRowMakesRoomAtTheLimit)
{
    make(1);
    // Adds kMaxRows - 1 rows, which together with the heading row fills the grid exactly to its
    // limit. Row i holds the value i, so it is easy to see which row is dropped later.
    for (int i = 1; i < TTabelle::kMaxRows; ++i) {
        runner->Set(0, i);
        // Called directly, without the two steps addRow takes for an edge; the value just set on
        // the input is used all the same.
        comp->AddRow();
    }
    EXPECT_EQ(table->Grid->RowCount(), TTabelle::kMaxRows);
    EXPECT_EQ(table->Grid->Cell(0, 1), " 0001,00");
    runner->Set(0, 7777);
    comp->AddRow();
    EXPECT_EQ(table->Grid->RowCount(), TTabelle::kMaxRows);
    // The row with 1 is gone and the others have moved up by one; the heading row stays in place.
    EXPECT_EQ(table->Grid->Cell(0, 1), " 0002,00");
    EXPECT_EQ(table->Grid->Cell(0, TTabelle::kMaxRows - 1), " 7777,00");
}

TEST_F(TableTest, MoreChannelsShowEarlierRowsZeros)
{
    make(1);
    runner->Set(0, 7);
    addRow();
    table->Grid->SetCell(0, 0, "A");
    // The element and the component are widened separately and have to agree: three channels need
    // five inputs.
    table->SetKanal(3);
    comp->SetInputCount(5);
    EXPECT_EQ(table->Grid->Cell(0, 0), "A");
    EXPECT_EQ(table->Grid->Cell(1, 0), "");
    EXPECT_EQ(table->Grid->Cell(2, 0), "");
    // The time and date headings move right behind the new channels, from columns 1 and 2 to 3 and
    // 4, while the caption "A" stays and the new captions start empty.
    EXPECT_EQ(table->Grid->Cell(3, 0), "Zeit");
    EXPECT_EQ(table->Grid->Cell(4, 0), "Datum");
    EXPECT_EQ(table->Grid->Cell(3, 1), " 0000,00"); // a channel zero the row kept beyond its columns
    // Add has moved from pin 1 to pin 3, behind the three channels.
    EXPECT_EQ(comp->Inputs[3]->Name, "|Add");
}

TEST_F(TableTest, ElementRecordComesBackAndVersion39KeepsDefaults)
{
    // Each setting here differs from what a new element has, so a value lost on the way would show
    // up below.
    table->Grid->SetCell(0, 0, "Spannung");
    table->Grid->SetColWidth(1, 90);
    table->Formats[1].DecimalCount = 3;
    table->ExcelTemplate = "Vorlage.XLT";
    table->FontColour = 0x0000FF;
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        // The inner block ends the writer before the buffer is closed and read, so that what it
        // still holds has reached the buffer.
        TWriter w(buf, kFileBufferSize);
        table->SaveElementData(w);
    }
    TTabelle back;
    buf.close();
    buf.open(QIODevice::ReadOnly);
    {
        TReader r(buf, kFileBufferSize);
        back.LoadElementData(r, 46);
        EXPECT_TRUE(buf.atEnd());
    }
    EXPECT_EQ(back.Kanal(), 2);
    EXPECT_EQ(back.Grid->Cell(0, 0), "Spannung");
    EXPECT_EQ(back.Grid->ColWidth(1), 90);
    EXPECT_EQ(back.Formats[1].DecimalCount, 3);
    EXPECT_EQ(back.ExcelTemplate, "Vorlage.XLT");
    EXPECT_EQ(back.FontColour, 0x0000FF);

    // A version-39 element: base part, height, colours (the grid colour a system colour), two 5-byte headers.
    QBuffer old;
    old.open(QIODevice::WriteOnly);
    {
        TWriter w(old, kFileBufferSize);
        // These five values form the element's base part as it is written ahead of the table's own
        // data.
        w.WriteInteger(std::int32_t(3));
        w.WriteBoolean(false);
        w.WriteInteger(std::int32_t(0));
        w.WriteString("Alt");
        w.WriteBoolean(false);
        // The table's own part starts here, with the height that is checked as 120 below.
        WriteRaw16(w, 120);
        WriteRaw32(w, 0x00FF00);
        WriteRaw32(w, std::int32_t(0x80000005));
        // The channel count, which says how many headings follow.
        WriteRaw16(w, 2);
        // A field of fixed size: the length byte and room for four characters. "U1" therefore
        // fills three of the five bytes.
        WriteCountedString(w, "U1", 5);
        WriteCountedString(w, "I1", 5);
    }
    TTabelle v39;
    old.close();
    old.open(QIODevice::ReadOnly);
    {
        TReader r(old, kFileBufferSize);
        v39.LoadElementData(r, 39);
        EXPECT_TRUE(old.atEnd());
    }
    EXPECT_EQ(v39.height(), 120);
    EXPECT_EQ(v39.FontColour, 0x00FF00);
    EXPECT_EQ(v39.HintergrundFarbe(), 0xFFFFFF); // the system colour is ignored
    EXPECT_EQ(v39.Kanal(), 2);
    EXPECT_EQ(v39.Grid->Cell(1, 0), "I1");
    // The record holds just the two channel captions; the time heading is supplied by the element.
    EXPECT_EQ(v39.Grid->Cell(2, 0), "Zeit");
    // Formats, column widths and the template name are not part of this older record, so they have
    // to equal those of a new table.
    EXPECT_EQ(v39.Formats[0], TTabelle().Formats[0]);
    EXPECT_EQ(v39.Grid->ColWidth(0), 64);
    EXPECT_TRUE(v39.ExcelTemplate.empty());
}

TEST_F(TableTest, ChannelCountOutOfRangeEndsTheRead)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        w.WriteInteger(std::int32_t(3));
        w.WriteBoolean(false);
        w.WriteInteger(std::int32_t(0));
        w.WriteString("x");
        w.WriteBoolean(false);
        WriteRaw16(w, 120);
        WriteRaw32(w, 0);
        WriteRaw32(w, 0);
        // The layout is that of the version-39 record above, but the channel count is 500 where
        // that one has 2. Reading has to end with a stream error at this value.
        WriteRaw16(w, 500);
    }
    TTabelle t;
    buf.close();
    buf.open(QIODevice::ReadOnly);
    TReader r(buf, kFileBufferSize);
    EXPECT_THROW(t.LoadElementData(r, 39), EStreamError);
}

TEST_F(TableTest, WebPageEscapesTheCells)
{
    // The less-than sign would start a tag if it went into the page unchanged.
    table->Grid->SetCell(0, 0, "a<b");
    runner->Set(0, 1);
    addRow();
    QStringList page;
    table->WriteHtmlDetails(page);
    // The search matches a whole line and gives -1 when there is none. The check below also asks
    // for at least one line ahead of the tag.
    const int pre = int(page.indexOf(QStringLiteral("<PRE>")));
    ASSERT_GT(pre, 0);
    EXPECT_EQ(page[pre + 1], QStringLiteral("a&lt;b;;Zeit;Datum</BR>"));
    // The sign blank that the grid keeps in front of 0001,00 does not appear on the page. Channel
    // 2 was never set and shows zero.
    EXPECT_EQ(page[pre + 2],
              AnsiToQ("0001,00;0000,00;12:00:05;" + ShortDateText(clock.now.date()) + "</BR>"));
    EXPECT_EQ(page.last(), QStringLiteral("</PRE>"));
}

TEST_F(TableTest, HotkeysClearAndAdd)
{
    runner->Set(0, 4);
    table->Hotkeys[0].SetListIndex(1); // = ADD
    table->Hotkeys[0].SetKey('A');
    table->Hotkeys[1].SetListIndex(2); // = RST
    table->Hotkeys[1].SetKey('R');
    table->HotkeyDown('A', 0);
    // The key goes down twice with a release between. Two rows in the end mean that each press
    // adds one and the release none.
    table->HotkeyUp('A', 0);
    table->HotkeyDown('A', 0);
    EXPECT_EQ(table->DataRows(), 2);
    table->HotkeyDown('R', 0);
    EXPECT_EQ(table->DataRows(), 0);
}

namespace {

// The rows of `image` within `area` that hold dark text pixels: the first and the last.
std::pair<int, int> InkRows(const QImage& image, const QRect& area)
{
    // Both stay -1 when no pixel is dark enough. A caller that subtracts them would then get a
    // height of 1, which is why the header check first asks for a row that is not negative.
    int first = -1, last = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 100) {
                // The first row is kept once found, while the last moves on with each further row
                // that has ink. One dark pixel settles a row, so the break goes straight to the
                // next.
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return {first, last};
}

// How many rows "Temp" takes when shown whole in the font (a label as tall as it asks to be).
int WholeInkHeight(const QFont& font)
{
    QLabel label(QStringLiteral("Temp"));
    label.setFont(font);
    // Fixed colours keep the darkness threshold meaningful whatever the desktop's theme is.
    label.setStyleSheet(QStringLiteral("background: white; color: black;"));
    // The 20 extra pixels each way leave a margin around the text, so nothing of it is cut off.
    label.resize(label.sizeHint() + QSize(20, 20));
    label.setAlignment(Qt::AlignCenter);
    const QImage image = label.grab().toImage();
    const auto [first, last] = InkRows(image, image.rect());
    // Both ends count: ink from row 5 to row 16 is 12 rows high.
    return last - first + 1;
}

// The header row is a line of the grid's font high plus 4, so a caption with a descender ("Temp") shows
// whole: at the default font, at a larger one chosen in the property page, and after the element was saved
// and read back.
TEST_F(TableTest, HeaderShowsCaptionsWhole)
{
    design.resize(400, 300);
    design.show();
    table->resize(300, 200);
    // Sets the caption, then compares the ink in the painted header with that of a free-standing
    // label in the same font. `when` names the stage in a failure message.
    const auto check = [](TTabelle& t, const char* when) {
        SCOPED_TRACE(when);
        t.Grid->SetCell(0, 0, "Temp");
        // Lets pending layout and paint events run, so that the height and the picture are
        // current.
        QCoreApplication::processEvents();
        QHeaderView* header = t.Grid->horizontalHeader();
        const QFont font = header->font();
        EXPECT_EQ(header->height(), QFontMetrics(font).height() + 4);
        const QImage image = t.Grid->grab().toImage();
        // Leaves out two pixels at the left and two at the right, where the section's border lines
        // would count as ink. The full height is kept, because it is the cutting at top or bottom
        // that matters.
        const QRect section(header->geometry().left() + header->sectionViewportPosition(0) + 2,
                            header->geometry().top(), header->sectionSize(0) - 4, header->height());
        const auto [first, last] = InkRows(image, section);
        ASSERT_GE(first, 0);
        // A descender cut off by the header's edge would make this fewer rows than the label
        // shows.
        EXPECT_EQ(last - first + 1, WholeInkHeight(font));
    };
    check(*table, "default font");
    const int defaultHeight = table->Grid->horizontalHeader()->height();

    {
        // While this object lives, the function given to it acts on the property page that
        // EditElementProperties opens, in place of a user choosing size 16.
        PageDriver larger([](TPropPage& page) {
            auto* font = PageDriver::row<TFontNameProp>(page, TPropKind::FontName);
            ASSERT_NE(font, nullptr);
            font->FontSize = 16;
        });
        table->EditElementProperties();
    }
    check(*table, "larger font");

    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        table->SaveElementData(w);
    }
    buf.close();
    buf.open(QIODevice::ReadOnly);
    TTabelle back;
    {
        TReader r(buf, kFileBufferSize);
        back.LoadElementData(r, 46);
    }
    back.resize(300, 200);
    back.show();
    // check() measures against whatever font the header has, so it would also pass if the font
    // size had been lost. This comparison shows that the larger font really came back.
    EXPECT_GT(back.Grid->horizontalHeader()->height(), defaultHeight);
    check(back, "read back");
}

} // namespace

// ---- export to other programs

namespace {

// Adds a temporary program folder, a recording script and captured messages to the table fixture.
// A test writes a command into Export.ini, picks a menu action and then reads what the script left
// behind.
class TableExportTest : public TableTest {
protected:
    void SetUp() override
    {
        TableTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // The export settings are looked up below the program folder, so each test works with its
        // own Export.ini.
        SetProgramFolder(dir.path());
        QDir(dir.path()).mkpath(QStringLiteral("Settings"));
        script = dir.filePath("record.sh");
        QFile s(script);
        // The script writes the arguments under a temporary name, copies the text and renames the
        // argument file last. Once args.out exists, both it and text.out are therefore complete.
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        // Records each argument on a line and copies the file it was given last.
        s.write("#!/bin/sh\nout=\"$(dirname \"$0\")\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                "\"$out/args.tmp\"\n"
                "for a in \"$@\"; do last=\"$a\"; done\ncat \"$last\" > \"$out/text.out\"\n"
                "mv \"$out/args.tmp\" \"$out/args.out\"\n");
        // Closing brings the script's text to disk before it is started.
        s.close();
        // Without the execute right the script could not be run as a program.
        s.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // The program folder is a global setting and would otherwise still name the temporary
    // directory after it is deleted.
    void TearDown() override { SetProgramFolder(QString()); }
    // Writes Export.ini anew with a single section. Both values are filled in by one arg call, so
    // a percent sign in the command is not taken for a place marker.
    void configure(const char* section, const QString& command)
    {
        QFile ini(dir.filePath("Settings/Export.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[%1]\r\nCommand=%2\r\n").arg(QLatin1String(section), command).toUtf8());
    }
    // The recorded arguments once the program has run.
    QStringList waitForArgs()
    {
        // The test polls every 20 ms for at most a minute. If the script never finishes, the open
        // below fails and the empty list makes the caller's size check fail.
        QElapsedTimer t;
        t.start();
        const QString file = dir.filePath("args.out");
        while (!QFile::exists(file) && t.elapsed() < 60000)
            QThread::msleep(20);
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // The script ends each argument with a line feed; skipping empty parts drops the piece
        // after the last one.
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    QString script;
    MessageCapture messages;
};

} // namespace

TEST_F(TableExportTest, SpreadsheetGetsTheTextFileAndTheTemplateAsOneArgument)
{
    runner->Set(0, 1.5);
    addRow();
    // A template name a shell would run is handed on verbatim.
    const QString tpl = dir.filePath("Data/a b;$(touch hacked).XLT");
    QDir(dir.path()).mkpath(QStringLiteral("Data"));
    // Creates the template as an empty file. It has to exist, since a missing template is left out
    // of the command.
    QFile(tpl).open(QIODevice::WriteOnly);
    table->ExcelTemplate = QToAnsi(tpl);
    // %t stands for the template and %f for the exported text. The quotes around the script's path
    // are for the command line and do not reach the program.
    configure("Excel", QStringLiteral("\"%1\" --calc %t %f").arg(script));
    table->MenuAction(3);
    const QStringList args = waitForArgs();
    // Three arguments show that the blank and the semicolon in the template's name did not split
    // it.
    ASSERT_EQ(args.size(), 3);
    EXPECT_EQ(args[0], QStringLiteral("--calc"));
    EXPECT_EQ(args[1], tpl);
    EXPECT_TRUE(args[2].startsWith(GetTempFolder()));
    EXPECT_TRUE(args[2].endsWith(QStringLiteral(".tsv")));
    EXPECT_FALSE(QFile::exists(dir.filePath("hacked")));
    QFile text(dir.filePath("text.out"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    // Tabs separate the cells here. The captions are empty, and channel 2 was never set and gives
    // zero.
    EXPECT_EQ(text.readAll(), QByteArray(("\t\tZeit\tDatum\r\n 0001,50\t 0000,00\t12:00:05\t" +
                                          ShortDateText(clock.now.date()) + "\r\n")
                                             .c_str()));
    // Masks out the read rights of group and others; the result has to be empty, so the exported
    // data can be read by its owner alone.
    EXPECT_EQ(QFile(args[2]).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
    EXPECT_TRUE(messages.empty());
}

TEST_F(TableExportTest, WordWithoutItsTemplateAndTheFileLast)
{
    table->WordTemplate = "Fehlt.DOT";
    // There is no %f in this command, so the text file is appended as the last argument.
    configure("Word", QStringLiteral("\"%1\" %t").arg(script));
    table->MenuAction(4);
    const QStringList args = waitForArgs();
    ASSERT_EQ(args.size(), 1); // the missing template is left out
    EXPECT_EQ(table->WordTemplate, "Fehlt.DOT"); // and keeps its name
    EXPECT_TRUE(args[0].endsWith(QStringLiteral(".txt")));
    // No row was added, so the text is the heading line and one blank row, whose four empty cells
    // leave three tabs. This export fills the clipboard as well.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("\t\tZeit\tDatum\r\n\t\t\t\r\n"));
}

TEST_F(TableExportTest, AProgramThatCannotStartIsReported)
{
    // The command names a file that is not there, so starting it fails and the message has to name
    // the program.
    configure("Notepad", dir.filePath("missing-program"));
    table->MenuAction(5);
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("missing-program")));
}
