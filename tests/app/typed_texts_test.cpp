// A text the user typed, in the program as it starts in German: a panel's tab name and title, an element's
// hint, a macro's name, a recorder's unit and an analyser's channel name, each typed on its page as the user
// types it, are shown exactly as typed wherever they appear (tabs, menu entries, tool tips, labels, window
// titles of the panel, of the macro's design and of the element's page, box captions), "&", "<b>" and "[*]"
// included, and the project stores them as typed.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QHelpEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTextDocument>
#include <QToolTip>
#include <QWindow>
#include <QtTest/QTest>

#include "app/editor_session.h"
#include "app/page_rows.h"
#include "core/macro.h"
#include "core/sheet.h"
#include "instruments/analyser.h"
#include "instruments/bt_analyser.h"
#include "instruments/chart.h"
#include "instruments/yt_recorder.h"
#include "panel/design.h"
#include "panel/design_commands.h"
#include "panel/frontplatte.h"
#include "panel/panel_binding.h"
#include "panel/sizer.h"
#include "shell/main_window.h"
#include "shell/sheet_tabs.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 30000;

// What the user reads on a control that takes "&" as the mark of the next letter (tabs, menu entries,
// buttons): a mark shows as an underline ("_" here) under the next letter; "&&" shows one "&".
QString SeenInCaption(const QString& text)
{
    QString seen;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) {
            seen += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
            seen += QLatin1Char('&');
            ++i;
        } else {
            seen += QLatin1Char('_');
        }
    }
    return QKeySequence::mnemonic(text).isEmpty() ? seen : seen + QStringLiteral(" (with a mnemonic)");
}

// What the user reads where Qt takes a text that looks like HTML as HTML (tool tips, labels).
QString SeenAsRichText(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

QString SeenInLabel(const QLabel& label)
{
    if (label.textFormat() == Qt::PlainText)
        return label.text();
    if (label.textFormat() == Qt::RichText) {
        QTextDocument document;
        document.setHtml(label.text());
        return document.toPlainText();
    }
    return SeenAsRichText(label.text());
}

// One place a typed text reaches: what the user reads there, and what the user typed (as far as the field
// takes it, with what the place puts around it).
struct Place {
    std::string name;
    QString seen;
    QString expected;
};

class TypedTexts : public GermanNewProjectSession, public ::testing::WithParamInterface<const char*> {
protected:
    TypedTexts() : typed(QString::fromUtf8(GetParam())) {}
    void beforeStart() override
    {
        program.options.fileDialog = [this](const FileDialogRequest&) { return chosenFile; };
    }

    // The typed text as a field of `limit` characters takes it.
    QString cut(int limit) const { return typed.left(limit); }

    // `act` works in the next page (the shared property dialog), then OK is clicked; `open` opens it.
    void onPage(const std::function<void()>& open, const std::function<void(TDefault_Dlg&)>& act)
    {
        bool done = false;
        AtNextModalDialog([&](QWidget&) {
            act(propertyDialog);
            QTest::mouseClick(propertyDialog.OKBtn, Qt::LeftButton);
            done = true;
        });
        open();
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, kLimitMs)) << "no page";
    }
    // The typed text typed key by key into the edit of the page's row.
    void typeInto(TDefault_Dlg& page, const AnsiString& row)
    {
        TPropEditor* editor = PageRow(page, row);
        ASSERT_NE(editor, nullptr);
        page.PropScrollbox->ensureWidgetVisible(editor);
        auto* edit = qobject_cast<QLineEdit*>(editor->MainControl());
        ASSERT_NE(edit, nullptr) << row;
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, typed);
    }
    // The element's page opened with a double click on it while the panel is edited.
    void elementPage(TFP_Element* element, const AnsiString& row)
    {
        TDesign* design = panel->RootDesign();
        design->SelectElement(design->IndexOfElement(element));
        TSizer* frame = design->FrameOf(element);
        ASSERT_NE(frame, nullptr);
        frame->raise();
        onPage([&] { QTest::mouseDClick(frame, Qt::LeftButton, {}, frame->rect().center()); },
               [&](TDefault_Dlg& page) { typeInto(page, row); });
        design->DeselectByElement(element);
    }
    TFP_Element* place(const char* className, QPoint at)
    {
        auto* component = placeFromLibrary<TIOBauteil>(className, at);
        EXPECT_NE(component, nullptr) << className;
        return component ? ElementOf(*component) : nullptr;
    }

    const QString typed;
    QString chosenFile;
};

// The places in the order the user meets them; each row names what it shows and what it should.
TEST_P(TypedTexts, ShownAsTypedEverywhereAndStoredAsTyped)
{
    std::vector<Place> places;

    // A macro made of a gate, imported, named on its page ("Bezeichnung", ten characters), opened.
    ASSERT_NE(importGateMacro(chosenFile, QPoint(1000, 1000)), nullptr);
    onPage([&] { QTest::mouseDClick(view().viewport(), Qt::LeftButton, {}, dev(QPoint(1000, 1000))); },
           [&](TDefault_Dlg& page) { typeInto(page, TranslateU("Bezeichnung")); });
    form->Action("Bearbeiten2")->trigger(); // "Makro bearbeiten"
    TSheetTabs* tabs = form->SheetTabs();
    ASSERT_EQ(tabs->count(), 2);
    const QString macroTab = QLatin1Char(' ') + cut(10) + QLatin1Char(' ');
    places.push_back({"macro sheet tab", SeenInCaption(tabs->tabText(1)), macroTab});
    // The panel shows the macro's design, captioned with its name.
    places.push_back({"panel window title of the macro's design", panel->windowHandle()->title(),
                      QStringLiteral("Makro: ") + cut(10)});
    // "Als Makro speichern" on the macro's sheet, which has no macro pins: the box names the tab.
    form->Action("MakroSpeichern1")->trigger();
    ASSERT_FALSE(messages.empty());
    places.push_back({"box caption of \"Als Makro speichern\"", messages.messages().back().caption,
                      QStringLiteral("Als Makro speichern (") + macroTab + QLatin1Char(')')});
    tabs->SwitchSheet(0);
    messages.clear();

    // The panel's title and its tab's name on the panel's page (Strg+F).
    onPage([&] { key(Qt::Key_F, Qt::ControlModifier); },
           [&](TDefault_Dlg& page) {
               typeInto(page, TranslateU("Titel"));
               typeInto(page, TranslateU("Name"));
           });
    places.push_back({"panel tab", SeenInCaption(panel->TabControl1()->tabText(0)), typed});
    places.push_back({"panel window title", panel->windowHandle()->title(), typed});

    // An LED whose hint is typed on its page ("Hinweistext"), moved to the tab through its menu.
    TFP_Element* led = place("TBTLed", QPoint(1000, 2000));
    ASSERT_NE(led, nullptr);
    ASSERT_NO_FATAL_FAILURE(elementPage(led, TranslateU("Hinweistext")));
    // Its page, opened again, is captioned with the hint.
    {
        TDesign* design = panel->RootDesign();
        design->SelectElement(design->IndexOfElement(led));
        TSizer* frame = design->FrameOf(led);
        ASSERT_NE(frame, nullptr);
        QString title;
        AtNextModalDialog([&](QWidget&) {
            title = propertyDialog.windowHandle()->title();
            QTest::mouseClick(propertyDialog.CancelBtn, Qt::LeftButton);
        });
        QTest::mouseDClick(frame, Qt::LeftButton, {}, frame->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([&title] { return !title.isEmpty(); }, kLimitMs)) << "no page";
        places.push_back({"title of the LED's page", title, typed});
        design->DeselectByElement(led);
    }
    {
        TDesign* design = panel->RootDesign();
        design->SelectElement(design->IndexOfElement(led));
        TDesignMenu* menu = DesignContextMenu(*design);
        ASSERT_NE(menu, nullptr);
        emit menu->aboutToShow();
        QMenu* sub = nullptr;
        for (QAction* a : menu->actions())
            if (a->objectName() == QLatin1String("FPLSUB"))
                sub = a->menu();
        ASSERT_NE(sub, nullptr);
        const QList<QAction*> items = sub->actions();
        ASSERT_EQ(items.size(), 3); // a new panel, a separator, the one tab
        places.push_back(
            {"\"Auf andere Frontplatte setzen\" entry", SeenInCaption(items.back()->text()), typed});
        design->DeselectByElement(led);
    }

    // A Y(t) recorder's unit ("Einheit", ten characters) and an analyser's first channel name.
    TFP_Element* recorder = place("TBTGraf", QPoint(3000, 1000));
    TFP_Element* analyser = place("TBT_Analyser", QPoint(3000, 2000));
    ASSERT_TRUE(recorder && analyser);
    recorder->move(200, 20);
    analyser->move(200, 260);
    ASSERT_NO_FATAL_FAILURE(elementPage(recorder, TranslateU("Einheit")));
    ASSERT_NO_FATAL_FAILURE(elementPage(analyser, TranslateU("Kanal") + " 0"));
    places.push_back(
        {"Y(t) recorder unit", SeenInLabel(*static_cast<TFPGraf*>(recorder)->Chart->YUnitLabel), cut(10)});
    TMyAnalyser* analyserWindow = static_cast<TFP_Analyser*>(analyser)->Window;
    ASSERT_NE(analyserWindow, nullptr);
    places.push_back({"analyser channel name", SeenInLabel(*analyserWindow->Labels[0]), typed});

    // During a run the LED's hint is its tool tip.
    run();
    const QPoint centre = led->mapTo(panel, led->rect().center());
    QHelpEvent help(QEvent::ToolTip, centre, panel->mapToGlobal(centre));
    QCoreApplication::sendEvent(panel, &help);
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, kLimitMs)) << "no tool tip";
    places.push_back({"element hint tool tip in a run", SeenAsRichText(QToolTip::text()), typed});
    QToolTip::hideText();
    stop();

    for (const Place& p : places)
        EXPECT_EQ(p.seen.toStdString(), p.expected.toStdString()) << p.name;

    // Saved, the project holds each text as typed; opened again, the tab and the title show it so.
    chosenFile = program.dir.filePath("Anlage.prj");
    ASSERT_TRUE(form->SaveProject(chosenFile));
    const QByteArray bytes = FileBytes(chosenFile);
    for (const QString& stored : {typed, cut(10)}) {
        EXPECT_TRUE(bytes.contains(stored.toLatin1())) << stored.toStdString();
        QString doubled = stored;
        doubled.replace(QLatin1Char('&'), QStringLiteral("&&"));
        if (doubled != stored)
            EXPECT_FALSE(bytes.contains(doubled.toLatin1())) << doubled.toStdString();
    }
    ASSERT_TRUE(form->OpenProject(chosenFile));
    EXPECT_EQ(SeenInCaption(panel->TabControl1()->tabText(0)).toStdString(), typed.toStdString());
    EXPECT_EQ(panel->windowHandle()->title().toStdString(), typed.toStdString());
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Texts, TypedTexts, ::testing::Values("Pumps & Valves", "<b>x</b>", "Tank [*] 1"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return info.index == 0   ? std::string("Ampersand")
                                    : info.index == 1 ? std::string("Tags")
                                                      : std::string("ModifiedMark");
                         });

} // namespace
