/*
 * Builds complete RIFF files in memory, with their numbers in little-endian order, and writes each
 * in one go. A RIFF size stands before its data, so the AVI is put together from the inside out,
 * while the WAV works its sizes out from the sample count. Both writers return false when the file
 * cannot be opened or is not written in full.
 */
#pragma once
// Media files written by the tests themselves: a tiny uncompressed AVI (32 × 24 black frames, no sound) and a
// PCM WAV tone.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <cmath>

namespace mx::test {

// The length is frames / fps, so 50 frames at 25 fps last two seconds. fps must be above zero
// because the frame time is divided by it.
inline bool WriteSilentVideo(const QString& path, int fps, int frames)
{
    // Rows of a DIB are padded to four bytes. 32 * 3 = 96 already divides by four, so a frame is
    // 96 * 24 = 2304 bytes; another width may need padding.
    const int w = 32, h = 24, stride = w * 3, frameSize = stride * h;
    auto u32 = [](QByteArray& b, quint32 v) {
        char c[4];
        qToLittleEndian(v, c);
        b.append(c, 4);
    };
    auto u16 = [](QByteArray& b, quint16 v) {
        char c[2];
        qToLittleEndian(v, c);
        b.append(c, 2);
    };
    // The size field leaves out the padding byte that keeps the next chunk on an even offset.
    auto chunk = [&](const char* id, const QByteArray& body) {
        QByteArray b(id, 4);
        u32(b, quint32(body.size()));
        b += body;
        if (body.size() % 2)
            b.append('\0');
        return b;
    };
    auto list = [&](const char* type, const QByteArray& body) { return chunk("LIST", QByteArray(type, 4) + body); };

    QByteArray avih;
    for (quint32 v : {quint32(1000000 / fps), quint32(frameSize * fps), 0u, 0x10u, quint32(frames), 0u, 1u,
                      quint32(frameSize), quint32(w), quint32(h), 0u, 0u, 0u, 0u})
        u32(avih, v);
    QByteArray strh("vidsDIB ", 8);
    u32(strh, 0);                    // flags
    u16(strh, 0);                    // priority
    u16(strh, 0);                    // language
    u32(strh, 0);                    // initial frames
    u32(strh, 1);                    // scale
    u32(strh, quint32(fps));         // rate
    u32(strh, 0);                    // start
    u32(strh, quint32(frames));      // length
    u32(strh, quint32(frameSize));   // buffer size
    u32(strh, 0xFFFFFFFFu);          // quality
    u32(strh, 0);                    // sample size
    for (quint16 v : {quint16(0), quint16(0), quint16(w), quint16(h)})
        u16(strh, v);
    QByteArray strf;
    // The header's own length: 12 bytes up to the height, 4 for planes and bit depth, 24 for the
    // rest.
    u32(strf, 40);
    u32(strf, quint32(w));
    u32(strf, quint32(h));
    u16(strf, 1);
    u16(strf, 24);
    for (quint32 v : {0u, quint32(frameSize), 0u, 0u, 0u, 0u})
        u32(strf, v);
    const QByteArray hdrl = list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));

    QByteArray movi;
    QByteArray idx;
    const QByteArray black(frameSize, '\0');
    for (int i = 0; i < frames; ++i) {
        idx += QByteArray("00db", 4);
        u32(idx, 0x10);
        // Offsets count from the "movi" type word, and are taken before the frame is appended: 4
        // for the first, 4 + 8 + 2304 = 2316 for the second.
        u32(idx, quint32(4 + movi.size()));
        u32(idx, quint32(frameSize));
        movi += chunk("00db", black);
    }
    const QByteArray body = QByteArray("AVI ", 4) + hdrl + list("movi", movi) + chunk("idx1", idx);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray riff = chunk("RIFF", body);
    return f.write(riff) == riff.size();
}

// A 16-bit mono PCM WAV of a 440 Hz tone.
inline bool WriteToneWav(const QString& path, int sampleRate, int milliseconds)
{
    // Multiplied in 64 bits, as 44100 Hz would overflow an int from about 49 seconds on.
    const quint32 samples = quint32(qint64(sampleRate) * milliseconds / 1000);
    QByteArray b;
    auto u32 = [&](quint32 v) {
        char c[4];
        qToLittleEndian(v, c);
        b.append(c, 4);
    };
    auto u16 = [&](quint16 v) {
        char c[2];
        qToLittleEndian(v, c);
        b.append(c, 2);
    };
    b += "RIFF";
    // 36 is "WAVE" (4), the format chunk (8 + 16) and the data chunk's header (8).
    u32(36 + samples * 2);
    b += "WAVEfmt ";
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(quint32(sampleRate));
    u32(quint32(sampleRate) * 2);
    u16(2);
    u16(16);
    b += "data";
    u32(samples * 2);
    // The cast goes through qint16 because converting a negative double straight to an unsigned
    // type is undefined.
    for (quint32 i = 0; i < samples; ++i)
        u16(quint16(qint16(8000 * std::sin(2 * 3.14159265358979 * 440 * double(i) / sampleRate))));
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
}

} // namespace mx::test
