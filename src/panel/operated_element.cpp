/*
 * Builds the web output and dialog rows that operated elements share, keeping no state of its own:
 * everything is appended to the caller's list or page. WriteImageMapDetails never calls
 * WriteImageMap; the page's middle part comes from the element's own WriteHtmlExtra.
 */
#include "panel/operated_element.h"

#include "core/property_page.h"
#include "core/translation.h"
#include "panel/fp_element.h"
#include "panel/leds.h"
#include "platform/text.h"

namespace mx {

void WriteImageMap(TFP_Element& element, QStringList& lines, const std::vector<AnsiString>& areas)
{
    element.SaveWebSnapshot();
    QString file = element.SnapshotFileName();
    // Cuts exactly four characters, so "K1.JPG" leaves "K1"; that base then names the picture file
    // and also links usemap to the map.
    file.chop(4); // ".JPG"
    const AnsiString name = HtmlEscape(QToAnsi(file));
    lines << AnsiToQ("<img src=\"\\TempFiles\\" + name + ".jpg\" border=\"0\" alt=\"" + HtmlEscape(element.Hint) +
                     "\" usemap=\"#" + name + "\">");
    lines << AnsiToQ("<map name=\"" + name + "\">");
    // Areas go out unescaped, so the caller must pass finished markup.
    for (const AnsiString& area : areas)
        lines << AnsiToQ(area);
    lines << QStringLiteral("</map>");
}

void WriteImageMapDetails(TFP_Element& element, QStringList& lines)
{
    element.WriteHtmlTitle(lines);
    for (const AnsiString& line : element.HtmlHeader)
        lines << AnsiToQ(line);
    lines << QStringLiteral("<meta http-equiv=\"refresh\" content=\"3\">");
    element.WriteHtmlExtra(lines);
    for (const AnsiString& line : element.HtmlFooter)
        lines << AnsiToQ(line);
}

void AddHotkeyAndOptionRows(TPropPage& page, TFP_Element& element, bool backgroundRow)
{
    page.AddCaptionRow(TranslateU("Hotkeys"));
    int n = 1;
    // Rows hold the element's own hot keys by reference and are numbered from 1.
    for (THotkey& hk : element.Hotkeys)
        page.AddHotkeyRow(TranslateU("Hotkey") + " " + std::to_string(n++), hk, element.HotkeyNames);
    page.AddCaptionRow(TranslateU("Optionen"));
    if (backgroundRow && !element.BackgroundFromPanel && !element.GetBisteTransparent())
        AddBackgroundColourRow(page, element);
    page.AddEditRow(TranslateU("Hinweistext"), element.Hint, 255, 190);
    // The row reads and writes through the element's accessors; the lambdas capture it by
    // reference, so it must outlive the page.
    if (element.userEdit)
        page.AddCheckRow(TranslateU("Zur Laufzeit einstellbar"),
                         VarRef<bool>([&element] { return element.RunTimeAdjustable(); },
                                      [&element](const bool& b) { element.SetRunTimeAdjustable(b); }));
}

} // namespace mx
