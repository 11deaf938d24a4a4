/*
 * Gives a test its own X screen with a real window manager, and lets it watch and drive a
 * program's windows from outside. Start launches Xvfb, learns its display number, builds the
 * environment in m_env and brings up openbox there; the other queries and key presses need that to
 * have succeeded. They run short-lived command-line tools in that environment and parse their
 * text, with an empty, zero or missing value standing for no answer. Since windows change at their
 * own pace, the waiting methods poll these queries through WaitFor. The test fixture starts a
 * session in SetUp and ends the tested program through closeWith.
 */
#include "app/window_manager_session.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <signal.h>

namespace mx::test {

// Polls about every 50 ms. The condition is asked before the time is looked at, so it is tried at
// least once even with a limit of 0. The limit cannot interrupt a condition that is running: one
// that takes 2 s can make the call overrun by that much.
bool WaitFor(const std::function<bool()>& condition, int limitMs)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (condition())
            return true;
        if (t.elapsed() > limitMs)
            return false;
        // Blocks the thread without running an event loop. A QProcess notices nothing meanwhile,
        // so a condition that watches one has to call one of its waitFor functions itself.
        QThread::msleep(50);
    }
}

// Gives the standard output only of a tool that started, ended in time and exited with 0; anything
// else is nullopt. A tool that succeeds silently gives an empty string, which callers can tell
// from a failure. The limit counts separately for the start and for the run.
std::optional<QString> RunTool(const QString& program, const QStringList& args,
                               const QProcessEnvironment& env, int limitMs)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted(limitMs))
        return std::nullopt;
    if (!p.waitForFinished(limitMs)) {
        // The second wait collects the killed process, so that the QProcess is not destroyed while
        // its child still runs.
        p.kill();
        p.waitForFinished(5000);
        return std::nullopt;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

WindowManagerSession::~WindowManagerSession()
{
    // A process stopped by SIGSTOP does not act on SIGTERM until it is continued, so without this
    // a held openbox would sit out the 5 s and have to be killed.
    HoldWindowManager(false);
    // The client goes before its server: with Xvfb gone first, openbox would lose its display
    // instead of ending on request.
    for (QProcess* p : {&m_openbox, &m_xvfb}) {
        if (p->state() == QProcess::NotRunning)
            continue;
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
}

// Returns an empty string on success, otherwise the reason as text for the failure message. The
// order matters: the display number must be known before the environment is built, and openbox
// needs that environment.
QString WindowManagerSession::Start()
{
    // Looked up first so that a missing program is reported by name, not as a wait that ran out.
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return QStringLiteral("%1 is missing (scripts/setup.sh installs Xvfb, openbox, xdotool and "
                                  "x11-utils)")
                .arg(QLatin1String(tool));
    // Xvfb names the free display it took on its standard output once it accepts clients. Without
    // auto-repeat: a key the test taps is one press however long a busy machine keeps it down.
    m_xvfb.start(QStringLiteral("Xvfb"),
                 {"-displayfd", "1", "-screen", "0", Screen, "-nolisten", "tcp", "-r"});
    if (!m_xvfb.waitForStarted(kToolLimitMs))
        return QStringLiteral("Xvfb did not start");
    // The number may arrive in pieces, so it is collected up to the newline: a "9" read on its own
    // could be the first half of "99".
    QByteArray number;
    if (!WaitFor(
            [&] {
                m_xvfb.waitForReadyRead(100);
                number += m_xvfb.readAllStandardOutput();
                // An Xvfb that has ended also stops the wait, instead of using up the whole limit;
                // the empty number then leads to the error below.
                return number.contains('\n') || m_xvfb.state() == QProcess::NotRunning;
            },
            kSessionLimitMs) ||
        number.trimmed().isEmpty())
        return QStringLiteral("Xvfb named no display: ") +
               QString::fromLocal8Bit(m_xvfb.readAllStandardError());
    // "99\n" becomes ":99".
    m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

    // Starts from the surrounding environment so that PATH and the like stay. The Wayland and
    // authority entries belong to the outer desktop and could lead a tool there or offer it the
    // wrong credentials; HOME keeps the user's own openbox settings out.
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert("DISPLAY", m_display);
    m_env.remove("WAYLAND_DISPLAY");
    m_env.remove("XAUTHORITY");
    m_env.insert("HOME", m_home);
    m_openbox.setProcessEnvironment(m_env);
    // Brings the error output into readAll, so that openbox's complaints reach the failure text.
    m_openbox.setProcessChannelMode(QProcess::MergedChannels);
    // openbox owns the screen once it names its check window and what it supports, and serves it once it has
    // also loaded its theme and grabbed its keys (Alt+F4, Alt+Tab): only then does it run its start-up command.
    // On a busy machine the two lie seconds apart, and a key typed in between goes to the window with the
    // focus instead. It ends at once when it cannot open the display, which happens while a display of the
    // same number that another session just gave up still holds its socket: then it is started again.
    const QString started = QDir(m_home).filePath(QStringLiteral("openbox-started"));
    // The directory must exist before the start-up command runs, or touch could not create the
    // marker and the wait would run out.
    QDir().mkpath(m_home);
    std::optional<QString> root;
    QString said;
    int starts = 0;
    const bool managing = WaitFor(
        [&] {
            // Without an event loop state() would stay at Running after openbox died; the 1 ms
            // wait lets QProcess notice the exit. On the first pass the process was never started,
            // so this branch also does the first start.
            if (m_openbox.state() == QProcess::NotRunning || m_openbox.waitForFinished(1)) {
                said += QString::fromLocal8Bit(m_openbox.readAll());
                ++starts;
                // A marker left by an earlier start would make the new openbox look ready before
                // it has its keys.
                QFile::remove(started);
                m_openbox.start(QStringLiteral("openbox"),
                                {"--sm-disable", "--startup", "touch '" + started + "'"});
                if (!m_openbox.waitForStarted(kToolLimitMs))
                    return false;
            }
            // For a property that is not set, xprop prints no "window id", so the text is searched
            // rather than the exit code trusted. All three signs must hold in the same round.
            root = RunTool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED"}, m_env);
            return root && root->contains("window id") && root->contains("_NET_FRAME_EXTENTS") &&
                   QFile::exists(started);
        },
        kSessionLimitMs);
    if (managing) {
        // The server's first key typed through its test device switches its keyboard to that device, and a
        // client may then read the keymap anew (openbox grabbing its keys again): typed here, before any
        // program, it comes between none of the keys a test types.
        if (!Tool("xdotool", {"key", "shift"}))
            return QStringLiteral("xdotool could not type on %1").arg(m_display);
        // Polled, not asked once, because openbox may just be giving up and taking back its grabs
        // after the key above.
        if (!WaitFor([this] { return WindowManagerHasItsKeys(); }, kSessionLimitMs))
            return QStringLiteral("openbox did not grab its keys on %1: %2").arg(m_display, KeyboardState());
        return QString();
    }
    // Collects the output of the last openbox too, which the loop reads only when it finds the
    // process ended.
    said += QString::fromLocal8Bit(m_openbox.readAll());
    return QStringLiteral("openbox did not take the screen %1 (%2 starts; it said: %3; the root window: %4)")
        .arg(m_display, QString::number(starts), said, root.value_or(QStringLiteral("(no answer)")));
}

// Works on the caller's copy, so other variables it set, HOME included, are kept. The platform is
// forced to xcb because an inherited value such as offscreen would open no window on this display.
QProcessEnvironment WindowManagerSession::ProgramEnvironment(QProcessEnvironment env) const
{
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", m_display);
    env.remove("WAYLAND_DISPLAY");
    env.remove("XAUTHORITY");
    return env;
}

// A failed tool and a tool that answers "no" by its exit code both come back as nullopt. No limit
// is passed, so the default of RunTool's declaration applies.
std::optional<QString> WindowManagerSession::Tool(const QString& program, const QStringList& args) const
{
    return RunTool(program, args, m_env);
}

// The title is a regular expression, and the ids come back as decimal text, one per line. An empty
// list can also mean that xdotool itself failed.
QStringList WindowManagerSession::VisibleWindows(const QString& titlePattern) const
{
    // xdotool answers 1 when nothing matches.
    const std::optional<QString> ids = Tool("xdotool", {"search", "--onlyvisible", "--name", titlePattern});
    return ids ? ids->split('\n', Qt::SkipEmptyParts) : QStringList();
}

// Reads the NAME=value lines of xdotool's shell output. A missing value counts as 0, so a window
// that is gone gives an empty rectangle at the origin. The position is xdotool's, which counts the
// frame twice; ClientOrigin has the true corner.
QRect WindowManagerSession::Geometry(const QString& window) const
{
    const QString shell = Tool("xdotool", {"getwindowgeometry", "--shell", window}).value_or(QString());
    const auto value = [&shell](const char* name) {
        // The word boundary keeps X from matching the end of a longer name, and the optional minus
        // allows for windows partly off the screen.
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("\\b%1=(-?\\d+)").arg(QLatin1String(name))).match(shell);
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    };
    return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
}

// Collects the state of the screen as text for failure messages. The pattern "." needs at least
// one character, so windows with an empty title are not listed.
std::string WindowManagerSession::Describe() const
{
    QStringList lines;
    for (const QString& w : VisibleWindows(QStringLiteral(".")))
        lines << w + ": " + Tool("xdotool", {"getwindowname", w}).value_or(QString()).trimmed();
    // The window the X server sends keys to, beside the one the window manager counts active: keys lost in a
    // window that is active tell which of the two moved.
    const QString active = ActiveWindow();
    const QString focus = KeyboardFocus();
    return ("windows on the screen:\n" + lines.join('\n') + "\nactive: " + active + ", keyboard focus: " + focus +
            "\n" + KeyboardState())
        .toStdString();
}

namespace {

// The keys and modifiers the X server holds, Alt's modifier and whether a client holds Alt+F4 (a passive grab
// another client holds refuses this one's): the window manager's close. With "grab" as its argument it tells
// the last alone ("1" or "0").
const char* const kKeyboardScript = R"(
import ctypes, ctypes.util, sys
x = ctypes.CDLL(ctypes.util.find_library("X11"))
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XQueryKeymap.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
x.XKeycodeToKeysym.restype = ctypes.c_ulong
x.XKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int]
x.XKeysymToString.restype = ctypes.c_char_p
x.XkbGetState.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_void_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                       ctypes.c_int]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
class State(ctypes.Structure):
    _fields_ = [("group", ctypes.c_ubyte), ("locked_group", ctypes.c_ubyte), ("base_group", ctypes.c_ushort),
                ("latched_group", ctypes.c_ushort)] + [(n, ctypes.c_ubyte) for n in (
                "mods", "base_mods", "latched_mods", "locked_mods", "compat_state", "grab_mods",
                "compat_grab_mods", "lookup_mods", "compat_lookup_mods")] + [("ptr_buttons", ctypes.c_ushort)]
class ModMap(ctypes.Structure):
    _fields_ = [("max_keypermod", ctypes.c_int), ("modifiermap", ctypes.POINTER(ctypes.c_ubyte))]
x.XGetModifierMapping.restype = ctypes.POINTER(ModMap)
x.XGetModifierMapping.argtypes = [ctypes.c_void_p]
d = x.XOpenDisplay(None)
def name(code):
    sym = x.XKeysymToString(x.XKeycodeToKeysym(d, code, 0))
    return sym.decode() if sym else str(code)
refused = []
Handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
handler = Handler(lambda display, error: refused.append(1) or 0)
x.XSetErrorHandler(handler)
x.XGrabKey(d, x.XKeysymToKeycode(d, 0xffc1), 8, x.XDefaultRootWindow(d), 1, 1, 1)
x.XSync(d, 0)
grabbed = bool(refused)
if sys.argv[1:] == ["grab"]:
    print(int(grabbed))
    sys.exit(0)
keys = ctypes.create_string_buffer(32)
x.XQueryKeymap(d, keys)
down = [name(code) for code in range(8, 256) if keys.raw[code // 8] & (1 << (code % 8))]
s = State()
x.XkbGetState(d, 0x100, ctypes.byref(s))
m = x.XGetModifierMapping(d).contents
alt = [name(m.modifiermap[3 * m.max_keypermod + i]) for i in range(m.max_keypermod) if m.modifiermap[3 * m.max_keypermod + i]]
print("keys down: %s; modifiers 0x%x (locked 0x%x, latched 0x%x), group %d; Mod1: %s; Alt+F4 %s"
      % (" ".join(down) or "none", s.mods, s.locked_mods, s.latched_mods, s.group, " ".join(alt) or "none",
         "grabbed by the window manager" if grabbed else "grabbed by nobody"))
)";

} // namespace

namespace {

// Maps an override-redirect window of the cover colour over the area given as x y width height and, once the
// X server has painted it, takes it away again.
const char* const kCoverScript = R"(
import ctypes, ctypes.util, sys
x = ctypes.CDLL(ctypes.util.find_library("X11"))
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
class Attributes(ctypes.Structure):
    _fields_ = [("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
                ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("cursor", ctypes.c_ulong)]
x.XChangeWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.POINTER(Attributes)]
for f in ("XMapRaised", "XUnmapWindow", "XDestroyWindow", "XClearWindow"):
    getattr(x, f).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(1)
left, top, width, height = map(int, sys.argv[1:5])
w = x.XCreateSimpleWindow(d, x.XDefaultRootWindow(d), left, top, width, height, 0, 0, 0xFF00FF)
a = Attributes()
a.override_redirect = 1
x.XChangeWindowAttributes(d, w, 1 << 9, ctypes.byref(a))
x.XMapRaised(d, w)
x.XClearWindow(d, w)
x.XSync(d, 0)
x.XUnmapWindow(d, w)
x.XDestroyWindow(d, w)
x.XSync(d, 0)
)";

} // namespace

// Combines xwininfo's client rectangle with the frame widths the window manager publishes. Returns
// nullopt when either tool fails, for example because the window has closed.
std::optional<OnScreen> WindowManagerSession::Seen(const QString& window) const
{
    const std::optional<QString> info = Tool("xwininfo", {"-id", window});
    const std::optional<QString> props =
        Tool("xprop", {"-id", window, "_NET_FRAME_EXTENTS", "_NET_WM_STATE"});
    if (!info || !props)
        return std::nullopt;
    auto value = [&](const char* name) {
        const QRegularExpressionMatch m =
            QRegularExpression(QString::fromLatin1(name) + ":\\s*(-?\\d+)").match(*info);
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    };
    // Stay 0 for a window without published extents, whose outer rectangle is then the same as its
    // client area.
    int left = 0, right = 0, top = 0, bottom = 0;
    const QRegularExpressionMatch extents =
        QRegularExpression("_NET_FRAME_EXTENTS\\(CARDINAL\\) = (\\d+), (\\d+), (\\d+), (\\d+)").match(*props);
    if (extents.hasMatch()) {
        left = extents.captured(1).toInt();
        right = extents.captured(2).toInt();
        top = extents.captured(3).toInt();
        bottom = extents.captured(4).toInt();
    }
    // The text after the separator is the list of states; when the property is not set the
    // separator is missing and the result is empty.
    const QString state = props->section("_NET_WM_STATE(ATOM) =", 1).trimmed();
    const QRect client(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
                       value("Height"));
    // The extents come as left, right, top, bottom. A client of 400 x 300 at (101, 124) with 1, 1,
    // 20, 5 gives an outer rectangle of 402 x 325 at (100, 104).
    return OnScreen{client.adjusted(-left, -top, right, bottom), state, client};
}

// Has its own process instead of using Tool, because RunTool decodes the output as text and would
// spoil the PNG bytes. When import fails there is no picture to decode, so the caller gets a null
// image, as after a timeout.
QImage WindowManagerSession::Grab(const QString& window) const
{
    QProcess grab;
    grab.setProcessEnvironment(m_env);
    grab.start(QStringLiteral("import"), {"-silent", "-window", window, "png:-"});
    if (!grab.waitForFinished(kToolLimitMs)) {
        grab.kill();
        grab.waitForFinished(5000);
        return {};
    }
    return QImage::fromData(grab.readAllStandardOutput(), "PNG");
}

// Once the cover is gone the X server sends Expose events to the windows below, which must paint
// the area again; what they leave out may keep the cover's colour. With -c the script's arguments
// start at sys.argv[1], so the order x, y, width, height must match it.
bool WindowManagerSession::CoverAndUncover(const QRect& area) const
{
    return Tool("python3",
                {"-c", QString::fromLatin1(kCoverScript), QString::number(area.x()),
                 QString::number(area.y()), QString::number(area.width()), QString::number(area.height())})
        .has_value();
}

// Never empty-handed: when the script fails a fixed text takes its place, so callers can put the
// result straight into a message.
QString WindowManagerSession::KeyboardState() const
{
    // A key or modifier the server still holds, or a locked one, turns every later key into another; a window
    // manager without its keys leaves them to the window with the focus.
    return Tool("python3", {"-c", QString::fromLatin1(kKeyboardScript)})
        .value_or(QStringLiteral("keys: unknown"))
        .trimmed();
}

// The script tries to grab Alt+F4 itself, and a refusal means that another client has it. If the
// try succeeds, the grab ends with the script's connection. A script that fails counts as no,
// which makes Start ask again.
bool WindowManagerSession::WindowManagerHasItsKeys() const
{
    return Tool("python3", {"-c", QString::fromLatin1(kKeyboardScript), "grab"}).value_or(QString()).trimmed() ==
           QLatin1String("1");
}

// IsViewable means that the window and all its ancestors are mapped. "IsUnMapped" and
// "IsUnviewable" do not contain that word, and a window that is gone gives an empty text.
bool WindowManagerSession::Mapped(const QString& window) const
{
    return Tool("xwininfo", {"-id", window}).value_or(QString()).contains("IsViewable");
}

// Unlike Geometry it tells an unknown position from a real (0, 0): if either coordinate is missing
// there is no result.
std::optional<QPoint> WindowManagerSession::ClientOrigin(const QString& window) const
{
    const QString info = Tool("xwininfo", {"-id", window}).value_or(QString());
    const auto x = QRegularExpression(QStringLiteral("Absolute upper-left X:\\s*(-?\\d+)")).match(info);
    const auto y = QRegularExpression(QStringLiteral("Absolute upper-left Y:\\s*(-?\\d+)")).match(info);
    if (!x.hasMatch() || !y.hasMatch())
        return std::nullopt;
    return QPoint(x.captured(1).toInt(), y.captured(1).toInt());
}

// Parses the same xdotool output as Geometry, so the position has the same offset and a vanished
// window again gives zeros.
QRect WindowManagerSession::ClientGeometry(const QString& window) const
{
    const QString shell = Tool("xdotool", {"getwindowgeometry", "--shell", window}).value_or(QString());
    const auto value = [&shell](const char* name) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("\\b%1=(-?\\d+)").arg(QLatin1String(name))).match(shell);
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    };
    return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
}

// Finds a point to click on the title bar, which lies outside the client area and so has to be
// worked out from the frame extents. Without four extents there is no bar to aim at, and the
// result is nullopt.
std::optional<QPoint> WindowManagerSession::OnTitleBar(const QString& window, bool closeBox) const
{
    // xwininfo's absolute corner is the client's (xdotool's counts the frame twice).
    const std::optional<QString> shape = Tool("xwininfo", {"-id", window});
    const std::optional<QString> frame = Tool("xprop", {"-id", window, "_NET_FRAME_EXTENTS"});
    if (!shape || !frame || !frame->contains('='))
        return std::nullopt;
    const auto value = [&](const char* key) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(key))).match(*shape);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    const QStringList extents = frame->section('=', 1).split(',', Qt::SkipEmptyParts);
    if (extents.size() != 4)
        return std::nullopt;
    // Extents are left, right, top, bottom. With a client 400 wide at (101, 124) and extents 1, 1,
    // 20, 5 the close button is at x = 101 + 400 + 1 - 10 = 492, the middle of the bar at x = 301,
    // both at y = 124 - 10 = 114.
    const int right = extents[1].trimmed().toInt(), top = extents[2].trimmed().toInt();
    const int x = value("Absolute upper-left X"), width = value("Width");
    // The close button is as wide as the title bar is high; the middle of the bar holds only the title.
    return QPoint(closeBox ? x + width + right - top / 2 : x + width / 2,
                  value("Absolute upper-left Y") - top / 2);
}

// One xdotool call moves, rests and clicks, so no other tool start comes in between. The rest is
// given in seconds, 250 ms becoming "0.25", and counts against the tool's time limit. True means
// that the click was sent, not that a window took it.
bool WindowManagerSession::ClickAt(QPoint at, int restMs) const
{
    return Tool("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "sleep",
                            QString::number(restMs / 1000.0), "click", "1"})
        .has_value();
}

bool WindowManagerSession::HasMinimizeButton(const QString& window) const
{
    // _MOTIF_WM_HINTS = flags, functions, decorations, ...; decoration bit 0x20 is the minimise button.
    const std::optional<QString> hints = Tool("xprop", {"-id", window, "_MOTIF_WM_HINTS"});
    if (!hints || !hints->contains('='))
        return false;
    const QStringList values = hints->section('=', 1).split(',', Qt::SkipEmptyParts);
    if (values.size() < 3)
        return false;
    bool ok = false;
    // Base 16 accepts the 0x that xprop prints. 0x7a has bit 0x20 set and gives true, 0x5a does
    // not. Missing or unreadable hints give false, just like a window without the button.
    const uint decorations = values[2].trimmed().toUInt(&ok, 16);
    return ok && (decorations & 0x20) != 0;
}

// Tells windows of the same title apart by their minimise button: when running, the one without it
// is wanted, otherwise the one with it. The title goes into the pattern as it is, so characters
// special to regular expressions keep their meaning.
QString WindowManagerSession::Panel(bool running, const QString& title) const
{
    for (const QString& w : VisibleWindows(QLatin1Char('^') + title + QLatin1Char('$')))
        if (HasMinimizeButton(w) != running)
            return w;
    return QString();
}

QString WindowManagerSession::ActiveWindow() const
{
    return Tool("xdotool", {"getactivewindow"}).value_or(QString()).trimmed();
}

// With -f xdotool names the window that really has the focus; otherwise it climbs to a parent that
// has a window class.
QString WindowManagerSession::KeyboardFocus() const
{
    return Tool("xdotool", {"getwindowfocus", "-f"}).value_or(QString()).trimmed();
}

// The window is looked up anew in each round, since it may not exist yet or may be replaced. Both
// the window manager's and the X server's view must agree, as keys sent before the focus has moved
// would go elsewhere.
bool WindowManagerSession::WaitActive(const std::function<QString()>& window, int limitMs) const
{
    return WaitFor(
        [&] {
            const QString w = window();
            // Without the empty check, a missing window would equal the empty answer of a failed
            // query and count as active.
            return !w.isEmpty() && ActiveWindow() == w && KeyboardFocus() == w;
        },
        limitMs);
}

// Waits for the activation to move on from the given window to one that is also mapped. An empty
// result means that the active window was still the old one, or that there was none, when the time
// ran out.
QString WindowManagerSession::NextActive(const QString& from, int limitMs) const
{
    QString came;
    WaitFor(
        [&] {
            came = ActiveWindow();
            return !came.isEmpty() && came != from && Mapped(came);
        },
        limitMs);
    return came != from ? came : QString();
}

// Insists on exactly one match; with two main windows open, either choice would be arbitrary, so
// the result is empty as when there is none.
QString WindowManagerSession::MainWindow() const
{
    const QStringList found = VisibleWindows(QStringLiteral("^Marlivox 4\\.0 - "));
    return found.size() == 1 ? found.first() : QString();
}

// Freezes or continues openbox, so a test can see what happens while window requests go
// unanswered. The state check matters: processId() is 0 for a process that is not running, and
// kill with 0 signals the whole process group of the test. Continuing a process that was not
// stopped changes nothing.
void WindowManagerSession::HoldWindowManager(bool held) const
{
    if (m_openbox.state() == QProcess::Running)
        ::kill(static_cast<pid_t>(m_openbox.processId()), held ? SIGSTOP : SIGCONT);
}

// Types the key again at intervals, because a single press can be lost while the focus moves. The
// key may therefore arrive more than once, so it must suit a repeat. Nothing is typed when the
// goal is already reached, and a round without a window only waits.
bool WindowManagerSession::PressUntil(const std::function<QString()>& window, const QString& key,
                                      const std::function<bool()>& done, int limitMs) const
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        if (const QString w = window(); !w.isEmpty())
            Tool("xdotool", {"windowactivate", "--sync", w, "key", key});
        // The result is not needed: the loop condition asks again, and the wait only sets the
        // pause before the next press.
        WaitFor(done, kRetypeAfterMs);
    }
    return true;
}

void WindowManagerTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.filePath("home/run"));
    QFile::setPermissions(dir.filePath("home/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString why = session.Start();
    // Not a skip: without the window manager this behaviour goes untested.
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
}

// Ends the program as a user would and checks that it did not crash; the exit code is not looked
// at.
void WindowManagerTest::closeWith(QProcess& process, const std::function<QString()>& window)
{
    const bool ended = session.PressUntil(
        window, QStringLiteral("alt+F4"),
        [&] { return process.state() == QProcess::NotRunning || process.waitForFinished(100); }, kEndLimitMs);
    if (!ended) {
        // Describe has to run before the kill, while the windows that stayed open can still be
        // listed. A killed process then fails the exit status check below as well.
        ADD_FAILURE() << "the program did not end after Alt+F4\n" << session.Describe();
        process.kill();
        process.waitForFinished(5000);
    }
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
}

} // namespace mx::test
