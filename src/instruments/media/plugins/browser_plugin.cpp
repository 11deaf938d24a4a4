// The browser plugin: the web engine's control. The only file that includes Qt WebEngine; the program loads
// it when the first browser element needs a view (instruments/media/media_plugins.h).
#include "instruments/media/browser_control.h"
#include "instruments/media/media_plugins.h"

#include <unistd.h>

#include <QPointer>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace mx {

namespace {

// A page that shows no dialogs of its own: the control is silent.
class SilentPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
};

class WebEngineControl : public IBrowserControl {
public:
    explicit WebEngineControl(QWidget* parent) : m_view(new QWebEngineView(parent))
    {
        m_view->setPage(new SilentPage(m_view));
        QObject::connect(m_view, &QWebEngineView::loadStarted, m_view, [this] { m_busy = true; });
        QObject::connect(m_view, &QWebEngineView::loadFinished, m_view, [this](bool) { m_busy = false; });
        m_view->show();
    }
    ~WebEngineControl() override { delete m_view.data(); }

    QWidget* Widget() override { return m_view; }
    bool Busy() const override { return m_busy; }
    QString LocationUrl() const override { return m_view ? m_view->url().toString() : QString(); }
    QString LocationName() const override { return m_view ? m_view->title() : QString(); }
    void Navigate(const QString& url, bool noCache) override
    {
        const QUrl target = QUrl::fromUserInput(url);
        if (!m_view || !target.isValid())
            return;
        m_busy = true;
        QWebEngineHttpRequest request(target);
        if (noCache &&
            (target.scheme() == QLatin1String("http") || target.scheme() == QLatin1String("https")))
            request.setHeader("Cache-Control", "no-cache");
        m_view->load(request);
    }
    void Refresh() override
    {
        if (!m_view)
            return;
        m_busy = true;
        m_view->reload();
    }
    void Forward() override
    {
        if (m_view && m_view->history()->canGoForward()) {
            m_busy = true;
            m_view->forward();
        }
    }
    void Back() override
    {
        if (m_view && m_view->history()->canGoBack()) {
            m_busy = true;
            m_view->back();
        }
    }

private:
    QPointer<QWebEngineView> m_view;
    bool m_busy = false;
};

} // namespace

} // namespace mx

extern "C" MX_MEDIA_PLUGIN_EXPORT mx::IBrowserControl* mx_browser_create(QWidget* parent)
{
    // The engine refuses to run as root with its sandbox on; it is switched off only then.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return new mx::WebEngineControl(parent);
}
