#pragma once
// The browser element's web view seam. The program shows pages in a Qt WebEngine view (made in the browser
// plugin, the only code that includes WebEngine); tests of the component's rules install a fake. Every call
// is made on the main thread: a navigation only starts the control's own asynchronous load and returns at
// once. Every member is inline: the plugin's control derives from this class without linking the program.

#include <functional>
#include <memory>

#include <QImage>
#include <QString>
#include <QWidget>

namespace mx {

class IBrowserControl {
public:
    virtual ~IBrowserControl() = default;
    virtual QWidget* Widget() = 0;
    // A load is under way (from the request until the page finished or failed).
    virtual bool Busy() const = 0;
    virtual QString LocationUrl() const = 0;
    // The page title.
    virtual QString LocationName() const = 0;
    // Loads the address, bypassing the cache when asked.
    virtual void Navigate(const QString& url, bool noCache) = 0;
    virtual void Refresh() = 0;
    virtual void Forward() = 0;
    virtual void Back() = 0;
    // The page as shown, for pictures of the element (printing, clipboard, web snapshots); a view whose
    // content the widget tree cannot render gives it here. The default grabs the widget.
    virtual QImage PageImage()
    {
        QWidget* w = Widget();
        return w ? w->grab().toImage() : QImage();
    }
};

using BrowserControlFactory = std::function<std::unique_ptr<IBrowserControl>(QWidget* parent)>;
// Installs the factory new browser controls come from (the program installs the web engine's at start-up,
// RegisterMediaClasses). Returns the previous factory.
BrowserControlFactory SetBrowserControlFactory(BrowserControlFactory factory);
// nullptr without a factory: the element then shows no page.
std::unique_ptr<IBrowserControl> CreateBrowserControl(QWidget* parent);

// The web engine's control, from the browser plugin (media_plugins.h); nullptr when the plugin cannot be
// loaded.
std::unique_ptr<IBrowserControl> CreateWebEngineControl(QWidget* parent);

} // namespace mx
