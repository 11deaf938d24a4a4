/* Entry points of a user library for the DLL import component (class TBTDLL, designator "DLL").
 *
 * Build a shared library (.so) that exports any subset of the functions below with C linkage; the component
 * looks each name up, and when it is missing, the name with a leading underscore. Missing entry points are
 * not called. All calls come from the program's main thread, one at a time.
 *
 * Two forms of every entry point:
 *  - the "plain" form works on arrays of 80-bit extended values, each exactly 10 bytes, packed (element i
 *    starts at byte 10*i): 64-bit significand with explicit integer bit, then a 16-bit word holding the sign
 *    in bit 15 and the exponent biased by 16383 (the x87 format, little-endian). On x86-64 `long double`
 *    has this layout in its first 10 bytes but occupies 16, so use mx_ext_get and mx_ext_set;
 *  - the "C" form (name beginning with "C") works on arrays of doubles.
 * Counts are returned as int; only the low 8 bits are used, and at most 101 pins are served.
 *
 * Arrays (all 101 elements, index 0..100):
 *  In / CIn      input values; an unconnected input is 5.0, an unconnected inverted input 0
 *  Out / COut    output values (output 0 is the topmost output pin)
 *  User / CUser  the library's own memory, saved with the project; element 100 holds the component's
 *                designator number before every call
 *  Texts         101 pointers to texts of at most 1000 characters plus the terminating zero: before
 *                CalculateEx/CCalculateEx Texts[i] holds input text i, afterwards the program reads output
 *                text j from Texts[j] (a pointer the library sets must stay valid until the next call)
 *
 * Order in each step: Calculate, CCalculate, CalculateEx, CCalculateEx. Pin counts: CNumInputsEx beats
 * NumInputsEx beats NumInputs (likewise for outputs). Pin names: at most 10 characters are used; a name
 * beginning with "$" makes a text pin.
 */
#ifndef MX_USER_LIBRARY_API_H
#define MX_USER_LIBRARY_API_H

#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char mx_ext10; /* one byte of a packed 10-byte extended array */
#define MX_EXT_SIZE 10

static inline long double mx_ext_get(const mx_ext10* p, int i)
{
    long double v = 0;
    memcpy(&v, p + MX_EXT_SIZE * i, MX_EXT_SIZE);
    return v;
}

static inline void mx_ext_set(mx_ext10* p, int i, long double v)
{
    memcpy(p + MX_EXT_SIZE * i, &v, MX_EXT_SIZE);
}

/* plain form */
void InitValues(mx_ext10* out, mx_ext10* user);
int NumInputs(void);
int NumOutputs(void);
int NumInputsEx(mx_ext10* user);
int NumOutputsEx(mx_ext10* user);
/* name: 256-byte buffer; byte 0 the length (0..255), then the characters */
void InputName(int index, unsigned char* name);
void OutputName(int index, unsigned char* name);
void SimStart(mx_ext10* in, mx_ext10* out, mx_ext10* user);
void SimStop(mx_ext10* in, mx_ext10* out, mx_ext10* user);
void Calculate(mx_ext10* in, mx_ext10* out, mx_ext10* user);
void CalculateEx(mx_ext10* in, mx_ext10* out, mx_ext10* user, char** texts);
void Configure(mx_ext10* user);

/* C form */
void CInitValues(double* out, double* user);
int CNumInputsEx(double* user);
int CNumOutputsEx(double* user);
/* name: 256-byte buffer, filled as a zero-terminated text */
void GetInputName(int index, char* name);
void GetOutputName(int index, char* name);
void CSimStart(double* in, double* out, double* user);
void CSimStop(double* in, double* out, double* user);
void CCalculate(double* in, double* out, double* user);
void CCalculateEx(double* in, double* out, double* user, char** texts);
void CConfigure(double* user);

#ifdef __cplusplus
}
#endif

#endif
