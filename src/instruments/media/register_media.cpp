#include "instruments/media/register_media.h"

#include "core/compiler.h"
#include "core/registry.h"
#include "instruments/media/browser.h"
#include "instruments/media/media_player.h"
#include "instruments/media/media_plugins.h"
#include "platform/text.h"

namespace mx {

void RegisterMediaClasses()
{
    RegisterClass<TMediPlayer>();
    RegisterClass<TBTMediaPlayer>();
    RegisterClass<TFP_Browser>();
    RegisterClass<TBTBrowser>();
    // The platform's controls: Qt Multimedia plays, Qt WebEngine shows pages.
    SetMediaBackendFactory(CreateQtMediaBackend);
    SetBrowserControlFactory(CreateWebEngineControl);
    // A compiled program takes the element's plugin along, and the medium, which the data folder finds again.
    RegisterCompileFiles("TBTMediaPlayer", [](const TBauteil& c) {
        const auto* bt = dynamic_cast<const TBTMediaPlayer*>(&c);
        const AnsiString name = bt ? bt->GetMediaFileName() : AnsiString();
        QStringList files;
        if (!name.empty())
            files.append(AnsiToQ(name));
        files.append(MediaPluginPath(kPlayerPlugin));
        return files;
    });
    RegisterCompileFiles("TBTBrowser",
                         [](const TBauteil&) { return QStringList{MediaPluginPath(kBrowserPlugin)}; });
}

} // namespace mx
