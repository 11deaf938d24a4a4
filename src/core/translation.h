#pragma once
// Program-wide language: index 0 German, 1 English, 2 French, read once at start-up from "SPRACHE.INI".
// Fixed texts pick one of three literals by the index (Lang3); property rows, dialogs and lists translate a
// German word through the shared table (Translate).

#include <QString>

#include "platform/types.h"

namespace mx {

enum LanguageIndexValue : int { kGerman = 0, kEnglish = 1, kFrench = 2 };

int LanguageIndex();
void SetLanguageIndex(int index);

// [Sprache] Sprache of "SPRACHE.INI" in the program folder; 0 when the file, section or key is missing.
int ReadLanguageIndex();

// The shared table of German words with their English and French texts. Translate finds nothing until the
// table is built.
void BuildTranslationTable();
void FreeTranslationTable();
bool TranslationTableBuilt();
int TranslationTableSize();

// The text of the first row whose German text equals the key exactly, in the current language;
// "???" when no row matches or the language index is not 0, 1 or 2.
AnsiString Translate(const AnsiString& germanKey);
// Same in the given language (a dialog that shows a language of its own before the program takes it).
AnsiString TranslateIn(const AnsiString& germanKey, int language);
// Same, with a UTF-8 key (source literal) and the result as QString / Windows-1252 text.
QString TranslateQ(const char* utf8GermanKey);
AnsiString TranslateU(const char* utf8GermanKey);

// Picks one of three UTF-8 literals by the language index; other indices keep the German text.
AnsiString Lang3(const char* de, const char* en, const char* fr);
QString Lang3Q(const char* de, const char* en, const char* fr);

// RAII switch of the language index for tests.
class ScopedLanguage {
public:
    explicit ScopedLanguage(int index) : m_previous(LanguageIndex()) { SetLanguageIndex(index); }
    ~ScopedLanguage() { SetLanguageIndex(m_previous); }
    ScopedLanguage(const ScopedLanguage&) = delete;
    ScopedLanguage& operator=(const ScopedLanguage&) = delete;

private:
    int m_previous;
};

} // namespace mx
