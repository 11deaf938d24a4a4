#include "components/analog/formula_eval.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include <locale.h>

#include "core/numtext.h"

namespace mx {

namespace {

const AnsiString kFail = "#";

// Operand texts nest through recursive calls; a deeper text is refused rather than exhausting the stack.
constexpr int kMaxDepth = 200;
// Every rewrite removes an operator; a loop that runs longer than this has stopped making progress.
constexpr int kMaxRewrites = 100000;
// Integral powers of a negative base up to this exponent are computed as repeated products.
constexpr double kMaxFactors = 1e6;

locale_t CLocale()
{
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return loc;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads the number form (blanks, sign, digits, ".", digits, exponent) from the text. `clean` receives the
// accepted characters without leading blanks; `digits` every digit read before the first character that
// does not fit. True when the whole text is one number.
bool ScanNumber(const AnsiString& s, AnsiString& clean, AnsiString& digits)
{
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n && s[i] == ' ')
        ++i;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        clean += s[i++];
    bool mantissa = false;
    while (i < n && IsDigit(s[i])) {
        clean += s[i];
        digits += s[i++];
        mantissa = true;
    }
    if (i < n && s[i] == '.') {
        clean += s[i++];
        while (i < n && IsDigit(s[i])) {
            clean += s[i];
            digits += s[i++];
            mantissa = true;
        }
    }
    if (!mantissa)
        return false;
    if (i < n && (s[i] == 'E' || s[i] == 'e')) {
        clean += 'e';
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            clean += s[i++];
        bool exponent = false;
        while (i < n && IsDigit(s[i])) {
            clean += s[i];
            digits += s[i++];
            exponent = true;
        }
        if (!exponent)
            return false;
    }
    return i == n;
}

// The value of a text as the evaluator takes it: a number rounded to a double; a text that is no number
// gives the digits read before the first misfit as one integer. False outside the double range.
bool ValueOf(const AnsiString& s, double& value)
{
    AnsiString clean, digits;
    if (ScanNumber(s, clean, digits)) {
        // Straight to a double (no detour through 80 bits), and in the C locale whatever the process has.
        value = strtod_l(clean.c_str(), nullptr, CLocale());
        return std::isfinite(value);
    }
    long double v = 0;
    for (char c : digits)
        v = v * 10 + (c - '0');
    if (!(v <= DBL_MAX))
        return false;
    value = double(v);
    return true;
}

// N(x), refused for values that a double cannot hold.
bool Number(long double x, AnsiString& out)
{
    if (!std::isfinite(x) || std::fabs(x) > DBL_MAX)
        return false;
    out = FormulaNumberText(x);
    return true;
}

bool Contains(const AnsiString& s, const char* what)
{
    return s.find(what) != AnsiString::npos;
}

AnsiString Protected(AnsiString s)
{
    ProtectExponentSigns(s);
    return s;
}

void ReplaceAll(AnsiString& s, const char* from, const char* to)
{
    const std::size_t fromLen = std::char_traits<char>::length(from);
    const std::size_t toLen = std::char_traits<char>::length(to);
    for (std::size_t pos = s.find(from); pos != AnsiString::npos; pos = s.find(from, pos + toLen))
        s.replace(pos, fromLen, to);
}

// Repeats until the pattern no longer occurs (a replacement may form a new occurrence).
void FoldAll(AnsiString& s, const char* from, const char* to)
{
    while (Contains(s, from))
        ReplaceAll(s, from, to);
}

class Evaluator {
public:
    explicit Evaluator(int depth) : m_depth(depth) {}
    AnsiString Run(const AnsiString& text);

private:
    // Evaluates a sub-text and takes the value of the result; false on "#".
    bool Value(const AnsiString& text, double& value) const
    {
        const AnsiString r = Evaluator(m_depth + 1).Run(text);
        return !r.empty() && r[0] != '#' && ValueOf(r, value);
    }
    bool Functions();
    bool Power();
    bool Product(char op);
    bool Brackets();
    bool Sum(char op);
    // Replaces the first occurrence and folds signs; false when the text is as before (the loop would
    // never end) or too many rewrites ran.
    bool Rewrite(const AnsiString& before, const AnsiString& oldText, const AnsiString& newText)
    {
        ReplaceFirst(p, oldText, newText);
        NormalizeSigns(p);
        return p != before && ++m_rewrites < kMaxRewrites;
    }

    AnsiString p;
    int m_depth;
    int m_rewrites = 0;
};

AnsiString Evaluator::Run(const AnsiString& text)
{
    // An empty operand or argument has no value.
    if (text.find_first_not_of(' ') == AnsiString::npos || m_depth > kMaxDepth)
        return kFail;
    p = text;
    ProtectExponentSigns(p);
    if (!Functions() || !Power() || !Product('/') || !Product('*') || !Brackets() || !Sum('-') || !Sum('+'))
        return kFail;
    RestoreExponentSigns(p);
    // Every "(" has gone with its ")" by now: a ")" left over was never opened, and the formula does not
    // balance (read as digits, "(1+2))" would give 3E18).
    double v;
    AnsiString result;
    if (p.empty() || Contains(p, ")") || !ValueOf(p, v) || !Number(v, result))
        return kFail;
    return result;
}

bool Evaluator::Functions()
{
    static const char* const kNames[] = {"SIN(", "COS(", "ABS(", "LOG(", "LN(", "INT("};
    for (int f = 0; f < 6; ++f) {
        const AnsiString name = kNames[f];
        while (Contains(p, name.c_str())) {
            const AnsiString before = p;
            const AnsiString a = ExtractBracketArgument(name, p);
            double x;
            if (a == kFail || !Value(a, x))
                return false;
            const long double lx = x;
            long double y = 0;
            switch (f) {
            case 0:
                y = std::sin(lx);
                break;
            case 1:
                y = std::cos(lx);
                break;
            case 2:
                y = std::fabs(lx);
                break;
            case 3:
                if (lx <= 0)
                    return false;
                y = std::log(lx) * (1.0L / std::log(10.0L));
                break;
            case 4:
                if (lx <= 0)
                    return false;
                y = std::log(lx);
                break;
            default:
                y = std::floor(lx);
                break;
            }
            AnsiString n;
            if (!Number(y, n))
                return false;
            if (!Rewrite(before, name + Protected(a) + ")", "(" + Protected(n) + ")"))
                return false;
        }
    }
    return true;
}

bool Evaluator::Power()
{
    while (Contains(p, "^")) {
        const AnsiString before = p;
        const AnsiString l = FindLeftOperand('^', p), r = FindRightOperand('^', p);
        double a, b;
        if (l == kFail || r == kFail || !Value(l, a) || !Value(r, b))
            return false;
        AnsiString result;
        if (a == 0) {
            result = "0";
        } else if (a < 0) {
            if (b != std::trunc(b))
                return false;
            // The product of n factors, each product rounded to a double; beyond a million factors the
            // rounding of each product no longer shows, and the loop would take too long.
            const double n = std::fabs(b);
            double q = 1;
            if (n > kMaxFactors) {
                q = double(std::pow(std::fabs(static_cast<long double>(a)), static_cast<long double>(n)));
                if (std::fmod(n, 2) != 0)
                    q = -q;
            } else if (n >= 1) {
                q = a;
                for (double k = 1; k < n && q != 0 && std::isfinite(q); k += 1)
                    q = double(static_cast<long double>(q) * a);
            }
            if (!std::isfinite(q))
                return false;
            long double lq = q;
            if (b < 0) {
                if (lq == 0)
                    return false;
                lq = 1 / lq;
            }
            if (!Number(lq, result))
                return false;
        } else {
            if (!Number(std::exp(static_cast<long double>(b) * std::log(static_cast<long double>(a))), result))
                return false;
        }
        if (!Rewrite(before, Protected(l + "^" + r), "(" + Protected(result) + ")"))
            return false;
    }
    return true;
}

bool Evaluator::Product(char op)
{
    const char ops[2] = {op, 0};
    while (Contains(p, ops)) {
        const AnsiString before = p;
        const AnsiString l = FindLeftOperand(op, p), r = FindRightOperand(op, p);
        double a, b;
        if (l == kFail || r == kFail || !Value(l, a) || !Value(r, b))
            return false;
        if (op == '/' && b == 0)
            return false;
        const long double la = a, lb = b;
        AnsiString n;
        if (!Number(op == '/' ? la / lb : la * lb, n))
            return false;
        if (!Rewrite(before, Protected(l + op + r), "(" + Protected(n) + ")"))
            return false;
    }
    return true;
}

bool Evaluator::Brackets()
{
    while (Contains(p, "(")) {
        const AnsiString before = p;
        const AnsiString a = ExtractBracketArgument("(", p);
        if (a == kFail)
            return false;
        const AnsiString v = Evaluator(m_depth + 1).Run(a);
        if (v[0] == '#')
            return false;
        if (!Rewrite(before, Protected("(" + a + ")"), Protected(v)))
            return false;
    }
    return true;
}

bool Evaluator::Sum(char op)
{
    const bool minus = op == '-';
    // A leading minus is a sign, not an operator: it waits as the marker "M".
    if (minus && !p.empty() && p[0] == '-')
        p[0] = 'M';
    for (;;) {
        const std::size_t first = p.find(op);
        if (first == AnsiString::npos || first == 0)
            break;
        const AnsiString before = p;
        AnsiString l = FindLeftOperand(op, p);
        if (l == kFail)
            return false;
        if (minus && !l.empty() && l[0] == 'M')
            l[0] = '-';
        const AnsiString r = FindRightOperand(op, p);
        double a, b;
        if (r == kFail || !Value(l, a) || !Value(r, b))
            return false;
        AnsiString n;
        if (!Number(minus ? static_cast<long double>(a) - b : static_cast<long double>(a) + b, n))
            return false;
        if (minus && p[0] == 'M')
            p[0] = '-';
        Rewrite(before, Protected(l + op + r), Protected(n));
        if (minus && !p.empty() && p[0] == '-')
            p[0] = 'M';
        if (p == before)
            return false;
    }
    if (minus && !p.empty() && p[0] == 'M')
        p[0] = '-';
    return true;
}

} // namespace

AnsiString FormulaNumberText(Extended x)
{
    if (std::isnan(x))
        return AnsiString(20, ' ') + "Nan";
    if (std::isinf(x))
        return AnsiString(19, ' ') + (x > 0 ? "+Inf" : "-Inf");
    if (x == 0)
        x = 0; // no "-" for a negative zero
    return ExponentNumberText(x);
}

AnsiString EvaluateFormulaText(const AnsiString& text)
{
    return Evaluator(0).Run(text);
}

void NormalizeSigns(AnsiString& s)
{
    AnsiString t;
    t.reserve(s.size());
    for (char c : s)
        if (c != ' ')
            t += c;
    FoldAll(t, "++", "+");
    FoldAll(t, "+-", "-");
    FoldAll(t, "-+", "-");
    FoldAll(t, "--", "+");
    if (!t.empty() && t[0] == '+')
        t.erase(0, 1);
    s = std::move(t);
}

AnsiString ExtractBracketArgument(const AnsiString& prefix, const AnsiString& text)
{
    AnsiString t = text;
    RestoreExponentSigns(t);
    const std::size_t pos = t.find(prefix);
    if (pos == AnsiString::npos)
        return kFail;
    const AnsiString s = t.substr(pos + prefix.size());
    int depth = 1;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '(')
            ++depth;
        else if (s[i] == ')' && --depth == 0)
            return s.substr(0, i);
    }
    return kFail;
}

AnsiString FindLeftOperand(char op, const AnsiString& text)
{
    const bool additive = op == '+' || op == '-';
    AnsiString t = text;
    if (additive)
        ProtectExponentSigns(t);
    else
        RestoreExponentSigns(t);
    NormalizeSigns(t);
    const std::size_t pos = t.find(op);
    if (pos == AnsiString::npos)
        return kFail;
    const AnsiString l = t.substr(0, pos);
    int depth = 0;
    for (std::size_t j = l.size(); j >= 1; --j) {
        const char c = l[j - 1];
        if (c == ')')
            ++depth;
        else if (c == '(')
            --depth;
        if (depth < 0 || ((c == '*' || c == '/') && depth == 0))
            return l.substr(j);
        if ((c == '+' || c == '-') && depth == 0) {
            if (j == 1)
                return additive ? l : l.substr(1);
            if (l[j - 2] != 'E')
                return l.substr(j);
        }
    }
    return depth != 0 ? kFail : l;
}

AnsiString FindRightOperand(char op, const AnsiString& text)
{
    AnsiString t = text;
    if (op == '+' || op == '-')
        ProtectExponentSigns(t);
    else
        RestoreExponentSigns(t);
    const std::size_t pos = t.find(op);
    if (pos == AnsiString::npos)
        return kFail;
    const AnsiString r = t.substr(pos + 1);
    int depth = 0;
    for (std::size_t i = 1; i <= r.size(); ++i) {
        const char c = r[i - 1];
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        if (depth < 0 || ((c == '*' || c == '/') && depth == 0) ||
            ((c == '+' || c == '-') && depth == 0 && i > 1 && r[i - 2] != 'E'))
            return r.substr(0, i - 1);
    }
    return depth != 0 ? kFail : r;
}

void ProtectExponentSigns(AnsiString& s)
{
    ReplaceAll(s, "E+", "EP");
    ReplaceAll(s, "E-", "EM");
}

void RestoreExponentSigns(AnsiString& s)
{
    ReplaceAll(s, "EP", "E+");
    ReplaceAll(s, "EM", "E-");
}

bool ReplaceFirst(AnsiString& s, const AnsiString& oldText, const AnsiString& newText)
{
    const std::size_t pos = s.find(oldText);
    if (pos == AnsiString::npos || oldText.empty())
        return false;
    s.replace(pos, oldText.size(), newText);
    return true;
}

bool FormulaTextToValue(const AnsiString& text, Extended& value)
{
    AnsiString clean, digits;
    if (!ScanNumber(text, clean, digits))
        return false;
    return ReadMachineNumber(clean, value) != 0;
}

} // namespace mx
