#pragma once
// The media player element's playback seam. The program plays through Qt Multimedia (a QMediaPlayer whose
// video shows in a widget inside the element); tests install a fake, as the build machines have no sound
// device. Times are milliseconds; a length of 0 means no medium is open.

#include <functional>
#include <memory>

#include <QRect>
#include <QString>

class QWidget;

namespace mx {

class IMediaBackend {
public:
    virtual ~IMediaBackend() = default;
    // Opens the file (closing a medium opened before); the video shows inside `displayRect` of the owner.
    // Loading may finish later: Length() stays 0 until the medium is known. When it is known the position is
    // put at `startFraction` of the length (the element shows the middle frame of a video).
    virtual void Open(const QString& file, QRect displayRect, double startFraction) = 0;
    virtual void Close() = 0;
    virtual qint64 Length() const = 0;
    virtual qint64 Position() const = 0;
    virtual void Seek(qint64 ms) = 0;
    virtual void Play() = 0;
    // Halts where it is (the position stays).
    virtual void Stop() = 0;
    virtual void SetDisplayRect(QRect displayRect) = 0;
};

using MediaBackendFactory = std::function<std::unique_ptr<IMediaBackend>(QWidget* owner)>;
// Installs the factory every new media player element uses (the program installs Qt Multimedia's at start-up,
// RegisterMediaClasses). Returns the previous factory.
MediaBackendFactory SetMediaBackendFactory(MediaBackendFactory factory);
// nullptr without a factory: the element then has no player and the component no medium.
std::unique_ptr<IMediaBackend> CreateMediaBackend(QWidget* owner);
// Qt Multimedia's player, from the player plugin (media_plugins.h); nullptr when the plugin cannot be
// loaded.
std::unique_ptr<IMediaBackend> CreateQtMediaBackend(QWidget* owner);

} // namespace mx
