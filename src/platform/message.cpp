#include "platform/message.h"

#include <map>
#include <set>

#include <QDebug>
#include <QDir>
#include <QGuiApplication>

namespace mx {

namespace {
MessageHandler& handlerSlot()
{
    static MessageHandler handler;
    return handler;
}
RunMomentQuery& runMomentSlot()
{
    static RunMomentQuery query;
    return query;
}
MessageReporterQuery& reporterSlot()
{
    static MessageReporterQuery query;
    return query;
}
// The causes told, each with the last run that told it, and the questions that stand unanswered.
std::map<QString, unsigned>& toldCauses()
{
    static std::map<QString, unsigned> told;
    return told;
}
std::set<QString>& standingQuestions()
{
    static std::set<QString> standing;
    return standing;
}

QString keyOf(const MessageRequest& request)
{
    if (!request.cause.isEmpty())
        return request.cause;
    return QLatin1Char('\x01') + request.caption + QLatin1Char('\x01') + request.text;
}

// A notice without a cause is its reporter's: a program name or a time in its text makes no second box.
void giveReporterCause(MessageRequest& request)
{
    if (!request.cause.isEmpty() || !reporterSlot())
        return;
    if (const void* who = reporterSlot()())
        request.cause = MessageCause(who, "notice") + QLatin1Char('\x01') + request.caption;
}

bool isQuestion(unsigned flags)
{
    const unsigned buttons = flags & 0xF;
    return buttons == MB_YESNO || buttons == MB_YESNOCANCEL || buttons == MB_OKCANCEL;
}

void logMessage(const MessageRequest& request)
{
    qWarning().noquote() << (request.caption.isEmpty() ? QString() : request.caption + QStringLiteral(": ")) +
                                request.text;
}

// The handler's answer; without a handler (nobody to show it to) the message went to the log already.
int deliverLogged(const MessageRequest& request)
{
    if (handlerSlot())
        return handlerSlot()(request);
    if (!isQuestion(request.flags))
        return IDOK;
    // Nobody answers a question that does not wait: the unattended program does not do what it asks about.
    if (request.modeless)
        return (request.flags & 0xF) == MB_OKCANCEL ? IDCANCEL : IDNO;
    return (request.flags & 0xF) == MB_OKCANCEL ? IDOK : IDYES;
}

int deliver(const MessageRequest& request)
{
    if (!handlerSlot())
        logMessage(request);
    return deliverLogged(request);
}

// A message asked for now is the run's: inside its work always; between its steps unless a modal dialog the
// user opened stands (its own messages belong to that dialog and are answered there).
RunMoment runMoment()
{
    return runMomentSlot() ? runMomentSlot()() : RunMoment::None;
}

bool runMessageNow()
{
    const RunMoment moment = runMoment();
    if (moment == RunMoment::Inside)
        return true;
    return moment == RunMoment::Between && !QGuiApplication::modalWindow();
}

// Counts the runs' fresh starts of what they tell: a box closed after its run must not forget a cause of the next.
unsigned& toldGeneration()
{
    static unsigned generation = 1;
    return generation;
}

// Shows a run's notice whose cause is told: `again` lets the cause be told anew once its box is closed.
void tell(MessageRequest request, bool again)
{
    // A notice: nothing in a run waits for an answer.
    request.flags &= ~0xFu;
    request.answered = nullptr;
    giveReporterCause(request);
    const QString key = keyOf(request);
    // Once per run; a result that comes back after its run is not told when that run, or one since, told it.
    const unsigned run = request.run != 0 ? request.run : toldGeneration();
    const auto [told, first] = toldCauses().try_emplace(key, run);
    if (!first) {
        if (told->second >= run)
            return;
        told->second = run;
    }
    request.modeless = true;
    if (again)
        request.answered = [key, run](int) {
            const auto at = toldCauses().find(key);
            if (at != toldCauses().end() && at->second == run && run == toldGeneration())
                toldCauses().erase(at);
        };
    // Nobody may be there to read the box (an unattended program): the log has it too.
    logMessage(request);
    deliverLogged(request);
}

} // namespace

MessageHandler SetMessageHandler(MessageHandler handler)
{
    MessageHandler old = std::move(handlerSlot());
    handlerSlot() = std::move(handler);
    return old;
}

int ShowMessage(const QString& text, const QString& caption, unsigned flags)
{
    return ShowMessage(MessageRequest{text, caption, flags});
}

int ShowMessage(const MessageRequest& request)
{
    if (!request.modeless && !isQuestion(request.flags) && runMessageNow()) {
        // What a user's own action is told between the steps (a key, a click on the panel) is told again at
        // the next try once its box was closed; while the box stands, trying again adds none.
        tell(request, runMoment() == RunMoment::Between);
        return IDOK;
    }
    return deliver(request);
}

void AskMessage(MessageRequest request, std::function<void(int)> answered)
{
    if (!runMessageNow()) {
        request.modeless = false;
        request.answered = nullptr;
        const int answer = deliver(request);
        if (answered)
            answered(answer);
        return;
    }
    const QString key = keyOf(request);
    if (!standingQuestions().insert(key).second)
        return;
    request.modeless = true;
    request.answered = [key, answered = std::move(answered)](int answer) {
        standingQuestions().erase(key);
        if (answered)
            answered(answer);
    };
    logMessage(request);
    const int answer = deliverLogged(request);
    if (answer != kAnswerLater)
        request.answered(answer);
}

QString MessageCause(const void* who, const char* operation)
{
    return QString::number(reinterpret_cast<quintptr>(who), 16) + QLatin1Char(' ') + QLatin1String(operation);
}

QString FileNameForMessage(const QString& path)
{
    return path.isEmpty() ? path : QDir::toNativeSeparators(QDir::cleanPath(path));
}

QString FileMessageText(const QString& who, const QString& what, const QString& file, const QString& why)
{
    QString text = who.isEmpty() ? what : who + QStringLiteral(": ") + what;
    if (!file.isEmpty())
        text += QLatin1Char('\n') + FileNameForMessage(file);
    if (!why.isEmpty())
        text += QLatin1Char('\n') + why;
    return text;
}

RunMomentQuery SetRunMomentQuery(RunMomentQuery query)
{
    RunMomentQuery old = std::move(runMomentSlot());
    runMomentSlot() = std::move(query);
    return old;
}

MessageReporterQuery SetMessageReporterQuery(MessageReporterQuery query)
{
    MessageReporterQuery old = std::move(reporterSlot());
    reporterSlot() = std::move(query);
    return old;
}

void TellRunMessage(MessageRequest request)
{
    tell(std::move(request), false);
}

void ForgetToldRunMessages()
{
    ++toldGeneration();
}

unsigned TellingRun()
{
    return toldGeneration();
}

} // namespace mx
