#pragma once
// A private X display (Xvfb) managed by openbox, for tests that drive the real program through the real
// window system with xdotool: the program gets the clicks and keys a user's would, window manager included.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mx::test {

// Generous limits for a busy machine; every wait ends as soon as its condition holds.
constexpr int kToolLimitMs = 15000;
constexpr int kRetypeAfterMs = 5000;
constexpr int kSessionLimitMs = 60000;
// From a program's start to its first window on the screen: loading the program and Qt, reading the project
// and starting its run take half a minute and more on a machine whose cores are busy with other work.
constexpr int kProgramStartLimitMs = 120000;
constexpr int kEndLimitMs = 20000;

// Polls the condition until it holds (true) or the limit passes (false).
bool WaitFor(const std::function<bool()>& condition, int limitMs);

// Runs a command to its end; its standard output, or nothing when it failed or did not end in time.
std::optional<QString> RunTool(const QString& program, const QStringList& args,
                               const QProcessEnvironment& env, int limitMs = kToolLimitMs);

// A window's frame on the screen (its client area in root coordinates, widened by the frame the window
// manager drew around it), its client area and its _NET_WM_STATE, as xwininfo and xprop see them.
struct OnScreen {
    QRect frame;
    QString state;
    QRect client;
    bool Maximised() const { return state.contains("MAXIMIZED_VERT") && state.contains("MAXIMIZED_HORZ"); }
};

class WindowManagerSession {
public:
    explicit WindowManagerSession(const QString& home) : m_home(home) {}
    ~WindowManagerSession();

    // The screen the display has (width x height x depth), set before Start.
    QString Screen = QStringLiteral("1280x1024x24");

    // Empty when the session runs; otherwise why not.
    QString Start();
    // The environment of a program on this display (Qt's X11 platform).
    QProcessEnvironment ProgramEnvironment(QProcessEnvironment env) const;
    std::optional<QString> Tool(const QString& program, const QStringList& args) const;
    // The windows on the screen (mapped, managed) whose title matches the pattern.
    QStringList VisibleWindows(const QString& titlePattern) const;
    // The window's frame and state on the screen; nothing when it is not there.
    std::optional<OnScreen> Seen(const QString& window) const;
    // The window's pixels as the X server holds them (what the user sees of it); null when they could not be
    // read.
    QImage Grab(const QString& window) const;
    // Another window (of the colour kCoverColour) stands over the area for a moment and goes, as a window of
    // another program the user brings up and closes: what lies under it is to be painted again by its owner.
    bool CoverAndUncover(const QRect& area) const;
    static constexpr QRgb kCoverColour = 0xFFFF00FF;
    // A window's client area on the screen as the window system has it (empty when it is not known).
    QRect Geometry(const QString& window) const;
    QSize ClientSize(const QString& window) const { return Geometry(window).size(); }
    // What is on the screen, for a failure's message.
    std::string Describe() const;
    // The keys and modifiers the X server holds down or locked, for a failure's message.
    QString KeyboardState() const;
    // The window manager holds its keys (Alt+F4).
    bool WindowManagerHasItsKeys() const;
    // The window is mapped and viewable.
    bool Mapped(const QString& window) const;
    // The window's client area on the screen.
    QRect ClientGeometry(const QString& window) const;
    // The top-left corner of the window's client area on the screen, as the window system has it (xwininfo).
    std::optional<QPoint> ClientOrigin(const QString& window) const;
    // Where a person clicks the window's border (openbox's: the title bar on top, the close button at its
    // right end); nothing when the window is not on the screen.
    std::optional<QPoint> CloseBox(const QString& window) const { return OnTitleBar(window, true); }
    std::optional<QPoint> TitleBar(const QString& window) const { return OnTitleBar(window, false); }
    // A click at a spot of the screen, the pointer having rested there `restMs` first.
    bool ClickAt(QPoint at, int restMs = 300) const;
    // The window's border has a minimise button: the panel's border in design mode, not the one of a run
    // (the panel is not sizeable while running; one the user maximised keeps only its maximise button).
    bool HasMinimizeButton(const QString& window) const;
    // The panel window (captioned with the project's panel title, which holds no pattern characters) on the
    // screen with the border of a run or of design mode; empty when it is not (yet).
    QString Panel(bool running, const QString& title = QStringLiteral("Frontplatte")) const;
    // The window the window manager counts active; empty when none is.
    QString ActiveWindow() const;
    // The window the X server sends the keys to.
    QString KeyboardFocus() const;
    // Waits until the window `window` names (asked again each time) is the active one and has the keys: what
    // the window manager names active and where the X server sends the keys may differ for a while (a window
    // made anew for a run), and keys typed meanwhile go elsewhere.
    bool WaitActive(const std::function<QString()>& window, int limitMs) const;
    // The active window once it is another than `from` and on the screen (a window that came); empty when
    // none came within the limit.
    QString NextActive(const QString& from, int limitMs) const;
    // The editor's main window (captioned with the program's title and the project); empty when it is not on
    // the screen.
    QString MainWindow() const;
    // Stops the window manager (held) or lets it go on, as a machine too busy to let it answer does: the X
    // server goes on, a key the window manager has bound is grabbed for it, and it answers once it goes on.
    void HoldWindowManager(bool held) const;
    // Types the key into the window (activated through the window manager, as a click on it would) until
    // `done` holds. The program may put another of its windows to the front meanwhile (the panel after a
    // stop, a progress box), which then gets the key: the user would type it again.
    bool PressUntil(const std::function<QString()>& window, const QString& key,
                    const std::function<bool()>& done, int limitMs) const;
    // The X server's and the window manager's process ids, for what a busy machine holds them back (HeldBack).
    std::vector<qint64> DisplayProcesses() const { return {m_xvfb.processId(), m_openbox.processId()}; }

private:
    std::optional<QPoint> OnTitleBar(const QString& window, bool closeBox) const;

    QString m_home;
    QString m_display;
    QProcessEnvironment m_env;
    QProcess m_xvfb;
    QProcess m_openbox;
};

// A test on a display of its own: the session runs before the test body; programs on it get a home below
// `dir`.
class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override;
    // Ends the program the way a user does: Alt+F4 in its window (the window manager closes it).
    void closeWith(QProcess& process, const std::function<QString()>& window);

    QTemporaryDir dir;
    WindowManagerSession session{dir.filePath("home")};
};

} // namespace mx::test
