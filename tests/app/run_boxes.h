#pragma once
// Projects whose run shows a box by itself over the panel, and the person's hand on such a box, for the tests
// of what the user does around it. Each project is written with its panel window at 40,60 500x350, a switch
// and its LED on the panel.

#include <string>

#include <QPoint>
#include <QString>
#include <QStringList>

namespace mx::test {

class WindowManagerSession;

// A power-on reset drives an e-mail component's "|SND" towards a server on 127.0.0.1 at `port`, from
// anlage@example.org to leitstand@example.org, with the text "Der Behälter ist voll." and ".Punkt am
// Zeilenanfang" and `attachment`; in the compiled program (comp.mod at `path`) a stop component ends the run
// in the step of the edge.
void WriteMailProject(const QString& path, int port, const QString& attachment, bool compiled);
// `folder`/Start.prj: the run's start cannot make its recorder's file (a folder stands in its place).
void WriteStartBoxProject(const QString& folder);
// `folder`/Stop.prj: the run's stop cannot write the run-state file (a counter's count; a folder stands in
// its place).
void WriteStopBoxProject(const QString& folder);

// A person's pause before a key or a click in the box, and before the next key.
constexpr int kPersonsPauseMs = 300;

// The box on the screen: the one window titled with the program's title alone; empty when there is not
// exactly one.
QString RunBox(const WindowManagerSession& session);
// Waits for the box and puts the person in it, as a click on it does; the box once it has the keys, else
// empty.
QString EnterRunBox(const WindowManagerSession& session, int limitMs);
// Which window is active and what is on the screen, for a failure's message.
std::string ActiveWindowText(const WindowManagerSession& session);

// A click as xdotool's arguments: at a spot of the screen, or of the window given, the pointer resting there
// first for `restMs`.
QStringList ClickArgs(QPoint at, int restMs, const QString& window = QString());

enum class BoxClose { Return, Escape, AltF4, CloseBox, OkButton };
// The person's close of the box as xdotool's arguments, its spots taken now.
QStringList BoxCloseArgs(const WindowManagerSession& session, BoxClose way, const QString& box);

} // namespace mx::test
