#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include <alsa/asoundlib.h>

#include <QFile>
#include <QtEndian>

#include "platform/hw_backends.h"

namespace mx {

namespace {

AudioBackend* g_audio = nullptr;

constexpr unsigned kRate = 44100;
constexpr int kChannels = 2;

// Sample data of a PCM WAV file with its format; false when the file is no such file.
struct Wave {
    QByteArray samples;
    unsigned rate = kRate;
    int channels = kChannels;
    snd_pcm_format_t format = SND_PCM_FORMAT_S16_LE;
    int frameBytes = 4;
};

bool ReadWave(const QString& path, Wave& wave)
{
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray b = f.readAll();
    if (b.size() < 12 || !b.startsWith("RIFF") || b.mid(8, 4) != "WAVE")
        return false;
    bool haveFormat = false;
    for (qsizetype at = 12; at + 8 <= b.size();) {
        const QByteArray id = b.mid(at, 4);
        const qsizetype size = qFromLittleEndian<quint32>(b.constData() + at + 4);
        const qsizetype body = at + 8;
        // A data block cut short by the end of the file plays as far as it goes.
        if (id != "data" && body + size > b.size())
            return false;
        if (id == "fmt " && size >= 16) {
            const char* p = b.constData() + body;
            if (qFromLittleEndian<quint16>(p) != 1) // PCM only
                return false;
            wave.channels = qFromLittleEndian<quint16>(p + 2);
            wave.rate = qFromLittleEndian<quint32>(p + 4);
            const int bits = qFromLittleEndian<quint16>(p + 14);
            if ((bits != 8 && bits != 16) || wave.channels < 1 || wave.channels > 8)
                return false;
            wave.format = bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
            wave.frameBytes = wave.channels * bits / 8;
            haveFormat = true;
        } else if (id == "data" && haveFormat) {
            wave.samples = b.mid(body, std::min<qsizetype>(size, b.size() - body));
            return true;
        }
        at = body + size + (size & 1);
    }
    return false;
}

// A fifth of a second of 880 Hz, the sound of a file that cannot be played.
Wave DefaultTone()
{
    Wave w;
    const int frames = int(kRate / 5);
    w.samples.resize(frames * 4);
    for (int i = 0; i < frames; ++i) {
        const auto v = qint16(8000 * std::sin(2 * M_PI * 880 * i / double(kRate)));
        qToLittleEndian<qint16>(v, w.samples.data() + 4 * i);
        qToLittleEndian<qint16>(v, w.samples.data() + 4 * i + 2);
    }
    return w;
}

} // namespace

AudioBackend& GetAudioBackend()
{
    static AlsaAudio native;
    return g_audio ? *g_audio : native;
}

AudioBackend* SetAudioBackend(AudioBackend* backend)
{
    AudioBackend* previous = g_audio;
    g_audio = backend;
    return previous;
}

struct AlsaAudio::Impl {
    std::vector<QString> names; // ALSA PCM names of the capture devices, by device number
    snd_pcm_t* capture = nullptr;
    std::thread player;
    std::atomic<bool> stopPlaying{false};

    void stopPlayer()
    {
        stopPlaying = true;
        if (player.joinable())
            player.join();
        stopPlaying = false;
    }
};

AlsaAudio::AlsaAudio() : m_impl(new Impl) {}

AlsaAudio::~AlsaAudio()
{
    CloseInput();
    m_impl->stopPlayer();
    delete m_impl;
}

std::vector<QString> AlsaAudio::InputDevices()
{
    m_impl->names.clear();
    std::vector<QString> shown;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) != 0)
        return shown;
    for (void** h = hints; *h; ++h) {
        char* name = snd_device_name_get_hint(*h, "NAME");
        char* desc = snd_device_name_get_hint(*h, "DESC");
        char* io = snd_device_name_get_hint(*h, "IOID");
        if (name && (!io || std::strcmp(io, "Input") == 0) && std::strcmp(name, "null") != 0) {
            m_impl->names.push_back(QString::fromLocal8Bit(name));
            QString text = QString::fromLocal8Bit(desc ? desc : name).section(QLatin1Char('\n'), 0, 0);
            shown.push_back(text.isEmpty() ? QString::fromLocal8Bit(name) : text);
        }
        free(name);
        free(desc);
        free(io);
    }
    snd_device_name_free_hint(hints);
    return shown;
}

QString AlsaAudio::OpenInput(int device)
{
    CloseInput();
    if (device < 0 || device >= int(m_impl->names.size()))
        return QStringLiteral("No such sound input device.");
    snd_pcm_t* pcm = nullptr;
    int err = snd_pcm_open(&pcm, m_impl->names[std::size_t(device)].toLocal8Bit().constData(),
                           SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (err == 0)
        err = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, kChannels, kRate,
                                 1, 500000);
    if (err != 0) {
        if (pcm)
            snd_pcm_close(pcm);
        return QString::fromLocal8Bit(snd_strerror(err));
    }
    m_impl->capture = pcm;
    return {};
}

void AlsaAudio::CloseInput()
{
    if (!m_impl->capture)
        return;
    snd_pcm_drop(m_impl->capture);
    snd_pcm_close(m_impl->capture);
    m_impl->capture = nullptr;
}

void AlsaAudio::StartInput()
{
    if (m_impl->capture) {
        snd_pcm_prepare(m_impl->capture);
        snd_pcm_start(m_impl->capture);
    }
}

void AlsaAudio::StopInput()
{
    if (m_impl->capture)
        snd_pcm_drop(m_impl->capture);
}

std::size_t AlsaAudio::ReadInput(char* data, std::size_t max)
{
    if (!m_impl->capture)
        return 0;
    const snd_pcm_sframes_t n = snd_pcm_readi(m_impl->capture, data, snd_pcm_uframes_t(max / 4));
    if (n == -EPIPE) { // overrun: go on with fresh data
        snd_pcm_prepare(m_impl->capture);
        snd_pcm_start(m_impl->capture);
        return 0;
    }
    return n > 0 ? std::size_t(n) * 4 : 0;
}

void AlsaAudio::PlaySound(const QString& file)
{
    m_impl->stopPlayer();
    Wave wave;
    if (!ReadWave(file, wave))
        wave = DefaultTone();
    m_impl->player = std::thread([impl = m_impl, wave = std::move(wave)] {
        snd_pcm_t* pcm = nullptr;
        if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) != 0)
            return;
        if (snd_pcm_set_params(pcm, wave.format, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(wave.channels),
                               wave.rate, 1, 200000) == 0) {
            const snd_pcm_uframes_t total = snd_pcm_uframes_t(wave.samples.size() / wave.frameBytes);
            snd_pcm_uframes_t done = 0;
            while (done < total && !impl->stopPlaying) {
                const snd_pcm_uframes_t chunk = std::min<snd_pcm_uframes_t>(total - done, 2048);
                const snd_pcm_sframes_t n =
                    snd_pcm_writei(pcm, wave.samples.constData() + done * wave.frameBytes, chunk);
                if (n < 0 && snd_pcm_recover(pcm, int(n), 1) < 0)
                    break;
                if (n > 0)
                    done += snd_pcm_uframes_t(n);
            }
            if (impl->stopPlaying)
                snd_pcm_drop(pcm);
            else
                snd_pcm_drain(pcm);
        }
        snd_pcm_close(pcm);
    });
}

// ---- FakeAudio
// ------------------------------------------------------------------------------------------------

QString FakeAudio::OpenInput(int device)
{
    if (!openError.isEmpty())
        return openError;
    openDevice = device;
    return {};
}

std::size_t FakeAudio::ReadInput(char* data, std::size_t max)
{
    if (openDevice < 0 || !started)
        return 0;
    const std::size_t n = std::min<std::size_t>(max, std::size_t(recorded.size()));
    std::memcpy(data, recorded.constData(), n);
    recorded.remove(0, qsizetype(n));
    return n;
}

void FakeAudio::AddFrame(std::int16_t left, std::int16_t right)
{
    char b[4];
    qToLittleEndian<qint16>(left, b);
    qToLittleEndian<qint16>(right, b + 2);
    recorded.append(b, 4);
}

} // namespace mx
