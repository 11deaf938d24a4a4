#include "core/translation.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace mx {

namespace {

// One converted row. BuildTranslationTable fills the fields by position, so their order must stay
// German, English, French; a swap would still compile but return the wrong language.
struct TTranslation {
    AnsiString German;
    AnsiString English;
    AnsiString French;
};

// One row as written in kRows, also filled by position. The pointers refer to string literals,
// which last as long as the program, so nothing here is owned or freed.
struct Utf8Row {
    const char* de;
    const char* en;
    const char* fr;
};

// Table order matters: the first row of a repeated key wins.
const Utf8Row kRows[] = {
    {"Abfolgen", "Sequences", "Séquences"},
    {"Bearbeiten", "Edit", "Editer"},
    {"Eingänge", "Inputs", "Entrées"},
    {"Ausgänge", "Outputs", "Sorties"},
    {"Relais", "Relays", "Relais"},
    {"Adressbereich", "Address range", "Gamme d´adress"},
    {"Kanäle", "Channels", "Canaux"},
    {"Verzögerung", "Delay", "Retard"},
    {"Intervall", "Interval", "Intervalle"},
    {"Frequenz", "Frequency", "Fréquence"},
    {"Dauer", "Duration", "Durée"},
    {"Einschaltverzögerung", "On delay", "Retard à l´enclenchement"},
    {"Ausschaltverzögerung", "Off delay", "Retard au déclenchement"},
    {"Auflösung", "Resolution", "Résolution"},
    {"Bereich", "Range", "Gamme"},
    {"Schwelle", "Threshold", "Seuil"},
    {"Wert", "Value", "Valeur"},
    {"Abtastrate", "Sample rate", "Taux d´echantillonage"},
    {"Anzahl der Messwerte zur Bildung des Mittelwertes", "Number of samples for the mean value",
     "Nombre de mesures pour la valeur moyenne"},
    {"Formel", "Formula", "Formule"},
    {"Zeitbasis", "Time base", "Base de temps"},
    {"Bezeichnung", "Label", "Désignation"},
    {"Systemtakte", "System clocks", "Cycles système"},
    {"Ausgang", "Output", "Sortie"},
    {"Eingang", "Input", "Entrée"},
    {"Analog", "Analogue", "Analogique"},
    {"Digital", "Digital", "Numérique"},
    {"Datei", "File", "Fichier"},
    {"Parameter", "Parameters", "Paramètres"},
    {"Fenster", "Window", "Fenêtre"},
    {"Aktion", "Action", "Action"},
    {"Normal", "Normal", "Normal"},
    {"Maximiert", "Maximized", "Agrandi"},
    {"Minimiert", "Minimized", "Réduit"},
    {"Datei überschreiben", "Overwrite file", "Ré-écriture fichier"},
    {"Zeit aufzeichnen", "Record time", "Enregistrer l´heure"},
    {"Zeit", "Time", "Temps"},
    {"Datum aufzeichnen", "Record date", "Enregistrer la date"},
    {"Dateipräfix", "File prefix", "Préfixe de fichier"},
    {"Datei überschreiben", "Overwrite file", "Fichier recouvrir"},
    {"Funktion", "Function", "Fonction"},
    {"Wiedergabeschleife", "Playback loop", "Boucle de lecture"},
    {"Aufzeichnung in Datei", "Record to file", "Enregistrement dans un fichier"},
    {"Frontplatte", "Front panel", "Face avant"},
    {"Titel", "Title", "Titre"},
    {"Schriftart", "Font", "Police"},
    {"Stil", "Style", "Style"},
    {"Text", "Text", "Texte"},
    {"Farbe", "Color", "Couleur"},
    {"Fett", "Bold", "Gras"},
    {"Kursiv", "Italic", "Italique"},
    {"Durchgestrichen", "Strikeout", "Barré"},
    {"Unterstrichen", "Underline", "Souligné"},
    {"Links", "Left", "Gauche"},
    {"Mitte", "Center", "Centre"},
    {"Rechts", "Right", "Droite"},
    {"Oben", "Top", "Haut"},
    {"Unten", "Bottom", "Bas"},
    {"Ausrichtung", "Alignment", "Alignement"},
    {"Zur Laufzeit einstellbar", "Configurable at run-time", "Configurable en mode-RUN"},
    {"Hinweistext", "Hint", "Commentaire"},
    {"Stellen", "Digits", "Chiffres"},
    {"Vorgabe", "Default", "Défaut"},
    {"Hintergrund", "Background", "Arrière-plan"},
    {"Server", "Server", "Serveur"},
    {"Thema", "Topic", "Sujet"},
    {"Objekt", "Object", "Objet"},
    {"Kreis", "Circle", "Cercle"},
    {"Ellipse", "Ellipse", "Ellipse"},
    {"Dreieck", "Triangle", "Triangle"},
    {"Rechteck", "Rectangle", "Rectangle"},
    {"Rechteck, abgerundet", "Rounded rectangle", "Rectangle arrondi"},
    {"Quadrat", "Square", "Carré"},
    {"Quadrat, abgerundet", "Rounded square", "Carré arrondi"},
    {"Halbkreis", "Semicircle", "Demi-cercle"},
    {"Trapez", "Trapezoid", "Trapèze"},
    {"Raute", "Diamond", "Losange"},
    {"Stiftbreite", "Pen width", "Largeur du crayon"},
    {"Stiftfarbe", "Pen color", "Couleur du crayon"},
    {"Füllfarbe", "Fill color", "Couleur de remplissage"},
    {"Fläche", "Area", "Surface"},
    {"Mittelstellung einrastend", "Centre position latching", "Crantage en position centrale"},
    {"Automatische Rückstellung", "Automatic return", "Retour automatique"},
    {"Rund", "Round", "Rond"},
    {"Eckig", "Square", "Carré"},
    {"Dreieck oben", "Triangle up", "Triangle haut"},
    {"Dreieck unten", "Triangle down", "Triangle bas"},
    {"Dreieck links", "Triangle left", "Triangle gauche"},
    {"Dreieck rechts", "Triangle right", "Triangle droite"},
    {"Leuchttext", "Illuminated text", "Texte lumineux"},
    {"Optionen", "Options", "Options"},
    {"Blau", "Blue", "Bleu"},
    {"Grün", "Green", "Vert"},
    {"Gelb", "Yellow", "Jaune"},
    {"Rot", "Red", "Rouge"},
    {"Silber", "Silver", "Argent"},
    {"Grau", "Gray", "Gris"},
    {"Anzahl", "Count", "Nombre"},
    {"Abstand", "Spacing", "Espacement"},
    {"Auf", "Up", "Haut"},
    {"Ab", "Down", "Bas"},
    {"Form", "Shape", "Forme"},
    {"Orientierung", "Orientation", "Orientation"},
    {"Modus", "Mode", "Mode"},
    {"Balken", "Bar", "Barre"},
    {"Punkt", "Dot", "Point"},
    {"Anstiegszeit", "Rise time", "Temps de montée"},
    {"Abfallzeit", "Fall time", "Temps de descente"},
    {"Grenze", "Limit", "Limite"},
    {"Waagerecht", "Horizontal", "Horizontal"},
    {"Senkrecht", "Vertical", "Vertical"},
    {"Horizontal", "Horizontal", "Horizontal"},
    {"Vertikal", "Vertical", "Vertical"},
    {"Rad", "Wheel", "Roue"},
    {"Rändelung", "Knurling", "Moletage"},
    {"Teilungen", "Divisions", "Graduations"},
    {"Start", "Start", "Départ"},
    {"Skale", "Scale", "Échelle"},
    {"Charakteristik", "Characteristic", "Caractéristique"},
    {"Linear", "Linear", "Linéaire"},
    {"Logarithmisch", "Logarithmic", "Logarithmique"},
    {"Kein", "None", "Aucun"},
    {"Keine", "None", "Aucun"},
    {"Knopf", "Knob", "Bouton"},
    {"Zeiger", "Pointer", "Aiguille"},
    {"Metallisch", "Metallic", "Métallique"},
    {"Plastik", "Plastic", "Plastique"},
    {"Ganze Werte", "Integer values", "Valeurs entières"},
    {"Einheit", "Unit", "Unité"},
    {"Kartesisch", "Cartesian", "Cartésien"},
    {"Polar", "Polar", "Polaire"},
    {"Raster", "Grid", "Grille"},
    {"Raster im Vordergrund", "Grid in foreground", "Grille au premier plan"},
    {"Mittellinie", "Center line", "Ligne médiane"},
    {"Nulllinien", "Zero lines", "Lignes du zéro"},
    {"Export", "Export", "Exporter"},
    {"Import", "Import", "Importer"},
    {"Format", "Format", "Format"},
    {"Druckgrösse", "Print size", "Taille d´impression"},
    {"Zeitbasis", "Time base", "Base de temps"},
    {"Kanal", "Channel", "Canal"},
    {"Dauer", "Duration", "Durée"},
    {"Überschrift", "Heading", "Titre"},
    {"Spalte", "Column", "Colonne"},
    {"Höhe", "Height", "Hauteur"},
    {"Breite", "Width", "Largeur"},
    {"Fest", "Fixed", "Fixe"},
    {"Fliesskomma", "Float", "Flottante"},
    {"Hexadezimal", "Hexadecimal", "Hexadécimaux"},
    {"Binär", "Binary", "Binairement"},
    {"Exponentiell", "Exponential", "Exponentiel"},
    {"Erzeugen", "Create", "Créer"},
    {"Vorlagen", "Templates", "Modèles"},
    {"Name", "Name", "Nom"},
    {"Dicke", "Thickness", "Épaisseur"},
    {"Anzeige", "Display", "Affichage"},
    {"Inaktive Segmente", "Inactive segments", "Segments inactifs"},
    {"Drehung", "Rotation", "Rotation"},
    {"Rand", "Border", "Bordure"},
    {"Erhöhung", "Raised", "Relief"},
    {"Vertiefung", "Lowered", "Creux"},
    {"Spannung", "Voltage", "Tension"},
    {"Messwerk", "Meter movement", "Équipage de mesure"},
    {"Charakteristik", "Characteristic", "Caractéristique"},
    {"Spiegel", "Mirror", "Miroir"},
    {"Trägheit", "Inertia", "Inertie"},
    {"Typ", "Type", "Type"},
    {"Alarm", "Alarm", "Alarme"},
    {"Täglich", "Daily", "Quotidien"},
    {"Montag", "Monday", "Lundi"},
    {"Dienstag", "Tuesday", "Mardi"},
    {"Mittwoch", "Wednesday", "Mercredi"},
    {"Donnerstag", "Thursday", "Jeudi"},
    {"Freitag", "Friday", "Vendredi"},
    {"Samstag", "Saturday", "Samedi"},
    {"Sonntag", "Sunday", "Dimanche"},
    {"Wochentag", "Weekday", "Jour de semaine"},
    {"Filter", "Filter", "Filtre"},
    {"Sensorausgänge", "Sensor outputs", "Sorties capteur"},
    {"Polarität", "Polarity", "Polarité"},
    {"Oszillator", "Oscillator", "Oscillateur"},
    {"Basisadresse", "Base address", "Adresse de base"},
    {"Unipolar", "Unipolar", "Unipolaire"},
    {"Bipolar", "Bipolar", "Bipolaire"},
    {"Karte", "Card", "Carte"},
    {"Karten", "Cards", "Cartes"},
    {"Richtung", "Direction", "Direction"},
    {"A/D", "ADC", "N/A"},
    {"Adresse", "Address", "Adresse"},
    {"Sensor", "Sensor", "Capteur"},
    {"Zähler", "Counter", "Compteur"},
    {"Gerät", "Device", "Appareil"},
    {"Kanal deaktivieren", "Disable channel", "Désactiver le canal"},
    {"Übertragung", "Transmission", "Transmission"},
    {"Signal", "Signal", "Signal"},
    {"Seriennummer", "Serial number", "Numéro de série"},
    {"Treiber", "Driver", "Pilote"},
    {"Unformatiert", "Unformated", "Unformated"},
    {"Temperatur", "Temperature", "Température"},
    {"Eigenschaften", "Properties", "Propriétés"},
    {"Sämtliche Eigenschaften für gewählte Objekte übernehmen?", "Assign all properties to selected objects?",
     "Assignez toutes les propriétés aux objets choisis?"},
    {"Linie", "Line", "Ligne"},
    {"Rahmen", "Frame", "Cadre"},
    {"Panel", "Panel", "Panneau"},
    {"Grösse", "Size", "Taille"},
    {"Trennzeichen", "Separator", "Séparateur"},
    {"Verstärkung", "Gain", "Gain"},
    {"Aktivieren", "Enable", "Activer"},
    {"Drucken", "Print", "Imprimer"},
    {"Kopieren", "Copy", "Copier"},
    {"Kleine Titelzeile", "Small title bar", "Petite barre de titre"},
    {"Letzte Einstellung merken", "Remember last setting", "Mémoriser le dernier réglage"},
    {"Hinweistexte anzeigen", "Show hints", "Afficher les commentaires"},
    {"Laufzeit-Optionen", "Run-time options", "Options du mode RUN"},
    {"Einstellungen laden", "Load settings", "Charger les réglages"},
    {"Einstellungen speichern", "Save settings", "Enregistrer les réglages"},
    {"Konfiguration", "Configuration", "Configuration"},
    {"Hinweistexte ein-/ausschaltbar", "Hints o&n/off", "Commentaires on/off"},
    {"Zwischenablage", "Clipboard", "Presse-papiers"},
    {"Grösse einstellbar", "Sizeable", "Taille réglable"},
    {"Vollbild", "Full screen", "Plein écran"},
    {"Hilfe", "Help", "Aide"},
    {"Werkzeugleiste", "Toolbar", "Barre d´outils"},
    {"Werkzeug", "Tool", "Outil"},
    {"Anwendung", "Application", "Application"},
    {"Hardware", "Hardware", "Matériel"},
    {"Offen", "Open", "Ouvert"},
    {"Geschlossen", "Closed", "Fermé"},
    {"Wiedergabe", "Playback", "Lecture"},
    {"Hotkey", "Hotkey", "Raccourci"},
    {"Hotkeys", "Hotkeys", "Raccourcis"},
    {"Hinzufügen", "Add", "Ajouter"},
    {"Löschen", "Delete", "Supprimer"},
    {"String", "String", "Chaîne"},
    {"Empfänger", "Recipient", "Destinataire"},
    {"Zeitfenster", "Time window", "Fenêtre temporelle"},
    {"Wetter", "Weather", "Météo"},
    {"Sprung", "Jump", "Saut"},
    {"Ziel", "Target", "Cible"},
    {"Knöpfe", "Buttons", "Boutons"},
    {"Knopf", "Button", "Bouton"},
    {"Achsen", "Axes", "Axes"},
    {"Torzeit", "Gate time", "Temps de porte"},
    {"Veröffentlichen", "Publish", "Publier"},
    {"Sortierung", "Sort order", "Tri"},
    {"Kopf", "Header", "En-tête"},
    {"Fuss", "Footer", "Pied de page"},
    {"Niemals", "Never", "Jamais"},
    {"Nur zur Laufzeit", "Only at run-time", "Seulement en mode RUN"},
    {"Jederzeit", "Always", "Toujours"},
    {"Absenden", "Send", "Envoyer"},
    {"Abmessungen", "Dimensions", "Dimensions"},
    {"Versatz", "Offset", "Décalage"},
    {"Bord", "Board", "Carte"},
    {"Beschreibung", "Description", "Description"},
    {"Kurzbezeichnung", "Short name", "Nom court"},
    {"Erscheint in Stückliste", "Appears in parts list", "Apparaît dans la nomenclature"},
    {"Bauteil", "Component", "Composant"},
    {"Durchmesser", "Diameter", "Diamètre"},
    {"Lötauge", "Pad", "Pastille"},
    {"Bohrung", "Hole", "Perçage"},
    {"Stift", "Pin", "Broche"},
    {"Füllung", "Fill", "Remplissage"},
    {"Winkel", "Angle", "Angle"},
    {"Im Uhrzeigersinn", "Clockwise", "Sens horaire"},
    {"Gegen den Uhrzeigersinn", "Counterclockwise", "Sens anti-horaire"},
    {"Drehen", "Rotate", "Tourner"},
    {"Kennung", "Identifier", "Identifiant"},
    {"Erscheint in Stückliste", "Appears in parts list", "Apparaît dans la nomenclature"},
    {"Gruppe", "Group", "Groupe"},
    {"Platine", "Circuit board", "Platine"},
    {"Potenzial", "Potential", "Potentiel"},
    {"Ursprung", "Origin", "Origine"},
    {"Kupfer", "Copper", "Cuivre"},
    {"Ansicht", "View", "Vue"},
    {"Einfügen", "Insert", "Insérer"},
    {"Sonderzeichen", "Special characters", "Caractères spéciaux"},
    {"Kacheln", "Tiles", "Mosaïque"},
    {"Position", "Position", "Position"},
    {"Pfad", "Path", "Ficher"},
    {"Sichtbarkeit", "Visibility", "Visibilité"},
    {"Auf allen Frontplatten", "On all front panels", "Sur toutes les faces avant"},
    {"Zur Laufzeit unsichtbar", "Invisible at run-time", "Invisible en mode RUN"},
    {"Im Kompilat unsichtbar", "Invisible in compiled program", "Invisible dans le programme compilé"},
    {"Projekte", "Projects", "Projets"},
    {"Ordner", "Folder", "Dossier"},
    {"Beispiele", "Examples", "Exemples"},
    {"Öffnen", "Open", "Ouvrir"},
    {"Freigabe", "Release", "Autorisation"},
    {"Einstellbar für", "Adjustable by", "Réglable par"},
    {"Sichtbar für", "Visible to", "Visible pour"},
    {"Bedienbar für", "Operable by", "Utilisable par"},
    {"Anmeldung", "Login", "Connexion"},
    {"Passwort", "Password", "Mot de passe"},
    {"Passworte", "Passwords", "Mots de passe"},
    {"Ebene", "Layer", "Niveau"},
    {"Verschlüsselung", "Encryption", "Cryptage"},
};

// Atomic because it is read and written without g_tableMutex, possibly from different threads.
std::atomic<int> g_language{0};
// Guards g_table and the rows behind it. std::mutex is not recursive, so a function holding it
// must not call another one that locks it; TranslateIn, for example, must not call
// TranslationTableBuilt.
std::mutex g_tableMutex;
// Null until BuildTranslationTable has run and again after FreeTranslationTable, so readers test
// the pointer while they hold the lock.
std::unique_ptr<std::vector<TTranslation>> g_table;

// Stands in for a text when the table is not built, the key is not in it or the language is
// unknown. The caller cannot tell these cases apart by the result.
const AnsiString kMissing = "???";

} // namespace

int LanguageIndex()
{
    // Relaxed order is enough, because no other data is published through the index; the table has
    // its own mutex.
    return g_language.load(std::memory_order_relaxed);
}

void SetLanguageIndex(int index)
{
    g_language.store(index, std::memory_order_relaxed);
}

// Only returns the stored setting. The current language changes when a caller hands the result to
// SetLanguageIndex. The 0 passed to ReadInteger is the default value.
int ReadLanguageIndex()
{
    QString folder = ProgramFolder();
    // Adds the separator only where it is needed: "C:/App" becomes "C:/App/", while a root such as
    // "C:/" already ends in one and stays as it is.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // On a case-sensitive file system SPRACHE.INI and sprache.ini are different names, so the path
    // is resolved before the file is opened.
    IniFile ini(ResolveCaseInsensitive(folder + QStringLiteral("SPRACHE.INI")));
    return ini.ReadInteger(QStringLiteral("Sprache"), QStringLiteral("Sprache"), 0);
}

// Can be called again at any time; the new table then takes the place of the old one. All three
// languages are converted, so the result does not depend on the current index.
void BuildTranslationTable()
{
    auto table = std::make_unique<std::vector<TTranslation>>();
    // The number of rows is known, so one allocation holds them all and no row is moved while the
    // table grows.
    table->reserve(std::size(kRows));
    // Rows are copied in their order and with their repeats. The search in TranslateIn relies on
    // this order to let the first row of a repeated key win.
    for (const Utf8Row& row : kRows)
        table->push_back({Utf8ToAnsi(row.de), Utf8ToAnsi(row.en), Utf8ToAnsi(row.fr)});
    // Taken only after the conversion. Until here other threads can go on searching the old table,
    // and an exception during the conversion leaves that table in place.
    std::lock_guard lock(g_tableMutex);
    // The assignment also destroys the former table. This happens under the lock, so no search can
    // still be walking through its rows.
    g_table = std::move(table);
}

void FreeTranslationTable()
{
    std::lock_guard lock(g_tableMutex);
    // Waits for a running search, since TranslateIn holds the lock until it has copied its result.
    // Without a table the reset does nothing, so a repeated call has no effect.
    g_table.reset();
}

bool TranslationTableBuilt()
{
    // The lock covers only the test. Another thread may build or free the table right after the
    // return, so the answer does not guarantee that a following lookup finds a table.
    std::lock_guard lock(g_tableMutex);
    return g_table != nullptr;
}

int TranslationTableSize()
{
    std::lock_guard lock(g_tableMutex);
    // Counts rows, not different keys: "Zeitbasis" stands in kRows twice and counts as two. An
    // absent table gives 0.
    return g_table ? static_cast<int>(g_table->size()) : 0;
}

AnsiString Translate(TranslationKey germanKey)
{
    // Unwraps the key's UTF-8 text and leaves the conversion and the choice of language to
    // TranslateU.
    return TranslateU(germanKey.Utf8());
}

// Searches the rows from the top and returns a copy of the matching column, so the result stays
// valid when the table is later replaced or freed. The key must already be in the ANSI form of the
// table; TranslateU does that conversion. The language is a parameter, so a text can be fetched in
// one language without touching the current index.
AnsiString TranslateIn(const AnsiString& germanKey, int language)
{
    // Held for the whole search and until the result is copied, because the loop works on
    // references into the table.
    std::lock_guard lock(g_tableMutex);
    if (!g_table)
        return kMissing;
    for (const TTranslation& row : *g_table) {
        // An exact comparison of the whole key: "Dreieck" does not match the row "Dreieck oben",
        // and a difference in case or a trailing space is a miss. For the repeated key "Datei
        // überschreiben" the search stops at the first row, so French gives "Ré-écriture fichier"
        // and not "Fichier recouvrir".
        if (row.German != germanKey)
            continue;
        switch (language) {
        case kGerman:
            return row.German;
        case kEnglish:
            return row.English;
        case kFrench:
            return row.French;
        // The key was found but the language is none of the three. The search ends here, as a
        // later row with the same key could not help either.
        default:
            return kMissing;
        }
    }
    return kMissing;
}

// Takes the key as a UTF-8 literal from the source. With the index at English, "Farbe" gives
// "Color" in ANSI form.
AnsiString TranslateU(const char* utf8GermanKey)
{
    // The key has to be converted first: a letter such as ü has other bytes in UTF-8 than in ANSI
    // and would never match a row. The index is read once per call, so a language change from
    // another thread cannot affect a search already under way.
    return TranslateIn(Utf8ToAnsi(utf8GermanKey), LanguageIndex());
}

QString TranslateQ(const char* utf8GermanKey)
{
    return AnsiToQ(TranslateU(utf8GermanKey));
}

// For texts that have no row in the table: the caller supplies all three wordings. It uses neither
// g_table nor its mutex, so it also works before BuildTranslationTable and after
// FreeTranslationTable. Only the chosen text is converted.
AnsiString Lang3(const char* de, const char* en, const char* fr)
{
    switch (LanguageIndex()) {
    case kEnglish:
        return Utf8ToAnsi(en);
    case kFrench:
        return Utf8ToAnsi(fr);
    default:
        return Utf8ToAnsi(de);
    }
}

// Makes the same choice as Lang3 but goes from UTF-8 straight to QString. Characters that the ANSI
// code page lacks therefore survive here, which they could not on the way through Lang3 and
// AnsiToQ.
QString Lang3Q(const char* de, const char* en, const char* fr)
{
    switch (LanguageIndex()) {
    case kEnglish:
        return QString::fromUtf8(en);
    case kFrench:
        return QString::fromUtf8(fr);
    // German is the fallback here as in Lang3; the two switches must stay alike, or the same index
    // would show different languages side by side.
    default:
        return QString::fromUtf8(de);
    }
}

} // namespace mx
