// The system items of the information component, filled from this platform's counterparts. Items without a
// counterpart here (lock keys, screen saver, registered owner) give fixed answers.

#include <unistd.h>

#include <map>
#include <string>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QSysInfo>
#include <QTimeZone>

#include "components/text/text_info.h"
#include "core/folders.h"
#include "core/numtext.h"
#include "platform/clock.h"
#include "platform/cpu_usage.h"
#include "platform/text.h"

namespace mx {

namespace {

// The words stay English whatever the display language is.
AnsiString TF(bool b) { return b ? "True" : "False"; }
AnsiString Num(long long v) { return std::to_string(v); }
AnsiString Q(const QString& s) { return LocaleTextToAnsi(s); }

// /proc/meminfo in bytes by key.
std::map<std::string, long long> MemInfo()
{
    // A line "MemTotal:   16384 kB" becomes the key MemTotal with 16384 * 1024 = 16777216. When
    // the file can't be opened the map stays empty, and the memory items then come out as 0.
    std::map<std::string, long long> m;
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly))
        return m;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QList<QByteArray> f2 = line.mid(colon + 1).simplified().split(' ');
        // value() gives an empty array for a missing field, so a line without a unit keeps its
        // plain number and a line without a number gives 0.
        long long v = f2.value(0).toLongLong();
        if (f2.value(1) == "kB")
            v *= 1024;
        m[line.left(colon).toStdString()] = v;
    }
    return m;
}

// The memory items of a fast run read /proc/meminfo at most once a second.
long long Mem(const char* key)
{
    // One snapshot serves all keys. The separate flag marks the first call, since a tick count of
    // 0 is a valid reading time.
    static std::map<std::string, long long> m;
    static std::uint32_t readAt = 0;
    static bool read = false;
    const std::uint32_t tick = GetClock().TickCount();
    // The unsigned difference stays right when the 32-bit tick count wraps.
    if (!read || tick - readAt >= 1000) {
        m = MemInfo();
        readAt = tick;
        read = true;
    }
    const auto it = m.find(key);
    return it == m.end() ? 0 : it->second;
}

// The first character of a format that is not a letter or a quote, e.g. "." of "dd.MM.yyyy".
AnsiString Separator(const QString& format, const char* fallback)
{
    // Blanks are skipped as well, so "d MMM yyyy" has no separator and gives the fallback, while
    // "h:mm" gives ":".
    for (const QChar c : format)
        if (!c.isLetter() && c != QLatin1Char('\'') && !c.isSpace())
            return Q(QString(c));
    return fallback;
}

QScreen* Screen()
{
    // Screens exist only under a GUI application. With a plain core application, or with no screen
    // attached, callers get null and must use their own default.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen()
                                                                          : nullptr;
}

AnsiString KernelBuild()
{
    // "#1 SMP PREEMPT_DYNAMIC ..." gives 1.
    QFile f(QStringLiteral("/proc/sys/kernel/version"));
    // For "#42 SMP" the blank is at index 3, so two characters after the "#" are converted. Text
    // that isn't a pure number converts to 0.
    if (!f.open(QIODevice::ReadOnly))
        return "0";
    const QByteArray v = f.readAll();
    return Num(v.startsWith('#') ? v.mid(1, v.indexOf(' ') - 1).toLongLong() : 0);
}

AnsiString ProcessorType()
{
    // The file repeats the model name for each logical processor, so the first match is enough.
    // Some architectures have no such line; they get the architecture name instead.
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("model name"))
                return Q(QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed()));
    return Q(QSysInfo::currentCpuArchitecture());
}

AnsiString UserName()
{
    // LOGNAME is asked only when USER is unset or empty; with neither set the result is empty.
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("LOGNAME");
    return Q(user);
}

} // namespace

// Numbers and truth values are returned as text too. Locale and screen are fetched anew on each
// call, while items 0 and 49 are read once and kept.
AnsiString SystemItemText(int item)
{
    const QLocale loc = NumberLocale();
    QScreen* screen = Screen();
    switch (item) {
    case 0: {
        static const AnsiString build = KernelBuild(); // fixed while the program runs
        return build;
    }
    case 1:
    case 45:
    case 57:
        return TF(false); // lock keys are not readable here
    case 2:
        return Num(screen ? screen->depth() : 32);
    case 3:
        return Q(QSysInfo::machineHostName());
    case 4:
        return UserName();
    case 5:
        // This asks the system locale, whereas the formats and separators below come from the
        // number locale.
        return Q(QLocale::languageToString(QLocale::system().language()));
    case 6:
        return TF(true);
    case 7:
        return "1";
    case 8:
        return "31";
    case 9:
        return Q(loc.pmText());
    case 10:
        return "1";
    case 11:
    case 16:
        return "2";
    case 12:
    case 28:
        return "3;0";
    case 13:
        return Q(loc.currencySymbol());
    case 14:
        return Separator(loc.dateFormat(QLocale::ShortFormat), "/");
    case 15:
    case 23:
        return Q(loc.decimalPoint());
    case 17:
        // Qt counts Monday as 1 and Sunday as 7, so Monday gives (1 + 6) % 7 = 0 and Sunday 13 % 7
        // = 6.
        return Num((int(loc.firstDayOfWeek()) + 6) % 7); // 0 = Monday
    case 18:
        return "0";
    case 19:
        return "0";
    case 20:
        // With a decimal comma, a comma between list entries would make "1,5" ambiguous.
        return loc.decimalPoint() == QStringLiteral(",") ? ";" : ",";
    case 21:
        return Q(loc.dateFormat(QLocale::LongFormat));
    case 22:
        return loc.measurementSystem() == QLocale::MetricSystem ? "0" : "1";
    case 24:
        return Q(loc.amText());
    case 25:
    case 26:
        return "1";
    case 27:
        return Q(loc.negativeSign());
    case 29:
        return Q(loc.positiveSign());
    case 30:
        return Q(ShortDateFormat(loc));
    case 31:
        return Q(loc.timeFormat(QLocale::ShortFormat));
    case 32:
    case 33:
        return Q(loc.groupSeparator());
    case 34:
        return Q(loc.timeFormat(QLocale::LongFormat));
    case 35:
        return Separator(loc.timeFormat(QLocale::LongFormat), ":");
    case 36:
        return Q(loc.zeroDigit());
    case 37: {
        // Percentage of memory in use: 16000 in total with 4000 available gives 12000 * 100 /
        // 16000 = 75. Multiplying first keeps the integer division from yielding 0, and the test
        // on the total prevents a division by zero when the figures can't be read.
        const long long total = Mem("MemTotal");
        return Num(total > 0 ? (total - Mem("MemAvailable")) * 100 / total : 0);
    }
    case 38:
        // Physical memory and swap space are added together here and in the next item; items 40
        // and 41 give physical memory alone.
        return Num(Mem("MemAvailable") + Mem("SwapFree"));
    case 39:
        return Num(Mem("MemTotal") + Mem("SwapTotal"));
    case 40:
        return Num(Mem("MemAvailable"));
    case 41:
        return Num(Mem("MemTotal"));
    case 42:
        return "0";
    case 43:
        return Num(Mem("VmallocTotal") - Mem("VmallocUsed"));
    case 44:
        return Num(Mem("VmallocTotal"));
    case 46:
        return Q(QSysInfo::kernelType());
    case 47:
        return TF(false);
    case 48:
        return Num(CpuUsage::ProcessorCount());
    case 49: {
        // The static keeps /proc/cpuinfo from being parsed again at later requests.
        static const AnsiString type = ProcessorType();
        return type;
    }
    case 50:
        return "";
    case 51:
        return UserName();
    case 52:
        return Num(screen ? screen->size().height() : 0);
    case 53:
        // 96 dots per inch stands in when there is no screen.
        return Num(screen ? qRound(screen->logicalDotsPerInch()) : 96);
    case 54:
        return TF(false);
    case 55:
        return "0";
    case 56:
        return Num(screen ? screen->size().width() : 0);
    case 58:
        return TF(false);
    case 59:
        return Q(GetTempFolder());
    case 60:
        return Q(QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    // One hour ahead of UTC is an offset of 3600 seconds and gives -60. The offset is taken for
    // the current time, so daylight saving counts.
    case 61:
        // Minutes to add to local time to get UTC.
        return Num(-QTimeZone::systemTimeZone().offsetFromUtc(GetClock().Now()) / 60);
    case 62:
        return Q(QSysInfo::prettyProductName());
    case 63:
    case 64:
        return TF(true);
    case 65:
        return "/";
    case 66:
        return "/usr/lib/";
    default:
        // An item number outside the list gives an empty text.
        return {};
    }
}

} // namespace mx
