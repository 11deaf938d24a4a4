/*
 * Exchanges texts with other programs over DDE, in both directions. Servers offer their input
 * texts as named items, found through a list of all servers, and take turns in Calculate so that
 * updates are spread over time. Clients borrow conversations owned by a registry. A run needs this
 * order: LinkDdeClients attaches the conversations, ResetRun links the items, Calculate reads
 * texts and retries lost links, StopRun detaches each client, and only then may
 * ReleaseDdeConversations destroy the conversations.
 */
#include "components/comm/dde.h"

#include <algorithm>
#include <memory>

#include <QCoreApplication>
#include <QFileInfo>

#include "components/comm/comm_common.h"
#include "core/macro.h"
#include "core/project_tables.h"
#include "core/property_page.h"
#include "core/run_state.h"
#include "core/folders.h"
#include "core/sheet.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/clock.h"
#include "platform/dde_bus.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TBT_DDE_Server)
MX_CLASS_IMPL(TBT_DDE_Client)
MX_CLASS_IMPL(TBT_DDE_Client_Poke)

namespace {

// Program-wide state of the servers; everything runs on the main thread.
std::vector<TBT_DDE_Server*>& Servers()
{
    static std::vector<TBT_DDE_Server*> servers;
    return servers;
}
// The server whose turn it is; it keeps the turn while its TurnFlag is set. The destructor clears
// the pointer when that server goes away.
TBT_DDE_Server* g_current = nullptr;
// Performance counter value of the last update by any server, shared so that the time limit holds
// for all of them together.
std::int64_t g_lastUpdate = 0;
// True while conversations are being opened; conversationClosed then leaves the clients alone.
bool g_connecting = false;

// The entry owns the conversation, while clients hold plain pointers to it. An entry must
// therefore stay until its clients have detached.
struct ConversationEntry {
    std::unique_ptr<DdeConversation> conversation;
    TPlatine* sheet = nullptr;
};
std::vector<ConversationEntry>& Registry()
{
    static std::vector<ConversationEntry> registry;
    return registry;
}

// Compares without regard to case. The sizes are checked first so that std::equal can't run past
// the end of b, and the cast is needed because toupper is undefined for negative char values.
bool sameName(const AnsiString& a, const AnsiString& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// True when the top sheet above the server has a Host; FindItem prefers such servers.
bool shown(const TBT_DDE_Server* s)
{
    return s->Sheet && s->Sheet->TopSheet()->Host;
}

// Every client of the sheet whose conversation closed loses its link.
void conversationClosed(TPlatine* sheet, DdeConversation& closed)
{
    // During an attempt the caller sets Connected from the result of Open, so a close reported in
    // between must not interfere.
    if (g_connecting)
        return;
    for (const auto& obj : sheet->Objects())
        if (auto* c = dynamic_cast<TBT_DDE_Client*>(obj.get()); c && c->Conversation == &closed)
            c->Connected = false;
}

// Attaches each client on the sheet, then does the same for the sheets inside its macros. Clients
// with the same service and topic share one conversation, whatever their items; unlike server item
// names, these two are compared with regard to case.
void linkSheet(TPlatine& sheet)
{
    for (const auto& obj : sheet.Objects()) {
        auto* client = dynamic_cast<TBT_DDE_Client*>(obj.get());
        if (!client)
            continue;
        const QString service = AnsiToQ(client->Service);
        const QString topic = AnsiToQ(client->Topic);
        DdeConversation* conversation = nullptr;
        for (ConversationEntry& e : Registry())
            if (e.conversation->Service() == service && e.conversation->Topic() == topic) {
                conversation = e.conversation.get();
                break;
            }
        if (!conversation) {
            ConversationEntry e{std::make_unique<DdeConversation>(service, topic), &sheet};
            TPlatine* owner = &sheet;
            e.conversation->OnClose = [owner](DdeConversation& c) { conversationClosed(owner, c); };
            // The pointer stays valid when the entry is moved or the registry grows, because only
            // the unique_ptr moves and not the conversation.
            conversation = e.conversation.get();
            Registry().push_back(std::move(e));
        }
        // A conversation opened for an earlier client is not opened again. If opening fails, the
        // client is attached all the same, and its Calculate tries again later.
        const bool connected = conversation->IsOpen() || conversation->Open();
        client->Attach(conversation, connected);
    }
    for (const auto& obj : sheet.Objects())
        if (auto* macro = dynamic_cast<TMakro*>(obj.get()))
            linkSheet(*macro->InnerSheet());
}

// The server item a partner names under the program's topic; nullptr when there is none.
TBT_DDE_Server* servedItem(const QString& topic, const QString& item, int& index)
{
    if (!sameName(QToAnsi(topic), kDdeTopic))
        return nullptr;
    return TBT_DDE_Server::FindItem(QToAnsi(item), index);
}

bool requestItem(const QString& topic, const QString& item, QString& text)
{
    int index = 0;
    TBT_DDE_Server* s = servedItem(topic, item, index);
    // FindItem has just refreshed the items, so the index fits. With no match the text stays
    // untouched and false is returned.
    if (s)
        text = AnsiToQ(s->ItemTexts()[index]);
    return s != nullptr;
}

bool pokeItem(const QString& topic, const QString& item, const QString& text)
{
    int index = 0;
    TBT_DDE_Server* s = servedItem(topic, item, index);
    if (s)
        s->SetItemText(index, QToAnsi(text.left(kDdePokeLimit)));
    return s != nullptr;
}

} // namespace

// Takes the file name up to its first dot, so "/opt/prog.v2.exe" gives "prog".
QString ProgramDdeServiceName(const QString& executablePath)
{
    return QFileInfo(executablePath).fileName().section(QLatin1Char('.'), 0, 0);
}

bool StartProgramDdeService()
{
    const QString service = ProgramDdeServiceName(QCoreApplication::applicationFilePath());
    return StartDdeService(service, {QString::fromLatin1(kDdeTopic)}, DdeItemProvider{requestItem, pokeItem});
}

void LinkDdeClients(TPlatine& top)
{
    // Set for the whole walk, macros included, so a failing attempt for one client can't undo the
    // state just given to another.
    g_connecting = true;
    linkSheet(top);
    g_connecting = false;
}

void ReleaseDdeConversations(TPlatine&)
{
    // Every client let go of its conversation in StopRun.
    std::vector<ConversationEntry> gone;
    // The registry is already empty when the conversations are destroyed, which happens as `gone`
    // leaves scope. This clears all entries, not just those of the given sheet.
    gone.swap(Registry());
}

// ---- server

TBT_DDE_Server::~TBT_DDE_Server()
{
    // The list and g_current hold plain pointers, so both must forget this server. One made for a
    // preview is not in the list, and the erase then does nothing.
    auto& all = Servers();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    if (g_current == this)
        g_current = nullptr;
}

void TBT_DDE_Server::Create()
{
    inherited::Create();
    // A server of a preview (library panel, macro list) serves no partner.
    if (!ReadingPreview())
        Servers().push_back(this);
    ShortName = "DDES";
    HelpContext = kHelpContext;
    HasPropertyPage = true;
    SetInputCount(4);
}

AnsiString TBT_DDE_Server::GetDisplayName() const
{
    return Lang3("DDE Server", "DDE server", "Serveur DDE");
}

void TBT_DDE_Server::NameInputs()
{
    // The pin names match the "_S" endings that ItemName gives the items.
    for (int i = 0; i < InputCount; ++i)
        Inputs[i]->Name = "S" + std::to_string(i);
}

void TBT_DDE_Server::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    DrawVerticalCaption(canvas, *this, "DDE", comm::Ink(*this));
}

void TBT_DDE_Server::CheckStoredPins() const
{
    RequireFittingPins(*this, InputCount >= 1 && InputCount <= kMaxInputs, OutputCount == 0);
}

int TBT_DDE_Server::EditProperties()
{
    TPropPage page;
    page.Caption = GetDisplayName();
    page.HelpContext = HelpContext;
    // The row index is the input count less one: four inputs show as index 3, and OK adds the one
    // again.
    int index = InputCount - 1;
    std::vector<AnsiString> items;
    for (int n = 1; n <= kMaxInputs; ++n)
        items.push_back(std::to_string(n));
    // The count lays out the pins and the items: kept while a run holds them.
    const bool structural = !mx::RunActive() && !IsRuntimeMode();
    if (structural)
        page.AddComboRow(Translate("Eingänge"), index, items, 64);
    const int result = page.ShowModal();
    if (result == kPropOk && structural) {
        // Without the clearing, RefreshItems would keep the old texts when the count stays the
        // same. So each confirmed page outside a run starts the items at "0" again.
        ClearItems();
        SetInputCount(std::clamp(index, 0, kMaxInputs - 1) + 1);
        RefreshItems();
    }
    return result;
}

// For instance, prefix "MAIN_DDES1" and input 2 give "MAIN_DDES1_S2".
AnsiString TBT_DDE_Server::ItemName(int i) const
{
    return m_prefix + "_S" + std::to_string(i);
}

void TBT_DDE_Server::ClearItems()
{
    m_prefix.clear();
    m_texts.clear();
}

// Brings the items in line with the current sheet path, designator and input count. While these
// stay the same the texts are kept; any change sets all of them back to "0". A server without a
// number or a sheet has no items. Callers run this first because nothing reports a renaming here.
void TBT_DDE_Server::RefreshItems()
{
    if (Number <= 0 || !Sheet) {
        ClearItems();
        return;
    }
    const AnsiString prefix = (Sheet->SheetPath.empty() ? AnsiString("MAIN") : Sheet->SheetPath) + "_" + Designator();
    if (prefix == m_prefix && int(m_texts.size()) == InputCount)
        return;
    m_prefix = prefix;
    m_texts.assign(std::size_t(InputCount), "0");
}

void TBT_DDE_Server::SetItemText(int i, const AnsiString& text)
{
    RefreshItems();
    // Checked after the refresh, which may have changed the number of items.
    if (i < 0 || i >= int(m_texts.size()))
        return;
    m_texts[std::size_t(i)] = text;
    // Tells linked partners about the new text. Both the input scan and a partner's poke come
    // through here; a poked text lasts until Calculate next visits that input and finds a
    // different text there.
    AdviseDdeItem(QString::fromLatin1(kDdeTopic), AnsiToQ(ItemName(i)), AnsiToQ(text));
}

// Looks through all servers for the item name. A match on a shown sheet wins at once; otherwise
// the first match found is returned. Without a match the result is nullptr and index is 0.
TBT_DDE_Server* TBT_DDE_Server::FindItem(const AnsiString& name, int& index)
{
    TBT_DDE_Server* fallback = nullptr;
    int fallbackIndex = 0;
    for (TBT_DDE_Server* s : Servers()) {
        s->RefreshItems();
        for (int i = 0; i < int(s->m_texts.size()); ++i)
            if (sameName(s->ItemName(i), name)) {
                if (shown(s)) {
                    index = i;
                    return s;
                }
                if (!fallback) {
                    fallback = s;
                    fallbackIndex = i;
                }
            }
    }
    index = fallbackIndex;
    return fallback;
}

void TBT_DDE_Server::ResetRun()
{
    g_lastUpdate = GetClock().PerformanceCounter();
    ItemIndex = 0;
}

void TBT_DDE_Server::Calculate()
{
    // The test below multiplies instead of dividing, so no fraction is lost: at 10,000,000 ticks
    // per second, 9,999 ticks are too few and 10,000 are enough.
    const std::int64_t now = GetClock().PerformanceCounter();
    // At least 1 ms between two updates of all servers together.
    if ((now - g_lastUpdate) * 1000 < PerfFrequency())
        return;
    // A server can take the turn only when the current one has its flag down. Say A updates and
    // raises its flag: B is now turned away until A is called again and lowers it, and the next
    // server to be called takes over. A server that is alone updates on every second call that
    // passes the time limit.
    if (!g_current || !g_current->TurnFlag)
        g_current = this;
    if (g_current != this)
        return;
    if (TurnFlag) {
        TurnFlag = false;
        return;
    }
    g_lastUpdate = now;
    // One input is handled per turn. The index is raised before use, so after ResetRun four inputs
    // are visited in the order 1, 2, 3, 0.
    ++ItemIndex;
    if (ItemIndex > InputCount - 1)
        ItemIndex = 0;
    RefreshItems();
    const AnsiString t = ReadInputString(ItemIndex);
    // Only a changed text is passed on, so partners aren't notified again for a steady input.
    if (ItemIndex < int(m_texts.size()) && t != m_texts[std::size_t(ItemIndex)])
        SetItemText(ItemIndex, t);
    TurnFlag = true;
}

// ---- client

TBT_DDE_Client::~TBT_DDE_Client()
{
    Detach();
}

void TBT_DDE_Client::Create()
{
    inherited::Create();
    ShortName = "DDEC";
    HelpContext = kHelpContext;
    HasPropertyPage = true;
    SetOutputCount(1);
}

AnsiString TBT_DDE_Client::GetDisplayName() const
{
    return Lang3("DDE Client", "DDE Client", "Client DDE");
}

void TBT_DDE_Client::NameOutputs()
{
    SetOutputNames({"$"});
}

void TBT_DDE_Client::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    DrawVerticalCaption(canvas, *this, "DDE", comm::Ink(*this));
}

void TBT_DDE_Client::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    writer.WriteString(Service);
    writer.WriteString(Topic);
    writer.WriteString(ItemName);
}

void TBT_DDE_Client::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // The poke client loads through this method too, and has two inputs where the plain client has
    // none.
    const bool poke = dynamic_cast<TBT_DDE_Client_Poke*>(this) != nullptr;
    RequireFittingPins(*this, poke ? 2 : 0, 1);
    Service = reader.ReadString();
    Topic = reader.ReadString();
    ItemName = reader.ReadString();
}

// Server and topic are used when LinkDdeClients picks the conversation, so a change made during a
// run takes effect at the next linking.
int TBT_DDE_Client::EditProperties()
{
    TPropPage page;
    page.Caption = GetLabel();
    page.AddEditRow(TranslateU("Server"), Service, 0, 200);
    page.AddEditRow(TranslateU("Thema"), Topic, 0, 200);
    page.AddEditRow(TranslateU("Objekt"), ItemName, 0, 200);
    comm::AddOptionsTail(page, *this);
    return page.ShowModal();
}

void TBT_DDE_Client::Attach(DdeConversation* conversation, bool connected)
{
    Detach();
    Conversation = conversation;
    Connected = connected;
    // Counts the opening just tried as an attempt, so after a failure Calculate waits the full
    // kDdeRetryMs before the next one.
    LastAttemptMs = GetClock().TickCount();
}

void TBT_DDE_Client::Detach()
{
    // The conversation stays with the registry until the run's release; other clients may share it.
    Conversation = nullptr;
    Connected = false;
}

void TBT_DDE_Client::ResetRun()
{
    // An item can be linked only on an open conversation; for the others Calculate does it once a
    // retry succeeds.
    if (Connected && Conversation)
        Conversation->Link(AnsiToQ(ItemName));
    // Makes the remembered text differ from the one last written, so a partner text that hasn't
    // changed is written to the output again in the new run.
    LastText += "x";
}

void TBT_DDE_Client::Calculate()
{
    if (!Conversation)
        return;
    if (!Connected) {
        const std::uint32_t now = GetClock().TickCount();
        // Unsigned subtraction stays right when the tick count wraps: from 4294967290 to 10 gives
        // 16 ms.
        if (now - LastAttemptMs < kDdeRetryMs)
            return;
        LastAttemptMs = now;
        g_connecting = true;
        Connected = Conversation->IsOpen() || Conversation->Open();
        if (Connected)
            Conversation->Link(AnsiToQ(ItemName));
        g_connecting = false;
        // Even after a successful retry, the text is first read on the next call.
        return;
    }
    const AnsiString t = QToAnsi(Conversation->LinkedText(AnsiToQ(ItemName)));
    if (t != LastText) {
        LastText = t;
        WriteOutputString(0, t);
    }
}

void TBT_DDE_Client::StopRun()
{
    inherited::StopRun();
    // Drops the pointer before the registry destroys the conversation it points to.
    Detach();
}

// ---- poke client

void TBT_DDE_Client_Poke::Create()
{
    inherited::Create();
    ShortName = "DDECP";
    SetInputCount(2);
}

AnsiString TBT_DDE_Client_Poke::GetDisplayName() const
{
    return Lang3("DDE Client (poke)", "DDE Client (poke)", "Client DDE (poke)");
}

void TBT_DDE_Client_Poke::NameInputs()
{
    SetInputNames({"$", "|CLK"});
}

void TBT_DDE_Client_Poke::Calculate()
{
    // Runs first because it may restore the connection; a poke can then go out in the same call.
    inherited::Calculate();
    if (!Connected || !Conversation)
        return;
    // The clock isn't read without a connection, so PreviousClock keeps its old level. A clock
    // that went from HIGH to LOW in the meantime is seen as an edge after reconnecting.
    const bool c = ReadInputLogic(1);
    if (c == PreviousClock)
        return;
    PreviousClock = c;
    // Only the falling edge sends, matching the "|CLK" pin; the text is cut to kDdePokeLimit
    // characters first.
    if (!c) {
        const AnsiString text = ReadInputString(0);
        Conversation->Poke(AnsiToQ(ItemName), AnsiToQ(text.substr(0, kDdePokeLimit)));
    }
}

} // namespace mx
