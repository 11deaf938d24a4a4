/*
 * Shows a web page inside a panel element and lets a circuit component steer it. TFP_Browser owns
 * the control, which a replaceable factory creates, and rebuilds it when the element changes its
 * parent or is loaded; without a factory there is no control, and both classes skip the page.
 * TBTBrowser fetches the control through the element in each step, reports location and busy state
 * on its outputs, then acts on a changed URL or on falling inputs. The location goes back into the
 * element's CurrentUrl, which is saved and reopened after a rebuild.
 */
#include "instruments/media/browser.h"

#include <QEvent>
#include <QPainter>

#include "core/colors.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "instruments/bt_projector.h"
#include "instruments/projector.h"
#include "panel/panel_globals.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TFP_Browser)
MX_CLASS_IMPL(TBTBrowser)

namespace {

// The order matches NameInputs, and the five command inputs run on from kRefresh without a gap,
// because Calculate indexes LastLevels with input - kRefresh: kHome is 5 and uses entry 4.
enum : int { kUrl, kRefresh, kNavigate, kForward, kBack, kHome };
enum : int { kBusy, kName, kUrlOut };

BrowserControlFactory& factory()
{
    static BrowserControlFactory f;
    return f;
}

} // namespace

BrowserControlFactory SetBrowserControlFactory(BrowserControlFactory f)
{
    BrowserControlFactory previous = std::move(factory());
    factory() = std::move(f);
    return previous;
}

std::unique_ptr<IBrowserControl> CreateBrowserControl(QWidget* parent)
{
    return factory() ? factory()(parent) : nullptr;
}

// ---- TFP_Browser

TFP_Browser::TFP_Browser()
{
    setMinimumSize(16, 16);
    BackgroundFromPanel = true;
    SetHintergrundFarbe(Panel().PanelColour);
    Hint = "Browser";
    resize(200, 200);
}

TFP_Browser::~TFP_Browser() = default;

bool TFP_Browser::event(QEvent* e)
{
    const bool result = TFP_Element::event(e);
    if (e->type() == QEvent::ParentChange)
        RecreateBrowser();
    return result;
}

void TFP_Browser::RecreateBrowser()
{
    // The old control goes first; an element without a parent then has none until a parent change
    // brings it back here.
    m_browser.reset();
    if (!parentWidget())
        return;
    if (CurrentUrl.empty())
        CurrentUrl = HomeUrl;
    m_browser = CreateBrowserControl(this);
    if (!m_browser)
        return;
    const int fw = FrameWidth();
    if (QWidget* w = m_browser->Widget())
        w->setGeometry(fw, fw, std::max(0, width() - 2 * fw), std::max(0, height() - 2 * fw));
    if (!CurrentUrl.empty())
        m_browser->Navigate(AnsiToQ(CurrentUrl), false);
}

void TFP_Browser::resizeEvent(QResizeEvent* e)
{
    TFP_Element::resizeEvent(e);
    // The view follows the frame (the page itself is not reloaded).
    if (m_browser)
        if (QWidget* w = m_browser->Widget()) {
            const int fw = FrameWidth();
            w->setGeometry(fw, fw, std::max(0, width() - 2 * fw), std::max(0, height() - 2 * fw));
        }
}

void TFP_Browser::Paint(QPainter& p)
{
    TFP_Element::Paint(p);
    PaintPlaceOutline(p, *this);
    // The page itself, so that every picture of the element (print, clipboard, web snapshot) shows it.
    if (!m_browser)
        return;
    QWidget* view = m_browser->Widget();
    // isHidden() and not isVisible(): a view that is invisible only because its window is not
    // shown still gets into the picture.
    if (!view || view->isHidden())
        return;
    const QImage page = m_browser->PageImage();
    if (!page.isNull())
        p.drawImage(view->geometry().topLeft(), page);
}

void TFP_Browser::SaveElementData(TWriter& w)
{
    TFP_Element::SaveElementData(w);
    w.WriteInteger(std::int32_t(width()));
    w.WriteInteger(std::int32_t(height()));
    w.WriteString(HomeUrl);
    w.WriteString(CurrentUrl);
}

void TFP_Browser::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    const int w = r.ReadInteger();
    const int h = r.ReadInteger();
    HomeUrl = r.ReadString();
    CurrentUrl = r.ReadString();
    resize(std::max(w, 16), std::max(h, 16));
    // Comes last so that the new control starts with the loaded size and CurrentUrl; the reads
    // above must keep the order of SaveElementData.
    RecreateBrowser();
}

int TFP_Browser::EditElementProperties()
{
    TPropPage page;
    page.Caption = Hint;
    page.HelpContext = 18088;
    AnsiString home = HomeUrl;
    page.AddCaptionRow("HOME");
    page.AddEditRow("URL", home, 0, 200);
    const int result = page.ShowModal();
    if (result == kPropOk) {
        HomeUrl = home;
        CurrentUrl = HomeUrl;
    }
    return result;
}

void TFP_Browser::WriteHtmlBody(QStringList& lines)
{
    AnsiString title = m_browser ? QToAnsi(m_browser->LocationName()) : AnsiString();
    if (title.empty())
        title = CurrentUrl;
    lines << AnsiToQ("<A HREF=\"" + HtmlEscape(CurrentUrl) + "\">" + HtmlEscape(title) + "</A>");
}

// ---- TBTBrowser

void TBTBrowser::Create()
{
    inherited::Create();
    SetInputCount(6);
    SetOutputCount(3);
    ElementClassName = "TFP_Browser";
    ShortName = "www";
    HelpContext = 18088;
}

void TBTBrowser::NameInputs()
{
    SetInputNames({"$URL", "|RFR", "|NAV", "|FWD", "|BCK", "|HME"});
}

void TBTBrowser::NameOutputs()
{
    SetOutputNames({"/BSY", "$NME", "$URL"});
}

AnsiString TBTBrowser::GetDisplayName() const
{
    return "Browser";
}

void TBTBrowser::CheckStoredPins() const
{
    RequireFittingPins(*this, InputCount == 6, OutputCount == 3);
}

void TBTBrowser::SetFrontElement(IFrontElement* element)
{
    inherited::SetFrontElement(element);
    m_browser = dynamic_cast<TFP_Browser*>(element);
}

void TBTBrowser::StartNavigation(const AnsiString& url, int kind)
{
    IBrowserControl* b = m_browser ? m_browser->Browser() : nullptr;
    if (!b)
        return;
    switch (kind) {
    case 0:
    case 2:
        // An empty address is dropped, so an empty HomeUrl leaves the page where it is.
        if (!url.empty())
            b->Navigate(AnsiToQ(url), true);
        break;
    case 1:
        b->Refresh();
        break;
    case 3:
        b->Forward();
        break;
    case 4:
        b->Back();
        break;
    default:
        break;
    }
}

void TBTBrowser::writeLocation(IBrowserControl& b)
{
    const AnsiString location = QToAnsi(b.LocationUrl());
    if (location.empty())
        return;
    const AnsiString name = QToAnsi(b.LocationName());
    WriteOutputString(kUrlOut, location);
    WriteOutputString(kName, name.empty() ? location : name);
    m_browser->CurrentUrl = location;
}

void TBTBrowser::Calculate()
{
    IBrowserControl* b = m_browser ? m_browser->Browser() : nullptr;
    if (!b)
        return;
    // A page that finished between two steps still names itself.
    writeLocation(*b);
    // No input is read while a page loads, so LastUrl and LastLevels stay as they were. An input
    // that was high before and is low at the first idle step still counts as falling; a pulse
    // wholly inside the busy time is lost.
    if (b->Busy()) {
        WriteOutputLogic(kBusy, true);
        return;
    }
    const AnsiString url = ReadInputString(kUrl);
    WriteOutputLogic(kBusy, false);
    // An empty input does not touch LastUrl, so the sequence a, empty, a navigates once. A changed
    // address ends the step and leaves edges for a later one.
    if (url != LastUrl) {
        if (!url.empty()) {
            StartNavigation(url, 0);
            LastUrl = url;
        }
        return;
    }
    // Testing an input also stores its level, so test it once per step at most. A return before
    // the test keeps the old level: if RFR and BCK fall together, refresh runs now and back in the
    // next idle step, provided BCK is still low.
    auto falling = [this](int input) {
        const bool level = ReadInputLogic(input);
        bool& last = LastLevels[std::size_t(input - kRefresh)];
        const bool edge = last && !level;
        last = level;
        return edge;
    };
    if (falling(kHome)) {
        WriteOutputLogic(kBusy, true);
        StartNavigation(m_browser->HomeUrl, 2);
    }
    if (falling(kRefresh)) {
        WriteOutputLogic(kBusy, true);
        StartNavigation({}, 1);
        return;
    }
    if (falling(kNavigate)) {
        // At this point url equals LastUrl, so NAV loads the same address again, which the
        // comparison above does not do.
        if (!url.empty()) {
            WriteOutputLogic(kBusy, true);
            StartNavigation(url, 2);
        }
        return;
    }
    if (falling(kForward)) {
        WriteOutputLogic(kBusy, true);
        StartNavigation({}, 3);
        return;
    }
    if (falling(kBack)) {
        WriteOutputLogic(kBusy, true);
        StartNavigation({}, 4);
    }
}

void TBTBrowser::ResetRun()
{
    // With LastUrl empty, the next run navigates to a non-empty URL input even when the address is
    // the same as before.
    LastUrl.clear();
}

void TBTBrowser::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    PaintSlidesSymbol(canvas, Body.Left + (Body.Right - Body.Left) / 2, Body.Top + (Body.Bottom - Body.Top) / 2);
}

} // namespace mx
