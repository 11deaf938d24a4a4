// The width rule of the readings' boxes for texts of any length: a text the circuit made may be megabytes long,
// and a box measures only as much of it as decides whether it fits; the answer is the one the whole text gives.

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QString>

#include "panel/fitted_text.h"

using namespace mx;

namespace {

struct Case {
    const char* name;
    QString text;
    int limit;
};

QString Repeated(const QString& part, qsizetype length)
{
    QString text;
    while (text.size() < length)
        text += part;
    return text.left(length);
}

} // namespace

TEST(FittedText, AWidthUpToTheLimitIsTheWholeTextsAndALongerTextIsTooWideAsAWhole)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);
    const QFontMetrics metrics(font);
    const Case cases[] = {
        {"empty", QString(), 100},
        {"a short reading", QStringLiteral("12,5 V"), 100},
        {"as many characters as pixels, and narrow", Repeated(QStringLiteral("i"), 101), 100},
        {"one character more than pixels", Repeated(QStringLiteral("Messwert "), 102), 100},
        {"a line of a file without line breaks", Repeated(QStringLiteral("Messwert 12,5 V; "), 200000), 380},
        {"a room of no width", QStringLiteral("A"), 0},
        {"blanks only", Repeated(QStringLiteral(" "), 5000), 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int whole = metrics.horizontalAdvance(c.text);
        const int measured = AdvanceUpTo(metrics, c.text, c.limit);
        EXPECT_EQ(measured <= c.limit, whole <= c.limit) << measured << " for " << whole;
        if (whole <= c.limit) {
            EXPECT_EQ(measured, whole);
        }
        EXPECT_EQ(ElidedUpTo(metrics, c.text, c.limit), metrics.elidedText(c.text, Qt::ElideRight, c.limit));
    }
}
