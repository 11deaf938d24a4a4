#pragma once
// Tab pressed through a dialog as the user presses it: the controls the focus stops on, the controls it never
// reaches, and a button pressed with the keys alone.

#include <set>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace mx::test {

// A control the user works with the keys, the colour fields and a scroll bar standing as a control of its own
// included (a scroll area's bars are the area's); a radio button is reached with the arrows from the checked
// one of its group.
inline bool TakesKeys(QWidget* w)
{
    if (auto* r = qobject_cast<QAbstractButton*>(w); r && r->autoExclusive() && !r->isChecked())
        return false;
    if (w->inherits("mx::TColourShape"))
        return true;
    if (w->inherits("QScrollBar"))
        return !(w->parentWidget() && qobject_cast<QAbstractScrollArea*>(w->parentWidget()->parentWidget()));
    if (w->inherits("QHeaderView") || w->inherits("QTableCornerButton"))
        return false;
    if (qobject_cast<QLineEdit*>(w) &&
        (qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QAbstractSpinBox*>(w->parentWidget())))
        return false;
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
           qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QLineEdit*>(w) ||
           qobject_cast<QAbstractItemView*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
           qobject_cast<QTextEdit*>(w) || qobject_cast<QAbstractSlider*>(w) || qobject_cast<QTabBar*>(w);
}

inline QWidget* FocusedWidget()
{
    return QApplication::focusWidget();
}

// The dialog is the active window, as a window manager makes a modal dialog that comes up; offscreen, a
// window clicked just before (the panel, the page) may take the activation back a moment later.
inline bool Activate(QWidget& dialog)
{
    if (QApplication::activeWindow() == &dialog)
        return true;
    dialog.activateWindow();
    return QTest::qWaitFor([&dialog] { return QApplication::activeWindow() == &dialog; }, 30000);
}

// Tab from the control goes past it, Shift+Tab comes back to it and goes past it the other way: false with
// a failure naming the step that stayed.
inline bool LeftBothWays(QWidget& control)
{
    const auto inside = [&control] {
        return FocusedWidget() == &control || control.isAncestorOf(FocusedWidget());
    };
    control.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&control, Qt::Key_Tab);
    if (inside()) {
        ADD_FAILURE() << "Tab stayed in " << control.metaObject()->className();
        return false;
    }
    QTest::keyClick(FocusedWidget(), Qt::Key_Backtab);
    if (FocusedWidget() != &control) {
        ADD_FAILURE() << "Shift+Tab did not come back to " << control.metaObject()->className();
        return false;
    }
    QTest::keyClick(&control, Qt::Key_Backtab);
    if (inside()) {
        ADD_FAILURE() << "Shift+Tab stayed in " << control.metaObject()->className();
        return false;
    }
    return true;
}

// Tab pressed from the control that has the focus until the focus has come round: the controls it stopped on.
inline std::set<QWidget*> TabChain(QWidget& dialog)
{
    std::set<QWidget*> chain;
    // From a control Tab stops on: a click may have given the focus to one it passes by.
    if (!FocusedWidget() || !dialog.isAncestorOf(FocusedWidget()) ||
        !(FocusedWidget()->focusPolicy() & Qt::TabFocus))
        QTest::keyClick(FocusedWidget() ? FocusedWidget() : &dialog, Qt::Key_Tab);
    for (int i = 0; i < 400 && FocusedWidget() && dialog.isVisible(); ++i) {
        QWidget* w = FocusedWidget();
        if (!chain.insert(w).second)
            break;
        QTest::keyClick(w, Qt::Key_Tab);
    }
    return chain;
}

// The controls of the dialog, shown and enabled, that the chain does not hold.
inline QStringList NotReached(QWidget& dialog, const std::set<QWidget*>& chain)
{
    QStringList missing;
    for (QWidget* w : dialog.findChildren<QWidget*>()) {
        if (!TakesKeys(w) || !w->isVisible() || !w->isEnabled() || chain.count(w) ||
            (w->focusProxy() && chain.count(w->focusProxy())))
            continue;
        QString name = QString::fromLatin1(w->metaObject()->className());
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            name += " '" + b->text() + "'";
        missing << name;
    }
    return missing;
}

// Tab until the button has the focus, then Space, as a user without a mouse presses it; false when Tab never
// reaches it.
inline bool PressWithKeys(QAbstractButton& button)
{
    for (int i = 0; i < 400 && FocusedWidget() != &button; ++i) {
        QWidget* w = FocusedWidget();
        if (!w)
            return false;
        QTest::keyClick(w, Qt::Key_Tab);
    }
    if (FocusedWidget() != &button)
        return false;
    QTest::keyClick(&button, Qt::Key_Space);
    return true;
}

} // namespace mx::test
