#pragma once
// Sends an e-mail when "|SND" falls: server, account, recipients, text and attachments from the page,
// further recipients from "$TO", the subject from "$SUB", and "$P1".."$Pn" in the text replaced by the
// further inputs. "---" sends plain SMTP (upgraded by STARTTLS when the server offers it and the upgrade
// works), "TLS" speaks TLS from the first byte with certificate checks. The step only builds the message, with
// the attachments' bytes as they are then (found as every data file of a component): it goes out from the
// component's outbox, one after another, so a server that does not answer holds neither the
// run nor its stop, and what was handed over goes out also when the run stops or the component goes. A failure
// is told once per run as the run's message, also when it comes after the run; every send starts a clean
// session.

#include <functional>
#include <memory>
#include <vector>

#include "core/grundbt.h"
#include "platform/smtp_client.h"

namespace mx {

class TBTEmailSenden : public TGrundBT {
    MX_CLASS(TBTEmailSenden, TGrundBT)
public:
    static constexpr int kHelpContext = 18567;
    static constexpr int kFixedInputs = 3;
    static constexpr int kMaxPlaceholders = 20;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    int EditProperties() override;
    void Calculate() override;

    // Builds the message from the page and the inputs and hands it to the outbox.
    void Send();
    // Messages handed to the outbox whose result has not come back yet.
    int MailsPending() const { return m_outbox ? m_outbox->Pending() : 0; }
    // The message as Send would hand it to the client.
    MailMessage BuildMessage() const;
    // "$P<k>" replaced by input text k, from the highest number down.
    AnsiString ReplacePlaceholders(const AnsiString& line) const;
    // The pieces of "$TO": trimmed at both ends, split at every ";", empty pieces kept, an empty rest left out.
    static std::vector<AnsiString> SplitRecipients(const AnsiString& text);

    // Stored.
    AnsiString Host;
    int Port = 25;
    AnsiString LoginName;
    AnsiString Password; // kept as typed (the file format holds it); never logged
    AnsiString SenderAddress;
    std::vector<AnsiString> TextLines;
    std::vector<AnsiString> Attachments;
    std::vector<AnsiString> Recipients;
    int Encryption = 0; // 0 "---", 1 "TLS"

    bool PreviousSend = false;
    // The transport (tests replace it), called on the outbox's thread; answers false and a reason on failure,
    // and ends soon once `cancel` is set.
    static MailOutbox::Transport& Transport();

private:
    // Made at the first send; its end hands what is still under way over to the program.
    std::unique_ptr<MailOutbox> m_outbox;
};

} // namespace mx
