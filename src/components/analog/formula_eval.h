#pragma once
// Evaluation of an arithmetic formula given as text, by rewriting: the next operation is found by searching
// the text, its operands are evaluated recursively, and its result goes back into the text as a number in a
// fixed scientific form, until one number is left. Any failure makes the whole result "#".
//
// The order of the rewriting phases is the precedence: the functions SIN( COS( ABS( LOG( LN( INT(, then "^"
// (right-associative), all "/" before any "*", brackets, all "-" before any "+". While operators are
// searched, the exponent signs "E+" and "E-" of numbers are held as "EP" and "EM".

#include "platform/types.h"

namespace mx {

// The number text of every intermediate and of the result: 23 characters, a blank or "-", one digit, ".",
// 14 digits, "E", the exponent sign and four exponent digits (15 significant digits, rounded to nearest).
// Infinite and undefined values give "+Inf", "-Inf" or "Nan" right-aligned in 23 characters.
AnsiString FormulaNumberText(Extended x);

// The result N(value) or "#". The caller upper-cases the text and applies NormalizeSigns first.
AnsiString EvaluateFormulaText(const AnsiString& text);

// Removes blanks and folds sign pairs ("++" "+", "+-" "-", "-+" "-", "--" "+", each until gone, in this
// order), then drops one leading "+".
void NormalizeSigns(AnsiString& s);

// The text between the bracket ending the first occurrence of prefix and its matching ")", or "#".
AnsiString ExtractBracketArgument(const AnsiString& prefix, const AnsiString& text);
// The operand left or right of the first occurrence of the operator, or "#" when brackets do not balance.
AnsiString FindLeftOperand(char op, const AnsiString& text);
AnsiString FindRightOperand(char op, const AnsiString& text);

void ProtectExponentSigns(AnsiString& s);
void RestoreExponentSigns(AnsiString& s);
// Replaces the first occurrence; false (and no change) when there is none.
bool ReplaceFirst(AnsiString& s, const AnsiString& oldText, const AnsiString& newText);

// The 80-bit value of a number text as the evaluator writes it; false for anything else.
bool FormulaTextToValue(const AnsiString& text, Extended& value);

} // namespace mx
