/*
 * Checks the lookup of translations by their German text, the choice between three given texts,
 * and the reading of the language index from SPRACHE.INI. The table and the current language are
 * global state: the first fixture rebuilds the table around each test, and ScopedLanguage sets the
 * language for a block. Translated text is held as Windows-1252, while the literals here are
 * UTF-8, so results are converted before most comparisons. The second fixture points the program
 * folder at a temporary directory and writes its own language files there.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/translation.h"
#include "platform/paths.h"
#include "platform/text.h"

using namespace mx;

namespace {

class TranslationTest : public ::testing::Test {
protected:
    // Building here as well keeps a test independent of what ran before it.
    void SetUp() override { BuildTranslationTable(); }
    void TearDown() override { BuildTranslationTable(); } // other tests expect the table

    // Takes a UTF-8 key and gives the translation back as UTF-8. The result is built before the
    // scoped language is destroyed, so the lookup runs in the language asked for.
    static std::string In(int language, const char* utf8Key)
    {
        ScopedLanguage l(language);
        return AnsiToUtf8(TranslateU(utf8Key));
    }

    // German is the starting language of each test; scopes opened inside a test take over from it.
    ScopedLanguage m_language{kGerman};
};

// One expected table row in UTF-8; the German text is also the lookup key.
struct Row {
    const char* de;
    const char* en;
    const char* fr;
};

TEST_F(TranslationTest, TellingRowsInEveryLanguage)
{
    // The texts are compared character by character, including spellings and the accent that
    // stands for an apostrophe, so a change to a table row has to be repeated here.
    const Row rows[] = {
        {"Abfolgen", "Sequences", "Séquences"},
        {"Adressbereich", "Address range", "Gamme d´adress"},
        {"Abtastrate", "Sample rate", "Taux d´echantillonage"},
        {"Datei überschreiben", "Overwrite file", "Ré-écriture fichier"}, // row 35, not row 40
        {"Zur Laufzeit einstellbar", "Configurable at run-time", "Configurable en mode-RUN"},
        {"Knopf", "Knob", "Bouton"}, // row 124, not "Button"
        {"A/D", "ADC", "N/A"},
        {"Unformatiert", "Unformated", "Unformated"},
        {"Sämtliche Eigenschaften für gewählte Objekte übernehmen?",
         "Assign all properties to selected objects?", "Assignez toutes les propriétés aux objets choisis?"},
        {"Hinweistexte ein-/ausschaltbar", "Hints o&n/off", "Commentaires on/off"},
        {"Pfad", "Path", "Ficher"},
        {"Verschlüsselung", "Encryption", "Cryptage"},
        {"Frequenz", "Frequency", "Fréquence"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(In(kGerman, r.de), r.de);
        EXPECT_EQ(In(kEnglish, r.de), r.en);
        EXPECT_EQ(In(kFrench, r.de), r.fr);
    }
}

TEST_F(TranslationTest, TableHas297Rows)
{
    // Adding or removing a table row means changing this number.
    EXPECT_EQ(TranslationTableSize(), 297);
}

TEST_F(TranslationTest, MissingKeysAndBadIndicesGiveQuestionMarks)
{
    for (int language : {kGerman, kEnglish, kFrench}) {
        EXPECT_EQ(In(language, "knopf"), "???") << "the comparison is case-sensitive";
        EXPECT_EQ(In(language, "Knopf "), "???") << "the whole text must match";
        EXPECT_EQ(In(language, ""), "???");
    }
    // The key exists, so it is the index, one past either end of the range, that gives the
    // question marks.
    EXPECT_EQ(In(3, "Knopf"), "???");
    EXPECT_EQ(In(-1, "Knopf"), "???");
}

TEST_F(TranslationTest, EmptyTableGivesQuestionMarks)
{
    FreeTranslationTable();
    EXPECT_FALSE(TranslationTableBuilt());
    EXPECT_EQ(In(kGerman, "Knopf"), "???");
    EXPECT_EQ(In(kEnglish, "Frequenz"), "???");
    // Freeing is not final: building again restores the lookups.
    BuildTranslationTable();
    EXPECT_EQ(In(kEnglish, "Frequenz"), "Frequency");
}

// A key held as the program's text is Windows-1252; a key written in the source is UTF-8, so the words with
// umlauts that page rows once showed as "???" are found in every language.
TEST_F(TranslationTest, KeysAreWindows1252AndLiteralsUtf8)
{
    ScopedLanguage l(kEnglish);
    // The AnsiString is taken as Windows-1252 bytes, where E4 is ä; the plain literal on the next
    // line is taken as UTF-8. Both must reach the same row.
    EXPECT_EQ(Translate(AnsiString("Bin\xE4r")), "Binary");
    EXPECT_EQ(Translate("Binär"), "Binary");
    for (int language : {kGerman, kEnglish, kFrench}) {
        ScopedLanguage in(language);
        for (const AnsiString& word : {Translate("Eingänge"), Translate("Übertragung"), Translate("Gerät")})
            EXPECT_NE(word, "???") << language;
    }
    ScopedLanguage de(kGerman);
    EXPECT_EQ(Translate("Gerät"), "Ger\xE4t");
    // The literal is split because b and e are hex digits and would be read as part of the escape.
    EXPECT_EQ(Translate("Übertragung"), "\xDC"
                                        "bertragung");
    ScopedLanguage f(kFrench);
    EXPECT_EQ(Translate("Eingang"), "Entr\xE9"
                                    "e");
    EXPECT_EQ(TranslateQ("Eingang"), QString::fromUtf8("Entrée"));
}

TEST_F(TranslationTest, Lang3PicksByIndexAndKeepsGermanOtherwise)
{
    const std::pair<int, const char*> cases[] = {{kGerman, "Schließen"},
                                                 {kEnglish, "Close"},
                                                 {kFrench, "Fermer"},
                                                 {3, "Schließen"},
                                                 {-2, "Schließen"}};
    for (const auto& [language, expected] : cases) {
        ScopedLanguage l(language);
        EXPECT_EQ(AnsiToUtf8(Lang3("Schließen", "Close", "Fermer")), expected);
        EXPECT_EQ(Lang3Q("Schließen", "Close", "Fermer"), QString::fromUtf8(expected));
    }
}

class LanguageFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SetProgramFolder(m_dir.path() + "/");
    }
    // Runs before the member m_dir is destroyed, so the program folder never points at a deleted
    // directory.
    void TearDown() override { SetProgramFolder(QString()); }

    void Write(const QString& name, const QByteArray& content)
    {
        QFile f(m_dir.filePath(name));
        // WriteOnly truncates, so a second Write replaces the file. The file is closed when the
        // function returns, before the index is read.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    QTemporaryDir m_dir;
};

TEST_F(LanguageFileTest, MissingFileSectionOrKeyGivesGerman)
{
    EXPECT_EQ(ReadLanguageIndex(), 0);
    // First the file is absent, then the section is wrong, then the key is wrong; the 2 in the
    // file must not get through in either case.
    Write("SPRACHE.INI", "[Other]\r\nSprache=2\r\n");
    EXPECT_EQ(ReadLanguageIndex(), 0);
    Write("SPRACHE.INI", "[Sprache]\r\nLanguage=2\r\n");
    EXPECT_EQ(ReadLanguageIndex(), 0);
}

TEST_F(LanguageFileTest, ReadsTheIndex)
{
    Write("SPRACHE.INI", "[Sprache]\r\nSprache=1\r\n");
    EXPECT_EQ(ReadLanguageIndex(), 1);
    Write("SPRACHE.INI", "[Sprache]\r\nSprache=2\r\n");
    EXPECT_EQ(ReadLanguageIndex(), 2);
}

TEST_F(LanguageFileTest, FileNameCaseDoesNotMatter)
{
    // The case differs in file name, section and key, and the lines end in a bare line feed.
    Write("Sprache.ini", "[sprache]\nsprache=2\n");
    EXPECT_EQ(ReadLanguageIndex(), 2);
}

TEST_F(LanguageFileTest, IndexThreeTranslatesNothing)
{
    Write("SPRACHE.INI", "[Sprache]\r\nSprache=3\r\n");
    // This fixture does not build the table. Without this call an empty table could cause the
    // question marks, and the index would prove nothing.
    BuildTranslationTable();
    ScopedLanguage l(ReadLanguageIndex());
    EXPECT_EQ(LanguageIndex(), 3);
    EXPECT_EQ(TranslateU("Knopf"), "???");
    EXPECT_EQ(TranslateU("Frequenz"), "???");
}

} // namespace
