#pragma once
// Captions with accelerator marks ("&Datei", "Hints o&n/off") where no accelerator applies.

#include <QString>

namespace mx {

// The caption as a label without accelerators shows it: each '&' that marks the next character is dropped and
// "&&" becomes "&"; a trailing '&' stays.
inline QString WithoutAccelerators(const QString& caption)
{
    QString out;
    const qsizetype n = caption.size();
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = caption.at(i);
        if (c == QLatin1Char('&') && i + 1 < n) {
            if (caption.at(i + 1) == QLatin1Char('&')) {
                out += c;
                ++i;
            }
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace mx
