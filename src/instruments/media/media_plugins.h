#pragma once
// The Qt modules behind the media elements live in plugins of our own beside the program: "libmxplayer.so"
// (Qt Multimedia) and "libmxbrowser.so" (Qt WebEngine). Each is loaded the first time an element needs its
// control, so a program whose project has neither element never maps Qt Multimedia, Qt WebEngine, Quick or
// QML. A plugin exports one C function that makes the control; the caller owns what it returns.

#include <QString>

#define MX_MEDIA_PLUGIN_EXPORT __attribute__((visibility("default")))

class QWidget;

namespace mx {

class IBrowserControl;
class IMediaBackend;

inline constexpr const char* kPlayerPlugin = "libmxplayer.so";
inline constexpr const char* kBrowserPlugin = "libmxbrowser.so";

// The plugin file in the executable's folder (a compiled program gets its copy there).
QString MediaPluginPath(const char* file);

} // namespace mx

// The functions the plugins export.
extern "C" {
using MxPlayerCreate = mx::IMediaBackend* (*)(QWidget* owner);
using MxBrowserCreate = mx::IBrowserControl* (*)(QWidget* parent);
}
