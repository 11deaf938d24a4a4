#pragma once
// Decoders of the serial meters that send LCD segment nibbles, BCD digits or fixed character fields: pure
// functions from one frame (one character per byte, positions Sn counted from 1) to a MeterUpdate. Models
// with state between frames pass it in. Cutting the byte stream into frames is the models' part
// (drivers/instruments/meters/serial_meter_classes.h).

#include <string>

#include "drivers/instruments/decoders/meter_decoders.h"

namespace mx {

// ---- number texts -----------------------------------------------------------------------------------------

// The value as the meters' models show it: fixed with `decimals` places in the number locale, with its
// thousands separators when `thousands`.
AnsiString MeterValueText(double value, int decimals, bool thousands);
// The number at the start of the text (blanks in front, sign, digits with one point), reading stops at the
// first character that does not fit; 0 when none is there (" O.L").
double ReadLeadingNumber(const AnsiString& text);
// A field of decimal digits (an optional sign in front) as an integer; false when it is anything else.
bool ReadDecimalInteger(const AnsiString& text, long long& value);

// ---- LCD segment nibbles ----------------------------------------------------------------------------------

enum class SegmentVariant {
    Dt4000,  // DT 4000 ZC: 14 bytes, index in the high nibble
    Va18b14, // VA18B, 14-byte frames: as the DT 4000 ZC with its own unit list
    Va18b15, // VA18B, 15-byte frames: other digit codes and bits
};
// 1 channel; frames shorter than 14 bytes are Invalid.
MeterUpdate DecodeSegmentNibbleFrame(const AnsiString& frame, SegmentVariant variant);

// ---- BCD and code bytes -----------------------------------------------------------------------------------

// MS-1280: exactly 9 bytes, 3 channels (main, sub, overrange). The main text of the last frame is kept for a
// frame whose table code is unlisted. A longer frame is Invalid with display "----" (the model purges).
struct Ms1280State {
    AnsiString mainText;
};
MeterUpdate DecodeMs1280Frame(const AnsiString& frame, Ms1280State& state);
// UT70D: more than 11 bytes, an 0xE2 in front skipped; 2 channels (value, overrange).
MeterUpdate DecodeUt70dFrame(const AnsiString& frame);

// ---- character frames -------------------------------------------------------------------------------------

// Benning MM10: the first 11 characters; a digit field that is not an integer is Invalid. 1 channel.
MeterUpdate DecodeBenningFrame(const AnsiString& frame);
// DPM812/822: the first 11 characters with CR LF at 10 and 11 (else Invalid, reason "no CR LF"). 1 channel.
MeterUpdate DecodeDpm8xxFrame(const AnsiString& frame);
// PeakTech 3430: one 14-character line; `range` is the range digit of the previous frame. A frame at another
// range than the last only stores its range (Decoded, nothing changed). 2 channels (value, overrange).
MeterUpdate DecodePeakTech3430Frame(const AnsiString& frame, int& range);
// UT70B: more than 11 characters; 2 channels (value, overrange).
MeterUpdate DecodeUt70bFrame(const AnsiString& frame);
// LX 1108: exactly 16 characters; 4 channels (value, over, under, lux).
MeterUpdate DecodeLx1108Frame(const AnsiString& frame);
// PCE-910: the first 16 of at least 16 characters; an unlisted unit code is Invalid. 2 channels (Pa, shown).
MeterUpdate DecodeManometer910Frame(const AnsiString& frame);
// PCE-T390: one 16-character frame of channel 1 … 4, 4 channels. The value joins `collecting`; the frame of
// channel 4 ends it with the unit and makes it the display text.
MeterUpdate DecodePceT390Frame(const AnsiString& frame, AnsiString& collecting);

} // namespace mx
