/*
 * Swaps the program's message handler for one that records each request and returns an answer at
 * once.
 */
#include "support/message_capture.h"

namespace mx::test {

MessageCapture::MessageCapture()
{
    m_previous = SetMessageHandler([this](const MessageRequest& r) {
        m_messages.push_back(r);
        if (!m_answers.empty()) {
            int a = m_answers.front();
            m_answers.pop_front();
            return a;
        }
        // The low four bits select the buttons, so icon flags above them do not disturb the
        // comparison.
        const unsigned buttons = r.flags & 0xF;
        return (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) ? int(IDYES) : int(IDOK);
    });
}

// Nested captures must end in reverse order.
MessageCapture::~MessageCapture() { SetMessageHandler(std::move(m_previous)); }

void MessageCapture::installGlobal()
{
    static MessageCapture* global = new MessageCapture();
    (void)global;
}

} // namespace mx::test
