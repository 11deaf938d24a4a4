/*
 * Puts the main window's menus, buttons and file dialogs into the current language. A table maps
 * control names to English and French texts, and TranslateMainWindow looks each name up in the
 * window and sets its caption, title or tooltip. A few configuration texts come from the general
 * translation table instead and are set in every language, before the English and French rows are
 * applied. The dialog functions keep no state and choose their language at each call, so they
 * follow a language change without being told.
 */
#include "shell/main_language.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QStringList>
#include <QToolButton>

#include "core/file_filter.h"
#include "core/translation.h"
#include "shell/library_browser.h"
#include "shell/main_window.h"
#include "shell/sheet_tabs.h"

namespace mx {

namespace {

// The kind matters only where the name belongs to an action: a caption keeps its shortcut text, a
// hint also sets the tooltip. Menus and plain widgets ignore it.
constexpr MainTextKind C = MainTextKind::Caption;
constexpr MainTextKind H = MainTextKind::Hint;

// German is the form's own text; the library area and the tab bar translate their own controls.
const MainWindowText kTexts[] = {
    {"Datei1", C, "&File", "&Fichier"},
    {"DateiNeuBtn", C, "&New", "&Nouveau"},
    {"ffnen2", C, "&Open...", "&Ouvrir..."},
    {"Speichern1", C, "&Save", "&Sauvegarder"},
    {"Speichernals1", C, "Save &as...", "Sauvegarder &comme..."},
    {"Beispiele1", C, "&Examples...", "&Exemples..."},
    {"Makroimportieren1", C, "&Import macro...", "&Importer macro..."},
    {"MakroSpeichern1", C, "Save as &macro...", "Sauvegarder comme &macro..."},
    {"Drucken1", C, "&Print...", "&Imprimer..."},
    {"Beenden1", C, "&Quit", "&Quitter"},
    {"Compilieren", C, "&Compile...", "&Compiler..."},
    {"Bearbeiten1", C, "&Edit", "&Editer"},
    {"Ausschneiden1", C, "&Cut", "&Couper"},
    {"Kopieren1", C, "&Copy", "&Copier"},
    {"Einfgen1", C, "&Paste", "&Coller"},
    {"Duplizieren1", C, "&Duplicate", "&Dupliquer"},
    {"Allesauswhlen1", C, "&Select all", "&Tout sélectionner"},
    {"Lschen1", C, "&Delete", "&Effacer"},
    {"Nachvornesetzen1", C, "&To front", "&Vers l´avant"},
    {"Nachhintensetzen1", C, "To &back", "Vers &l´arrière"},
    {"Aufrumen1", C, "&Clean up", "&Éclaircir"},
    {"Frontplatte1", C, "&Front panel", "&Panneau de contrôle"},
    {"Eigenschaften1", C, "P&roperties...", "&Propriétés..."},
    {"FPAnzeigen", C, "&Show", "&Montrer"},
    {"NeueFrontplatteerzeugen1", C, "&Add new front panel", "&Ajouter nouveau panneau de contrôle"},
    {"Lschen3", C, "&Delete", "&Effacer"},
    {"Drucken2", C, "&Print...", "&Imprimer..."},
    {"Zwischenablage1", C, "&Copy", "&Copier"},
    {"Option", C, "&Options", "&Options"},
    {"Raster", C, "&Grid", "&Grille"},
    {"Stueckliste", C, "&Components list...", "&Liste de composants..."},
    {"Hinweistexte", C, "&Show hints", "&Montrer commentaires"},
    {"Konfiguration1", C, "&Configuration", "&Configuration"},
    {"ComPorts1", C, "&COM ports...", "&Ports COM..."},
    {"Fenster1", C, "&Window", "&Fenêtre"},
    {"naechstes1", C, "&Next", "&Suivant"},
    {"Makrofensterschliessen1", C, "&Close macro", "&Fermer macro"},
    {"FensterFrontplatte1", C, "&Front panel", "&Panneau de contrôle"},
    {"Index", C, "&Contents", "&Contenu"},
    {"UntersttzeHardware1", C, "&Supported hardware...", "&Soutien matériel..."},
    {"Ausschneiden2", C, "Cut", "Couper"},
    {"Kopieren", C, "Copy", "Copier"},
    {"Einfgen", C, "Paste", "Coller"},
    {"Duplizieren", C, "Duplicate", "Dupliquer"},
    {"Lschen2", C, "Delete", "Effacer"},
    {"NachVorn", C, "To front", "Vers l´avant"},
    {"NachHinten", C, "To back", "Vers l´arrière"},
    {"Tauschen", C, "Flip", "Rotation"},
    {"Eigenschaften", C, "Properties...", "Propriétés..."},
    {"Bearbeiten2", C, "Edit macro", "Editer macro"},
    {"Hilfe2", C, "Help...", "Aide..."},
    {"HerstellerDatenblattVertrieb1", C, "More information...", "Plus d´information..."},
    {"ToolButton1", H, "New", "Nouveau"},
    {"ToolButton2", H, "Open", "Ouvrir"},
    {"ToolButton3", H, "Save", "Sauvegarder"},
    {"ToolButton4", H, "Print", "Imprimer"},
    {"ToolButton6", H, "Cut", "Couper"},
    {"ToolButton7", H, "Copy", "Copier"},
    {"ToolButton8", H, "Paste", "Coller"},
    {"ToolButton12", H, "Duplicate", "Dupliquer"},
    {"ToolButton9", H, "Delete", "Effacer"},
    {"ToolButton15", H, "Label", "Texte"},
    {"SB_Raster", H, "Grid", "Grille"},
    {"ToolButton17", H, "Components list", "Liste de composants"},
    {"tb_ZoomAll", H, "Zoom (page)", "Zoom (page)"},
    {"tb_ZoomObjects", H, "Zoom (objects)", "Zoom (objets)"},
    {"tb_ZoomMarked", H, "Zoom (marked objects)", "Zoom (Objets sélectionnés)"},
    {"tb_Compile", H, "Compile...", "Compiler..."},
    {"StandardBtn", H, "Edit", "Editer"},
    {"LineBtn", H, "Connect", "Connecter"},
    {"ZoomBtn", H, "Zoom", "Zoom"},
    {"SB_Start", H, "Start (F9)", "Début (F9)"},
    {"SB_Stop", H, "Stop (ESC)", "Fin (ESC)"},
    {"SB_HILO", H, "Show wire status", "Montrer état du fil"},
    {"SB_Status", H, "Show pin status", "Montrer état de la broche"},
    {"SB_Front", H, "Show front panel", "Montrer panneau de contrôle"},
    {"HintBtn", H, "Show component hints", "Montrer commentaire composant"},
    {"CloseBibo", H, "Hide/show library", "Fermer/ouvrir la librairie"},
    {"InternetUpdate1", C, nullptr, "&Mise à jour Internet..."},
};

// Takes the French column for every language but English, so callers must rule out other languages
// first. A missing text gives a null string, which tells the caller to leave the control alone:
// "InternetUpdate1" has no English text and keeps the one it has.
QString pick(const char* en, const char* fr)
{
    const char* text = LanguageIndex() == kEnglish ? en : fr;
    return text ? QString::fromUtf8(text) : QString();
}

// A menu item keeps the key shown after its caption.
void setCaption(QAction* action, const QString& caption)
{
    const QString text = action->text();
    // The tail is copied from the tab on, tab included: "&Neu", tab, "Ctrl+N" with the caption
    // "&New" becomes "&New", tab, "Ctrl+N". Because the old caption is replaced rather than
    // extended, translating again does no harm.
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    action->setText(tab < 0 ? caption : caption + text.mid(tab));
}

// Sets both properties, because a tooltip that was set explicitly does not follow a later change
// of the action's text. Unlike setCaption it replaces the whole text, so nothing after a tab
// survives.
void setHint(QAction* action, const QString& hint)
{
    action->setText(hint);
    action->setToolTip(hint);
}

// Joins two separately translated words; where both translate to themselves, the key "Hardware"
// gives "Konfiguration: Hardware...".
QString configurationHint(const char* germanKey)
{
    return TranslateQ("Konfiguration") + QStringLiteral(": ") + TranslateQ(germanKey) + QStringLiteral("...");
}

} // namespace

// Gives access to the static table, which stays valid for the whole run and must not be freed. The
// count may be null if the caller does not need it.
const MainWindowText* MainWindowTexts(int* count)
{
    if (count)
        *count = int(std::size(kTexts));
    return kTexts;
}

// The texts are pairs of description and pattern separated by bars, in the order German, English,
// French. Only the descriptions differ; the patterns have to stay equal in all three, or the
// dialog would list other files after a language change.
QString MainOpenDialogFilter()
{
    return QtFileFilter(
        Lang3Q("Projektdatei|*.prj|Makro|*.mak", "Project|*.prj|Macro|*.mak", "Projet|*.prj|Macro|*.mak"));
}

// Offers projects only, unlike the open dialog; macros are saved with MainSaveMacroFilter.
QString MainSaveDialogFilter()
{
    return QtFileFilter(Lang3Q("Projektdatei|*.prj", "Project|*.prj", "Projet|*.prj"));
}

QString MainSaveDialogTitle()
{
    return Lang3Q("Projekt speichern", "Save project", "Sauvegarder projet");
}

QString MainSaveMacroFilter()
{
    return QtFileFilter(Lang3Q("Makro|*.mak", "Macro|*.mak", "Macro|*.mak"));
}

QString MainSaveMacroTitle()
{
    return Lang3Q("Makro speichern", "Save macro", "Sauvegarder macro");
}

// Can be called repeatedly, since each text is set anew and not built from the previous one. Names
// the window does not know are skipped silently, so renaming a control without its table row loses
// the translation with no error.
void TForm1::TranslateMainWindow()
{
    // Built through the translation table in every language.
    if (QAction* a = Action(QStringLiteral("tb_Config")))
        setHint(a, configurationHint("Anwendung"));
    if (QAction* a = Action(QStringLiteral("tb_ConfigHW")))
        setHint(a, configurationHint("Hardware"));
    if (QAction* a = Action(QStringLiteral("tb_Frontplatte")))
        setHint(a, configurationHint("Frontplatte"));
    // The ampersand makes the first letter of the translated word the menu's access key, whatever
    // the language; setCaption keeps a shortcut shown behind it.
    if (QAction* a = Action(QStringLiteral("Hardware2")))
        setCaption(a, QLatin1Char('&') + TranslateQ("Hardware") + QStringLiteral("..."));
    if (QAction* a = Action(QStringLiteral("Anwendung1")))
        setCaption(a, QLatin1Char('&') + TranslateQ("Anwendung") + QStringLiteral("..."));

    // The table has columns for these two languages only. The test also protects pick, which would
    // hand out French for any other language.
    const int language = LanguageIndex();
    if (language != kEnglish && language != kFrench)
        return;
    for (const MainWindowText& t : kTexts) {
        const QString text = pick(t.english, t.french);
        if (text.isNull())
            continue;
        const QString name = QLatin1String(t.control);
        // The first match wins in the order action, menu, widget, so a name used by both an action
        // and a menu changes only the action.
        if (QAction* action = Action(name)) {
            if (t.kind == MainTextKind::Caption)
                setCaption(action, text);
            else
                setHint(action, text);
        } else if (QMenu* menu = Menu(name)) {
            // Replaces the title whole, as a menu title carries no shortcut text to keep.
            menu->setTitle(text);
        } else if (QWidget* widget = Control(name)) {
            // Other widgets get the text as a tooltip even if the row is marked as a caption;
            // their own label stays unchanged.
            widget->setToolTip(text);
        }
    }
    if (language == kFrench) {
        // Renamed in place by index, which leaves the current selection as it is. Code that fills
        // the box must keep the fast entry first and the slow one second.
        SpeedBox()->setItemText(0, QStringLiteral("Rapide"));
        SpeedBox()->setItemText(1, QStringLiteral("Lente"));
    }
    // The null test lets the translation run while there is no tab bar.
    if (m_tabs)
        m_tabs->Retranslate();
}

} // namespace mx
