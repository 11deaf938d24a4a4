#pragma once
// Decoders of the meters that send their display as code characters (one digit per low nibble, range,
// function and status characters) or as LCD segment bits, shared by the serial models and their USB-IR
// twins. Positions count from 1 (Sn), as the meters' frame descriptions do. Families with a range memory
// take it as state: a frame that changes the remembered item is dropped (Invalid, reason "range change").

#include <cstddef>

#include "drivers/instruments/decoders/meter_decoders.h"

namespace mx {

// VC1008: the decimal-point position, frames still to drop after it changed, overloaded frames in a row.
struct Vc1008State {
    int point = 0;
    int settle = 0;
    int overload = 0;
};

// VC 920/940/960: digits S1–S5, range S6, function S7, sign S9; accepts more than 8 characters; 1 channel.
MeterUpdate DecodeVc9x0Frame(const AnsiString& frame);
// UT803: range S1, digits S2–S5, function S6, status S7; more than 8 characters; value and overrange.
MeterUpdate DecodeUt803Frame(const AnsiString& frame);
// UT61E: range S1, digits S2–S6, function S7, status S8, mode S11; 14 characters; value and overrange.
MeterUpdate DecodeUt61eFrame(const AnsiString& frame);
// VC 870: function S1, select S2, range S3, main S4–S8, sub S9–S13, status S16, sub display S21; accepted
// when longer than minLength − 1 (23 on the serial line, 20 through the USB adapter); 3 channels.
MeterUpdate DecodeVc870Frame(const AnsiString& frame, Vc870Memory& memory, std::size_t minLength = 23);
// VC 830/850: sign S1, digits S2–S5, point S7, flag bytes S8–S11; more than 11 characters; 2 channels.
MeterUpdate DecodeVc850Frame(const AnsiString& frame);
// VC 820/840, UT60E: 14 segment bytes, the last 0xE8 or 0xE1; 1 channel.
MeterUpdate DecodeVc8x0Frame(const AnsiString& frame);
// VC 608: the bytes of one bracketed frame (Vc608BytesOfPairs); 1 channel.
MeterUpdate DecodeVc608Frame(const AnsiString& bytes, Vc608Memory& memory);
// The bytes of a VC 608 frame text: byte i = character 2i × 16 + character 2i−1 (mod 256).
AnsiString Vc608BytesOfPairs(const AnsiString& frameText);
// Cuts the first VC 608 frame from the collected text: the frame text (from the second character, as many
// characters as the position of "]") and the rest kept; false while no "]" arrived.
bool CutVc608Frame(AnsiString& collected, AnsiString& frameText);
// M-3890D over its own HID interface: three displays and overrange from at least 18 report bytes; 4 channels.
MeterUpdate DecodeM3890dFrame(const AnsiString& frame);
// VC1008: value characters 21–26, unit 27–29; 1 channel.
MeterUpdate DecodeVc1008Frame(const AnsiString& frame, Vc1008State& state);
// SegmentToDigit of the VC8x0: a digit character, "/" for a pattern that is none.
char SegmentToDigit(int code);

} // namespace mx
