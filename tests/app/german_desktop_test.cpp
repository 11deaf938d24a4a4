// On a German desktop: files, frames and commands keep the decimal point, user texts show the comma. The
// table runs with the program's number locale and the C library's numeric locale both set to German; the
// real program records a GRF file under a German LANG.

#include <clocale>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app/panel_project.h"
#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "components/analog/analog_arith.h"
#include "components/sequential/clocks.h"
#include "core/numtext.h"
#include "drivers/cards/lcd/lcd_screen.h"
#include "drivers/instruments/decoders/serial_meter_frames.h"
#include "drivers/instruments/supplies/lab_supplies.h"
#include "instruments/grf_file.h"
#include "io/hardware_component.h"
#include "instruments/yt_recorder.h"
#include "net/modbus/modbus_engine.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

// The desktop's format in both places a number text could pick it up from.
class GermanNumbers {
public:
    GermanNumbers() : m_locale(QLocale(QLocale::German, QLocale::Germany))
    {
        m_set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    ~GermanNumbers() { std::setlocale(LC_NUMERIC, "C"); }
    bool Set() const { return m_set; }

private:
    ScopedNumberLocale m_locale;
    bool m_set = false;
};

AnsiString LcdText(std::uint8_t kind, int digits, int decimals, std::function<Extended()> value)
{
    TInsert insert;
    insert.Kind = kind;
    insert.Digits = digits;
    insert.Decimals = decimals;
    insert.Value = std::move(value);
    return insert.FormatText();
}

AnsiString ModbusFloatText(std::int32_t high, std::int32_t low)
{
    TModbusRequest request;
    request.FunctionIndex = 2; // read holding registers
    request.VarType = MbFloat;
    request.OutFormat = MbFloatText;
    request.Results = {high, low};
    return request.ResultText();
}

} // namespace

TEST(GermanDesktop, MachineTextsKeepThePointAndUserTextsTakeTheComma)
{
    GermanNumbers german;
    ASSERT_TRUE(german.Set()) << "the de_DE.UTF-8 locale is missing: scripts/setup.sh generates it";
    ASSERT_EQ(DecimalSeparator(), ',');

    const struct {
        const char* what;
        AnsiString text;
        const char* expected;
    } rows[] = {
        {"GRF line", FormatGrfFloat(1234.5L), " 1.23450000000000E+0003"},
        {"GRF line", FormatGrfFloat(-2.5L), "-2.50000000000000E+0000"},
        {"GRF line", FormatGrfFloat(0.1L), " 1.00000000000000E-0001"},
        {"supply command", "VSET1 " + SupplyNumberText(12.5L), "VSET1 12.5"},
        {"supply command", "ISET1 " + SupplyNumberText(0.25L), "ISET1 0.25"},
        {"meter text", MeterValueText(12.5, 2, true), "12,50"},
        {"meter text", MeterValueText(1234.5, 3, true), "1.234,500"},
        {"Modbus result", ModbusFloatText(0x3FC0, 0), "1.5"},
        {"Modbus result", ModbusFloatText(0xC220, 0), "-40"},
        {"LCD EXP insert", LcdText(ikExp, 5, 2, [] { return -1.2345678E12L; }), "-1.2346E+12"},
        {"LCD EXP insert", LcdText(ikExp, 3, 2, [] { return 0.5L; }), " 5.00E-01"},
        {"LCD FIXED sample", LcdText(ikFixed, 2, 2, nullptr), "-99,99"},
        {"LCD FLOAT sample", LcdText(ikFloat, 4, 2, nullptr), "-999,9"},
        {"test point", GeneralNumberText(3.14159L, 3), "3,14"},
        {"axis label", GeneralNumberText(-0.5L, 4, 2), "-0,5"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.text, row.expected) << row.what;
}

TEST(GermanDesktop, GrfFileReadsBackWhatWasRecorded)
{
    GermanNumbers german;
    ASSERT_TRUE(german.Set()) << "the de_DE.UTF-8 locale is missing: scripts/setup.sh generates it";
    TGrfDocument doc;
    doc.View = {0, 5.9L, -1, 6};
    doc.StartZeit = 46369.45;
    doc.Curves.resize(1);
    doc.Curves[0].Samples = {{0.1, 2.5}, {0.2, -0.75}};
    const QByteArray bytes = WriteGrf(doc);
    EXPECT_FALSE(bytes.contains(',')) << bytes.toStdString();

    TGrfDocument back;
    QString error;
    ASSERT_TRUE(ReadGrf(bytes, 4, back, error)) << error.toStdString();
    EXPECT_EQ(double(back.View.XMax), 5.9);
    EXPECT_EQ(back.StartZeit, 46369.45);
    ASSERT_EQ(back.Curves.size(), 1u);
    ASSERT_EQ(back.Curves[0].Samples.size(), 2u);
    EXPECT_EQ(back.Curves[0].Samples[0].t, 0.1);
    EXPECT_EQ(back.Curves[0].Samples[1].y, -0.75);
}

// The program started under a German LANG: the recorder's file, saved when the run ends, holds decimal points
// only, and the C library's numbers stay at "C" for the makers' libraries.
TEST(GermanDesktop, RealProgramRecordsItsGrfFileWithDecimalPoints)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        PanelProject project;
        SheetBuilder b(project.Sheet());
        TIOBauteil* powerOn = b.Place("TBTPowerOnReset", 0, 600);
        TIOBauteil* recorder = b.Place("TBTGraf", 1600, 600);
        b.Straight(powerOn, 0, recorder, 0); // its falling edge starts the recording
        // The same level to the LabJack U12's first analogue output, which hands it to its maker's library.
        std::unique_ptr<TBTHardware> labJack = TBTHardware::CreateForClass("TBTLabJack_U12");
        ASSERT_NE(labJack, nullptr);
        labJack->X = 1600;
        labJack->Y = 1600;
        TBTHardware* u12 = labJack.get();
        project.Sheet().Add(std::move(labJack));
        b.Relayout(u12);
        int ao0 = -1;
        for (int i = 0; i < int(u12->Inputs.size()); ++i)
            if (u12->Inputs[std::size_t(i)]->Name == "AO0")
                ao0 = i;
        ASSERT_GE(ao0, 0);
        auto* level = dynamic_cast<TBTFest*>(b.Place("TBTFest", 800, 900));
        level->Value = 2.5L;
        b.Net(level, 0, {{recorder, 2}, {u12, ao0}}, 1300);
        // A level change every second; the first falling edge stops the run, which saves the file.
        auto* clock = dynamic_cast<TBTTaktgeber*>(b.Place("TBTTaktgeber", 0, 1200));
        clock->Interval = 20;
        b.Attach("TBTStop", 600, clock, 0);
        project.Sheet().SelectAll(false);
        auto* graf = static_cast<TFPGraf*>(project.Show(recorder, QRect(20, 20, 453, 220)));
        graf->TimebaseIndex = 6; // 100 ms
        graf->FilePrefix = "Messung";
        project.Save(dir.filePath("Recorder.prj"), QRect(80, 80, 500, 300));
    }
    ProgramRun program(dir.path(), "marlivox40");
    ASSERT_TRUE(program.Copied());
    QDir().mkpath(dir.filePath("drivers"));
    ASSERT_TRUE(QFile::link(QString::fromUtf8(mx::test::FakeLibPath("mx_fake_control")), dir.filePath("drivers/libljackuwx.so")));
    QProcessEnvironment env = program.Process().processEnvironment();
    env.insert("FAKE_CTL_LOG", dir.filePath("calls.log"));
    env.insert("LANG", "de_DE.UTF-8");
    env.insert("LC_ALL", "de_DE.UTF-8");
    program.Process().setProcessEnvironment(env);
    ASSERT_TRUE(program.Run({dir.filePath("Recorder.prj"), "/RUN"}, 60000, 5000))
        << program.Output().toStdString();

    const QStringList files = QDir(dir.filePath("Data")).entryList({"*.GRF"}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << program.Output().toStdString();
    const QByteArray bytes = ReadFileBytes(dir.filePath("Data/" + files[0]));
    const QRegularExpression floatLine(QStringLiteral("^[ -]\\d\\.\\d{14}E[+-]\\d{4}$"));
    int floats = 0;
    for (const QByteArray& line : bytes.split('\n')) {
        const QString text = QString::fromLatin1(line).chopped(line.endsWith('\r') ? 1 : 0);
        EXPECT_FALSE(text.contains(',')) << text.toStdString();
        floats += floatLine.match(text).hasMatch() ? 1 : 0;
    }
    // The view, the limits, the start time and at least one sample pair.
    EXPECT_GE(floats, 11 + 2) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("\r\n 2.50000000000000E+0000\r\n")) << bytes.toStdString();

    // The maker's library formats the analogue output with printf: in the "C" numeric locale, so with a point.
    const QByteArray calls = ReadFileBytes(dir.filePath("calls.log"));
    EXPECT_TRUE(calls.contains("f2.5")) << calls.toStdString();
    EXPECT_FALSE(calls.contains("f2,5")) << calls.toStdString();
}
