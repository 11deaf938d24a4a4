#pragma once
// The one road of user messages. The shell installs a handler that shows a modal box; tests install one that
// records the message and answers without blocking. Flags and results keep the Windows message-box values
// because the program's logic is written against them.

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
};

enum MsgResult : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

struct MessageRequest {
    QString text;
    QString caption;
    unsigned flags = MB_OK;
    // Shown without waiting for an answer (a box that is not modal); the call returns IDOK at once. For what
    // the run's own work tells the user: a modal box there would hold the run until someone answers.
    bool modeless = false;
};

using MessageHandler = std::function<int(const MessageRequest&)>;

// Installs the handler and returns the previous one.
MessageHandler SetMessageHandler(MessageHandler handler);

// Shows a message; without a handler it logs the text and answers IDOK (or IDYES for a question).
int ShowMessage(const QString& text, const QString& caption = QString(), unsigned flags = MB_OK);
int ShowMessage(const MessageRequest& request);

} // namespace mx
