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
    if (handlerSlot())
        return handlerSlot()({text, caption, flags});
    qWarning().noquote() << (caption.isEmpty() ? QString() : caption + QStringLiteral(": ")) + text;
    const unsigned buttons = flags & 0xF;
    return (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) ? IDYES : IDOK;
}

} // namespace mx
