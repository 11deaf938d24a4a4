// The example projects as a user of each language meets them. The program starts as it does for the user, in
// the language of "SPRACHE.INI" and at the desktop's font; its file menu's examples command offers the
// program folder's examples folder of that language, and each example chosen there opens with the texts of
// that language on its panel (window, tab, labels, element captions) and on its sheet (component labels):
// those typed below, no German word in the English and French ones, each label's text whole in its label.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <map>
#include <set>

#include "app/dialog_texts.h"
#include "app/menu_bar_clicks.h"
#include "app/program_runner.h"
#include "core/component.h"
#include "core/sheet.h"
#include "panel/decorations.h"
#include "panel/fp_element.h"
#include "panel/frontplatte.h"
#include "platform/text.h"
#include "shell/startup.h"

using namespace mx;
using namespace mx::test;

namespace {

using Texts = std::set<std::string>;

// What one example shows in one language.
struct Shown {
    Texts panel; // the panel window's title, its tabs, its labels and its elements' captions
    Texts sheet; // the labels of the components on the circuit sheet
};

// What a program in each language calls its file menu's examples command and the folder it opens.
struct LanguageNames {
    const char* command;
    const char* folder;
};
const LanguageNames kNames[] = {
    {"&Beispiele...", "Beispiele"},
    {"&Examples...", "Examples"},
    {"&Exemples...", "Exemples"},
};

// The examples' texts in German, English and French. The component labels and the element captions are the
// names the program gives its components and elements in its language; the panel's labels are the examples'
// own.
const std::map<std::string, std::array<Shown, 3>> kExpected = {
    {"Analog.prj",
     {{{{"Anzeige", "Frontplatte", "Frontplatte 1", "Gehalten (Schritt davor)", "Tabelle (Zählerstand × 10)"},
        {"Analog- Vergleicher", "Begrenzer Limiter", "Festwert", "Formel universell", "Korrekturtabelle",
         "Numerisches Display", "Sample & Hold"}},
       {{"Display", "Front panel", "Front panel 1", "Held (step before)", "Table (count × 10)"},
        {"Analogue comparator", "Correction table", "Fixed value", "Formula", "Limiter", "Numeric display",
         "Sample & Hold"}},
       {{"Afficheur", "Maintenu (pas précédent)", "Panneau de contrôle", "Panneau de contrôle 1",
         "Table (comptage × 10)"},
        {"Afficheur numérique", "Comparateur analogique", "Echantilloneur bloqueur", "Formule", "Limiteur",
         "Table de correction", "Valeur fixe"}}}}},
    {"Controller.prj",
     {{{{"Anzeige", "Frontplatte", "Frontplatte 1", "Istwert (Sollwert 3)", "Mittelwert", "Y(t)-Schreiber"},
        {"D/A-Wandler", "Mittelwert", "Numerisches Display", "PI-Regler", "PT1", "Power-On-Reset",
         "Y(t)-Schreiber"}},
       {{"Actual value (set point 3)", "Display", "Front panel", "Front panel 1", "Mean value",
         "Y(t)-Plotter"},
        {"DAC", "Mean value", "Numeric display", "PI controller", "PT1", "Power-On-Reset", "Y(t)-plotter"}},
       {{"Afficheur", "Panneau de contrôle", "Panneau de contrôle 1", "Plotteur-Y(t)", "Valeur moyenne",
         "Valeur réelle (consigne 3)"},
        {"Afficheur numérique", "Contrôleur-PI", "Convertisseur N/A", "PT1", "Plotteur Y(t)",
         "Reset à la mise sous tension", "Valeur moyenne"}}}}},
    {"Counter.prj",
     {{{{"7-Segment-Anzeige", "Frontplatte", "Frontplatte 1", "Zählerstand"},
        {"4-bit Zähler (dekade)", "7-Segment- Anzeige", "7-Segment- Dekoder", "Taktgenerator 0,1s...1000s"}},
       {{"7 segment display", "Count", "Front panel", "Front panel 1"},
        {"7-Segment  Display", "7-Segment Decoder", "Decade counter (4 bit)",
         "Pulse generator 0,1s...1000s"}},
       {{"Afficheur 7 segments", "Comptage", "Panneau de contrôle", "Panneau de contrôle 1"},
        {"Afficheur  7 segments", "Compteur décade 4 bits", "Décodeur 7 segments",
         "Impulsion 0,1s...1000s"}}}}},
    {"Demo.prj",
     {{{{"Blinker", "Frontplatte", "Frontplatte 1", "LED", "Lampe", "Plastiklampe", "Schalter", "Taster",
         "Y(t)-Schreiber", "Zähler"},
        {"4-bit Zähler", "AND", "LED", "Plastikleuchte", "Power-On-Reset", "Schalter logisch",
         "Taktgenerator 0,1s...1000s", "Taster logisch", "Y(t)-Schreiber"}},
       {{"Counter", "Flasher", "Front panel", "Front panel 1", "LED", "Lamp", "Plastic lamp", "Push button",
         "Switch", "Y(t)-Plotter"},
        {"AND", "Counter (4 bit)", "LED", "Plastic lamp", "Power-On-Reset", "Pulse generator 0,1s...1000s",
         "Push button", "Switch", "Y(t)-plotter"}},
       {{"Bouton-poussoir", "Clignotant", "Compteur", "Interrupteur", "LED", "Lampe", "Lampe plastique",
         "Panneau de contrôle", "Panneau de contrôle 1", "Plotteur-Y(t)"},
        {"AND", "Boutton-poussoir", "Compteur 4 bits", "Impulsion 0,1s...1000s", "Interrupteur",
         "Lampe plastique", "Led", "Plotteur Y(t)", "Reset à la mise sous tension"}}}}},
    {"FlipFlops.prj",
     {{{{"CS (4..7)", "Frontplatte", "Frontplatte 1", "LED", "Q", "S1", "S3"},
        {"4-bit Vergleicher", "4-bit Zähler", "4-bit-Volladdierer", "Adressdekoder", "CS",
         "JK-FlipFlop (master-slave)", "LED", "Masse", "MonoFlop", "Power-On-Reset", "Schaltverzögerung",
         "Schieberegister (4 bit)", "Taktgenerator 0,1s...1000s", "Test"}},
       {{"CS (4..7)", "Front panel", "Front panel 1", "LED", "Q", "S1", "S3"},
        {"Address decoder", "CS", "Comparator (4 bit)", "Counter (4 bit)", "Full adder (4 bit)", "Ground",
         "JK-FF (master-slave)", "LED", "Mono-flop", "Power-On-Reset", "Pulse generator 0,1s...1000s",
         "Shift register (4 bit)", "Switch delay", "Test"}},
       {{"CS (4..7)", "LED", "Panneau de contrôle", "Panneau de contrôle 1", "Q", "S1", "S3"},
        {"Additionneur complet 4 bits", "CS", "Comparateur 4 bits", "Compteur 4 bits", "Décodeur d´adresses",
         "Impulsion 0,1s...1000s", "Interrupteur temporisé", "JK-FF (maître-esclave)", "Led", "Masse",
         "Monoflop", "Reg. à décalage (4)", "Reset à la mise sous tension", "Test"}}}}},
    {"Gates.prj",
     {{{{"EXOR", "Frontplatte", "Frontplatte 1", "LED", "Q13 Q11 Q9", "UND"},
        {"16-bit Zähler", "AND", "EXOR", "Inverter", "LED", "Masse", "Vcc (+5V)"}},
       {{"AND", "EXOR", "Front panel", "Front panel 1", "LED", "Q13 Q11 Q9"},
        {"AND", "Counter (16 bit)", "EXOR", "Ground", "Inverter", "LED", "Vcc (+5V)"}},
       {{"ET", "EXOR", "LED", "Panneau de contrôle", "Panneau de contrôle 1", "Q13 Q11 Q9"},
        {"AND", "Compteur 16 bits", "EXOR", "Inverseur", "Led", "Masse", "Vcc (+5V)"}}}}},
};

// German words an English or French example must not show: those of the German examples that are no English
// or French words.
// clang-format off
const char* const kGermanWords[] = {
    "Frontplatte", "Zählerstand", "Schalter", "UND", "Zähler", "Taster", "Blinker", "Tabelle", "Gehalten",
    "Schritt", "davor", "Istwert", "Sollwert", "Mittelwert", "Anzeige", "Schreiber", "Taktgenerator",
    "Plastikleuchte", "Plastiklampe", "Festwert", "Formel", "Vergleicher", "Begrenzer", "Korrekturtabelle",
    "Numerisches", "Wandler", "Regler", "logisch", "Dekoder", "dekade", "Volladdierer", "Adressdekoder",
    "Schieberegister", "Schaltverzögerung", "FlipFlop", "MonoFlop"};
// clang-format on

// The words of a text: its runs of letters.
std::set<QString> Words(const std::string& text)
{
    std::set<QString> words;
    QString word;
    for (QChar c : QString::fromStdString(text) + ' ') {
        if (c.isLetter()) {
            word += c;
        } else if (!word.isEmpty()) {
            words.insert(word);
            word.clear();
        }
    }
    return words;
}

std::string Print(const Texts& texts)
{
    std::string out;
    for (const std::string& t : texts)
        out += "\"" + t + "\", ";
    return out;
}

std::string Utf8(const AnsiString& text)
{
    return AnsiToQ(text).toStdString();
}

class ExampleLanguages : public ::testing::Test,
                         protected WindowLook,
                         public ::testing::WithParamInterface<TextLook> {
protected:
    TextLook look() const override { return GetParam(); }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_NO_FATAL_FAILURE(useDesktopFont());
        SetProgramFolder(dir.path() + "/");
        SetUserDataFolder(dir.path() + "/user/");
        SetRuntimeMode(false);
        SetRunActive(false);
        // The program folder as the build lays it out: the examples of the three languages beside the
        // program.
        const QString built = QFileInfo(ProgramBinary()).absolutePath();
        for (const LanguageNames& names : kNames) {
            const QDir from(built + "/" + names.folder);
            ASSERT_TRUE(QDir(dir.path()).mkpath(names.folder));
            const QStringList files = from.entryList({"*.prj"}, QDir::Files);
            ASSERT_FALSE(files.isEmpty()) << from.path().toStdString();
            for (const QString& f : files)
                ASSERT_TRUE(QFile::copy(from.filePath(f), dir.filePath(QString(names.folder) + "/" + f)));
        }
        {
            IniFile sprache(dir.path() + "/SPRACHE.INI");
            sprache.WriteInteger("Sprache", "Sprache", language());
            ASSERT_TRUE(sprache.UpdateFile());
        }
        InitLanguage();
        ASSERT_EQ(LanguageIndex(), language());
        MainWindowOptions options;
        options.fileDialog = [this](const FileDialogRequest& request) {
            requests.push_back(request);
            return answer.isEmpty() ? QString() : request.folder + "/" + answer;
        };
        form = std::make_unique<TForm1>(options);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->FormShow({});
    }
    void TearDown() override
    {
        form.reset();
        FreeTranslationTable();
        SetLanguageIndex(kGerman);
        InstallQtTranslations(kGerman);
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
        dropDesktopFont();
    }

    // The file menu opened with a click on the menu bar, then its examples command clicked; the file dialog
    // answers `file` (empty: Cancel).
    void chooseExample(const QString& file)
    {
        answer = file;
        QAction* item = form->Action(QStringLiteral("Beispiele1"));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text().toStdString(), kNames[language()].command);
        ChooseFromMenuBar(*form, item);
        QCoreApplication::processEvents();
    }

    // What the open project shows.
    Shown shown() const
    {
        Shown s;
        TFrontplatte* panel = form->Frontplatte();
        s.panel.insert(panel->windowTitle().toStdString());
        for (int i = 0; i < panel->TabCount(); ++i)
            s.panel.insert(panel->TabName(i).toStdString());
        for (TFP_Element* e : panel->RootDesign()->Elements()) {
            if (!e->Hint.empty())
                s.panel.insert(Utf8(e->Hint));
            if (auto* label = dynamic_cast<TBeschriftung*>(e))
                s.panel.insert(Utf8(label->Text));
        }
        for (const auto& obj : form->MainSheet()->Objects())
            if (auto* c = dynamic_cast<TIOBauteil*>(obj.get()); c && !c->GetLabel().empty())
                s.sheet.insert(Utf8(c->GetLabel()));
        return s;
    }

    QTemporaryDir dir;
    MessageCapture messages;
    std::unique_ptr<TForm1> form;
    std::vector<FileDialogRequest> requests;
    QString answer;
};

} // namespace

TEST_P(ExampleLanguages, EachExampleShowsItsTextsInTheProgramsLanguage)
{
    // Cancel opens nothing.
    ASSERT_NO_FATAL_FAILURE(chooseExample(QString()));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(form->MainSheet()->Objects().empty());
    EXPECT_TRUE(form->Frontplatte()->RootDesign()->Elements().empty());
    const QString folder = dir.path() + "/" + kNames[language()].folder;
    EXPECT_EQ(QDir::cleanPath(requests[0].folder), QDir::cleanPath(folder));
    const QStringList offered = QDir(folder).entryList({"*.prj"}, QDir::Files, QDir::Name);
    EXPECT_EQ(offered.join(' ').toStdString(),
              "Analog.prj Controller.prj Counter.prj Demo.prj FlipFlops.prj Gates.prj");

    for (const QString& file : offered) {
        SCOPED_TRACE(file.toStdString());
        requests.clear();
        ASSERT_NO_FATAL_FAILURE(chooseExample(file));
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(QDir::cleanPath(requests[0].folder), QDir::cleanPath(folder));
        const auto expected = kExpected.find(file.toStdString());
        ASSERT_NE(expected, kExpected.end());
        const Shown s = shown();
        EXPECT_EQ(s.panel, expected->second[std::size_t(language())].panel) << Print(s.panel);
        EXPECT_EQ(s.sheet, expected->second[std::size_t(language())].sheet) << Print(s.sheet);
        if (language() != kGerman) {
            for (const Texts* texts : {&s.panel, &s.sheet})
                for (const std::string& text : *texts)
                    for (const char* german : kGermanWords)
                        EXPECT_FALSE(Words(text).count(QString::fromUtf8(german)))
                            << "\"" << german << "\" in \"" << text << "\"";
        }
        // Each label shows its text whole: neither cut at its edge nor ending in "…".
        form->Frontplatte()->show();
        QCoreApplication::processEvents();
        for (TFP_Element* e : form->Frontplatte()->RootDesign()->Elements())
            if (auto* label = dynamic_cast<TBeschriftung*>(e)) {
                const QString text = AnsiToQ(label->Text);
                const QFontMetrics fm(label->TextFont);
                const QRect room = label->rect().adjusted(label->FrameWidth(), label->FrameWidth(),
                                                          -label->FrameWidth(), -label->FrameWidth());
                EXPECT_LE(fm.horizontalAdvance(text), room.width()) << text.toStdString();
                EXPECT_LE(fm.height(), room.height()) << text.toStdString();
            }
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, ExampleLanguages, ::testing::ValuesIn(TextLooks({9, 10})),
                         [](const ::testing::TestParamInfo<TextLook>& info) { return LookName(info.param); });
