/*
 * Serves text items to other programs over the session bus and holds conversations with programs
 * that do the same. On the serving side, one static state owns the provider callbacks and a
 * virtual object per topic, which answers Open, Request and Poke; changes go out as Advise
 * signals. On the client side, a DdeConversation opens with a blocking call, subscribes to Advise
 * and keeps the latest text of each linked item in a map. Both sides derive bus names and paths
 * through the same cleaning function, so they meet at the same address.
 */
#include "platform/dde_bus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFileInfo>

namespace mx {

namespace {

constexpr int kCallTimeoutMs = 1000;
// A partner that let a call time out is not waited for again before this has passed.
constexpr std::int64_t kSilentForMs = 3000;

// Milliseconds since the first call, from a timer rather than the wall clock, so that setting the
// system time neither stretches nor cuts short a partner's silent period.
std::int64_t steadyMs()
{
    static const QElapsedTimer since = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return since.elapsed();
}

// Gives a valid bus name or path element: "a b" becomes "a_b", "2nd" becomes "_2nd" and an empty
// text "_". Different names can end up the same, as "a b" and "a-b" do.
QString cleanElement(const QString& s)
{
    QString out;
    for (QChar c : s)
        out += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('_') ? c : QLatin1Char('_');
    if (out.isEmpty() || out[0].isDigit())
        out.prepend(QLatin1Char('_'));
    return out;
}

// Answers the method calls for one topic. It keeps the topic as originally written, since the
// callbacks get that and not the cleaned path. The provider is held by reference and must outlive
// the object; the static service state sees to that.
class TopicObject : public QDBusVirtualObject {
public:
    TopicObject(QString topic, const DdeItemProvider& provider) : m_topic(std::move(topic)), m_provider(provider)
    {
    }

    bool handleMessage(const QDBusMessage& msg, const QDBusConnection& connection) override
    {
        if (msg.type() != QDBusMessage::MethodCallMessage)
            return false;
        // D-Bus allows a method call without an interface, so an empty one is accepted.
        if (!msg.interface().isEmpty() && msg.interface() != QLatin1String(kDdeInterface))
            return false;
        const QList<QVariant> args = msg.arguments();
        const QString member = msg.member();
        if (member == QLatin1String("Open")) {
            // The reply itself is what tells a partner that the topic exists;
            // DdeConversation::Open looks only at the reply's type.
            connection.send(msg.createReply(QVariant(true)));
            return true;
        }
        if (member == QLatin1String("Request") && args.size() == 1) {
            QString text;
            if (m_provider.request && m_provider.request(m_topic, args[0].toString(), text))
                connection.send(msg.createReply(QVariant(text)));
            else
                connection.send(msg.createErrorReply(QStringLiteral("dde.Error.NoItem"),
                                                     QStringLiteral("no such item")));
            return true;
        }
        if (member == QLatin1String("Poke") && args.size() == 2) {
            if (m_provider.poke && m_provider.poke(m_topic, args[0].toString(), args[1].toString()))
                connection.send(msg.createReply());
            else
                connection.send(msg.createErrorReply(QStringLiteral("dde.Error.NoItem"),
                                                     QStringLiteral("no such item")));
            return true;
        }
        // An unknown method or a wrong number of arguments is left to Qt, which answers with a
        // D-Bus error.
        return false;
    }

    QString introspect(const QString&) const override
    {
        return QStringLiteral("<interface name=\"dde.Conversation\">"
                              "<method name=\"Open\"><arg type=\"b\" direction=\"out\"/></method>"
                              "<method name=\"Request\"><arg name=\"item\" type=\"s\" direction=\"in\"/>"
                              "<arg type=\"s\" direction=\"out\"/></method>"
                              "<method name=\"Poke\"><arg name=\"item\" type=\"s\" direction=\"in\"/>"
                              "<arg name=\"text\" type=\"s\" direction=\"in\"/></method>"
                              "<signal name=\"Advise\"><arg name=\"item\" type=\"s\"/>"
                              "<arg name=\"text\" type=\"s\"/></signal>"
                              "</interface>");
    }

private:
    QString m_topic;
    const DdeItemProvider& m_provider;
};

struct ServiceState {
    QString service;
    DdeItemProvider provider;
    std::vector<std::unique_ptr<TopicObject>> topics;
    QStringList paths;
};

ServiceState& State()
{
    static ServiceState s;
    return s;
}

QDBusConnection Bus()
{
    return QDBusConnection::sessionBus();
}

} // namespace

QString DdeBusName(const QString& service)
{
    return QStringLiteral("dde.") + cleanElement(service);
}

QString DdeObjectPath(const QString& topic)
{
    return QLatin1Char('/') + cleanElement(topic);
}

bool DdeBusAvailable()
{
    // libdbus would otherwise try to start a bus of its own through the X server.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return Bus().isConnected();
    // Without an address variable, the bus socket in the user's runtime folder is the other sign
    // that a bus is already running.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/bus")))
        return false;
    return Bus().isConnected();
}

bool StartDdeService(const QString& service, const QStringList& topics, DdeItemProvider provider)
{
    StopDdeService();
    if (!DdeBusAvailable())
        return false;
    ServiceState& s = State();
    // The provider goes into the static state before any topic is registered, because the topic
    // objects refer to it there.
    s.provider = std::move(provider);
    QDBusConnection bus = Bus();
    for (const QString& topic : topics) {
        auto obj = std::make_unique<TopicObject>(topic, s.provider);
        const QString path = DdeObjectPath(topic);
        // A topic whose path cannot be registered is skipped, its object is freed, and the service
        // still starts with the others.
        if (bus.registerVirtualObject(path, obj.get(), QDBusConnection::SingleNode)) {
            s.paths << path;
            s.topics.push_back(std::move(obj));
        }
    }
    // The name is claimed last, so a partner that finds the service also finds its topics. On
    // failure the topics are withdrawn again; the stored service name is still empty then, so
    // StopDdeService does not try to give up a name it never got.
    if (!bus.registerService(DdeBusName(service))) {
        StopDdeService();
        return false;
    }
    s.service = service;
    return true;
}

void StopDdeService()
{
    ServiceState& s = State();
    if (DdeBusAvailable()) {
        QDBusConnection bus = Bus();
        // The paths leave the bus before the topic objects behind them are destroyed below.
        for (const QString& p : s.paths)
            bus.unregisterObject(p);
        if (!s.service.isEmpty())
            bus.unregisterService(DdeBusName(s.service));
    }
    s.paths.clear();
    s.topics.clear();
    s.service.clear();
}

QString DdeServiceName()
{
    return State().service;
}

void AdviseDdeItem(const QString& topic, const QString& item, const QString& text)
{
    if (State().service.isEmpty())
        return;
    // The signal names no receiver: each conversation subscribed to this topic gets it and picks
    // out its own items.
    QDBusMessage signal = QDBusMessage::createSignal(DdeObjectPath(topic), QLatin1String(kDdeInterface),
                                                     QStringLiteral("Advise"));
    signal << item << text;
    Bus().send(signal);
}

// ---- conversations

DdeConversation::DdeConversation(QString service, QString topic)
    : m_service(std::move(service)), m_topic(std::move(topic))
{
}

DdeConversation::~DdeConversation()
{
    Close();
}

// Closes an earlier conversation first, so it also serves to reconnect. Links made before or
// during an earlier conversation are kept in the map and requested afresh here.
bool DdeConversation::Open()
{
    Close();
    if (!DdeBusAvailable())
        return false;
    QDBusConnection bus = Bus();
    const QString name = DdeBusName(m_service);
    const QString path = DdeObjectPath(m_topic);
    const QDBusMessage reply =
        call(QDBusMessage::createMethodCall(name, path, QLatin1String(kDdeInterface), QStringLiteral("Open")));
    if (reply.type() != QDBusMessage::ReplyMessage)
        return false;
    // Link sends its request only when this is set. Subscribing to Advise also comes before the
    // requests below, so a change that falls between the two is not missed.
    m_open = true;
    bus.connect(name, path, QLatin1String(kDdeInterface), QStringLiteral("Advise"), this,
                SLOT(advised(QString, QString)));
    m_watcher = std::make_unique<QDBusServiceWatcher>(name, bus, QDBusServiceWatcher::WatchForUnregistration);
    connect(m_watcher.get(), &QDBusServiceWatcher::serviceUnregistered, this, &DdeConversation::partnerGone);
    // Link finds the existing entry and adds none, so the map can be walked meanwhile.
    for (auto& [item, text] : m_linked)
        Link(item);
    return true;
}

// Blocks for up to kCallTimeoutMs. If a call times out at 5000 ms, calls until 8000 ms get an
// error at once without reaching the bus, and these local errors do not extend the period. Other
// errors, such as an unknown item, do not mark the partner as silent. The mark outlasts Close, so
// Open fails during that period too.
QDBusMessage DdeConversation::call(const QDBusMessage& message)
{
    if (steadyMs() < m_silentUntilMs)
        return message.createErrorReply(QDBusError::NoReply, QStringLiteral("The partner does not answer."));
    const QDBusMessage reply = Bus().call(message, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage &&
        (reply.errorName() == QDBusError::errorString(QDBusError::NoReply) ||
         reply.errorName() == QDBusError::errorString(QDBusError::Timeout)))
        m_silentUntilMs = steadyMs() + kSilentForMs;
    return reply;
}

void DdeConversation::Close()
{
    if (!m_open)
        return;
    // The linked items and their last texts stay, so LinkedText still answers after closing and
    // Open can renew the links.
    m_open = false;
    m_watcher.reset();
    Bus().disconnect(DdeBusName(m_service), DdeObjectPath(m_topic), QLatin1String(kDdeInterface),
                     QStringLiteral("Advise"), this, SLOT(advised(QString, QString)));
}

void DdeConversation::Link(const QString& item)
{
    // The item is recorded even while closed, to be requested at the next Open. If the request
    // fails, the text stays as it was, which is empty for a new item.
    QString& text = m_linked[item];
    if (!m_open)
        return;
    QDBusMessage request = QDBusMessage::createMethodCall(DdeBusName(m_service), DdeObjectPath(m_topic),
                                                          QLatin1String(kDdeInterface), QStringLiteral("Request"));
    request << item;
    const QDBusMessage reply = call(request);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        text = reply.arguments().first().toString();
}

void DdeConversation::Unlink(const QString& item)
{
    // Purely local: the partner is not told, and its later notices for the item are ignored in
    // advised.
    m_linked.erase(item);
}

QString DdeConversation::LinkedText(const QString& item) const
{
    const auto it = m_linked.find(item);
    return it == m_linked.end() ? QString() : it->second;
}

void DdeConversation::Poke(const QString& item, const QString& text)
{
    if (!m_open)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(DdeBusName(m_service), DdeObjectPath(m_topic),
                                                       QLatin1String(kDdeInterface), QStringLiteral("Poke"));
    call << item << text;
    // No answer is awaited: a refused poke goes unreported.
    call.setAutoStartService(false);
    // Goes straight to the bus, past the silent-partner check, since it does not wait.
    Bus().asyncCall(call);
}

void DdeConversation::advised(const QString& item, const QString& text)
{
    // The partner announces changes of all the topic's items; those not linked here are dropped.
    const auto it = m_linked.find(item);
    if (it != m_linked.end())
        it->second = text;
}

void DdeConversation::partnerGone()
{
    if (!m_open)
        return;
    // Closing first means the callback sees IsOpen() as false.
    Close();
    if (OnClose)
        OnClose(*this);
}

} // namespace mx
