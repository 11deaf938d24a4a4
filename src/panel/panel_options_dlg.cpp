// The panel options dialog (F7, "Eigenschaften..."): the window options, the title, the current tab's name,
// the panel colour and the web publishing settings, on the shared property page.

#include <QTabBar>
#include <QToolButton>

#include "core/colors.h"
#include "core/property_page.h"
#include "core/run_state.h"
#include "core/translation.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "panel/panel_globals.h"
#include "platform/text.h"

namespace mx {

namespace {

AnsiString helpFileFilter()
{
    return Lang3("Hilfedateien (*.HLP;*.CHM)|*.HLP;*.CHM|Textdateien (*.TXT;*.RTF)|*.TXT;*.RTF|Word-Dokumente "
                 "(*.DOC;*.WRI)|*.DOC;*.WRI|HTML-Dokumente (*.HTM)|*.HTM|Acrobat-Dateien (*.PDF)|*.PDF|Alle Dateien "
                 "(*.*)|*.*",
                 "Help files (*.HLP;*.CHM)|*.HLP;*.CHM|Text files (*.TXT;*.RTF)|*.TXT;*.RTF|Word documents "
                 "(*.DOC;*.WRI)|*.DOC;*.WRI|HTML files (*.HTM)|*.HTM|Acrobat files (*.PDF)|*.PDF|All files (*.*)|*.*",
                 "Fichiers d´aide (*.HLP;*.CHM)|*.HLP;*.CHM|Fichiers texte (*.TXT;*.RTF)|*.TXT;*.RTF|Documents Word "
                 "(*.DOC;*.WRI)|*.DOC;*.WRI|Fichiers HTML (*.HTM)|*.HTM|Fichiers Acrobat (*.PDF)|*.PDF|Tous fichiers "
                 "(*.*)|*.*");
}

} // namespace

void TFrontplatte::SetupBtnClick()
{
    // The page edits copies; OK applies them in the order below, Cancel changes nothing.
    // The hint row shows the hints as they are, also when the run switched them.
    const bool hintsShown = HintsShown();
    FrontOptions o = Options;
    o.ShowHint = hintsShown;
    AnsiString title = Title;
    // The name row is the name of the panel shown as the dialog opens: a run may show another one while it
    // stands (the panel activation component), and OK renames the one it was opened for.
    const int tab = TabIndex();
    AnsiString tabName = tab >= 0 ? QToAnsi(TabName(tab)) : AnsiString();
    TColor colour = Panel().PanelColour;
    int publish = PublishMode;
    int refresh = WebRefreshSeconds;

    TPropPage page;
    page.Caption = Title;
    page.HelpContext = 5400;
    page.AddCaptionRow(TranslateU("Optionen"));
    page.AddEditRow(TranslateU("Titel"), title, kTitleLength, 180);
    page.AddEditRow(TranslateU("Name"), tabName, 0, 180);
    page.AddColorRow(TranslateU("Farbe"), colour);
    page.AddFileRow("Icon", o.IconFile, 0, 180, "Icons (*.ico)|*.ico", ".ICO");
    page.AddCheckRow(TranslateU("Letzte Einstellung merken"), o.AutoSave);
    page.AddCheckRow(TranslateU("Kleine Titelzeile"), o.ToolTitel);
    page.AddCheckRow(TranslateU("Hinweistexte anzeigen"), o.ShowHint);
    page.AddCaptionRow(TranslateU("Laufzeit-Optionen"));
    page.AddComboRow(TranslateU("Werkzeugleiste"), o.ToolbarMode,
                     {TranslateU("Offen"), "Auto", TranslateU("Geschlossen")}, 180);
    page.AddCheckRow(TranslateU("Einstellungen laden"), o.OpenBtn);
    page.AddCheckRow(TranslateU("Einstellungen speichern"), o.SaveBtn);
    const AnsiString konfig = TranslateU("Konfiguration") + ": ";
    // The dialog cannot hide its own button while it is opened from that button during a run.
    if (Editing())
        page.AddCheckRow(konfig + TranslateU("Frontplatte"), o.DlgBtn);
    page.AddCheckRow(konfig + TranslateU("Anwendung"), o.InternalBtn);
    page.AddCheckRow(konfig + TranslateU("Hardware"), o.HWBtn);
    page.AddCheckRow(TranslateU("Hinweistexte ein-/ausschaltbar"), o.HintBtn);
    page.AddCheckRow(TranslateU("Drucken"), o.PrintBtn);
    page.AddCheckRow(TranslateU("Zwischenablage"), o.CopyBtn);
    page.AddCheckRow(TranslateU("Hilfe"), o.HelpBtn);
    page.AddFileRow(TranslateU("Datei") + " [" + TranslateU("Hilfe") + "]", o.HelpFile, 0, 180, helpFileFilter(),
                    "");
    page.AddCheckRow(TranslateU("Grösse einstellbar"), o.Skalierbar);
    page.AddCheckRow(TranslateU("Vollbild"), o.FullScreen);
    page.AddCaptionRow("WebServer");
    page.AddComboRow(TranslateU("Veröffentlichen"), publish,
                     {TranslateU("Niemals"), TranslateU("Nur zur Laufzeit"), TranslateU("Jederzeit")}, 200);
    page.AddSpinRow("Refresh [s]", refresh, 0, 3600, 40);
    if (page.ShowModal() != kPropOk)
        return;

    const AnsiString icon = o.IconFile;
    const bool rememberFromNow = o.AutoSave && !Options.AutoSave;
    const bool storedHints = Options.ShowHint;
    Options = o;
    if (tab >= 0 && tab < TabCount())
        SetTabName(tab, AnsiToQ(tabName));
    // A hint row changed is the project's choice and the run's; left alone, the run's own switch stays the
    // run's and the project keeps its own.
    if (o.ShowHint != hintsShown)
        m_runHints.reset();
    else
        Options.ShowHint = storedHints;
    {
        const QSignalBlocker block(Button("HintBtn"));
        Button("HintBtn")->setChecked(HintsShown());
    }
    LoadIcon(icon);
    Panel().PanelColour = colour;
    setPalette(QPalette(WinColor(colour)));
    WebRefreshSeconds = refresh;
    SetTitle(title);
    setWindowTitle(AnsiToQ(Title));
    // Switched on outside a run, the file gets the whole panel as it stands: sections a run left while the
    // option was on last would come back over every edit made since. (During a run the stop writes them.)
    if (rememberFromNow && !m_runMode) {
        SaveDefaultSettings(ProjectFileName());
        NoteUneditedSettings();
    } else {
        SaveDefaultOptions(ProjectFileName());
    }
    setRunModeCore(m_runMode);
    m_root->RefreshTransparentElements();
    ShowDesign(m_current);
    if (!Options.AutoSave && !m_runMode)
        m_root->ResetToDefault();
    MarkProjectModified();
    SetPublishMode(publish);
}

} // namespace mx
