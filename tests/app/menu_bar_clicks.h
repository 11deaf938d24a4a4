#pragma once
// A main-window command chosen as the user chooses it with the mouse: its menu opened with a click on the
// menu bar, then the command clicked.

#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QtTest/QTest>

namespace mx::test {

// The menu bar's menu that holds `item` opened with a click, then the item clicked; returns once the menu
// closed.
inline void ChooseFromMenuBar(QMainWindow& window, QAction* item)
{
    ASSERT_NE(item, nullptr);
    QMenu* menu = nullptr;
    for (QObject* o : item->associatedObjects())
        if (auto* m = qobject_cast<QMenu*>(o); m && window.menuBar()->actions().contains(m->menuAction()))
            menu = m;
    ASSERT_NE(menu, nullptr);
    QMenuBar* bar = window.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 10000));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 10000));
}

} // namespace mx::test
