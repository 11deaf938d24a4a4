#pragma once
// Dynamic data exchange between programs over the D-Bus session bus. A program offers one service with
// topics and named text items; partners request an item, hold a hot link on it (they hear every change) and
// poke texts into it. Names on the bus: the service "dde.<service>", the topic's object path "/<topic>" and
// the interface "dde.Conversation" with the methods Open() -> b, Request(s item) -> s, Poke(s item, s text)
// and the signal Advise(s item, s text). Characters a bus name or path cannot hold become "_" (and an
// element starting with a digit gets a leading "_"); item names travel unchanged.
// Without a session bus everything here is inert: nothing is offered and no link opens.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>

class QDBusServiceWatcher;

namespace mx {

constexpr const char* kDdeInterface = "dde.Conversation";
QString DdeBusName(const QString& service);
QString DdeObjectPath(const QString& topic);

// True when a session bus can be reached without starting one.
bool DdeBusAvailable();

// What a served topic answers; the serving program implements it (main thread).
struct DdeItemProvider {
    // The item's current text; false when there is no such item.
    std::function<bool(const QString& topic, const QString& item, QString& text)> request;
    // A partner pokes a text into the item; false when there is no such item.
    std::function<bool(const QString& topic, const QString& item, const QString& text)> poke;
};

// Offers `service` with the given topics; false when there is no bus or the name is taken.
bool StartDdeService(const QString& service, const QStringList& topics, DdeItemProvider provider);
void StopDdeService();
// The service offered now ("" when none).
QString DdeServiceName();
// Tells the partners holding a hot link that the item's text changed.
void AdviseDdeItem(const QString& topic, const QString& item, const QString& text);

// One conversation with a partner's (service, topic).
class DdeConversation : public QObject {
    Q_OBJECT
public:
    DdeConversation(QString service, QString topic);
    ~DdeConversation() override;
    const QString& Service() const { return m_service; }
    const QString& Topic() const { return m_topic; }

    // Opens the conversation; false when the partner does not offer the service and topic.
    bool Open();
    void Close();
    bool IsOpen() const { return m_open; }

    // Starts a hot link on the item; its text (requested now, then kept up to date by the partner's
    // notices through the message loop) is LinkedText(item).
    void Link(const QString& item);
    void Unlink(const QString& item);
    QString LinkedText(const QString& item) const;

    // Sends a text into the partner's item; a refusal is not reported.
    void Poke(const QString& item, const QString& text);

    // The partner went away while the conversation was open.
    std::function<void(DdeConversation&)> OnClose;

private slots:
    void advised(const QString& item, const QString& text);
    void partnerGone();

private:
    QString m_service;
    QString m_topic;
    bool m_open = false;
    std::map<QString, QString> m_linked;
    std::unique_ptr<QDBusServiceWatcher> m_watcher;
    // Until then the partner counts as silent: it let a call run out its time-out, and every client of the
    // conversation would wait that long again in the same step.
    std::int64_t m_silentUntilMs = 0;

    // The call's reply, waited for unless the partner is silent; notes a partner that let it time out.
    QDBusMessage call(const QDBusMessage& message);
};

} // namespace mx
