#include "platform/message.h"

#include <QDebug>

namespace mx {

namespace {
MessageHandler& handlerSlot()
{
    static MessageHandler handler;
    return handler;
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
    if (handlerSlot())
        return handlerSlot()(request);
    qWarning().noquote() << (request.caption.isEmpty() ? QString() : request.caption + QStringLiteral(": ")) +
                                request.text;
    const unsigned buttons = request.flags & 0xF;
    return (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) && !request.modeless ? IDYES : IDOK;
}

} // namespace mx
