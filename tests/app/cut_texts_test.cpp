// Texts in boxes too small for them, in the program as it starts in German: a table's column caption typed on
// its page ends in "…" within its column, and every other element that draws a user's text or a reading into a
// box of its own size shows it without cutting it at an edge, where its start, its sign or its unit would be
// lost: a user's text ends in "…", a reading is drawn smaller, whole.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "app/editor_session.h"
#include "app/library_walk.h"
#include "app/page_rows.h"
#include "core/colors.h"
#include "instruments/chart.h"
#include "instruments/clock_elements.h"
#include "instruments/pen_plotter.h"
#include "instruments/table.h"
#include "instruments/yt_recorder.h"
#include "panel/bt_displays.h"
#include "panel/decorations.h"
#include "panel/digit_displays.h"
#include "panel/gradient_button.h"
#include "panel/leds.h"
#include "panel/meter.h"
#include "panel/num_display.h"
#include "panel/panel_binding.h"
#include "platform/text.h"

using namespace mx;
using namespace mx::test;

namespace {

const char* const kCaption = "Temperatur Kessel links (\xB0"
                             "C)";

// The box of the pixels of `image` inside `room` that `ink` takes for the text.
QRect Ink(const QImage& image, const QRect& room, const std::function<bool(QRgb)>& ink)
{
    QRect box;
    for (int y = room.top(); y <= room.bottom(); ++y)
        for (int x = room.left(); x <= room.right(); ++x)
            if (ink(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

bool Dark(QRgb c)
{
    return qGray(c) < 60;
}

bool Bright(QRgb c)
{
    return qGray(c) > 160;
}

bool Red(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80;
}

// The ink of `room` is three dashes of one height side by side: the sign of a reading no readable size holds.
bool ThreeDashes(const QImage& image, const QRect& ink, const std::function<bool(QRgb)>& isInk)
{
    std::vector<bool> first;
    for (int y = ink.top(); y <= ink.bottom(); ++y) {
        std::vector<bool> row;
        for (int x = ink.left(); x <= ink.right(); ++x)
            row.push_back(isInk(image.pixel(x, y)));
        if (y == ink.top())
            first = row;
        else if (row != first)
            return false;
    }
    int runs = 0;
    for (std::size_t i = 0; i < first.size(); ++i)
        runs += first[i] && (i == 0 || !first[i - 1]);
    return runs == 3;
}

std::string Text(const QRect& r)
{
    return std::to_string(r.left()) + ".." + std::to_string(r.right()) + " x " + std::to_string(r.top()) + ".." +
           std::to_string(r.bottom());
}

// The caption (kCaption, black) drawn in `ink` of `image`: shown from its start, the "T" whose bar alone stands
// in its first columns, and ending in "…", whose last dot stands low on the base line where a caption cut
// short ends in a letter's stroke.
void ExpectStartAndEllipsis(const QImage& image, const QRect& ink)
{
    const auto inkIn = [&](int from, int to) {
        return Ink(image, QRect(QPoint(from, ink.top()), QPoint(to, ink.bottom())), Dark);
    };
    EXPECT_LE(inkIn(ink.left(), ink.left() + 1).bottom(), ink.top() + 2) << "not the caption's start";
    EXPECT_GE(inkIn(ink.right() - 1, ink.right()).top(), ink.top() + ink.height() / 2) << "no \u2026 at the end";
}

class CutTexts : public GermanNewProjectSession {
protected:
    QImage shown(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

} // namespace

// A table's first column caption typed on its page ("Überschrift", "Spalte 1"), wider than the column: the
// header shows its start and ends in "…" inside the column, never cut at both ends.
TEST_F(CutTexts, ATableCaptionWiderThanItsColumnEndsInAnEllipsis)
{
    auto* component = addToSheet("TBTTabelle", QPoint(1000, 1000));
    ASSERT_NE(component, nullptr);
    auto* table = dynamic_cast<TTabelle*>(ElementOf(*component));
    ASSERT_NE(table, nullptr);
    table->move(20, 40);
    ASSERT_NO_FATAL_FAILURE(openElementDialog(*table, [&](QWidget&) {
        TPropEditor* row = PageRow(propertyDialog, TranslateU("Spalte") + " 1");
        ASSERT_NE(row, nullptr);
        auto* edit = qobject_cast<QLineEdit*>(row->MainControl());
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClicks(edit, AnsiToQ(kCaption));
        QTest::mouseClick(propertyDialog.OKBtn, Qt::LeftButton);
    }));
    ASSERT_EQ(table->Grid->Cell(0, 0), kCaption);
    QHeaderView* header = table->Grid->horizontalHeader();
    const QFontMetrics fm(header->font());
    const int column = header->sectionSize(0);
    ASSERT_GT(fm.horizontalAdvance(AnsiToQ(kCaption)), column) << "the caption fits its column";
    const QImage image = shown(*header);
    const QRect section(header->sectionViewportPosition(0), 0, column, header->height());
    // Inside the section's lines.
    const QRect room = section.adjusted(1, 1, -2, -2);
    const QRect ink = Ink(image, room, Dark);
    ASSERT_FALSE(ink.isEmpty()) << "no caption drawn";
    EXPECT_GT(ink.left(), room.left()) << Text(ink) << " in " << Text(room);
    EXPECT_LT(ink.right(), room.right()) << Text(ink) << " in " << Text(room);
    ExpectStartAndEllipsis(image, ink);
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// Every other element that draws a user's text or a reading into its own box, made too small for it: the
// text's ink stays clear of the box's edges (a text cut at an edge reaches it), and a user's text shows its
// start and ends in "…".
TEST_F(CutTexts, NoElementCutsItsTextAtAnEdge)
{
    TDesign* root = panel->RootDesign();
    const auto elementOf = [&](const char* className, int row) {
        TIOBauteil* c = addToSheet(className, QPoint(1000, 1000 + 600 * row));
        return c ? ElementOf(*c) : nullptr;
    };
    struct Case {
        const char* what;
        std::function<QImage()> image; // what is drawn
        QRect room;                    // where the text may be, in the image
        std::function<bool(QRgb)> ink;
        bool caption = false;     // the user's caption, else a reading
        bool leftAligned = false; // the text starts at the room's left edge
        bool readable = false;    // a reading at a size still read (its digits 5 pixels high) or dashes
    };
    std::vector<Case> cases;

    // A label ("Text") as the design's menu adds one, at its own size.
    auto* label = dynamic_cast<TBeschriftung*>(root->AddElement("TBeschriftung"));
    ASSERT_NE(label, nullptr);
    label->move(20, 20);
    label->Text = kCaption;
    label->FontColour = 0;
    // Large enough for the dots of "…" to be solid.
    label->ApplyFontHeight(-16);
    label->TextFont.setBold(true);
    cases.push_back({"label", [&] { return shown(*label); },
                     QRect(QPoint(), label->size()).adjusted(label->FrameWidth(), label->FrameWidth(),
                                                             -label->FrameWidth(), -label->FrameWidth()),
                     Dark, true, true});

    // An LED's inscription, in a square LED.
    auto* led = dynamic_cast<TPLED*>(elementOf("TBTLed", 1));
    ASSERT_NE(led, nullptr);
    led->Style = kLedSquare;
    led->Text = kCaption;
    led->FontColour = 0;
    led->TextFont.setPixelSize(16);
    led->TextFont.setBold(true);
    led->setGeometry(20, 60, 40, 24);
    cases.push_back({"LED", [&] { return shown(*led); },
                     QRect(QPoint(), led->size()).adjusted(led->FrameWidth() + 1, led->FrameWidth() + 1,
                                                           -led->FrameWidth() - 1, -led->FrameWidth() - 1),
                     Dark, true});

    // A switch shown as a button with a caption.
    TFP_Element* sw = elementOf("TBTSchalter", 2);
    ASSERT_NE(sw, nullptr);
    sw->setGeometry(20, 100, 50, 30);
    auto* button = sw->findChild<TGradBtn*>();
    ASSERT_NE(button, nullptr);
    button->setGeometry(0, 0, 50, 30);
    button->show();
    button->SetBeginColor(0xFFFFFF);
    button->SetEndColor(0xFFFFFF);
    button->SetTxtHiliteClr(0xFFFFFF);
    button->SetTextStyle(tsNormal);
    button->SetCaption(AnsiToQ(kCaption));
    QFont bold(QStringLiteral("Arial"));
    bold.setPixelSize(16);
    bold.setBold(true);
    button->setFont(bold);
    cases.push_back({"switch button", [&] { return shown(*button); },
                     QRect(QPoint(), button->size()).adjusted(1, 1, -1, -1), Dark, true});

    // A text display's text is the user's, typed on its page; a $Display's the circuit's, a reading. Both
    // at the element's font, left-aligned, wider than the display.
    const auto textRow = [&](const char* what, const char* className, int row, bool users) {
        auto* display = dynamic_cast<TNumDisplay*>(elementOf(className, row));
        ASSERT_NE(display, nullptr) << className;
        ASSERT_EQ(display->TextTypedByUser(), users) << className;
        display->move(20, 190 + 40 * (row - 11));
        display->Alignment = naLeft;
        display->SetNDUserText(kCaption);
        const int f = display->FrameWidth();
        cases.push_back({what, [display, this] { return shown(*display); },
                         QRect(QPoint(), display->size()).adjusted(f, f, -f, -f), Dark, users, false, !users});
    };
    textRow("text display", "TBTTextDisplay", 11, true);
    textRow("$Display", "TBTStrDisplay", 12, false);

    // A hex display made narrower than its digit.
    auto* hex = dynamic_cast<THexDisplay*>(elementOf("TBTHexDisplay", 3));
    ASSERT_NE(hex, nullptr);
    hex->SetZeichenFarbe(0xFFFFFF);
    hex->SetStand(8);
    hex->setGeometry(20, 140, 10, 40);
    cases.push_back({"HEX display", [&] { return shown(*hex); },
                     QRect(QPoint(), hex->size()).adjusted(hex->FrameWidth(), hex->FrameWidth(),
                                                           -hex->FrameWidth(), -hex->FrameWidth()),
                     Bright});

    // A recorder's value axis from -1500 to 1500: its labels keep their sign.
    auto* recorder = dynamic_cast<TFPGraf*>(elementOf("TBTGraf", 4));
    ASSERT_NE(recorder, nullptr);
    recorder->setGeometry(200, 20, 300, 200);
    recorder->yRangeLow = -1500;
    recorder->yRangeHigh = 1500;
    recorder->ZoomReset();
    TYScale* axis = recorder->Chart->YScale;
    axis->TextColor = 0x0000FF;
    cases.push_back({"recorder's value axis", [&] { return shown(*axis); },
                     QRect(QPoint(), axis->size()), Red});

    // A pen plotter whose range labels are wider than it.
    auto* plotter = dynamic_cast<TStiftplotter*>(elementOf("TBTStiftplotter", 5));
    ASSERT_NE(plotter, nullptr);
    plotter->setGeometry(200, 240, 70, 70);
    plotter->TextColour = 0x0000FF;
    plotter->LabelXMin = "-123456,78mV";
    plotter->LabelXMax = "123456,78mV";
    plotter->LabelYMin = "-98765,4mV";
    plotter->LabelYMax = "98765,4mV";
    plotter->ClearPlot();
    cases.push_back({"pen plotter", [&] { return plotter->Buffer.convertToFormat(QImage::Format_RGB32); },
                     plotter->Buffer.rect(), Red});

    // A stopwatch, a switch clock and a week timer narrower than their times: drawn in a readable size or as
    // dashes, never in a font of a few pixels whose marks only look like a time.
    const auto clockRow = [&](const char* what, const char* className, int row, QSize size) {
        TFP_Element* clock = elementOf(className, row);
        ASSERT_NE(clock, nullptr) << className;
        clock->setGeometry(520, 20 + 60 * (row - 7), size.width(), size.height());
        auto* face = dynamic_cast<TClockElement*>(clock);
        ASSERT_NE(face, nullptr) << className;
        face->TextColour = 0x0000FF;
        const int f = clock->FrameWidth();
        cases.push_back({what, [clock, this] { return shown(*clock); },
                         QRect(QPoint(), clock->size()).adjusted(f, f, -f, -f), Red, false, false, true});
    };
    clockRow("narrow stopwatch", "TBTStopUhr", 7, QSize(40, 30));
    clockRow("narrow switch clock", "TBTSchaltUhr", 8, QSize(40, 40));
    clockRow("narrow week timer", "TBTWochenSchaltuhr", 9, QSize(40, 40));
    clockRow("stopwatch", "TBTStopUhr", 10, QSize(160, 30));

    QApplication::processEvents();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage image = c.image();
        ASSERT_FALSE(image.isNull());
        const QRect ink = Ink(image, c.room, c.ink);
        ASSERT_FALSE(ink.isEmpty()) << "nothing drawn";
        if (!c.leftAligned) {
            EXPECT_GT(ink.left(), c.room.left()) << "cut at the left: " << Text(ink) << " in " << Text(c.room);
        }
        EXPECT_LT(ink.right(), c.room.right()) << "cut at the right: " << Text(ink) << " in " << Text(c.room);
        if (c.caption)
            ExpectStartAndEllipsis(image, ink);
        if (c.readable) {
            EXPECT_TRUE(ink.height() >= 5 || ThreeDashes(image, ink, c.ink))
                << "neither read nor dashes: " << Text(ink) << " in " << Text(c.room);
        }
    }

    // A meter's unit and caption, the user's texts, end in "…" within the dial; its values are drawn whole.
    auto* meter = dynamic_cast<TMeter*>(elementOf("TBTZeiger", 6));
    ASSERT_NE(meter, nullptr);
    meter->SetMEinheit("Milliampere pro Quadratzentimeter");
    meter->SetCaption("Kessel links vorn");
    meter->SetMLinks(-1234567);
    meter->SetMRechts(7654321);
    meter->resize(100, 60);
    const int W = meter->MovementSize().width();
    for (const TMeter::TextItem& item : meter->TextItems()) {
        SCOPED_TRACE(item.text);
        QFont font(QStringLiteral("Arial"));
        font.setBold(true);
        ApplyWindowsFontHeight(font, item.fontHeight);
        EXPECT_GE(item.topLeft.x(), 0);
        EXPECT_LE(item.topLeft.x() + QFontMetrics(font).horizontalAdvance(AnsiToQ(item.text)), W);
    }
    const auto items = meter->TextItems();
    EXPECT_TRUE(AnsiToQ(items[0].text).endsWith(QChar(0x2026))) << items[0].text;
    EXPECT_EQ(items[1].text, "-1234567");
    EXPECT_EQ(items[2].text, "7654321");
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// A text display's sixteen texts are the user's, typed on its page ("E = 0" .. "E = 15", at most 50
// characters). One of 50 characters, wider than the display, shows its start and ends in "…" within the
// display in a run, whatever the alignment, at the desktop's font sizes; what the display shows outside a run,
// the program's own "Text", is whole in each language. A $Display shows what the circuit sends, a reading:
// whole in a smaller font or three dashes, never with "…".
TEST_F(CutTexts, ATextDisplaysLongTextEndsInAnEllipsis)
{
    const QString typed = QStringLiteral("Temperatur zu hoch: Ventil V3 prüfen, Alarm quitt.");
    ASSERT_EQ(typed.size(), TBTTextDisplay::kTextLength);
    auto* component = addToSheet<TBTTextDisplay>("TBTTextDisplay", QPoint(1000, 1000));
    ASSERT_NE(component, nullptr);
    auto* display = dynamic_cast<TNumDisplay*>(ElementOf(*component));
    ASSERT_NE(display, nullptr);
    display->move(20, 40);

    // Typed into the row of code 15: the four open inputs read high.
    SelectOnly(*form->MainSheet(), component);
    bool paged = false;
    AtNextModalDialog([&](QWidget&) {
        TPropEditor* row = PageRow(propertyDialog, "E = 15");
        ASSERT_NE(row, nullptr);
        auto* edit = qobject_cast<QLineEdit*>(row->MainControl());
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        // Key by key, "ü" included (which QTest's key table lacks).
        for (QChar c : typed) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(edit, &press);
        }
        QTest::mouseClick(propertyDialog.OKBtn, Qt::LeftButton);
        paged = true;
    });
    form->Action(QStringLiteral("Eigenschaften"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return paged; }, 30000)) << "no page";
    ASSERT_EQ(AnsiToQ(component->Texts[15]), typed);

    const QFont desktop = QApplication::font();
    run();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        program.sim.Fire();
        return AnsiToQ(display->NDUserText()) == typed;
    }, 30000)) << "the run did not show text 15";
    const int f = display->FrameWidth();
    const QRect room = QRect(QPoint(), display->size()).adjusted(f, f, -f, -f);
    for (int points : {9, 10}) {
        QFont font = desktop;
        font.setPointSize(points);
        QApplication::setFont(font);
        for (int alignment : {naLeft, naCentre, naRight}) {
            SCOPED_TRACE(std::to_string(points) + " pt, alignment " + std::to_string(alignment));
            display->Alignment = alignment;
            display->update();
            QApplication::processEvents();
            const QString drawn = display->DrawnText();
            EXPECT_TRUE(drawn.endsWith(QChar(0x2026))) << drawn.toStdString();
            EXPECT_TRUE(typed.startsWith(drawn.chopped(1))) << drawn.toStdString();
            EXPECT_GT(drawn.size(), 10) << drawn.toStdString();
            const QImage image = shown(*display);
            const QRect ink = Ink(image, room, Dark);
            ASSERT_FALSE(ink.isEmpty()) << "nothing drawn";
            EXPECT_GT(ink.left(), room.left()) << Text(ink) << " in " << Text(room);
            EXPECT_LT(ink.right(), room.right()) << Text(ink) << " in " << Text(room);
            ExpectStartAndEllipsis(image, ink);
        }
    }
    QApplication::setFont(desktop);
    stop();

    // Outside a run the display shows the program's own "Text", whole, in each language it starts in.
    for (int language : {kGerman, kEnglish, kFrench}) {
        SetLanguageIndex(language);
        run();
        stop();
        const QString own = AnsiToQ(TranslateU("Text"));
        EXPECT_EQ(AnsiToQ(display->NDUserText()), own);
        EXPECT_EQ(display->DrawnText(), own) << "language " << language;
    }
    SetLanguageIndex(kGerman);

    // The $Display's reading of the same 50 characters: whole or dashes.
    auto* stringDisplay = dynamic_cast<TNumDisplay*>(ElementOf(*addToSheet("TBTStrDisplay", QPoint(1000, 1600))));
    ASSERT_NE(stringDisplay, nullptr);
    stringDisplay->SetNDUserText(QToAnsi(typed));
    const QString reading = stringDisplay->DrawnText();
    EXPECT_TRUE(reading.isEmpty() || reading == typed) << reading.toStdString();
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}
