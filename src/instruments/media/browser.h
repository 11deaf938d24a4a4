#pragma once
// TFP_Browser: the web browser's panel element, a web view inside the frame (made anew whenever the element
// gets a parent, so a rebuilt panel loads its page again), and TBTBrowser, its component: a new "$URL"
// navigates once, the edges of "|HME", "|RFR", "|NAV", "|FWD" and "|BCK" go home, refresh, navigate again,
// forward and back; "/BSY" is HIGH while a page loads, "$NME" and "$URL" name the page shown. The step only
// starts loads and never waits for a page. On published pages the element is a link to its page.

#include <array>
#include <memory>

#include <QPointer>

#include "core/grundbt.h"
#include "instruments/media/browser_control.h"
#include "panel/fp_element.h"

namespace mx {

class TFP_Browser : public TFP_Element {
    MX_CLASS(TFP_Browser, TFP_Element)
public:
    TFP_Browser();
    ~TFP_Browser() override;

    AnsiString HomeUrl; // empty: no home page
    AnsiString CurrentUrl;

    IBrowserControl* Browser() const { return m_browser.get(); }
    // Drops the control and, with a parent, creates it again and loads CurrentUrl (HomeUrl when empty).
    void RecreateBrowser();

    void Paint(QPainter& p) override;
    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    void WriteHtmlBody(QStringList& lines) override;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    std::unique_ptr<IBrowserControl> m_browser;
};

class TBTBrowser : public TBTFront {
    MX_CLASS(TBTBrowser, TBTFront)
public:
    void Create() override;
    void PaintSymbol(QPainter& canvas) override;
    void Calculate() override;
    void ResetRun() override;
    void NameInputs() override;
    void NameOutputs() override;
    AnsiString GetDisplayName() const override;
    void SetFrontElement(IFrontElement* element) override;
    void CheckStoredPins() const override;

    // Kind 0 and 2 navigate to the address (past the cache), 1 refreshes, 3 goes forward, 4 back.
    void StartNavigation(const AnsiString& url, int kind);
    TFP_Browser* Element() const { return m_browser.data(); }

    AnsiString LastUrl;
    // The last levels of "|RFR", "|NAV", "|FWD", "|BCK", "|HME".
    std::array<bool, 5> LastLevels{};

protected:
    TBTBrowser() = default;

private:
    void writeLocation(IBrowserControl& b);
    QPointer<TFP_Browser> m_browser;
};

} // namespace mx
