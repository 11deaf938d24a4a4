// The media player plugin: Qt Multimedia's player behind the element's playback seam. The program loads it
// when the first media player element needs a player (instruments/media/media_plugins.h).
#include <algorithm>

#include <QAudioDevice>
#include <QAudioOutput>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>
#include <QVideoWidget>

#include "instruments/media/media_backend.h"
#include "instruments/media/media_plugins.h"

namespace mx {

namespace {

class QtMediaBackend : public IMediaBackend {
public:
    explicit QtMediaBackend(QWidget* owner)
        : m_player(new QMediaPlayer), m_audio(new QAudioOutput), m_video(new QVideoWidget(owner))
    {
        m_player->setVideoOutput(m_video);
        m_video->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_video->hide();
        QObject::connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, m_player.get(),
                         [this](QMediaPlayer::MediaStatus status) {
                             if (status == QMediaPlayer::LoadedMedia && m_startPending) {
                                 m_startPending = false;
                                 const qint64 start = qint64(m_player->duration() * m_startFraction);
                                 m_player->setPosition(start);
                                 m_silent.base = start;
                             }
                         });
    }
    ~QtMediaBackend() override
    {
        m_player->stop();
        m_player->setVideoOutput(nullptr);
        delete m_video.data();
    }

    void Open(const QString& file, QRect displayRect, double startFraction) override
    {
        Close();
        if (file.isEmpty() || !QFileInfo(file).isFile())
            return;
        m_startFraction = startFraction;
        m_startPending = true;
        m_silent = {};
        followAudioOutput();
        if (m_video) {
            m_video->setGeometry(displayRect);
            m_video->show();
        }
        m_player->setSource(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
    }
    void Close() override
    {
        m_startPending = false;
        m_silent = {};
        m_player->stop();
        m_player->setSource(QUrl());
        if (m_video)
            m_video->hide();
    }
    qint64 Length() const override
    {
        const auto status = m_player->mediaStatus();
        if (status == QMediaPlayer::NoMedia || status == QMediaPlayer::LoadingMedia ||
            status == QMediaPlayer::InvalidMedia || m_player->error() != QMediaPlayer::NoError)
            return 0;
        return std::max<qint64>(0, m_player->duration());
    }
    qint64 Position() const override
    {
        if (!silentClock())
            return m_player->position();
        const qint64 at = m_silent.base + (m_silent.running ? m_silent.since.elapsed() : 0);
        return std::min(at, std::max<qint64>(0, m_player->duration()));
    }
    void Seek(qint64 ms) override
    {
        m_player->setPosition(ms);
        m_silent.base = std::max<qint64>(0, ms);
        m_silent.since.restart();
    }
    void Play() override
    {
        if (!silentClock()) {
            m_player->play();
            return;
        }
        if (!m_silent.running) {
            m_silent.base = Position();
            m_silent.since.restart();
            m_silent.running = true;
        }
    }
    void Stop() override
    {
        if (silentClock()) {
            m_silent.base = Position();
            m_silent.running = false;
        }
        m_player->pause();
    }
    void SetDisplayRect(QRect displayRect) override
    {
        if (m_video)
            m_video->setGeometry(displayRect);
    }

private:
    // Without a sound output Qt's player barely moves through a medium that has no picture (its clock follows
    // the sound it could not play), so such a medium keeps time on a clock of its own and plays in silence.
    bool silentClock() const
    {
        return !m_player->audioOutput() && Length() > 0 && !m_player->hasVideo();
    }

    // Qt's decoder writes into its sink without checking that one opened, so a machine without a sound output
    // (no card, no sound server) would crash at the first sound: such a medium plays its picture without sound.
    // Looked at whenever a medium is opened, so an output that came or went since counts.
    void followAudioOutput()
    {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            if (m_player->audioOutput())
                m_player->setAudioOutput(nullptr);
            static bool told = false; // once per program
            if (!told) {
                told = true;
                qWarning("media player: there is no audio output; media play without sound");
            }
            return;
        }
        m_audio->setDevice(device);
        if (m_player->audioOutput() != m_audio.get())
            m_player->setAudioOutput(m_audio.get());
    }

    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QAudioOutput> m_audio;
    QPointer<QVideoWidget> m_video;
    double m_startFraction = 0.5;
    bool m_startPending = false;
    struct SilentClock {
        qint64 base = 0; // position when the clock was last set or stopped
        QElapsedTimer since;
        bool running = false;
    } m_silent;
};

} // namespace

} // namespace mx

extern "C" MX_MEDIA_PLUGIN_EXPORT mx::IMediaBackend* mx_player_create(QWidget* owner)
{
    // Qt's FFmpeg backend decodes on its own; the GStreamer one needs plugin packages a plain machine lacks
    // and fails hard without them. The choice is read when the first player is made; the user's stands.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    return new mx::QtMediaBackend(owner);
}
