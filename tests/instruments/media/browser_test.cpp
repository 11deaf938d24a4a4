// The web browser: the component's rules through a fake control (one navigation per address, the order of
// the edges, busy and page outputs), the element's record and web link, and the real web engine on a local
// page: "/BSY" while loading, "$NME" the title, and a step that never waits for the page.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "core/stream.h"
#include "instruments/media/browser.h"
#include "instruments/media/register_media.h"
#include "panel/design.h"
#include "panel/panel_binding.h"
#include "panel/panel_globals.h"
#include "platform/text.h"
#include "support/step_runner.h"

using namespace mx;
using namespace mx::test;

namespace {

// The web engine shares GL contexts; the attribute must be set before the application exists.
const bool kSharedContexts = (QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts), true);

// kUrl is a text input and the other five are logic inputs in one unbroken run, so the loops from
// kRefresh to kHome reach exactly these. An index put between them would be set HIGH by those
// loops too.
enum : int { kUrl, kRefresh, kNavigate, kForward, kBack, kHome };
enum : int { kBusy, kName, kUrlOut };

// Stands in for the web engine: commands are logged as text, while busy, address and title are
// whatever the test has put into the state. The state is shared with the fixture, so the log
// survives when the element replaces its control.
struct FakeControl : IBrowserControl {
    struct State {
        std::vector<std::string> calls;
        bool busy = false;
        QString url, title;
    };
    FakeControl(QWidget* parent, std::shared_ptr<State> s) : widget(new QWidget(parent)), state(std::move(s)) {}
    ~FakeControl() override { delete widget; }
    QWidget* Widget() override { return widget; }
    bool Busy() const override { return state->busy; }
    QString LocationUrl() const override { return state->url; }
    QString LocationName() const override { return state->title; }
    // "nav! " marks a navigation with noCache set and "nav " one without, so one string comparison
    // checks both the flag and the address.
    void Navigate(const QString& url, bool noCache) override
    {
        state->calls.push_back((noCache ? "nav! " : "nav ") + url.toStdString());
    }
    void Refresh() override { state->calls.push_back("refresh"); }
    void Forward() override { state->calls.push_back("forward"); }
    void Back() override { state->calls.push_back("back"); }
    QWidget* widget;
    std::shared_ptr<State> state;
};

class BrowserTest : public ::testing::Test {
protected:
    // The factory has to be installed before the element is bound, so that the element gets the
    // fake control. The first step then runs with an empty address and the logic inputs HIGH,
    // which makes a later LOW a falling edge; take() drops whatever that step logged.
    void SetUp() override
    {
        RegisterPanelClasses();
        RegisterMediaClasses();
        Panel() = PanelSettings{};
        previous = SetBrowserControlFactory([this](QWidget* parent) {
            return std::make_unique<FakeControl>(parent, state);
        });
        design.resize(400, 300);
        comp = NewObject<TBTBrowser>();
        el = dynamic_cast<TFP_Browser*>(BindFrontElement(design, *comp));
        ASSERT_NE(el, nullptr);
        ASSERT_NE(el->Browser(), nullptr);
        runner = std::make_unique<StepRunner>(*comp);
        runner->SetText(kUrl, "");
        for (int i = kRefresh; i <= kHome; ++i)
            runner->SetLogic(i, true);
        runner->Reset();
        runner->Step();
        take();
    }
    // The installed factory captures this fixture, so it must be replaced before the fixture is
    // destroyed.
    void TearDown() override { SetBrowserControlFactory(previous); }

    // Returns the calls logged since the last take. A moved-from vector has no specified content,
    // hence the clear() before the next call is logged.
    std::vector<std::string> take()
    {
        auto c = std::move(state->calls);
        state->calls.clear();
        return c;
    }

    std::shared_ptr<FakeControl::State> state = std::make_shared<FakeControl::State>();
    BrowserControlFactory previous;
    // Members are destroyed from last to first: the runner goes before the component it was built
    // on, and the component before the design.
    TDesign design;
    std::unique_ptr<TBTBrowser> comp;
    TFP_Browser* el = nullptr;
    std::unique_ptr<StepRunner> runner;
};

} // namespace

TEST_F(BrowserTest, NewAddressNavigatesOnce)
{
    runner->SetText(kUrl, "file:///a.html");
    // The address stays the same over three steps, so a second entry in the log would mean that
    // the step navigates by level and not by change.
    runner->Step(3);
    EXPECT_EQ(take(), (std::vector<std::string>{"nav! file:///a.html"}));
    // The same address again does nothing until "|NAV" falls.
    runner->SetLogic(kNavigate, false);
    runner->Step();
    EXPECT_EQ(take(), (std::vector<std::string>{"nav! file:///a.html"}));
    // An empty address starts nothing.
    runner->SetText(kUrl, "");
    runner->Step(2);
    EXPECT_TRUE(take().empty());
}

TEST_F(BrowserTest, EdgeOrderHomeThenTheFirstOfTheOthers)
{
    el->HomeUrl = "file:///home.html";
    // Inputs that fall together, and the calls a single step must make for them. Home does not use
    // up the step, so the first row expects two calls; of refresh, forward and back only the first
    // in that order acts.
    const struct {
        std::vector<int> falling;
        std::vector<std::string> calls;
    } cases[] = {
        {{kHome, kBack}, {"nav! file:///home.html", "back"}},
        {{kRefresh, kForward, kBack}, {"refresh"}},
        {{kForward, kBack}, {"forward"}},
        {{kBack}, {"back"}},
    };
    for (const auto& c : cases) {
        for (int i = kRefresh; i <= kHome; ++i)
            runner->SetLogic(i, true);
        // A step with the inputs HIGH arms the edges again. Anything it logs belongs to no case
        // and is dropped.
        runner->Step();
        take();
        for (int i : c.falling)
            runner->SetLogic(i, false);
        runner->Step();
        EXPECT_EQ(take(), c.calls) << c.falling.size();
        // The fake's busy flag stays false throughout, so this HIGH comes from the step having
        // issued a command.
        EXPECT_TRUE(runner->OutLogic(kBusy));
    }
    // The inputs after the one that acted are looked at in the next step.
    for (int i = kRefresh; i <= kHome; ++i)
        runner->SetLogic(i, true);
    runner->Step();
    for (int i : {kRefresh, kForward, kBack})
        runner->SetLogic(i, false);
    take();
    // No input changes during these three steps: an edge that was passed over stays pending until
    // its turn comes.
    for (const char* call : {"refresh", "forward", "back"}) {
        runner->Step();
        EXPECT_EQ(take(), std::vector<std::string>{call});
    }
}

TEST_F(BrowserTest, BusyAndPageOutputs)
{
    state->busy = true;
    state->url = "file:///p.html";
    state->title = "";
    // The new address arrives during a load. It must be kept for later, and the outputs must go on
    // showing the control's page.
    runner->SetText(kUrl, "file:///other.html");
    runner->Step();
    EXPECT_TRUE(runner->OutLogic(kBusy));
    EXPECT_EQ(runner->OutText(kUrlOut), "file:///p.html");
    EXPECT_EQ(runner->OutText(kName), "file:///p.html"); // no title: the address
    EXPECT_TRUE(take().empty()) << "nothing starts while a page loads";
    state->busy = false;
    state->title = "Page";
    // The address held back now starts, yet the busy output is LOW in this same step, as the
    // control reports it. CurrentUrl takes the page the control shows, not the one just requested.
    runner->Step();
    EXPECT_FALSE(runner->OutLogic(kBusy));
    EXPECT_EQ(runner->OutText(kName), "Page");
    EXPECT_EQ(el->CurrentUrl, "file:///p.html");
    EXPECT_EQ(take(), (std::vector<std::string>{"nav! file:///other.html"}));
}

TEST_F(BrowserTest, RecordAndWebLink)
{
    el->HomeUrl = "http://127.0.0.1/";
    el->CurrentUrl = "http://127.0.0.1/a?x=1&y=\"2\"";
    el->resize(220, 180);
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    QBuffer base;
    base.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        el->SaveElementData(w);
        TWriter b(base, kFileBufferSize);
        // The qualified call bypasses the override and writes the base class's part alone; its
        // length tells where the browser's own fields begin.
        el->TFP_Element::SaveElementData(b);
    }
    // Each value is a type byte 03 and two bytes, low byte first: dc00 is 0x00DC = 220 and b400 is
    // 0x00B4 = 180.
    const QByteArray own = buf.data().mid(base.data().size());
    EXPECT_EQ(own.left(6).toHex(), QByteArray("03dc0003b400")); // 220 and 180 as typed integers
    auto* copy = new TFP_Browser;
    QBuffer in;
    // QBuffer accepts setData only while it is closed, so the data goes in before open().
    in.setData(buf.data());
    in.open(QIODevice::ReadOnly);
    {
        TReader r(in, kFileBufferSize);
        copy->LoadElementData(r, 46);
        // The reader must end exactly at the end of the record; a field left over or read too far
        // would shift whatever follows it in a stream.
        EXPECT_EQ(r.GetPosition(), buf.data().size());
    }
    EXPECT_EQ(copy->HomeUrl, el->HomeUrl);
    EXPECT_EQ(copy->CurrentUrl, el->CurrentUrl);
    EXPECT_EQ(copy->size(), QSize(220, 180));
    delete copy;

    state->title = "A & B";
    QStringList lines;
    el->WriteHtmlBody(lines);
    ASSERT_EQ(lines.size(), 1);
    // The address is escaped as well as the title: a bare quote would end the HREF attribute
    // early.
    EXPECT_EQ(lines[0], QStringLiteral("<A HREF=\"http://127.0.0.1/a?x=1&amp;y=&quot;2&quot;\">A &amp; B</A>"));
}

TEST_F(BrowserTest, ReparentingMakesTheControlAgainAndLoadsThePage)
{
    el->CurrentUrl.clear();
    el->HomeUrl = "file:///home.html";
    TDesign other;
    // The new parent makes the element create another control, which starts with no page. With
    // CurrentUrl empty it loads HomeUrl, and without the noCache flag, unlike the navigations a
    // step starts.
    el->setParent(&other);
    EXPECT_EQ(take(), (std::vector<std::string>{"nav file:///home.html"}));
    EXPECT_EQ(el->CurrentUrl, "file:///home.html");
    // The element moves back before the local design is destroyed, since a Qt parent deletes its
    // children and the fixture still uses this one.
    el->setParent(&design);
}

// The web engine itself, on a local page.
TEST(BrowserReal, LoadsALocalPageWithoutBlockingTheStep)
{
    RegisterPanelClasses();
    RegisterMediaClasses();
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("page.html"));
    {
        // Both files close at the end of this block, so their content is on disk before the engine
        // loads them.
        QFile f(page);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html><head><title>Local Test Page</title></head><body>Hello</body></html>");
        QFile g(dir.filePath(QStringLiteral("second.html")));
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write("<html><head><title>Second Page</title></head><body>Two</body></html>");
    }
    TDesign design;
    design.resize(400, 300);
    design.show();
    auto comp = NewObject<TBTBrowser>();
    auto* el = dynamic_cast<TFP_Browser*>(BindFrontElement(design, *comp));
    ASSERT_NE(el, nullptr);
    ASSERT_NE(el->Browser(), nullptr);
    StepRunner runner(*comp);
    const AnsiString url = QToAnsi(QUrl::fromLocalFile(page).toString());
    runner.SetText(kUrl, url);
    runner.Reset();
    runner.Step();
    runner.Step();
    // The step only started the load: the page arrives through the event loop, after the step.
    EXPECT_TRUE(runner.OutLogic(kBusy));
    EXPECT_NE(runner.OutText(kName), "Local Test Page");
    // qWaitFor runs the event loop between polls, which lets the load progress, and each poll
    // makes a step to refresh the outputs.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            runner.Step();
            return !runner.OutLogic(kBusy) && runner.OutText(kName) == "Local Test Page";
        },
        60000));
    EXPECT_EQ(runner.OutText(kUrlOut), url);
    EXPECT_EQ(el->CurrentUrl, url);
    // The title is compared as well as the busy output, because the page shown before is also not
    // busy until the new load begins.
    auto settle = [&](const char* title) {
        return QTest::qWaitFor(
            [&] {
                runner.Step();
                return !runner.OutLogic(kBusy) && runner.OutText(kName) == title;
            },
            60000);
    };
    // A second address loads the second page; "|BCK" falling goes back to the first.
    runner.SetText(kUrl, QToAnsi(QUrl::fromLocalFile(dir.filePath(QStringLiteral("second.html"))).toString()));
    // The logic inputs go HIGH and are stepped once here, so that the LOW on kBack further down is
    // an edge.
    for (int i = kRefresh; i <= kHome; ++i)
        runner.SetLogic(i, true);
    runner.Step();
    ASSERT_TRUE(settle("Second Page"));
    runner.SetLogic(kBack, false);
    runner.Step();
    EXPECT_TRUE(runner.OutLogic(kBusy));
    EXPECT_TRUE(settle("Local Test Page"));
    EXPECT_EQ(runner.OutText(kUrlOut), url);
}
