// A window the work of a key the circuit played opens stands without modality: the other windows take no
// input but the stop (Esc, the widgets kept live) and the boxes; a dialog opened from it, or by the user, keeps
// its modality; closing the circuit's windows cancels them; after one closed the circuit rests until the
// person's next key or click (or a generous while), in that run.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "core/run_state.h"
#include "panel/circuit_windows.h"
#include "platform/clock.h"

using namespace mx;

namespace {

// A window that notes the keys it gets.
class KeyWindow : public QWidget {
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* e) override { keys << e->key(); }
};

// The main window's stand-in: a stop button (kept live) and another button; and the panel's.
struct Windows {
    QWidget main;
    QPushButton* stop = new QPushButton(QStringLiteral("Stop"), &main);
    QPushButton* other = new QPushButton(QStringLiteral("Andere"), &main);
    KeyWindow panel;
    QPushButton* panelButton = new QPushButton(QStringLiteral("Taste"), &panel);
    int stops = 0, others = 0, panelClicks = 0;

    Windows()
    {
        auto* layout = new QVBoxLayout(&main);
        layout->addWidget(stop);
        layout->addWidget(other);
        QObject::connect(stop, &QPushButton::clicked, [this] {
            ++stops;
            CloseCircuitWindows();
        });
        QObject::connect(other, &QPushButton::clicked, [this] { ++others; });
        QObject::connect(panelButton, &QPushButton::clicked, [this] { ++panelClicks; });
        KeepLiveUnderCircuitWindows(*stop);
        main.show();
        panel.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&main));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }
};

// Runs `inside` from the dialog's own event loop, once it is shown; the dialog's result.
int ExecWith(QDialog& dialog, const std::function<void()>& inside)
{
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        inside();
        if (dialog.isVisible())
            dialog.done(42);
    });
    return dialog.exec();
}

class CircuitWindows : public ::testing::Test {
protected:
    void SetUp() override { WatchCircuitWindows(); }
};

} // namespace

TEST_F(CircuitWindows, TheOtherWindowsTakeOnlyTheStopWhileItStands)
{
    Windows w;
    QDialog dialog(&w.panel);
    bool nestedSeen = false;
    bool nestedModal = false;
    int result = 0;
    {
        const ScopedCircuitWindow circuit;
        result = ExecWith(dialog, [&] {
            EXPECT_TRUE(CircuitWindowStands());
            EXPECT_TRUE(IsCircuitWindow(&dialog));
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the circuit's window is modal";
            // The other windows: no click, no key but Esc.
            QTest::mouseClick(w.other, Qt::LeftButton);
            QTest::mouseClick(w.panelButton, Qt::LeftButton);
            QTest::keyClick(&w.panel, Qt::Key_F7);
            QTest::keyClick(&w.panel, Qt::Key_Escape);
            EXPECT_EQ(w.others, 0);
            EXPECT_EQ(w.panelClicks, 0);
            EXPECT_EQ(w.panel.keys, QList<int>{Qt::Key_Escape});
            // A box takes its click.
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Lauf"), QStringLiteral("Meldung"),
                            QMessageBox::Ok, &w.panel);
            box.setWindowModality(Qt::NonModal);
            box.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
            QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
            EXPECT_FALSE(box.isVisible()) << "the box kept standing";
            // A dialog opened from the circuit's window keeps its modality, and takes its input.
            QDialog nested(&dialog);
            auto* ok = new QPushButton(QStringLiteral("OK"), &nested);
            QObject::connect(ok, &QPushButton::clicked, &nested, &QDialog::accept);
            EXPECT_EQ(ExecWith(nested,
                               [&] {
                                   nestedSeen = true;
                                   nestedModal = QApplication::activeModalWidget() == &nested;
                                   QTest::mouseClick(ok, Qt::LeftButton);
                               }),
                      QDialog::Accepted);
            EXPECT_FALSE(IsCircuitWindow(&nested));
            // The stop button acts, and closes the window as Cancel.
            QTest::mouseClick(w.stop, Qt::LeftButton);
        });
    }
    EXPECT_EQ(w.stops, 1) << "the stop button took no click";
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(nestedSeen) << "the nested dialog never came";
    EXPECT_TRUE(nestedModal);
    EXPECT_FALSE(CircuitWindowStands());
    // Closed, the other windows take their input again.
    QTest::mouseClick(w.other, Qt::LeftButton);
    QTest::keyClick(&w.panel, Qt::Key_F7);
    EXPECT_EQ(w.others, 1);
    EXPECT_EQ(w.panel.keys.last(), Qt::Key_F7);
}

TEST_F(CircuitWindows, AUsersDialogKeepsItsModality)
{
    Windows w;
    QDialog dialog(&w.panel);
    bool modal = false;
    ExecWith(dialog, [&] {
        modal = QApplication::activeModalWidget() == &dialog;
        EXPECT_FALSE(CircuitWindowStands());
    });
    EXPECT_TRUE(modal);
}

TEST_F(CircuitWindows, TheCircuitRestsForAPersonsPaceAfterItClosed)
{
    FakeClock clock;
    const ScopedClock installed(&clock);
    Windows w;
    QDialog dialog(&w.panel);
    {
        const ScopedCircuitWindow circuit;
        ExecWith(dialog, [&] { EXPECT_FALSE(CircuitWindowJustClosed()); });
    }
    // The person's next key comes 0.2 to 0.5 s after the close, on a busy machine seconds later, or is typed
    // again: until then the circuit rests, at most for a generous while.
    EXPECT_TRUE(CircuitWindowJustClosed());
    clock.AdvanceMs(500);
    EXPECT_TRUE(CircuitWindowJustClosed());
    clock.AdvanceMs(4500);
    EXPECT_TRUE(CircuitWindowJustClosed());
    clock.AdvanceMs(5000);
    EXPECT_FALSE(CircuitWindowJustClosed());
}

TEST_F(CircuitWindows, ThePersonsNextKeyOrClickEndsTheRest)
{
    // What the person does next through the window system: a key on the panel, a click on it.
    const std::function<void(Windows&)> acts[] = {
        [](Windows& w) { QTest::keyClick(w.panel.windowHandle(), Qt::Key_A); },
        [](Windows& w) {
            QTest::mouseClick(w.panel.windowHandle(), Qt::LeftButton, {}, w.panelButton->geometry().center());
        },
    };
    for (const auto& act : acts) {
        Windows w;
        QDialog dialog(&w.panel);
        {
            const ScopedCircuitWindow circuit;
            ExecWith(dialog, [] {});
        }
        ASSERT_TRUE(CircuitWindowJustClosed());
        // A key the program sends itself is none of the person's.
        QKeyEvent own(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        QApplication::sendEvent(&w.panel, &own);
        EXPECT_TRUE(CircuitWindowJustClosed());
        act(w);
        EXPECT_FALSE(CircuitWindowJustClosed());
    }
}

TEST_F(CircuitWindows, TheRestGoesWithTheRun)
{
    Windows w;
    QDialog dialog(&w.panel);
    SetRunActive(true);
    {
        const ScopedCircuitWindow circuit;
        ExecWith(dialog, [] {});
    }
    EXPECT_TRUE(CircuitWindowJustClosed());
    // Stopped, and started again at once: the next run's keys act.
    SetRunActive(false);
    SetRunActive(true);
    EXPECT_FALSE(CircuitWindowJustClosed());
    SetRunActive(false);
}
