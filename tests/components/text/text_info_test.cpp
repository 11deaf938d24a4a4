/*
 * Checks the component that puts a system item's name on output 0 and its value on output 1, as
 * ItemIndex selects. Most tests go through Item(), which runs a single step and hands the value
 * back, to be compared with what the operating system, the program state or a fake source reports.
 * Program facts, number locale and clock live outside the component, so the tests replace them for
 * their own duration and then put them back.
 */
#include "components/text/text_info.h"

#include <unistd.h>

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include "core/folders.h"
#include "core/numtext.h"
#include "core/persistent.h"
#include "core/program_facts.h"
#include "core/sheet.h"
#include "platform/clock.h"
#include "support/step_runner.h"

namespace mx {
namespace {

using test::StepRunner;

// A new component for each call keeps readings of one item out of the next. EXPECT_EQ does not
// return, so the value still comes back when the name differs.
AnsiString Item(int item)
{
    auto c = NewObject<TBTStrInfo>();
    c->ItemIndex = item;
    StepRunner r(*c);
    r.Step();
    EXPECT_EQ(r.OutText(0), SystemItemName(item));
    return r.OutText(1);
}

// For "MemTotal:   16384 kB", mid(9) drops the label, simplified() removes the padding and the
// first field times 1024 gives 16777216. Without a readable file or such a line the result is -1.
long long MemTotalBytes()
{
    QFile f("/proc/meminfo");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // Files under /proc report size 0, so a loop on atEnd() could stop before the first line;
    // readAll() reads until no more data comes.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("MemTotal:"))
            return line.mid(9).simplified().split(' ')[0].toLongLong() * 1024;
    return -1;
}

TEST(SystemInfo, NewComponentNamesItsFirstItem)
{
    auto c = NewObject<TBTStrInfo>();
    EXPECT_EQ(c->OutputCount, 2);
    EXPECT_EQ(c->Outputs[0]->Name, "$N");
    EXPECT_EQ(c->Outputs[1]->Name, "$I");
    StepRunner r(*c);
    r.Step();
    EXPECT_EQ(r.OutText(0), "SYS - BuildNumber");
    EXPECT_EQ(SystemItemName(79), AnsiString("CPU - Count"));
}

TEST(SystemInfo, MachineFactsMatchTheSystem)
{
    QProcess nproc;
    nproc.start("nproc", {});
    ASSERT_TRUE(nproc.waitForFinished(5000));
    const AnsiString cores = nproc.readAllStandardOutput().trimmed().toStdString();
    EXPECT_EQ(Item(TBTStrInfo::kCpuCount), cores);
    EXPECT_EQ(Item(48), cores);
    EXPECT_EQ(Item(41), std::to_string(MemTotalBytes()));
    char host[256] = {};
    // gethostname need not terminate a name it cuts, so the buffer starts zeroed and its last byte
    // is held back.
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(Item(3), AnsiString(host));
    EXPECT_EQ(Item(59), GetTempFolder().toStdString());
    const AnsiString load = Item(37);
    // The load differs from run to run, so only its range is checked; std::stoi throws if the text
    // does not start with a number.
    EXPECT_GE(std::stoi(load), 0);
    EXPECT_LE(std::stoi(load), 100);
}

TEST(SystemInfo, ProgramItems)
{
    SetRuntimeMode(false);
    EXPECT_EQ(Item(TBTStrInfo::kCompiled), "False");
    EXPECT_EQ(Item(TBTStrInfo::kWebServer), "False");

    TPlatine sheet;
    auto c = NewObject<TBTStrInfo>();
    c->Sheet = &sheet;
    c->ItemIndex = TBTStrInfo::kSimFreq;
    StepRunner r(*c);
    r.Step();
    EXPECT_EQ(r.OutText(1), "0"); // nothing counted in the first second of a run
    sheet.StepRate = 1234;
    r.Step();
    EXPECT_EQ(r.OutText(1), "1234");

    ProgramFacts facts;
    facts.panelCaption = [] { return AnsiString("Panel \xE4"); };
    facts.activePanel = [] { return 2; };
    // The former facts are kept and set again at the end, as the lambdas are meant for this test
    // alone.
    const ProgramFacts previous = SetProgramFacts(facts);
    EXPECT_EQ(Item(TBTStrInfo::kCaption), "Panel \xE4");
    // The callback counts panels from 0 and the item from 1, so 2 reads "3".
    EXPECT_EQ(Item(TBTStrInfo::kActivePanel), "3");
    SetProgramFacts(previous);
}

// The desktop's digit grouping becomes a character of the code page: the French U+202F a no-break space.
TEST(SystemInfo, ThousandSeparatorItemsFitTheCodePage)
{
    const struct {
        const char* name;
        QLocale locale;
        AnsiString thousands, decimal;
    } rows[] = {
        {"de_DE", QLocale(QLocale::German, QLocale::Germany), ".", ","},
        {"fr_FR", QLocale(QLocale::French, QLocale::France), "\xA0", ","},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedNumberLocale locale(row.locale);
        EXPECT_EQ(Item(32), row.thousands);
        EXPECT_EQ(Item(33), row.thousands);
        EXPECT_EQ(Item(15), row.decimal);
    }
}

TEST(SystemInfo, UsageRefreshesOncePerTimeTextWithAFakeCollection)
{
    FakeClock clock;
    ScopedClock scoped(&clock);
    ScopedNumberLocale german(QLocale(QLocale::German, QLocale::Germany));
    // Two processors: the first busy 25 of 100 ticks, the second 50 of 100 between collections.
    int collection = 0;
    // Counters grow linearly with the call number, so two successive collections differ by the
    // same ticks: for cpu1 50 busy and 50 idle, which makes 50,00%.
    auto source = [&collection] {
        const int n = collection++;
        return QByteArray("cpu  1 2 3 4\ncpu0 ") + QByteArray::number(25 * n) + " 0 0 " +
               QByteArray::number(75 * n) + "\ncpu1 " + QByteArray::number(50 * n) + " 0 0 " +
               QByteArray::number(50 * n) + "\n";
    };
    auto c = NewObject<TBTStrInfo>();
    c->Usage = CpuUsage(source);
    c->ItemIndex = TBTStrInfo::kCpu0Usage + 1;
    StepRunner r(*c);
    r.Step();
    EXPECT_EQ(r.OutText(1), " 0,00%"); // the first collection has nothing to compare with
    r.Step(3);
    EXPECT_EQ(collection, 1); // the time text did not change
    clock.AdvanceMs(1000);
    r.Step();
    EXPECT_EQ(r.OutText(1), "50,00%");
    EXPECT_EQ(collection, 2);

    // Beyond the processors of the machine.
    if (CpuUsage::ProcessorCount() <= 5) {
        // ProcessorCount() looks at the real machine, not the fake source, hence the condition.
        // The clock must move on for the step to refresh the text.
        c->ItemIndex = TBTStrInfo::kCpu5Usage;
        clock.AdvanceMs(1000);
        r.Step();
        EXPECT_EQ(r.OutText(1), "-1");
    }

    // Unreadable counters give "-1" instead of stopping the step.
    auto broken = NewObject<TBTStrInfo>();
    broken->Usage = CpuUsage([] { return QByteArray(); });
    broken->ItemIndex = TBTStrInfo::kTotalUsage;
    StepRunner b(*broken);
    b.Step();
    EXPECT_EQ(b.OutText(1), "-1");

    // The German locale is still in force, giving the comma. Texts are padded on the left to six
    // characters, so 5 gets a blank while 100 takes seven.
    EXPECT_EQ(TBTStrInfo::UsageText(12.5), "12,50%");
    EXPECT_EQ(TBTStrInfo::UsageText(5), " 5,00%");
    EXPECT_EQ(TBTStrInfo::UsageText(100), "100,00%");
}

} // namespace
} // namespace mx
