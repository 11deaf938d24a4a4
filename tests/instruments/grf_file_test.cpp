/*
 * Checks the text format of recorder files from both sides: WriteGrf turns a TGrfDocument into
 * lines, and ReadGrf turns lines back into a document or an error message. smallDocument() and
 * kSmallFile describe the same recording, and many tests alter one of them in a single place.
 * SaveGrfFile and LoadGrfFile carry the same bytes to and from disk. The number passed when
 * reading is the recorder's channel count, which limits the curves a file may hold.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/translation.h"
#include "instruments/grf_file.h"
#include "support/bytes_read.h"

namespace mx {
namespace {

// Ends each line with CR LF, the last one too, so splitting the result at LF gives one extra empty
// piece.
QByteArray lines(std::initializer_list<const char*> l)
{
    QByteArray out;
    for (const char* s : l)
        out += QByteArray(s) + "\r\n";
    return out;
}

// Leaves the limits and the curve's name at their defaults; kSmallFile shows what these are,
// 1E+0033 and 1E+0020 with both signs, and Kurve. Changing a value here means changing kSmallFile
// as well.
TGrfDocument smallDocument()
{
    TGrfDocument doc;
    doc.TimebaseIndex = 6;
    doc.XUnit = "t";
    doc.YUnit = "mV";
    doc.View = {0, 10, -10, 10};
    doc.TimeMode = tmZeit;
    doc.StartZeit = 0;
    doc.Curves.resize(1);
    doc.Curves[0].Color = 255;
    doc.Curves[0].Samples = {{0, 0.1}, {0.1, -2.5}};
    doc.Annotations.push_back({"A", 1, 2, 3, 4});
    return doc;
}

// In order: time base index, two units, four view values, four limits, version marker, time mode,
// start, number of comment lines, number of curves. Each curve has its note (empty here), name,
// colour, sample count and the samples as pairs of time and value. The annotation count follows,
// then a text and four coordinates for each.
const QByteArray kSmallFile = lines({"6",
                                     "t",
                                     "mV",
                                     " 0.00000000000000E+0000",
                                     " 1.00000000000000E+0001",
                                     "-1.00000000000000E+0001",
                                     " 1.00000000000000E+0001",
                                     "-1.00000000000000E+0033",
                                     " 1.00000000000000E+0033",
                                     "-1.00000000000000E+0020",
                                     " 1.00000000000000E+0020",
                                     "#FileVersion40",
                                     "1",
                                     " 0.00000000000000E+0000",
                                     "0",
                                     "1",
                                     "",
                                     "Kurve",
                                     "255",
                                     "2",
                                     " 0.00000000000000E+0000",
                                     " 1.00000000000000E-0001",
                                     " 1.00000000000000E-0001",
                                     "-2.50000000000000E+0000",
                                     "1",
                                     "A",
                                     " 1.00000000000000E+0000",
                                     " 2.00000000000000E+0000",
                                     " 3.00000000000000E+0000",
                                     " 4.00000000000000E+0000"});

TEST(GrfFloat, FixedWidthScientificForm)
{
    EXPECT_EQ(FormatGrfFloat(0.1), " 1.00000000000000E-0001");
    EXPECT_EQ(FormatGrfFloat(-1e33), "-1.00000000000000E+0033");
    EXPECT_EQ(FormatGrfFloat(0), " 0.00000000000000E+0000");
    // Negative zero loses its sign, so both zeros give the same bytes.
    EXPECT_EQ(FormatGrfFloat(-0.0), " 0.00000000000000E+0000");
    EXPECT_EQ(FormatGrfFloat(-2.5), "-2.50000000000000E+0000");
    EXPECT_EQ(FormatGrfFloat(1234.5), " 1.23450000000000E+0003");
    // The width stays 23 even for a three-digit exponent: one sign, sixteen characters of mantissa
    // and six of exponent. The decimal comma test recognises float lines by this width.
    EXPECT_EQ(FormatGrfFloat(1e-300).size(), 23u);
}

TEST(GrfFile, WritesTheGoldenBytes)
{
    EXPECT_EQ(WriteGrf(smallDocument()), kSmallFile);
}

TEST(GrfFile, ReadsTheGoldenBytesBack)
{
    TGrfDocument doc;
    QString error;
    ASSERT_TRUE(ReadGrf(kSmallFile, 4, doc, error)) << error.toStdString();
    EXPECT_EQ(doc.TimebaseIndex, 6);
    EXPECT_FALSE(doc.LegacyForm);
    EXPECT_EQ(doc.XUnit, "t");
    EXPECT_EQ(doc.YUnit, "mV");
    EXPECT_EQ(doc.View, (TChartView{0, 10, -10, 10}));
    EXPECT_EQ(doc.Limits.XMin, -1e33);
    EXPECT_EQ(doc.Version, 40);
    EXPECT_EQ(doc.Title, "");
    EXPECT_EQ(doc.TimeMode, tmZeit);
    ASSERT_EQ(doc.Curves.size(), 1u);
    EXPECT_EQ(doc.Curves[0].Name, "Kurve");
    EXPECT_EQ(doc.Curves[0].Color, 255);
    EXPECT_EQ(doc.Curves[0].Samples, (std::vector<TSample>{{0, 0.1}, {0.1, -2.5}}));
    ASSERT_EQ(doc.Annotations.size(), 1u);
    EXPECT_EQ(doc.Annotations[0].Text, "A");
    EXPECT_EQ(double(doc.Annotations[0].PointY), 4.0);
}

TEST(GrfFile, RoundTripKeepsEveryValue)
{
    TGrfDocument doc = smallDocument();
    doc.TimebaseIndex = 19;
    // A single high byte, not a UTF-8 sequence; the title has to pass through writing and reading
    // without being recoded.
    doc.Title = "Messung \xE4";
    doc.TimeMode = tmUhrzeit;
    doc.StartZeit = 46000.123456789;
    doc.CommentLines = {"first", "", "third"};
    doc.Limits = {-5, 1e6, -1e3, 1e3};
    doc.Curves.resize(4);
    for (int c = 0; c < 4; ++c) {
        doc.Curves[c].Note = "note " + std::to_string(c);
        doc.Curves[c].Color = -16777201 + c; // system colours are negative
        doc.Curves[c].Samples.clear();
        for (int i = 0; i < 200; ++i)
            doc.Curves[c].Samples.push_back({i * 0.001, std::sin(i * 0.37 + c) * 1e-3 * (c + 1)});
    }
    TGrfDocument back;
    QString error;
    ASSERT_TRUE(ReadGrf(WriteGrf(doc), 4, back, error)) << error.toStdString();
    EXPECT_EQ(back.TimebaseIndex, 19);
    EXPECT_EQ(back.Title, doc.Title);
    EXPECT_EQ(back.TimeMode, tmUhrzeit);
    // Fourteen decimals on a mantissa with exponent 4 leave a rounding error of at most 5e-11,
    // well inside this tolerance.
    EXPECT_NEAR(back.StartZeit, doc.StartZeit, 1e-9);
    EXPECT_EQ(back.CommentLines, doc.CommentLines);
    EXPECT_EQ(back.Limits.XMax, 1e6);
    ASSERT_EQ(back.Curves.size(), 4u);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(back.Curves[c].Note, doc.Curves[c].Note);
        EXPECT_EQ(back.Curves[c].Color, doc.Curves[c].Color);
        ASSERT_EQ(back.Curves[c].Samples.size(), 200u);
        for (int i = 0; i < 200; ++i) {
            const TSample a = doc.Curves[c].Samples[i], b = back.Curves[c].Samples[i];
            // Rounding to fourteen decimals changes a value by at most 5e-15 of its size, so the
            // bound scales with the value. For a value of zero it is zero, and the result must be
            // exact.
            EXPECT_NEAR(b.t, a.t, std::fabs(a.t) * 1e-14);
            EXPECT_NEAR(b.y, a.y, std::fabs(a.y) * 1e-14);
        }
    }
}

// A whole number on the first line is the time base index, and the caption follows. Anything else
// is itself the caption, and the index becomes 6; 0.0 counts as such a text. Of a large number the
// low 16 bits remain: 65539 is 65536 + 3 and gives 3.
TEST(GrfFile, FirstLineDecidesBetweenTimeBaseAndCaption)
{
    struct Case {
        const char* first;
        int index;
        bool legacy;
        const char* xUnit;
    };
    const Case cases[] = {
        {"0", 0, false, "X"},                              // index 0, caption on the next line
        {"12", 12, false, "X"},  {"t", 6, true, "t"},      // older form: the caption itself
        {"0.0", 6, true, "0.0"}, {"65539", 3, false, "X"}, // low 16 bits
    };
    for (const Case& c : cases) {
        QByteArray bytes = QByteArray(c.first) + "\r\n";
        // In the older form the first line already was the X caption, so another one would shift
        // all later lines.
        if (!c.legacy)
            bytes += "X\r\n";
        // The Y unit, four view values and four limits come first. Messung stands where newer
        // files have the version marker and is read as the title; the three zeros are the counts
        // of comment lines, curves and annotations.
        bytes += lines({"Y", "0", "1", "0", "1", "-1", "1", "-1", "1", "Messung", "0", "0", "0"});
        TGrfDocument doc;
        QString error;
        ASSERT_TRUE(ReadGrf(bytes, 4, doc, error)) << c.first << ": " << error.toStdString();
        EXPECT_EQ(doc.TimebaseIndex, c.index) << c.first;
        EXPECT_EQ(doc.LegacyForm, c.legacy) << c.first;
        EXPECT_EQ(doc.XUnit, c.xUnit) << c.first;
        EXPECT_EQ(doc.YUnit, "Y") << c.first;
        EXPECT_EQ(doc.Title, "Messung");
        EXPECT_EQ(doc.Version, 0) << "no marker: no time-mode and start lines";
    }
}

TEST(GrfFile, ToleratesLfLineEndsTrailingTextAndNegativeCounts)
{
    QByteArray bytes = kSmallFile;
    bytes.replace("\r\n", "\n");
    // Three lines of the file consist of a lone 1, but only the curve count is followed by an
    // empty line, so the pattern matches nothing else.
    bytes.replace("\n1\n\n", "\n1  trailing words\n\n"); // the curve count line
    TGrfDocument doc;
    QString error;
    ASSERT_TRUE(ReadGrf(bytes, 4, doc, error)) << error.toStdString();
    EXPECT_EQ(doc.Curves.size(), 1u);

    // -3 is the number of comment lines, 0 the number of curves and -1 the number of annotations;
    // negative counts read as none.
    QByteArray negative = lines({"6", "t", "mV", "0", "1", "0", "1", "-1", "1", "-1", "1", "#FileVersion40",
                                 "1", "0", "-3", "0", "-1"});
    ASSERT_TRUE(ReadGrf(negative, 4, doc, error)) << error.toStdString();
    EXPECT_TRUE(doc.CommentLines.empty());
    // doc still held the annotation of the first read, so this also shows that reading replaces
    // the old content.
    EXPECT_TRUE(doc.Annotations.empty());
}

TEST(GrfFile, FloatsWrittenWithADecimalCommaReadAsMeant)
{
    // What earlier versions wrote on a German desktop: every float line with a comma.
    QByteArray bytes;
    for (QByteArray line : kSmallFile.split('\n'))
        if (!line.isEmpty())
            bytes += (line.size() == 24 ? line.replace(2, 1, ",") : line) + '\n';
    ASSERT_TRUE(bytes.contains("\n-2,50000000000000E+0000\r\n"));
    ASSERT_FALSE(bytes.contains('.'));
    TGrfDocument doc;
    QString error;
    ASSERT_TRUE(ReadGrf(bytes, 4, doc, error)) << error.toStdString();
    EXPECT_EQ(doc.View, smallDocument().View);
    ASSERT_EQ(doc.Curves.size(), 1u);
    EXPECT_EQ(doc.Curves[0].Samples, smallDocument().Curves[0].Samples);
}

TEST(GrfFile, EveryTruncationIsAnError)
{
    // The file has 30 lines, and the loop keeps 0 to 29 of them. Because the counts announce what
    // follows, even the loss of the last coordinate is noticed.
    const QList<QByteArray> all = kSmallFile.split('\n');
    // all has a trailing empty element after the last CR LF.
    for (int keep = 0; keep < all.size() - 1; ++keep) {
        QByteArray part;
        for (int i = 0; i < keep; ++i)
            part += all[i] + "\n";
        TGrfDocument doc;
        QString error;
        EXPECT_FALSE(ReadGrf(part, 4, doc, error)) << keep << " lines";
        EXPECT_FALSE(error.isEmpty());
    }
}

// Each case spoils one value and leaves the number of lines as it was, so the error comes from the
// value and not from a shift. Some patterns include a neighbouring line to hit a single place: the
// second one is the view's upper X bound, followed by its lower Y bound.
TEST(GrfFile, MalformedValuesAreErrors)
{
    struct Case {
        const char* from;
        const char* to;
        const char* why;
    };
    const Case cases[] = {
        {"#FileVersion40", "#FileVersionforty", "version text"},
        {" 1.00000000000000E+0001\r\n-1.00000000000000E+0001", "ten\r\n-1.00000000000000E+0001",
         "view float"},
        {"Kurve\r\n255", "Kurve\r\nred", "colour"},
        {"#FileVersion40\r\n1", "#FileVersion40\r\n7", "time mode"},
    };
    for (const Case& c : cases) {
        QByteArray bytes = kSmallFile;
        // Without a match the replacement would do nothing and the case would test an intact file.
        ASSERT_TRUE(bytes.contains(c.from)) << c.why;
        bytes.replace(c.from, c.to);
        TGrfDocument doc;
        QString error;
        EXPECT_FALSE(ReadGrf(bytes, 4, doc, error)) << c.why;
        EXPECT_FALSE(error.isEmpty()) << c.why;
    }
}

// The limit belongs to the reading side: WriteGrf writes all five curves, and the same bytes are
// refused for four channels and accepted for five.
TEST(GrfFile, MoreCurvesThanChannelsIsRefused)
{
    TGrfDocument doc = smallDocument();
    doc.Curves.resize(5);
    TGrfDocument back;
    QString error;
    EXPECT_FALSE(ReadGrf(WriteGrf(doc), 4, back, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(ReadGrf(WriteGrf(doc), 5, back, error));
}

// The messages read in the program's language: a recorder file that cannot be created, a file refused on
// reading.
TEST(GrfFile, MessagesFollowTheProgramLanguage)
{
    QTemporaryDir dir;
    // The folders do not exist and saving does not create them, so the attempt to create the file
    // fails.
    const QString path = dir.filePath(QStringLiteral("no/such/folder/x.GRF"));
    TGrfDocument five = smallDocument();
    five.Curves.resize(5);
    const QByteArray fiveCurves = WriteGrf(five);
    struct Case {
        int language;
        QString created; // followed by the system's reason
        const char* curves;
    } cases[] = {
        {kGerman, "Datei \"" + path + "\" kann nicht erstellt werden. ",
         "Die Datei enthält 5 Kurven, der Schreiber hat aber nur 4 Kanäle."},
        {kEnglish, "The file \"" + path + "\" cannot be created: ",
         "The file holds 5 curves, but the recorder has only 4 channels."},
        {kFrench, QString::fromUtf8("Impossible de créer le fichier \"") + path + "\". ",
         "Le fichier contient 5 courbes, mais l'enregistreur n'a que 4 canaux."},
    };
    for (const Case& c : cases) {
        // Set anew in each pass and ended with it, so no language carries over to the next case.
        ScopedLanguage language(c.language);
        QString error;
        EXPECT_FALSE(SaveGrfFile(path, smallDocument(), error));
        EXPECT_TRUE(error.startsWith(c.created)) << error.toStdString();
        // The start of the message is fixed, but the system's reason after it varies, so the test
        // only asks that there is one.
        EXPECT_GT(error.size(), c.created.size()) << error.toStdString();
        TGrfDocument back;
        EXPECT_FALSE(ReadGrf(fiveCurves, 4, back, error));
        EXPECT_EQ(error.toStdString(), c.curves);
    }
}

TEST(GrfFile, LineBreaksInsideTextsDoNotShiftTheFile)
{
    TGrfDocument doc = smallDocument();
    doc.Title = "two\r\nlines";
    TGrfDocument back;
    QString error;
    ASSERT_TRUE(ReadGrf(WriteGrf(doc), 4, back, error)) << error.toStdString();
    // CR and LF each become one space, hence two. A break written as it stands would add a line
    // and make the reader take later values from the wrong places.
    EXPECT_EQ(back.Title, "two  lines");
    EXPECT_EQ(back.Curves[0].Samples.size(), 2u);
}

TEST(GrfFile, SaveAndLoadThroughFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rec.GRF"));
    QString error;
    ASSERT_TRUE(SaveGrfFile(path, smallDocument(), error)) << error.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Opened without the Text flag, so the comparison covers the CR LF line ends as they lie on
    // disk.
    EXPECT_EQ(f.readAll(), kSmallFile);
    TGrfDocument doc;
    EXPECT_TRUE(LoadGrfFile(path, 4, doc, error));
    EXPECT_FALSE(LoadGrfFile(dir.filePath(QStringLiteral("missing.GRF")), 4, doc, error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing.GRF")));
    EXPECT_FALSE(SaveGrfFile(dir.filePath(QStringLiteral("no/such/folder/x.GRF")), smallDocument(), error));
}

} // namespace
// A file is refused from its head before the rest of it is read: one that is no recording is not read whole
// however large it is, while a long recording is read as it stands.
TEST(GrfFile, AHugeFileThatIsNoRecordingIsRefusedFromItsHead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr qint64 kHuge = 400LL * 1024 * 1024;
    const struct {
        const char* what;
        QByteArray head;
        const char* why;
    } cases[] = {
        {"zeros without a line break", QByteArray(), "Falsches Dateiformat!"},
        {"a text whose fourth line is no number", "3\r\ns\r\nmV\r\nabc\r\n",
         "Zeile 4 der Datei sollte eine Zahl enthalten, lautet aber \"abc\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = test::SparseFile(dir.filePath(QStringLiteral("huge.GRF")), c.head, kHuge);
        ASSERT_FALSE(path.isEmpty());
        // Taken after the file has been made, so only what loading reads is counted. The count
        // covers the whole process, hence a bound of 1 MiB against a file of 400 MiB and not an
        // exact figure.
        const qint64 before = test::BytesReadByProcess();
        TGrfDocument doc;
        QString error;
        EXPECT_FALSE(LoadGrfFile(path, 4, doc, error));
        EXPECT_LT(test::BytesReadByProcess() - before, 1024 * 1024);
        // Both texts go in with one arg() call, so a percent sign in the path cannot be mistaken
        // for a place marker. No language is chosen here; the expected wording is German.
        EXPECT_EQ(error, QStringLiteral("Datei \"%1\" kann nicht geladen werden. %2").arg(path, QString::fromUtf8(c.why)));
    }
    // 20,000 samples: far more than the head's block.
    TGrfDocument recording = smallDocument();
    recording.Curves[0].Samples.clear();
    for (int i = 0; i < 20000; ++i)
        recording.Curves[0].Samples.push_back({i * 0.001, std::sin(i * 0.01)});
    const QString path = dir.filePath(QStringLiteral("long.GRF"));
    QString error;
    ASSERT_TRUE(SaveGrfFile(path, recording, error)) << error.toStdString();
    // Each sample takes two lines of 25 bytes, so 20,000 of them come to about a million bytes,
    // and a reader that stopped at the head would lose samples.
    ASSERT_GT(QFileInfo(path).size(), 64 * 1024);
    TGrfDocument back;
    ASSERT_TRUE(LoadGrfFile(path, 4, back, error)) << error.toStdString();
    EXPECT_EQ(back.Curves[0].Samples.size(), 20000u);
}

} // namespace mx
