// The media player plugin: Qt Multimedia's player behind the element's playback seam. The program loads it
// when the first media player element needs a player (instruments/media/media_plugins.h).
#include <algorithm>

#include <QAudioOutput>
#include <QFileInfo>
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
        m_player->setAudioOutput(m_audio.get());
        m_player->setVideoOutput(m_video);
        m_video->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_video->hide();
        QObject::connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, m_player.get(),
                         [this](QMediaPlayer::MediaStatus status) {
                             if (status == QMediaPlayer::LoadedMedia && m_startPending) {
                                 m_startPending = false;
                                 m_player->setPosition(qint64(m_player->duration() * m_startFraction));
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
        if (m_video) {
            m_video->setGeometry(displayRect);
            m_video->show();
        }
        m_player->setSource(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
    }
    void Close() override
    {
        m_startPending = false;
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
    qint64 Position() const override { return m_player->position(); }
    void Seek(qint64 ms) override { m_player->setPosition(ms); }
    void Play() override { m_player->play(); }
    void Stop() override { m_player->pause(); }
    void SetDisplayRect(QRect displayRect) override
    {
        if (m_video)
            m_video->setGeometry(displayRect);
    }

private:
    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QAudioOutput> m_audio;
    QPointer<QVideoWidget> m_video;
    double m_startFraction = 0.5;
    bool m_startPending = false;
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
