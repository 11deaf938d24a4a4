#pragma once
// Records every user message while alive and answers from a queue (IDOK/IDYES when the queue is empty).

#include <deque>
#include <vector>

#include "platform/message.h"

namespace mx::test {

class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    void answer(int result) { m_answers.push_back(result); }
    const std::vector<MessageRequest>& messages() const { return m_messages; }
    bool empty() const { return m_messages.empty(); }
    QString lastText() const { return m_messages.empty() ? QString() : m_messages.back().text; }
    void clear() { m_messages.clear(); }

    // A process-wide capture so no test blocks on a box it did not expect.
    static void installGlobal();

private:
    std::vector<MessageRequest> m_messages;
    std::deque<int> m_answers;
    MessageHandler m_previous;
};

} // namespace mx::test
