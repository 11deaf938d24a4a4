// The lines of a hint box with a bound on their number: a hint that needs more shows as many, the last ending in
// "…", and the lines it shows are those the whole hint has; a hint within the bound is as without one.

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

#include "panel/sizer.h"

using namespace mx;

namespace {

QString Repeated(const QString& part, qsizetype length)
{
    QString text;
    while (text.size() < length)
        text += part;
    return text.left(length);
}

struct Case {
    const char* name;
    QString text;
    int maxLines;
    bool cut; // the hint needs more lines than the bound
};

} // namespace

TEST(HintLines, ABoundOnTheLinesCutsAHintThatNeedsMoreAndLeavesTheOthersWhole)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    const QFontMetrics fm(font);
    constexpr int kWidth = 300;
    const QString words = QStringLiteral("Messwert 12,5 V; Ventil offen; ");
    const Case cases[] = {
        {"a short hint", QStringLiteral("Q1 = 12,5"), 4, false},
        {"lines of its own, as many as the bound", QStringLiteral("eins\rzwei\rdrei"), 3, false},
        {"lines of its own, more than the bound", QStringLiteral("eins\rzwei\rdrei\rvier"), 3, true},
        {"a line that wraps within the bound", Repeated(words, 60), 4, false},
        {"a pin's value of megabytes", Repeated(words, 2 * 1024 * 1024), 40, true},
        {"one word longer than many lines", Repeated(QStringLiteral("x"), 200000), 5, true},
        {"a first line, then a long one", QStringLiteral("Kopf\r") + Repeated(words, 100000), 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList bounded = HintLines(c.text, font, kWidth, c.maxLines);
        // The whole hint's lines, from enough of its start to fill the bound and more.
        const QStringList whole = HintLines(c.text.left(20000), font, kWidth);
        ASSERT_FALSE(bounded.isEmpty());
        for (const QString& line : bounded)
            EXPECT_LE(fm.horizontalAdvance(line), kWidth) << line.toStdString();
        if (!c.cut) {
            EXPECT_EQ(bounded, HintLines(c.text, font, kWidth));
            continue;
        }
        ASSERT_EQ(bounded.size(), c.maxLines);
        for (int i = 0; i + 1 < c.maxLines; ++i)
            EXPECT_EQ(bounded[i].toStdString(), whole[i].toStdString()) << "line " << i;
        const QString& last = bounded.last();
        ASSERT_TRUE(last.endsWith(QChar(0x2026))) << last.toStdString();
        EXPECT_TRUE(whole[c.maxLines - 1].startsWith(last.chopped(1))) << last.toStdString();
    }
}
