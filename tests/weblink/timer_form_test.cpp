// The weekly and daily timers' web form through the companion and a browser: the text area shows one line per
// entry, and its text, edited in the browser, is what the submit takes.

#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QTemporaryDir>

#include "core/folders.h"
#include "core/translation.h"
#include "instruments/clock_elements.h"
#include "instruments/register_instruments.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "panel/panel_binding.h"
#include "panel/panel_globals.h"
#include "panel/recording_host.h"
#include "weblink/web_peers.h"

using namespace mx;
using namespace mx::test;

namespace {

// The text between the text area's start tag and its end tag, as the page holds it.
QByteArray textAreaOf(const QByteArray& page)
{
    const qsizetype tag = page.indexOf("<textarea");
    const qsizetype start = page.indexOf('>', tag) + 1;
    const qsizetype end = page.indexOf("</textarea>", start);
    // Both tags are checked only here, after the searches: a page lacking either gives an empty
    // array, which then differs from the expected text. For example, <textarea
    // rows="2">7;</textarea> gives "7;".
    return tag < 0 || end < 0 ? QByteArray() : page.mid(start, end - start);
}

// Holds the port turn and builds a fresh, unpublished window for the test. A failed assertion in
// SetUp skips the test body but still runs TearDown, where resetting an f that was never filled
// does nothing.
class TimerWebForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(turn.Taken()) << turn.Why().toStdString();
        ASSERT_TRUE(dir.isValid());
        RegisterPanelClasses();
        RegisterInstrumentClasses();
        SetLanguageIndex(0);
        // Puts the client number back to its default, so that the test's wait for number 1 sees
        // this window's registration and not an earlier one.
        Panel() = PanelSettings{};
        SetRuntimeMode(false);
        f = std::make_unique<TFrontplatte>();
        f->SetHost(&host);
        f->SetTitle("Anlage");
        f->WebRefreshSeconds = 0;
    }
    void TearDown() override { f.reset(); }

    LinkPortTurn turn;
    QTemporaryDir dir;
    RecordingHost host;
    std::unique_ptr<TFrontplatte> f;
};

} // namespace

TEST_F(TimerWebForm, TheBrowsersEditedTextIsTaken)
{
    const QString chromium = QStandardPaths::findExecutable("chromium");
    // Without chromium this test fails; it does not skip.
    ASSERT_FALSE(chromium.isEmpty()) << "chromium is not installed (scripts/setup.sh installs it)";
    struct Case {
        const char* element;
        const char* entries; // as the web form takes them
        const char* shown;   // the text area as the page holds it
        const char* from;    // the user's edit in the browser
        const char* to;
        int hour, minute, day; // the first entry afterwards
    };
    // In the weekly row the first two fields are hour and minute, the fourth the day and the last
    // the action: "8;  15;  0;  3;  1" is read as 8:15, day 3, action on. The daily row has no day
    // field, so its day is expected to be 0. Entries go in with CR LF and plain semicolons; the
    // page shows two blanks after each semicolon and a lone CR. The daily edit "6;45;" has no
    // blanks, so both spacings must be accepted.
    const Case cases[] = {
        {"TWochenSchaltuhr", "7;30;0;2;1\r\n18;0;0;6;0\r\n", "7;  30;  0;  2;  1\r18;  0;  0;  6;  0\r",
         "7;  30;  0;  2;", "8;  15;  0;  3;", 8, 15, 3},
        {"TTagesSchaltuhr", "7;30;0;1\r\n18;0;0;0\r\n", "7;  30;  0;  1\r18;  0;  0;  0\r", "7;  30;",
         "6;45;", 6, 45, 0},
    };
    Companion companion(dir.path());
    ASSERT_TRUE(companion.Started()) << companion.Error().toStdString();
    std::vector<TSwitchTimerElement*> timers;
    for (const Case& c : cases) {
        auto* timer = dynamic_cast<TSwitchTimerElement*>(f->RootDesign()->AddElement(c.element));
        ASSERT_NE(timer, nullptr);
        // The element is named after its class, which lets the details address further down be
        // built from the same string.
        timer->ElementName = c.element;
        timer->setGeometry(10, 10 + 60 * int(timers.size()), 128, 48);
        // Fills the timer by the same method the form's text goes to, without the companion, so a
        // wrong count here points to the parsing and not to the link.
        timer->WebSubmit(c.entries);
        ASSERT_EQ(timer->SwitchTimes.size(), 2u);
        timers.push_back(timer);
    }
    f->SetPublishMode(2);
    ASSERT_TRUE(WaitUntil([&] { return Panel().WebClientNo == 1; }, kPeerWaitMs));

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        TSwitchTimerElement* timer = timers[i];
        SCOPED_TRACE(c.element);
        const QString details =
            QStringLiteral("/Details?ClientNo=1&FPLNo=0&Control=MainModul.%1&Action=1").arg(c.element);
        const HttpReply page = HttpGet(companion.HttpPort(), details.toUtf8());
        ASSERT_EQ(page.status, 200);
        EXPECT_EQ(textAreaOf(page.body), QByteArray(c.shown));

        // The handler runs again when the submit loads its answer into the frame; the sent flag
        // stops a second submit. JavaScript's replace with a string pattern changes the first
        // match only, so the second entry stays as it was. The frame's address is a bare path
        // because contentDocument can be read only when frame and outer page share an origin.
        const QString html = QStringLiteral("<html><body><iframe id=\"f\" src=\"%1\"></iframe><script>\n"
                                            "var sent = false;\n"
                                            "document.getElementById('f').onload = function() {\n"
                                            "  var d = this.contentDocument;\n"
                                            "  var t = d.querySelector('textarea');\n"
                                            "  if (sent || !t) return;\n"
                                            "  sent = true;\n"
                                            "  t.value = t.value.replace('%2', '%3');\n"
                                            "  d.querySelector('input[type=submit]').click();\n"
                                            "};\n"
                                            "</script></body></html>\n")
                                 .arg(details, QString::fromLatin1(c.from), QString::fromLatin1(c.to));
        // Both rows start at hour 7 and are edited to another hour, so a changed hour shows that
        // the submit arrived. A new row that kept hour 7 would wait in vain.
        const bool taken = RunInBrowser(chromium, companion.HttpPort(), dir.path(), html,
                                        [&] { return timer->SwitchTimes.front()->Hour != 7; });
        EXPECT_TRUE(taken) << "the edited text was refused";
        ASSERT_EQ(timer->SwitchTimes.size(), 2u);
        const TSchaltZeit& first = *timer->SwitchTimes[0];
        EXPECT_EQ(first.Hour, c.hour);
        EXPECT_EQ(first.Minute, c.minute);
        EXPECT_EQ(first.Day, c.day);
        EXPECT_TRUE(first.Action);
        // The entry that was not edited has to come back from the browser unchanged, with its
        // action still off.
        EXPECT_EQ(timer->SwitchTimes[1]->Hour, 18);
        EXPECT_FALSE(timer->SwitchTimes[1]->Action);
    }
    companion.Kill();
    EXPECT_TRUE(WaitUntil([&] { return !f->WebConnected(); }, kPeerWaitMs));
}
