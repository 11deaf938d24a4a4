#include "instruments/media/media_plugins.h"

#include <memory>
#include <string>
#include <unordered_map>

#include <QCoreApplication>
#include <QLibrary>

#include "instruments/media/browser_control.h"
#include "instruments/media/media_backend.h"

namespace mx {

namespace {

// The plugin's creation function, loaded once and kept to the end of the program (its controls' code lives
// there). nullptr when the plugin cannot be loaded: the element then shows no control, and the reason is told
// once.
QFunctionPointer pluginFunction(const char* file, const char* symbol)
{
    struct Loaded {
        QFunctionPointer function = nullptr;
    };
    static std::unordered_map<std::string, Loaded> loaded;
    auto [it, first] = loaded.try_emplace(file);
    if (first) {
        QLibrary library(MediaPluginPath(file));
        library.setLoadHints(QLibrary::PreventUnloadHint);
        it->second.function = library.resolve(symbol);
        if (!it->second.function)
            qWarning("%s", qPrintable(library.errorString()));
    }
    return it->second.function;
}

} // namespace

QString MediaPluginPath(const char* file)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(file);
}

std::unique_ptr<IMediaBackend> CreateQtMediaBackend(QWidget* owner)
{
    const auto create = reinterpret_cast<MxPlayerCreate>(pluginFunction(kPlayerPlugin, "mx_player_create"));
    return std::unique_ptr<IMediaBackend>(create ? create(owner) : nullptr);
}

std::unique_ptr<IBrowserControl> CreateWebEngineControl(QWidget* parent)
{
    const auto create =
        reinterpret_cast<MxBrowserCreate>(pluginFunction(kBrowserPlugin, "mx_browser_create"));
    return std::unique_ptr<IBrowserControl>(create ? create(parent) : nullptr);
}

} // namespace mx
