// The update dialog against a real FTP server on 127.0.0.1 (python3-pyftpdlib, installed by
// scripts/setup.sh; without it these tests fail, they never skip).

#include "shell/updater_dlg.h"

#include <optional>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QCheckBox>
#include <QTimer>

#include <gtest/gtest.h>

#include "core/folders.h"
#include "core/numtext.h"
#include "core/translation.h"
#include "core/update_check.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "shell/main_window.h"
#include "shell/shell_tools.h"
#include "support/message_capture.h"
#include "instruments/chart_test_support.h"
#include "support/test_paths.h"

namespace mx {
namespace {

using namespace mx::test;

// The same name is the file put on the server, the text looked for in listing lines and the ending
// of the started program's path, so the menu test also pins the name the main window gives its
// dialog.
const char* const kName = "Marlivox40-Full(Update).exe";
// Generous for a busy machine; the wait ends as soon as the server names its port.
constexpr int kServerStartMs = 60000;

// The server process: serves `root` to the account, with an optional fixed listing.
class FtpServer {
public:
    // A failed start leaves port at 0 and is recorded with ADD_FAILURE, because googletest's
    // ASSERT macros cannot return from a constructor. An empty listing or a rate of 0 leaves its
    // option off the command line.
    FtpServer(const QString& root, const QString& listing = QString(), int rate = 0)
    {
        QStringList args{QString::fromUtf8(mx::test::SourcePath("tests/shell/ftp_update_server.py")), "--root", root, "--user", "Software-Update",
                         "--password", "KLORIN73"};
        if (!listing.isEmpty())
            args << "--listing" << listing;
        if (rate)
            args << "--rate" << QString::number(rate);
        // The system's interpreter, which has the distribution's pyftpdlib; started in the served folder (the
        // test's own current folder may be gone).
        m_process.setWorkingDirectory(root);
        m_process.start(QStringLiteral("/usr/bin/python3"), args);
        // The interpreter and its library may take many seconds to load on a machine busy with other work.
        QElapsedTimer started;
        started.start();
        // Waits in slices of 100 ms until a whole line is there. It gives up when the process
        // cannot start, has ended or the time is over; output without a line end keeps it waiting.
        while (m_process.waitForStarted(kServerStartMs) && !m_process.canReadLine() &&
               m_process.state() == QProcess::Running && started.elapsed() < kServerStartMs)
            m_process.waitForReadyRead(100);
        if (!m_process.canReadLine()) {
            ADD_FAILURE() << "FTP test server did not start (python3-pyftpdlib missing? run scripts/setup.sh): "
                          << m_process.readAllStandardError().toStdString();
            return;
        }
        // The server's first output line must be its port in decimal. Text that is no number
        // becomes 0, which the next check reports.
        port = m_process.readLine().trimmed().toInt();
        EXPECT_GT(port, 0) << m_process.readAllStandardError().toStdString();
    }
    ~FtpServer()
    {
        // Waiting after the kill means the old process is normally gone before a test puts another
        // server in its place.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    int port = 0;

private:
    QProcess m_process;
};

// Each test gets its own program folder and server folder. The usual order is server, configure()
// with its port, then dialog(); a dialog that already exists is given a new port by hand, as the
// abort test does.
class Updater : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program.isValid() && server.isValid());
        previousDir = QDir::currentPath();
        SetProgramFolder(program.path() + "/");
        // The user folder lies inside the temporary program folder, so both vanish together with
        // the fixture.
        SetUserDataFolder(program.path() + "/user/");
        ASSERT_TRUE(QDir().mkpath(server.path() + "/UPDATE"));
        // 300 * 1024 is 307200 bytes, the size the listing lines name and the dialog shows as 300
        // kB.
        payload.resize(300 * 1024);
        // As 7 is odd, the pattern runs through all 256 byte values before it repeats (i = 37
        // gives 259 & 0xFF = 3), so a lost or doubled piece shows up in the comparison.
        for (int i = 0; i < payload.size(); ++i)
            payload[i] = char((i * 7) & 0xFF);
        QFile f(server.path() + "/UPDATE/" + kName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(payload);
    }
    void TearDown() override
    {
        // The current folder goes back first: the temporary folders are removed only afterwards,
        // when the fixture's members are destroyed.
        QDir::setCurrent(previousDir);
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
    }
    // The default password is the one the server is started with. An empty host stands for a
    // missing setting.
    void configure(int port, const char* password = "KLORIN73", const char* host = "127.0.0.1")
    {
        IniFile ini(WritableProgramPath(kInternetSettingsFile));
        ini.WriteString("Update", "Host", host);
        ini.WriteInteger("Update", "Port", port);
        ini.WriteString("Update", "Password", password);
        ASSERT_TRUE(ini.UpdateFile());
    }
    // Every call overwrites the same file, and f is closed on return. A running server that was
    // given this path can therefore be handed new lines between two searches.
    QString listing(const QStringList& lines)
    {
        const QString path = server.path() + "/listing.txt";
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines.join("\r\n").toLatin1());
        return path;
    }
    std::unique_ptr<TIUpdater> dialog()
    {
        auto d = std::make_unique<TIUpdater>();
        d->UpdateFileName = kName;
        // The reference date for the listings: a file dated 05-11-26 is newer, one dated 05-10-26
        // is not.
        d->ProgramDate = QDateTime(QDate(2026, 5, 10), QTime(9, 30));
        return d;
    }

    QTemporaryDir program, server;
    QString previousDir;
    QByteArray payload;
    MessageCapture messages;
    // The expected status texts and short dates are German, so language and number format are
    // fixed here whatever the machine uses.
    ScopedLanguage german{kGerman};
    ScopedNumberLocale locale{QLocale(QLocale::German, QLocale::Germany)};
};

TEST_F(Updater, ListingLinesDecideDateSizeAndNewer)
{
    struct Case {
        QStringList lines;
        bool found;
        QDate date;
        qint64 size;
    } cases[] = {
        // The first line containing the name wins, also inside a longer name.
        {{"03-04-21  10:00AM               1000 old-Marlivox40-Full(Update).exe.bak",
          "05-11-26  10:00AM             307200 Marlivox40-Full(Update).exe"},
         true, QDate(2021, 3, 4), 1000},
        {{"05-11-26  10:00AM             307200 MARLIVOX40-FULL(UPDATE).EXE"}, true, QDate(2026, 5, 11), 307200},
        {{"05-11-26  10:00AM             307200 Marlivox40-Basic(Update).exe"}, false, QDate(), 0},
        {{"xx-11-26  10:00AM             307200 Marlivox40-Full(Update).exe"}, false, QDate(), 0},
        {{"05-11-26  10:00AM               many Marlivox40-Full(Update).exe"}, false, QDate(), 0},
        {{"05-11-26 Marlivox40-Full(Update).exe"}, false, QDate(), 0},
    };
    for (const Case& c : cases) {
        // Dates are read month first: 03-04-21 is 4 March 2021. A bad month, a size that is no
        // number or missing columns count as not found, with a null date and size 0.
        const UpdateListing l = FindUpdateInListing(c.lines, kName);
        EXPECT_EQ(l.found, c.found) << c.lines.join('|').toStdString();
        EXPECT_EQ(l.date, c.date);
        EXPECT_EQ(l.size, c.size);
    }
    // Only the day counts. The program's time of 09:30 must not make a file of the same day look
    // newer.
    const QDateTime program(QDate(2026, 5, 10), QTime(9, 30));
    EXPECT_FALSE(UpdateIsNewerThan(QDate(2026, 5, 10), program)); // same day: not newer
    EXPECT_TRUE(UpdateIsNewerThan(QDate(2026, 5, 11), program));
    EXPECT_FALSE(UpdateIsNewerThan(QDate(2026, 5, 9), program));
}

TEST_F(Updater, SearchShowsTheFirstMatchAndWhetherItIsNewerInBothModes)
{
    // The first case is 13.5 hours later than the program but on the same day, so it is current;
    // the second is only two hours after that, yet on the next day, so it is newer.
    struct Case {
        const char* line;
        bool newer;
        const char* status;
        const char* date;
    } cases[] = {
        {"05-10-26  11:00PM             307200 ", false, "+++ aktuell +++", "10.05.26"},
        {"05-11-26  01:00AM             307200 ", true, "Aktualisierung empfohlen!", "11.05.26"},
    };
    for (const Case& c : cases) {
        FtpServer ftp(server.path(),
                      listing({"03-04-21  10:00AM               1000 old-" + QString(kName) + ".bak",
                               QString::fromLatin1(c.line) + kName}));
        configure(ftp.port);
        for (bool active : {false, true}) {
            auto d = dialog();
            d->B_SucheUpdatesClick(active);
            EXPECT_TRUE(d->Found);
            EXPECT_EQ(d->L_UpdateDatum->text(), AnsiToQ(ShortDateText(QDate(2021, 3, 4)))); // the first line
            // 1000 bytes are a little less than 1 kB of 1024 bytes, so cutting off the fraction
            // would show 0 kB.
            EXPECT_EQ(d->L_UpdateSize->text(), "1 kB");
            EXPECT_EQ(d->L_Status->text(), "+++ aktuell +++");
            // An older file can still be downloaded: being found is enough, being newer is not
            // needed.
            EXPECT_TRUE(d->B_Download->isEnabled());
        }
        // Replaces the lines under the running server, now without the older first match, so the
        // case's own line decides.
        listing({QString::fromLatin1(c.line) + kName});
        auto d = dialog();
        // No search was clicked on this new dialog: UpdateIsNewer() searches by itself and fills
        // the labels.
        EXPECT_EQ(d->UpdateIsNewer(), c.newer) << c.line;
        EXPECT_EQ(d->L_Status->text(), c.status);
        EXPECT_EQ(d->L_UpdateSize->text(), "300 kB");
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

TEST_F(Updater, RefusedLogInMissingHostAndMissingFileShowNoUpdate)
{
    FtpServer ftp(server.path(), listing({"05-11-26  01:00AM             307200 Other.exe"}));
    configure(ftp.port);
    auto d = dialog();
    d->B_SucheUpdatesClick(false);
    EXPECT_FALSE(d->Found);
    EXPECT_EQ(d->L_UpdateDatum->text(), "???");
    EXPECT_EQ(d->L_Status->text(), "- kein Update verfügbar-");
    EXPECT_FALSE(d->B_Download->isEnabled());
    EXPECT_TRUE(messages.empty());

    // First a wrong password on a reachable host, then no host at all. Both must end in the same
    // single message.
    for (const char* host : {"127.0.0.1", ""}) {
        configure(ftp.port, "wrong", host);
        auto refused = dialog();
        EXPECT_FALSE(refused->UpdateIsNewer());
        ASSERT_EQ(messages.messages().size(), 1u) << host;
        EXPECT_EQ(messages.lastText(), "Es kann keine Verbindung zum Server aufgebaut werden.");
        EXPECT_EQ(messages.messages().back().caption, "Update");
        EXPECT_FALSE(messages.messages().back().text.contains("wrong")); // the password is never shown
        EXPECT_EQ(refused->L_UpdateSize->text(), "???");
        EXPECT_TRUE(refused->B_SucheUpdates->isEnabled());
        messages.clear();
    }
}

TEST_F(Updater, CompleteDownloadStartsOnlyAfterTheUsersOk)
{
    FtpServer ftp(server.path());
    configure(ftp.port);
    for (int answer : {IDCANCEL, IDOK}) {
        auto d = dialog();
        std::vector<QByteArray> started;
        d->OnStartUpdate = [&](const QString& program) {
            QFile f(program);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            // The content is read during the call, so the comparison below does not need the file
            // to outlive it.
            started.push_back(f.readAll());
            EXPECT_TRUE(QFileInfo(program).isExecutable());
            // A folder made for the download, not the shared temporary folder itself.
            EXPECT_NE(QDir(QFileInfo(program).path()).canonicalPath(), QDir(GetTempFolder()).canonicalPath());
            return true;
        };
        d->B_SucheUpdatesClick(false);
        ASSERT_TRUE(d->Found);
        // The answer has to be set beforehand, because the question comes up inside
        // B_DownloadClick().
        messages.answer(answer);
        d->B_DownloadClick();
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_EQ(messages.lastText(), "Programm beenden und Update starten?") << messages.lastText().toStdString();
        // The bar counts bytes and stands at 307200 even when the user then declines the start.
        EXPECT_EQ(d->ProgressBar->value(), payload.size());
        EXPECT_EQ(started.size(), answer == IDOK ? 1u : 0u);
        if (!started.empty())
            EXPECT_EQ(started[0], payload);
        EXPECT_TRUE(d->B_Beenden->isEnabled());
        EXPECT_FALSE(d->B_DownloadAbbruch->isEnabled());
        messages.clear();
    }
}

TEST_F(Updater, AbortedDownloadStartsNothingAndReturnsToIdle)
{
    // Held in an optional so that emplace() can end this server and start a full-speed one in the
    // middle of the test.
    std::optional<FtpServer> ftp;
    ftp.emplace(server.path(), QString(), 64 * 1024); // slow enough to be cancelled
    configure(ftp->port);
    auto d = dialog();
    bool started = false;
    d->OnStartUpdate = [&](const QString&) { return started = true; };
    d->B_SucheUpdatesClick(false);
    ASSERT_TRUE(d->Found);
    // The cancel button is clicked while the transfer lets events through, once its first bytes came.
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, d.get(), [&] {
        if (d->ProgressBar->value() <= 0)
            return;
        // Stopped before the click so that abort is clicked once; the stopped timer also proves
        // below that the cancel took place.
        cancel.stop();
        EXPECT_TRUE(d->B_DownloadAbbruch->isEnabled());
        EXPECT_FALSE(d->B_Beenden->isEnabled());
        d->B_DownloadAbbruch->click();
    });
    // Must run before the download starts, since B_DownloadClick() returns only when the transfer
    // is over.
    cancel.start(50);
    d->B_DownloadClick();
    EXPECT_FALSE(cancel.isActive()) << "the transfer ended before it was cancelled";
    cancel.stop();
    EXPECT_FALSE(started);
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
    EXPECT_EQ(d->ProgressBar->value(), 0);
    EXPECT_TRUE(d->B_SucheUpdates->isEnabled());
    EXPECT_TRUE(d->B_Download->isEnabled());
    EXPECT_FALSE(d->B_DownloadAbbruch->isEnabled());
    EXPECT_FALSE(d->Abort);

    // The next download connects again and completes.
    ftp.emplace(server.path());
    // The dialog keeps the settings it already has, so the new server's port goes straight into
    // them. The earlier search result still stands and no new search is needed.
    d->FTP.Settings.port = quint16(ftp->port);
    messages.answer(IDOK);
    d->B_DownloadClick();
    EXPECT_TRUE(started);
}

// The menu command: the dialog with the notification box, the setting written back, and the start through the
// main window, which closes first.
TEST_F(Updater, MenuCommandClosesTheWindowAndStartsTheDownloadedProgram)
{
    FtpServer ftp(server.path());
    configure(ftp.port);
    IniFile speed(program.path() + "/Settings/SPEED.INI");
    speed.WriteBool("Speed", "Fast", false);
    speed.UpdateFile();
    auto form = std::make_unique<TForm1>();
    bool closed = false;
    QObject::connect(form.get(), &TForm1::closed, [&] { closed = true; });
    QStringList started;
    // Takes the place of the real start, so the downloaded file is only noted and not run.
    form->Tools().StartProgram = [&](const QString& program) {
        started << program;
        return true;
    };
    EXPECT_FALSE(form->EditorSettings().UpdateInfo);
    // Plays the user while the menu command shows its dialog. A wrong dialog type is reported and
    // left with a return, as ASSERT cannot be used in a lambda that returns a value.
    ScopedRunner runner([&](QDialog& d) {
        auto* updater = dynamic_cast<TIUpdater*>(&d);
        EXPECT_NE(updater, nullptr);
        if (!updater)
            return 2;
        EXPECT_EQ(updater->UpdateFileName, kName);
        EXPECT_TRUE(updater->cb_Auto->isVisibleTo(updater));
        EXPECT_FALSE(updater->cb_Auto->isChecked());
        updater->cb_Auto->setChecked(true);
        updater->B_SucheUpdatesClick(false);
        messages.answer(IDOK);
        updater->B_DownloadClick();
        return 2;
    });
    // Search, download, closing and start all happen within this call, so the results can be
    // checked right after it.
    form->Action("InternetUpdate1")->trigger();
    EXPECT_TRUE(closed);
    ASSERT_EQ(started.size(), 1);
    EXPECT_TRUE(started[0].endsWith(QString("/") + kName));
    // It was false before the command; the box ticked in the dialog has come back into the
    // settings.
    EXPECT_TRUE(form->EditorSettings().UpdateInfo);
}

} // namespace
} // namespace mx
