#pragma once
// Stateless text functions: join, copy, replace, compare, insert, length, position, trim, case, index and
// delete. Texts are byte strings; positions count bytes from 1.

#include "components/text/text_common.h"

namespace mx {

namespace text {
// The byte operations behind the components, with the components' position rules.
AnsiString Copy(const AnsiString& s, int position, int count);
AnsiString Insert(const AnsiString& s, const AnsiString& ins, int position);
AnsiString Delete(const AnsiString& s, int position, int count);
AnsiString Replace(const AnsiString& s, const AnsiString& from, const AnsiString& to, bool all,
                   bool caseSensitive);
int Pos(const AnsiString& sub, const AnsiString& s); // 1-based; 0 when absent or sub is empty
AnsiString Trim(const AnsiString& s, bool left, bool right);
AnsiString AsciiCase(const AnsiString& s, bool upper);
} // namespace text

class TBTStrPlus : public TBTTextBase {
    MX_TEXT_CLASS_HEAD(TBTStrPlus)
    static constexpr int kMinInputs = 2;
    static constexpr int kMaxInputs = 16;
    void NameInputs() override;
    void NameOutputs() override;
    int EditProperties() override;
    void Calculate() override;

protected:
    bool InputsFit() const override;
    bool OutputsFit() const override { return OutputCount == 1; }
};

#define MX_TEXT_FUNCTION(Cls)                                                                                \
    class Cls : public TBTTextBase {                                                                         \
        MX_TEXT_CLASS_HEAD(Cls)                                                                              \
        void NameInputs() override;                                                                          \
        void NameOutputs() override;                                                                         \
        void Calculate() override;                                                                           \
    };

MX_TEXT_FUNCTION(TBTStrCopy)
MX_TEXT_FUNCTION(TBTStrReplace)
MX_TEXT_FUNCTION(TBTStrCompare)
MX_TEXT_FUNCTION(TBTStrInsert)
MX_TEXT_FUNCTION(TBTStrLength)
MX_TEXT_FUNCTION(TBTStrPos)
MX_TEXT_FUNCTION(TBTStrTrim)
MX_TEXT_FUNCTION(TBTStrUpper)
MX_TEXT_FUNCTION(TBTStrIndex)
MX_TEXT_FUNCTION(TBTStrDelete)

#undef MX_TEXT_FUNCTION

} // namespace mx
