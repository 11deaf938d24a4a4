#pragma once
// Program-wide language: index 0 German, 1 English, 2 French, read once at start-up from "SPRACHE.INI".
// Fixed texts pick one of three literals by the index (Lang3); property rows, dialogs and lists translate a
// German word through the shared table (Translate).

#include <concepts>
#include <cstddef>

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

// A German key written in the source: a string literal, which the source holds as UTF-8. A literal that is no
// valid UTF-8 (a code-page escape such as "Kan\xE4le") or a pointer whose text the compiler cannot see does
// not compile, so a key's umlauts are never read in the wrong encoding.
class TranslationKey {
public:
    template <std::size_t N>
    consteval TranslationKey(const char (&utf8)[N]) : m_utf8(utf8)
    {
        if (!validUtf8(utf8, N - 1))
            throw "a translation key literal must be UTF-8";
    }
    const char* Utf8() const { return m_utf8; }

private:
    static constexpr bool validUtf8(const char* s, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            std::size_t more = 0;
            if (c >= 0xC2 && c <= 0xDF)
                more = 1;
            else if (c >= 0xE0 && c <= 0xEF)
                more = 2;
            else if (c >= 0xF0 && c <= 0xF4)
                more = 3;
            else if (c >= 0x80)
                return false;
            if (n - i <= more)
                return false;
            for (; more > 0; --more)
                if ((static_cast<unsigned char>(s[++i]) & 0xC0) != 0x80)
                    return false;
        }
        return true;
    }
    const char* m_utf8;
};

// The text of the first row whose German text equals the key exactly, in the given language; "???" when no
// row matches or the language is not 0, 1 or 2.
AnsiString TranslateIn(const AnsiString& germanKey, int language);
// The same in the program's language. A literal key is UTF-8 (above); a key held as text of the program
// (AnsiString) is Windows-1252.
AnsiString Translate(TranslationKey germanKey);
template <class Text>
    requires std::same_as<Text, AnsiString>
AnsiString Translate(const Text& germanKey)
{
    return TranslateIn(germanKey, LanguageIndex());
}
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
