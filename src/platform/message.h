#pragma once
// The one road of user messages. The shell installs a handler that shows a modal box; tests install one that
// records the message and answers without blocking. Flags and results keep the Windows message-box values
// because the program's logic is written against them.
//
// While a run is on, starting or stopping, nobody may be made to wait: a notice asked for then is told as the
// run's message (a box that is not modal, in the log as well, each cause once per run; one that answers a
// user's own key or click between the steps once while its box stands), and a question asked with AskMessage
// stands without holding anything; its answer comes later.

#include <functional>

#include <QString>

namespace mx {

enum MsgFlags : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100, // the second button (No) is the default: Enter keeps what a Yes would destroy
};

enum MsgResult : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// What a handler returns for a question shown without waiting: the answer goes to `answered` when it comes.
constexpr int kAnswerLater = 0;

struct MessageRequest {
    QString text{};
    QString caption{};
    unsigned flags = MB_OK;
    // Shown without waiting for an answer (a box that is not modal); the call returns IDOK at once. For what
    // the run's own work tells the user: a modal box there would hold the run until someone answers.
    bool modeless = false;
    // What the message stands for: one failing operation of one element or device (MessageCause). A run tells
    // each cause once, also when its texts differ (a time or a file name in them). Empty: the reporter at work
    // and the caption (SetMessageReporterQuery), else caption and text.
    QString cause{};
    // A question shown without waiting hands its answer here (AskMessage sets it).
    std::function<void(int)> answered{};
    // The run a result belongs to that comes back after a while (TellingRun() when its work was handed over);
    // 0: the run told now. A cause its run told, or a later run told since, is not told again.
    unsigned run = 0;
};

using MessageHandler = std::function<int(const MessageRequest&)>;

// Installs the handler and returns the previous one.
MessageHandler SetMessageHandler(MessageHandler handler);

// Shows a message; without a handler it logs the text and answers IDOK (or IDYES for a question).
int ShowMessage(const QString& text, const QString& caption = QString(), unsigned flags = MB_OK);
int ShowMessage(const MessageRequest& request);

// Asks a question whose answer continues in `answered`. Outside a run the box is modal and `answered` runs
// before the call returns; during a run the question stands without holding the run, `answered` runs once it
// is answered (never while the same question still stands unanswered: asked again, it is not shown twice),
// and the caller's continuation checks that what it would do still applies.
void AskMessage(MessageRequest request, std::function<void(int)> answered);

// A cause made of who reports (an element, a device) and what failed.
QString MessageCause(const void* who, const char* operation);

// A message about a file names who tells it (an element or component; empty for the program itself), what
// failed, the file by its full name as it stands on the disk and, when known, why:
// "<who>: <what>\n<file>\n<why>".
QString FileMessageText(const QString& who, const QString& what, const QString& file, const QString& why = {});
// The file as a message names it: the path cleaned, without a separator after its last name.
QString FileNameForMessage(const QString& path);

// Where the run is when a message is asked for: none, between its steps (an event), or inside a step, a tick,
// its start or its stop.
enum class RunMoment { None, Between, Inside };
using RunMomentQuery = std::function<RunMoment()>;
// The run control's answer (core/run_state.h InstallRunMessages); returns the previous one. Without one no
// message counts as the run's.
RunMomentQuery SetRunMomentQuery(RunMomentQuery query);

// Who is at work when a message is asked for: the element being stepped, ticked, started or stopped, or the
// element or worker whose action is under way (core/run_state.h InstallRunMessages); nullptr for nobody. A run's
// message whose caller names no cause is that reporter's, so that no caller can forget it. Returns the previous
// query.
using MessageReporterQuery = std::function<const void*()>;
MessageReporterQuery SetMessageReporterQuery(MessageReporterQuery query);

// A message of the run's own work: shown not modal, logged, and each cause once per run (its `run`).
void TellRunMessage(MessageRequest request);
// A run starts: what it tells is new.
void ForgetToldRunMessages();
// The run whose messages are told now (counted by ForgetToldRunMessages, from 1): work whose result comes back
// later names it in its request.
unsigned TellingRun();

} // namespace mx
