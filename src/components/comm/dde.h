#pragma once
// Circuit texts shared with other programs by dynamic data exchange (platform/dde_bus.h). A server publishes
// the texts of its inputs as items "<sheet path>_<designator>_S<i>" of the topic "DDE" of the program's
// service, one item per turn with at least 1 ms between the updates of all servers together. A client links
// to a partner's item and puts its text on "$"; the poke client also sends its "$" input into that item on
// each falling "|CLK". Clients with the same (service, topic) share one conversation, opened at run start.

#include <cstdint>
#include <vector>

#include "core/grundbt.h"

namespace mx {

class DdeConversation;
class TPlatine;

constexpr const char* kDdeTopic = "DDE";
constexpr int kDdePokeLimit = 1000;     // characters of a poked text
constexpr std::uint32_t kDdeRetryMs = 3000;

// Offers the program's DDE service (the executable's name up to its first "."); nothing without a bus.
bool StartProgramDdeService();
// The service name the program offers, from its executable's path.
QString ProgramDdeServiceName(const QString& executablePath);

// The run's link step and its release (installed as run-link hooks by the family's registration).
void LinkDdeClients(TPlatine& top);
void ReleaseDdeConversations(TPlatine& top);

class TBT_DDE_Server : public TGrundBT {
    MX_CLASS(TBT_DDE_Server, TGrundBT)
public:
    static constexpr int kHelpContext = 18859;
    static constexpr int kMaxInputs = 16;
    ~TBT_DDE_Server() override;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void PaintSymbol(QPainter& canvas) override;
    int EditProperties() override;
    void CheckStoredPins() const override;
    void Calculate() override;
    void ResetRun() override;

    // The item list follows the sheet path, the designator and the input count: it is rebuilt (texts "0")
    // whenever one of them changed, and is empty while the component has no designator number.
    void RefreshItems();
    void ClearItems();
    AnsiString ItemName(int i) const;
    const std::vector<AnsiString>& ItemTexts() const { return m_texts; }
    // Sets an item's text and tells the partners that hold a link.
    void SetItemText(int i, const AnsiString& text);

    // The server item with this name, preferring servers of a shown project; nullptr when none.
    static TBT_DDE_Server* FindItem(const AnsiString& name, int& index);

    int ItemIndex = 0;
    bool TurnFlag = false;

private:
    AnsiString m_prefix;
    std::vector<AnsiString> m_texts;
};

class TBT_DDE_Client : public TGrundBT {
    MX_CLASS(TBT_DDE_Client, TGrundBT)
public:
    static constexpr int kHelpContext = 18862;
    ~TBT_DDE_Client() override;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    int EditProperties() override;
    void Calculate() override;
    void ResetRun() override;
    void StopRun() override;

    // Attaches the client to a conversation (the run's link step) and records the link state.
    void Attach(DdeConversation* conversation, bool connected);
    void Detach();

    AnsiString Service, Topic, ItemName;
    AnsiString LastText;
    bool Connected = false;
    DdeConversation* Conversation = nullptr;
    std::uint32_t LastAttemptMs = 0;
};

class TBT_DDE_Client_Poke : public TBT_DDE_Client {
    MX_CLASS(TBT_DDE_Client_Poke, TBT_DDE_Client)
public:
    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void Calculate() override;

    bool PreviousClock = false;
};

} // namespace mx
