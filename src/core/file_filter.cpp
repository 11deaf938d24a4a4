/*
 * Rewrites the program's filter words as Qt's list, joined by ";;", skipping pairs whose text is
 * empty.
 */
#include "core/file_filter.h"

#include <QStringList>

namespace mx {

QString QtFileFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        if (parts.at(i).isEmpty())
            continue;
        // "Bild|*.bmp;*.png" becomes "Bild (*.bmp *.png)", since Qt separates patterns by spaces.
        QString patterns = i + 1 < parts.size() ? parts.at(i + 1) : parts.at(i);
        out << parts.at(i) + QStringLiteral(" (") + patterns.replace(QLatin1Char(';'), QLatin1Char(' ')) +
                   QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

} // namespace mx
