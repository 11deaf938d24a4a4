// Tab in the program's dialogs and windows with groups of radio buttons: Tab enters each group at its checked
// button, also after the program (a dialog filled from its element) or the arrow keys checked another one.
// The multi-line fields give Tab to the next control.

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include "core/translation.h"
#include "instruments/analyser.h"
#include "instruments/chart_dialogs.h"
#include "instruments/switch_times_dlg.h"
#include "io/io_services.h"
#include "panel/switch_dlg.h"
#include "shell/dravo18_config_dlg.h"
#include "shell/format_dlg.h"
#include "shell/frame_dlg.h"
#include "shell/memory_dlg.h"
#include "shell/parts_list_window.h"
#include "support/message_capture.h"
#include "support/tab_walk.h"

namespace mx {
namespace {

using test::Activate;
using test::FocusedWidget;
using test::LeftBothWays;
using test::TabChain;

// The exclusive radio buttons of one parent, in the order they were made.
std::map<QWidget*, std::vector<QRadioButton*>> RadioGroups(QWidget& window)
{
    std::map<QWidget*, std::vector<QRadioButton*>> groups;
    for (QRadioButton* b : window.findChildren<QRadioButton*>())
        if (b->autoExclusive() && b->isVisible() && b->isEnabled())
            groups[b->parentWidget()].push_back(b);
    return groups;
}

QRadioButton* Checked(const std::vector<QRadioButton*>& group)
{
    for (QRadioButton* b : group)
        if (b->isChecked())
            return b;
    return nullptr;
}

// Of every group the Tab chain holds the checked button and no other (one button of a group none of which
// is checked).
void ExpectTabStopsAtTheChecked(QWidget& window, const char* when)
{
    SCOPED_TRACE(when);
    const std::set<QWidget*> chain = TabChain(window);
    for (const auto& [parent, group] : RadioGroups(window)) {
        QRadioButton* checked = Checked(group);
        int stops = 0;
        for (QRadioButton* b : group) {
            stops += int(chain.count(b));
            if (checked)
                EXPECT_EQ(chain.count(b) == 1, b == checked)
                    << b->text().toStdString() << (b == checked ? " (checked)" : "");
        }
        EXPECT_EQ(stops, 1) << group.front()->text().toStdString();
    }
}

TEST(DialogKeys, TabEntersEveryRadioGroupAtItsCheckedButton)
{
    ScopedLanguage de{kGerman};
    test::MessageCapture messages;
    const auto sleep = SetSleepHook([](int) {});
    const auto pump = SetMessagePump([] {});
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
        bool arrows; // an arrow key's check does only that (the Dravo18 connects another way)
    };
    const Case cases[] = {
        {"Format", [] { return std::unique_ptr<QWidget>(new TFormatDlg()); }, true},
        {"Rahmen", [] { return std::unique_ptr<QWidget>(new TPanelDlg()); }, true},
        {"Schalter", [] { return std::unique_ptr<QWidget>(new TSchalterDlg()); }, true},
        {"Speicher", [] { return std::unique_ptr<QWidget>(new THexEditor()); }, true},
        {"Wochenschaltuhr", [] { return std::unique_ptr<QWidget>(new TWochenUhr_Dlg()); }, true},
        {"Logikanalysator", [] { return std::unique_ptr<QWidget>(new TMyAnalyser(nullptr)); }, true},
        {"Dravo18", [] { return std::unique_ptr<QWidget>(new TDravo18ConfigForm(false)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> w = c.make();
        w->show();
        ASSERT_TRUE(Activate(*w));
        ASSERT_FALSE(RadioGroups(*w).empty());
        ExpectTabStopsAtTheChecked(*w, "as shown");
        // The program checks the last button of each group, as it fills a dialog from its element.
        for (const auto& [parent, group] : RadioGroups(*w))
            group.back()->setChecked(true);
        ExpectTabStopsAtTheChecked(*w, "after the program's check");
        if (!c.arrows)
            continue;
        // An arrow key from the checked button checks its neighbour.
        for (const auto& [parent, group] : RadioGroups(*w)) {
            QRadioButton* from = Checked(group);
            ASSERT_NE(from, nullptr);
            from->setFocus(Qt::TabFocusReason);
            for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right})
                if (from->isChecked())
                    QTest::keyClick(from, key);
            EXPECT_FALSE(from->isChecked()) << from->text().toStdString();
        }
        ExpectTabStopsAtTheChecked(*w, "after the arrow key");
    }
    SetSleepHook(sleep);
    SetMessagePump(pump);
}

// The multi-line fields the user types into (the print caption's comment, the parts list): Tab and Shift+Tab
// go on from them, Return is a new line in them, and Tab reaches every control of the window.
TEST(DialogKeys, TabLeavesEveryMultiLineField)
{
    ScopedLanguage de{kGerman};
    TprTextDlg caption;
    TSList parts;
    const std::vector<std::pair<QWidget*, QPlainTextEdit*>> cases = {{&caption, caption.Memo1},
                                                                     {&parts, parts.Memo}};
    for (const auto& [window, memo] : cases) {
        SCOPED_TRACE(window->metaObject()->className());
        window->show();
        ASSERT_TRUE(Activate(*window));
        memo->setFocus(Qt::MouseFocusReason);
        memo->clear();
        QTest::keyClicks(memo, QStringLiteral("Messung"));
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, QStringLiteral("Tag 2"));
        LeftBothWays(*memo);
        EXPECT_EQ(memo->toPlainText(), QStringLiteral("Messung\nTag 2"));
        EXPECT_TRUE(window->isVisible());
        const QStringList missing = test::NotReached(*window, TabChain(*window));
        EXPECT_TRUE(missing.isEmpty()) << "not reached with Tab: " << missing.join(", ").toStdString();
        window->hide();
    }
}

} // namespace
} // namespace mx
