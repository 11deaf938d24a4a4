/*
 * Records through an ALSA capture handle that the caller polls, and plays one sound at a time on a
 * thread of its own. InputDevices has to run before OpenInput, which takes an index into the list
 * it stored. PlaySound ends the previous player, reads only the head of the file through
 * ReadWaveHead and hands the new thread a descriptor and a Wave, or a generated tone when the file
 * is refused. A backend installed with SetAudioBackend takes the place of the ALSA one, and
 * FakeAudio serves recorded bytes from memory.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include <alsa/asoundlib.h>
#include <unistd.h>

#include <QFile>
#include <QtEndian>

#include "platform/hw_backends.h"
#include "platform/atomic_file.h"

namespace mx {

namespace {

// Not owned; null means that the native ALSA backend is in use.
AudioBackend* g_audio = nullptr;

constexpr unsigned kRate = 44100;
constexpr int kChannels = 2;

// What plays: the samples of a PCM WAV file, read from the file while it plays, or samples held here.
struct Wave {
    // The player only tests whether this is empty, to choose between the descriptor and the held
    // samples; it does not open the name again.
    QString file;
    qint64 offset = 0; // of the samples in the file
    qint64 size = 0;
    QByteArray samples; // when there is no file
    unsigned rate = kRate;
    int channels = kChannels;
    snd_pcm_format_t format = SND_PCM_FORMAT_S16_LE;
    // Bytes of one sample for every channel: 2 channels of 16 bits make 4, mono with 8 bits makes
    // 1.
    int frameBytes = 4;
};

// A fifth of a second of 880 Hz, the sound of a file that cannot be played.
Wave DefaultTone()
{
    Wave w;
    // 44100 / 5 = 8820 frames, thus 35280 bytes; each frame holds the same value for left and
    // right.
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

// Walks the chunks after the 12-byte RIFF head until "data" is found and fills in where the
// samples lie. "fmt " has to come before "data". On false, the format may already be partly filled
// in, so callers must not use it then.
bool ReadWaveHead(const QString& path, WaveFormat& format)
{
    QFile f(path);
    if (path.isEmpty() || !OpenPlainFile(f, QIODevice::ReadOnly))
        return false;
    const QByteArray riff = f.read(12);
    if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return false;
    const qint64 fileSize = f.size();
    bool haveFormat = false;
    // A head of chunks before the samples; a file of nothing but tiny chunks is no sound file either.
    for (int chunks = 0; chunks < 256; ++chunks) {
        const qint64 at = f.pos();
        const QByteArray chunk = f.read(8);
        if (chunk.size() < 8)
            return false;
        const QByteArray id = chunk.left(4);
        // The 32-bit size is kept in 64 bits, so that adding it to a file position below cannot
        // overflow.
        const qint64 size = qFromLittleEndian<quint32>(chunk.constData() + 4);
        const qint64 body = at + 8;
        if (id == "data") {
            if (!haveFormat)
                return false;
            // A data block cut short by the end of the file plays as far as it goes.
            format.dataOffset = body;
            // A block at 44 that claims 1000 bytes in a file of 544 yields 500.
            format.dataSize = std::min(size, fileSize - body);
            return true;
        }
        if (body + size > fileSize)
            return false;
        if (id == "fmt " && size >= 16) {
            const QByteArray fmt = f.read(16);
            if (fmt.size() < 16)
                return false;
            const char* p = fmt.constData();
            if (qFromLittleEndian<quint16>(p) != 1) // PCM only
                return false;
            format.channels = qFromLittleEndian<quint16>(p + 2);
            format.rate = qFromLittleEndian<quint32>(p + 4);
            format.bits = qFromLittleEndian<quint16>(p + 14);
            if ((format.bits != 8 && format.bits != 16) || format.channels < 1 || format.channels > 8)
                return false;
            haveFormat = true;
        }
        // Chunks start at even offsets, so an odd size is followed by a pad byte: a body at 20 of
        // size 5 puts the next chunk at 26. Seeking from the body also skips whatever a "fmt "
        // chunk holds beyond the 16 bytes read.
        if (!f.seek(body + size + (size & 1)))
            return false;
    }
    return false;
}

AudioBackend& GetAudioBackend()
{
    static AlsaAudio native;
    return g_audio ? *g_audio : native;
}

// Returns null when the native backend was active, so passing the result back restores either
// state.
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

    // Asks the player to end and waits for it. The flag is cleared only after the join, or the
    // next player would stop at its first block.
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

// The returned captions and the stored names grow in step, so a caption's position is the device
// number OpenInput expects. A hint without IOID serves both directions and is listed as well.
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

// Returns an empty string on success and the error text otherwise. After a failure no capture
// handle is kept, so the other input calls do nothing.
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
    // The handle is set here when the open succeeded but the parameters were refused; it still has
    // to be closed.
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
        // A stream stopped by snd_pcm_drop has to be prepared again before it can start.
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
    // ALSA counts frames of 4 bytes here: a max of 10 asks for 2 frames and returns at most 8
    // bytes. The handle is non-blocking, so having nothing to read gives a negative result,
    // reported as 0.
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
    // Joined first, since assigning to a std::thread that is still joinable terminates the
    // program.
    m_impl->stopPlayer();
    // Only the head is read here: the samples are read by the player while it plays, from the file opened
    // here, so that a project opened meanwhile (the current folder) or the file replaced changes nothing.
    Wave wave;
    WaveFormat head;
    int source = -1;
    // f closes its own descriptor at the end of this statement, so the player gets a duplicate. If
    // any step fails, source stays -1 and the tone is played.
    if (QFile f(file); ReadWaveHead(file, head) && OpenPlainFile(f, QIODevice::ReadOnly))
        source = ::dup(f.handle());
    if (source >= 0) {
        wave.file = file;
        wave.offset = head.dataOffset;
        wave.size = head.dataSize;
        wave.rate = head.rate;
        wave.channels = head.channels;
        wave.format = head.bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
        wave.frameBytes = head.channels * head.bits / 8;
    } else {
        wave = DefaultTone();
    }
    // The thread holds the Impl pointer, which stays valid because the destructor joins the player
    // before deleting it.
    m_impl->player = std::thread([impl = m_impl, wave = std::move(wave), fd = source] {
        QFile source;
        if (fd >= 0 && !source.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return;
        }
        if (fd >= 0 && !source.seek(wave.offset))
            return;
        snd_pcm_t* pcm = nullptr;
        if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) != 0)
            return;
        if (snd_pcm_set_params(pcm, wave.format, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(wave.channels),
                               wave.rate, 1, 200000) == 0) {
            const qint64 bytes = wave.file.isEmpty() ? wave.samples.size() : wave.size;
            // A trailing part of a frame is left out: 10 bytes at 4 per frame count as 2 frames.
            const snd_pcm_uframes_t total = snd_pcm_uframes_t(bytes / wave.frameBytes);
            snd_pcm_uframes_t done = 0;
            QByteArray block;
            while (done < total && !impl->stopPlaying) {
                const snd_pcm_uframes_t chunk = std::min<snd_pcm_uframes_t>(total - done, 2048);
                const char* frames = wave.samples.constData() + done * wave.frameBytes;
                if (!wave.file.isEmpty()) {
                    // A file cut short plays as far as it goes.
                    block = source.read(qint64(chunk) * wave.frameBytes);
                    if (block.size() < wave.frameBytes)
                        break;
                    frames = block.constData();
                }
                const snd_pcm_uframes_t have =
                    wave.file.isEmpty() ? chunk : snd_pcm_uframes_t(block.size() / wave.frameBytes);
                const snd_pcm_sframes_t n = snd_pcm_writei(pcm, frames, have);
                // After a recovered error done has not moved, so the same frames are offered
                // again.
                if (n < 0 && snd_pcm_recover(pcm, int(n), 1) < 0)
                    break;
                if (n > 0)
                    done += snd_pcm_uframes_t(n);
                // The read took the whole block, but perhaps only part was written. With 4-byte
                // frames, 1500 of the first 2048 written means going back to offset + 6000;
                // otherwise 548 frames would be skipped.
                if (!wave.file.isEmpty() && snd_pcm_uframes_t(std::max<snd_pcm_sframes_t>(n, 0)) < have)
                    source.seek(wave.offset + qint64(done) * wave.frameBytes);
            }
            // Drop discards what is still queued, so stopPlayer need not wait for it; drain lets
            // the end of the sound be heard.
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

// Hands out the oldest recorded bytes and removes them, so successive reads continue where the
// last one ended.
std::size_t FakeAudio::ReadInput(char* data, std::size_t max)
{
    if (openDevice < 0 || !started)
        return 0;
    const std::size_t n = std::min<std::size_t>(max, std::size_t(recorded.size()));
    std::memcpy(data, recorded.constData(), n);
    recorded.remove(0, qsizetype(n));
    return n;
}

// Appends one frame in the layout the ALSA capture delivers: 16-bit little-endian, left before
// right.
void FakeAudio::AddFrame(std::int16_t left, std::int16_t right)
{
    char b[4];
    qToLittleEndian<qint16>(left, b);
    qToLittleEndian<qint16>(right, b + 2);
    recorded.append(b, 4);
}

} // namespace mx
