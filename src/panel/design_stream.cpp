// The design's streams (element records and the panel stream) and its web pages and actions.

#include <algorithm>

#include "core/run_state.h"
#include "core/stream.h"
#include "panel/design.h"
#include "panel/frame_widths.h"
#include "panel/panel_globals.h"
#include "panel/sizer.h"
#include "platform/text.h"

namespace mx {

namespace {

// Longest part of a query, in characters, that is still matched and passed on; longer ones are
// cut, not refused.
constexpr std::size_t kMaxWebPart = 1000;

} // namespace

// ---- element records
// ----------------------------------------------------------------------------------------

void TDesign::WriteElementStream(TFP_Element* element, TWriter& writer)
{
    // An element that is not in this design writes nothing at all, not even its position, so
    // callers pass one of the design's own.
    if (IndexOfElement(element) < 0)
        return;
    const QPoint pos = PlaceOf(element);
    writer.WriteInteger(std::int32_t(pos.x()));
    writer.WriteInteger(std::int32_t(pos.y()));
    element->SaveElementData(writer);
}

// Reads in the order WriteElementStream writes: left, top, then the element's own data. The
// element must already belong to this design, otherwise the reader stays where it was.
void TDesign::ReadElementStream(TFP_Element* element, TReader& reader, int version)
{
    if (IndexOfElement(element) < 0)
        return;
    DeselectByElement(element);
    const int left = reader.ReadInteger();
    const int top = reader.ReadInteger();
    element->move(left, top);
    element->LoadElementData(reader, version);
    // A record from memory goes to the panel in IncomingPanel; one read from a file keeps the
    // panel number it has after loading.
    if (!reader.IsFileStream())
        element->SetFrontplattenNR(IncomingPanel);
}

// ---- panel stream
// -------------------------------------------------------------------------------------------

void TDesign::WritePanelStream(TWriter& w)
{
    // Collected first, because the count stands before the records and must match them; other
    // elements are left out of the panel stream.
    std::vector<TFP_Element*> decorations;
    for (TFP_Element* el : m_elements)
        if (IsDecoration(el))
            decorations.push_back(el);
    w.WriteInteger(std::int32_t(decorations.size()));
    for (TFP_Element* el : decorations) {
        w.WriteString(el->ClassName());
        WriteElementStream(el, w);
    }
    w.WriteInteger(std::int32_t(BorderWidth));
    w.WriteInteger(std::int32_t(BevelWidth));
    w.WriteInteger(std::int32_t(BevelInner));
    w.WriteInteger(std::int32_t(BevelOuter));
    FollowPanelColour(); // as an element's record: stored as painted
    w.WriteInteger(std::int32_t(HintergrundFarbe()));
    w.WriteInteger(std::int32_t(FrameColor()));
    w.WriteBoolean(FrameColourFromPanel);
    w.WriteBoolean(BackgroundFromPanel);
    w.WriteInteger(WebOrder);
    w.WriteBoolean(IsPublished());
    w.WriteBoolean(WebTitleRow);
    WriteStringList(w, HtmlHeader);
    WriteStringList(w, HtmlFooter);
}

// Counterpart of WritePanelStream, field for field. Below version 40 the data ends after the
// elements, 40 to 42 add frame and colours, 43 onwards add the web fields. A new field needs its
// own version test, or older streams would be read out of step.
void TDesign::ReadPanelStream(TReader& r, int version)
{
    const std::int32_t n = r.ReadInteger();
    if (n < 0)
        throw EStreamError(EStreamError::InvalidValue, kInvalidPropertyValue);
    // A value this version does not know names the element (a decoration), or the design, it was read for.
    const auto named = [](const EStreamError& e, const TFP_Element* el) {
        // Runs inside a catch block, so the bare throw passes on the error being handled. The
        // lambda never returns: an invalid value goes on with a name (ElementName, else Hint, else
        // the class name), anything else goes on unchanged.
        if (e.kind() != EStreamError::InvalidValue || !el)
            throw;
        throw e.ForObject(!el->ElementName.empty() ? el->ElementName
                          : !el->Hint.empty()      ? el->Hint
                                                   : AnsiString(el->ClassName()));
    };
    for (std::int32_t i = 0; i < n; ++i) {
        const AnsiString className = r.ReadString();
        TFP_Element* el = AddElement(className);
        try {
            ReadElementStream(el, r, version);
        } catch (const EStreamError& e) {
            named(e, el);
        }
    }
    if (version < 40) {
        update();
        return;
    }
    try {
        BorderWidth = ReadStoredWidth(r, FrameWidthCaption());
        BevelWidth = ReadStoredWidth(r, BevelWidthCaption());
        BevelInner = ReadChoice(r, 3, UnknownChoice::Refuse, InnerFrameCaption());
        BevelOuter = ReadChoice(r, 3, UnknownChoice::Refuse, OuterFrameCaption());
        StoreHintergrundFarbe(TColor(r.ReadInteger()));
        SetFrameColor(TColor(r.ReadInteger()));
        FrameColourFromPanel = r.ReadBoolean();
        BackgroundFromPanel = r.ReadBoolean();
        if (version >= 43) {
            WebOrder = r.ReadInteger();
            WebPublished = r.ReadBoolean();
            WebTitleRow = r.ReadBoolean();
            ReadStringList(r, HtmlHeader);
            ReadStringList(r, HtmlFooter);
        } else {
            // Versions 40 to 42 hold no web order, so ElementId stands in for it.
            WebOrder = ElementId;
        }
    } catch (const EStreamError& e) {
        named(e, this);
    }
    update();
}

// ---- web pages
// ----------------------------------------------------------------------------------------------

void TDesign::refreshNamesIfRoot()
{
    // The web link refreshes the qualified names before it asks; doing it here too keeps elements that were
    // added since then reachable.
    if (isRoot())
        MatchSettingsName("MainModul", AnsiString());
}

void TDesign::WritePanelHtml(int panel, const AnsiString& name, QStringList& lines)
{
    refreshNamesIfRoot();
    writePanelHtml(panel, name, lines);
}

// An empty name writes the elements' overview; a given name writes the details of the elements
// that bear it, nested ones included. A negative panel switches the panel filter off. An
// unpublished design is skipped with everything in it.
void TDesign::writePanelHtml(int panel, const AnsiString& name, QStringList& lines)
{
    std::vector<TFP_Element*> sorted = m_elements;
    // Sorts a copy, so the design's own order stays. Being stable, it turns the web orders 2, 1, 2
    // into 1 followed by the two 2s in their former order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TFP_Element* a, const TFP_Element* b) { return a->WebOrder < b->WebOrder; });
    for (TFP_Element* el : sorted) {
        if ((panel >= 0 && el->FrontplattenNR() != panel) || !el->IsPublished())
            continue;
        auto* nested = dynamic_cast<TDesign*>(el);
        if (!name.empty()) {
            if (el->GetWebName() == name)
                el->WriteHtmlDetails(lines);
            if (nested)
                nested->writePanelHtml(panel, name, lines);
        } else if (nested) {
            if (nested->WebTitleRow)
                nested->WriteHtmlTitle(lines);
            for (const AnsiString& line : nested->HtmlHeader)
                lines << AnsiToQ(line);
            // The nested design has passed the panel test itself, so -1 writes its elements
            // without one.
            nested->writePanelHtml(-1, AnsiString(), lines);
            for (const AnsiString& line : nested->HtmlFooter)
                lines << AnsiToQ(line);
            if (nested->WebTitleRow)
                lines << QStringLiteral("<HR>");
        } else {
            if (el->WebTitleRow)
                lines << QStringLiteral("</BR>");
            el->WriteHtml(lines);
        }
    }
}

void TDesign::WriteHtmlTitle(QStringList& lines)
{
    if (WebTitleRow)
        lines << QStringLiteral("</BR></BR>");
    lines << QStringLiteral("<table border=\"0\" width=\"100%\" bgcolor=#666666><colgroup><col width=\"40\">"
                            "<col width=\"100\"><col width=\"150\"></colgroup><tr>");
    auto cell = [&lines](const AnsiString& text) {
        lines << AnsiToQ("<th><div align=\"left\"><FONT SIZE=\"2\"><FONT COLOR=#FFFFFF>" + HtmlEscape(text) +
                         "</div></th>");
    };
    cell("");
    cell(RunActive() ? AnsiString() : GetWebName());
    cell(ElementName);
    lines << QStringLiteral("</tr></table>");
}

void TDesign::WriteHtmlDetails(QStringList& lines)
{
    TFP_Element::WriteHtmlDetails(lines);
    writePanelHtml(-1, AnsiString(), lines);
}

// True with a properties handler or at least one published element; a design with no handler and
// no elements is therefore not published.
bool TDesign::IsPublished() const
{
    if (PropertiesHandler)
        return true;
    for (TFP_Element* el : m_elements)
        if (el->IsPublished())
            return true;
    return false;
}

// ---- web actions
// --------------------------------------------------------------------------------------------

void TDesign::ApplyWebAction(const AnsiString& query, std::uint8_t code)
{
    refreshNamesIfRoot();
    std::size_t start = 0;
    bool first = true;
    while (start <= query.size()) {
        const std::size_t amp = query.find('&', start);
        const std::size_t end = amp == AnsiString::npos ? query.size() : amp;
        AnsiString part = query.substr(start, end - start);
        // The first part is passed on uncut, since other text may precede the control name in it;
        // applyWebPart drops that text before it applies the limit.
        if (!first && part.size() > kMaxWebPart)
            part.resize(kMaxWebPart);
        applyWebPart(part, code);
        first = false;
        if (amp == AnsiString::npos)
            break;
        start = amp + 1;
    }
}

void TDesign::applyWebPart(const AnsiString& rawPart, std::uint8_t code)
{
    AnsiString part = rawPart;
    // Text ahead of the name is dropped: "x?MainModul.A=5" leaves the control "MainModul.A" and
    // the value "5". Without '=' the whole part is the control and the value is empty.
    const std::size_t at = part.find("MainModul");
    if (at != AnsiString::npos)
        part = part.substr(at);
    if (part.size() > kMaxWebPart)
        part.resize(kMaxWebPart);
    const std::size_t eq = part.find('=');
    const AnsiString control = eq == AnsiString::npos ? part : part.substr(0, eq);
    AnsiString value = eq == AnsiString::npos ? AnsiString() : part.substr(eq + 1);
    if (value.size() > kMaxWebPart)
        value.resize(kMaxWebPart);
    // An action may remove or add elements (a settings list loading a file): walk a copy.
    const std::vector<TFP_Element*> elements = m_elements;
    for (TFP_Element* el : elements) {
        // The copy may hold elements that an earlier action removed, so membership is tested
        // before the pointer is used. Elements added meanwhile are not visited.
        if (IndexOfElement(el) < 0)
            continue;
        if (el->GetWebName() == control && el->IsPublished()) {
            // Code 12 hands over the value; with other codes the value goes unused.
            if (code == 12)
                el->WebSubmit(value);
            else
                el->WebAction(code);
        }
        if (auto* nested = dynamic_cast<TDesign*>(el))
            nested->applyWebPart(rawPart, code);
    }
}

} // namespace mx
