// The element's part of the published web pages: names, snapshots, HTML blocks, image maps and web actions.
//
// Text that comes from the circuit, devices or users (captions, names, labels, list items) is HTML-escaped
// where it enters a page; only the user's own header and footer lines are written as they are, because
// writing HTML there is their purpose.

#include <QDir>
#include <QUrl>

#include "core/component.h"
#include "core/folders.h"
#include "core/property_page.h"
#include "core/run_state.h"
#include "core/translation.h"
#include "panel/fp_element.h"
#include "panel/jpeg_writer.h"
#include "panel/panel_globals.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

namespace {

QString q(const AnsiString& s)
{
    return AnsiToQ(s);
}

AnsiString replaceAll(AnsiString s, const AnsiString& what, const AnsiString& with)
{
    if (what.empty())
        return s;
    std::size_t pos = 0;
    while ((pos = s.find(what, pos)) != AnsiString::npos) {
        s.replace(pos, what.size(), with);
        pos += with.size();
    }
    return s;
}

// The web name as it appears in file names and picture sources: ":" becomes a blank (the nested designs'
// names contain one), every other character a file name cannot hold becomes "_".
AnsiString fileSafeWebName(const AnsiString& webName)
{
    AnsiString s = webName;
    for (char& c : s)
        if (c == ':')
            c = ' ';
    s = MakeValidFileName(s);
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20)
            c = '_';
    return s;
}

// The folder the companion named at registration, once the web link accepted it; empty before.
QString webServerFolder()
{
    const QString folder = Panel().WebServerFolder;
    return folder.isEmpty() ? QString() : IncludeBackslash(folder);
}

} // namespace

AnsiString HtmlEscape(const AnsiString& text)
{
    AnsiString out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

AnsiString TFP_Element::GetWebName() const
{
    const AnsiString& title = Panel().PanelTitle;
    // Without a panel title nothing is removed (an empty title would otherwise strip every ".").
    if (title.empty())
        return QualifiedName;
    return replaceAll(QualifiedName, title + ".", AnsiString());
}

QString TFP_Element::SnapshotFileName() const
{
    return q(fileSafeWebName(GetWebName())) + QStringLiteral(".JPG");
}

bool TFP_Element::SaveWebSnapshot()
{
    // Snapshots go only into the folder of a registered companion: without one nothing is written.
    if (webServerFolder().isEmpty())
        return false;
    const QString folder = webServerFolder() + QStringLiteral("TempFiles/");
    QString error;
    if (!PaintToJpegFile(folder + SnapshotFileName(), this, &error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    return true;
}

AnsiString TFP_Element::DetailsQuery(int action) const
{
    // The control name travels in a link: percent-encoded, so that no name can end the attribute or add
    // query parts. Plain names ("MainModul.LED1") are unchanged.
    const QByteArray name = QUrl::toPercentEncoding(q(GetWebName()), QByteArrayLiteral(".:-_~"));
    return "ClientNo=" + std::to_string(Panel().WebClientNo) + "&FPLNo=" + std::to_string(m_frontplattenNR) +
           "&Control=" + name.toStdString() + "&Action=" + std::to_string(action);
}

AnsiString TFP_Element::DetailsHref(int action) const
{
    return "HREF=\"/Details?" + DetailsQuery(action) + "\"";
}

AnsiString TFP_Element::HtmlImageLink(const AnsiString& source, const AnsiString& alt, int action) const
{
    return "<A " + DetailsHref(action) + "><IMG BORDER=\"0\" SRC=\"" + HtmlEscape(source) + "\" Alt=\"" +
           HtmlEscape(alt) + "\"></A> ";
}

AnsiString TFP_Element::HtmlAreaRect(int action, const QRect& r, const AnsiString& name) const
{
    const AnsiString n = HtmlEscape(name);
    return "<area shape=\"rect\" coords=\"" + std::to_string(r.x()) + "," + std::to_string(r.y()) + "," +
           std::to_string(r.x() + r.width()) + "," + std::to_string(r.y() + r.height()) + "\" " +
           DetailsHref(action) + "alt=\"" + n + "\" title=\"" + n + "\">";
}

AnsiString TFP_Element::HtmlAreaTriangle(int action, QPoint a, QPoint b, QPoint c,
                                         const AnsiString& name) const
{
    const AnsiString n = HtmlEscape(name);
    auto pt = [](QPoint p) { return std::to_string(p.x()) + "," + std::to_string(p.y()); };
    return "<area shape=\"poly\" coords=\"" + pt(a) + "," + pt(b) + "," + pt(c) + "\" " +
           DetailsHref(action) + "alt=\"" + n + "\" title=\"" + n + "\">";
}

void TFP_Element::WriteHtmlSelect(QStringList& lines, const std::vector<AnsiString>& items, int current,
                                  int comboWidth, const AnsiString& comboHint, char letter) const
{
    const int w = RoundEven32(Extended(comboWidth) * 1.5L);
    lines << q("<select style=\"width:" + std::to_string(w) + "px;\" name=\"Client" +
               std::to_string(Panel().WebClientNo) + ".FPL" + std::to_string(m_frontplattenNR) + "." +
               HtmlEscape(GetWebName()) + "\">");
    for (std::size_t i = 0; i < items.size(); ++i) {
        const AnsiString value = AnsiString(1, letter) + std::to_string(i);
        const AnsiString sel = int(i) == current ? "selected" : "";
        lines << q("<option VALUE=\"" + value + "\"" + sel + ">" + HtmlEscape(items[i]));
    }
    lines << q("</select> " + HtmlEscape(comboHint) + "</BR>");
}

bool TFP_Element::CanBePublished()
{
    if (IsPublished())
        return true;
    const bool saved = WebPublished;
    WebPublished = true;
    const bool result = IsPublished();
    WebPublished = saved;
    return result;
}

// ---- web dialog
// ---------------------------------------------------------------------------------------------

void TFP_Element::FillWebDialog(TPropPage& page)
{
    page.Caption = Hint;
    page.AddCaptionRow("Web");
    page.AddCheckRow(TranslateU("Veröffentlichen"), WebPublished);
    page.AddCheckRow(TranslateU("Titel"), WebTitleRow);
    page.AddSpinRow(TranslateU("Sortierung"), WebOrder, -1, 10000, 60);
    page.AddMemoRow("HTML (" + TranslateU("Kopf") + ")", HtmlHeader, 250, 150);
    page.AddMemoRow("HTML (" + TranslateU("Fuss") + ")", HtmlFooter, 250, 150);
}

int TFP_Element::ShowWebDialog()
{
    TPropPage page;
    FillWebDialog(page);
    page.HelpContext = 48100;
    const int result = page.ShowModal();
    if (result == kPropOk)
        ApplyWebDialog();
    return result;
}

// ---- HTML
// ---------------------------------------------------------------------------------------------------

void TFP_Element::WriteHtmlTitle(QStringList& lines)
{
    lines << QStringLiteral(
        "</BR><table border=\"0\" width=\"100%\" bgcolor=#CCCCCC><colgroup><col width=\"40\">"
        "<col width=\"100\"><col width=\"150\"></colgroup><tr>");
    auto cell = [&lines](const AnsiString& text) {
        lines << q("<th><div align=\"left\"><FONT SIZE=\"2\">" + HtmlEscape(text) + "</div></th>");
    };
    if (RunActive()) {
        cell("");
        cell("");
        cell(Hint);
    } else {
        cell(ElementName);
        if (OwnerComponent)
            cell(OwnerComponent->GetLabel());
        cell(Hint);
    }
    lines << QStringLiteral("</tr></table></BR>");
}

void TFP_Element::WriteHtmlExtra(QStringList&) {}

void TFP_Element::WriteHtmlBody(QStringList& lines)
{
    SaveWebSnapshot();
    const AnsiString source = "\\TempFiles\\" + fileSafeWebName(GetWebName()) + ".jpg";
    lines << q(HtmlImageLink(source, Hint, 1));
    WriteHtmlExtra(lines);
}

void TFP_Element::WriteHtmlDetails(QStringList& lines)
{
    WriteHtmlTitle(lines);
    for (const AnsiString& line : HtmlHeader)
        lines << q(line);
    lines << q("<meta http-equiv=\"refresh\" content=\"3\"><img src=\"/TempFiles/" +
               HtmlEscape(fileSafeWebName(GetWebName())) + ".jpg\" Alt=\"" + HtmlEscape(Hint) + "\"> ");
    WriteHtmlExtra(lines);
    for (const AnsiString& line : HtmlFooter)
        lines << q(line);
}

void TFP_Element::WriteHtml(QStringList& lines)
{
    if (WebTitleRow)
        WriteHtmlTitle(lines);
    for (const AnsiString& line : HtmlHeader)
        lines << q(line);
    WriteHtmlBody(lines);
    for (const AnsiString& line : HtmlFooter)
        lines << q(line);
}

void TFP_Element::WebAction(std::uint8_t code)
{
    if (code == 1)
        SaveWebSnapshot();
}

} // namespace mx
