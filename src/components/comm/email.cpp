#include "components/comm/email.h"

#include <optional>

#include <QFile>
#include <QFileInfo>

#include "components/comm/comm_common.h"
#include "core/folders.h"
#include "core/property_page.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/atomic_file.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TBTEmailSenden)

namespace {

bool blankOrControl(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

AnsiString trimmed(const AnsiString& s)
{
    std::size_t a = 0, b = s.size();
    while (a < b && blankOrControl(s[a]))
        ++a;
    while (b > a && blankOrControl(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

// The file a stored attachment name means, found as every data file of a component is (beside the project,
// in "Data"), and read now: the message may go out after another project was opened or the file rewritten.
// A file that is not there, or cannot be read, is left out.
std::optional<MailAttachment> attachedFile(const AnsiString& stored)
{
    QFile file(ResolveDataFile(stored));
    if (stored.empty() || !OpenPlainFile(file, QIODevice::ReadOnly))
        return std::nullopt;
    MailAttachment a{QFileInfo(file.fileName()).fileName(), file.readAll()};
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return a;
}

} // namespace

MailOutbox::Transport& TBTEmailSenden::Transport()
{
    static MailOutbox::Transport transport = [](const MailMessage& m, QString* e, const std::atomic<bool>& cancel) {
        return SendMail(m, e, 15000, &cancel);
    };
    return transport;
}

void TBTEmailSenden::Create()
{
    inherited::Create();
    ShortName = "@mail";
    HelpContext = kHelpContext;
    HasPropertyPage = true;
    SetInputCount(kFixedInputs + 1);
}

AnsiString TBTEmailSenden::GetDisplayName() const
{
    return "@mail";
}

void TBTEmailSenden::NameInputs()
{
    SetInputNames({"|SND", "$TO", "$SUB"});
    for (int k = kFixedInputs; k < InputCount; ++k)
        Inputs[k]->Name = "$P" + std::to_string(k - kFixedInputs + 1);
}

void TBTEmailSenden::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    comm::DrawTextCentred(canvas, *this, QStringLiteral("@mail"), 38, comm::CentreX(*this),
                          comm::CentreY(*this) - 24);
}

void TBTEmailSenden::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    writer.WriteString(Host);
    writer.WriteInteger(std::int32_t(Port));
    writer.WriteString(LoginName);
    writer.WriteString(Password);
    writer.WriteString(SenderAddress);
    WriteStringList(writer, TextLines);
    WriteStringList(writer, Attachments);
    WriteStringList(writer, Recipients);
    writer.WriteInteger(std::int32_t(Encryption));
}

void TBTEmailSenden::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // The step reads "|SND", "$TO" and "$SUB" by position.
    RequireFittingPins(*this, InputCount >= kFixedInputs, OutputCount == 0);
    Host = reader.ReadString();
    Port = reader.ReadInteger();
    LoginName = reader.ReadString();
    Password = reader.ReadString();
    SenderAddress = reader.ReadString();
    ReadStringList(reader, TextLines);
    ReadStringList(reader, Attachments);
    Recipients.clear();
    if (version >= 42)
        ReadStringList(reader, Recipients);
    // A kind of encryption this version does not know cannot be sent with: plain text would give the password
    // away.
    Encryption =
        version >= 46 ? ReadChoice(reader, 2, UnknownChoice::Refuse, TranslateU("Verschlüsselung")) : 0;
}

int TBTEmailSenden::EditProperties()
{
    TPropPage page;
    page.Caption = GetLabel();
    page.HelpContext = HelpContext;
    int placeholders = InputCount - kFixedInputs;
    AnsiString portText = std::to_string(Port);
    int encryption = Encryption == 1 ? 1 : 0;
    // The placeholder count lays out the pins: kept while a run holds them.
    if (!mx::RunActive() && !IsRuntimeMode())
        page.AddSpinRow(TranslateU("Eingänge"), placeholders, 1, kMaxPlaceholders, 64);
    page.AddCaptionRow("SMTP");
    page.AddEditRow("Server", Host, 0, 220);
    page.AddEditRow("Port", portText, 0, 64);
    page.AddComboRow(TranslateU("Verschlüsselung"), encryption, {"---", "TLS"}, 64);
    page.AddCaptionRow("ACCOUNT");
    page.AddEditRow("Login name", LoginName, 0, 220);
    page.CreateEditRow("Password", Password, 0, 220)->Masked = true;
    page.AddEditRow("Email address", SenderAddress, 0, 220);
    page.AddCaptionRow("MESSAGE");
    page.AddMemoRow(TranslateU("Empfänger"), Recipients, 220, 50);
    page.AddMemoRow(TranslateU("Text"), TextLines, 220, 150);
    page.AddMemoRow("Attachments", Attachments, 220, 50);
    comm::AddOptionsTail(page, *this);
    const int result = page.ShowModal();
    if (result == kPropOk) {
        SetInputCount(std::clamp(placeholders, 1, kMaxPlaceholders) + kFixedInputs);
        Encryption = encryption;
        // A text that is not a whole number leaves the port as it was.
        bool ok = false;
        const int port = AnsiToQ(trimmed(portText)).toInt(&ok);
        if (ok)
            Port = port;
    }
    return result;
}

AnsiString TBTEmailSenden::ReplacePlaceholders(const AnsiString& line) const
{
    AnsiString out = line;
    for (int k = InputCount - kFixedInputs; k >= 1; --k) {
        const AnsiString key = "$P" + std::to_string(k);
        const AnsiString value = ReadInputString(k + kFixedInputs - 1);
        std::size_t at = 0;
        while ((at = out.find(key, at)) != AnsiString::npos) {
            out.replace(at, key.size(), value);
            at += value.size();
        }
    }
    return out;
}

std::vector<AnsiString> TBTEmailSenden::SplitRecipients(const AnsiString& text)
{
    std::vector<AnsiString> pieces;
    AnsiString t = trimmed(text);
    std::size_t semi;
    while ((semi = t.find(';')) != AnsiString::npos) {
        pieces.push_back(t.substr(0, semi));
        t = t.substr(semi + 1);
    }
    if (!t.empty())
        pieces.push_back(t);
    return pieces;
}

MailMessage TBTEmailSenden::BuildMessage() const
{
    MailMessage m;
    m.host = AnsiToQ(Host);
    m.port = Port;
    m.implicitTls = Encryption == 1;
    m.login = AnsiToQ(LoginName);
    m.password = AnsiToQ(Password);
    m.heloName = QStringLiteral("Marlivox");
    m.senderAddress = AnsiToQ(SenderAddress);
    m.senderName = AnsiToQ(GetLabel());
    m.subject = AnsiToQ(ReadInputString(2));
    for (const AnsiString& r : Recipients) {
        // The TLS path takes the page's lines as they are, the plain path trimmed and without empty ones.
        if (m.implicitTls)
            m.recipients << AnsiToQ(r);
        else if (const AnsiString t = trimmed(r); !t.empty())
            m.recipients << AnsiToQ(t);
    }
    for (const AnsiString& r : SplitRecipients(ReadInputString(1)))
        m.recipients << AnsiToQ(r);
    for (const AnsiString& line : TextLines)
        m.bodyLines << AnsiToQ(ReplacePlaceholders(line));
    for (const AnsiString& a : Attachments)
        if (auto file = attachedFile(a))
            m.attachments << std::move(*file);
    return m;
}

void TBTEmailSenden::Send()
{
    if (!m_outbox)
        m_outbox = std::make_unique<MailOutbox>(
            [](const MailMessage& m, QString* e, const std::atomic<bool>& cancel) { return Transport()(m, e, cancel); });
    // The pins are read now, in the step; the server is waited for on the outbox's thread. The result may come
    // after the run, after this component went (removed, the project replaced or closed) or while the program
    // waits for it to end: it names its cause now.
    const QString cause = MessageCause(this, "send");
    const unsigned run = TellingRun();
    m_outbox->Send(BuildMessage(), [cause, run](bool sent, const QString& error) {
        if (sent)
            return;
        // Once a run, whatever the server answered each time, in a box that holds nothing: the run goes on, and
        // a failure that comes after it is told as well, as its run's (not again in the next run).
        TellRunMessage({.text = Lang3Q("Die E-Mail konnte nicht gesendet werden:\n", "The e-mail could not be sent:\n",
                                       "L'e-mail n'a pas pu être envoyé :\n") +
                                error,
                        .flags = MB_ICONERROR,
                        .cause = cause,
                        .run = run});
    });
}

void TBTEmailSenden::Calculate()
{
    const bool s = ReadInputLogic(0);
    if (s == PreviousSend)
        return;
    PreviousSend = s;
    if (!s)
        Send();
}

} // namespace mx
