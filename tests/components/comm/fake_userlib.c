/* A user library for the tests: 150 inputs reported (the component serves 101), two outputs. "$IN" and
 * "$OUT" carry texts; CCalculateEx doubles input 1 onto output 0, echoes the input text on output 0 and
 * counts its calls in user value 0 (shown on output 1); the plain "_Calculate" (found through the underscore)
 * keeps three times input 1 in user value 1 and the designator number it saw in user value 2. */
#include <stdio.h>
#include <string.h>

#include "components/comm/user_library_api.h"

int CNumInputsEx(double* user) { (void)user; return 150; }
int NumInputs(void) { return 3; }
int CNumOutputsEx(double* user) { (void)user; return 2 + 256; /* only the low byte counts */ }

void GetInputName(int index, char* name)
{
    if (index == 0)
        strcpy(name, "$IN");
    else
        sprintf(name, "X%d_with_a_long_name", index);
}

void GetOutputName(int index, char* name)
{
    strcpy(name, index == 0 ? "$OUT" : "CNT");
}

void _Calculate(mx_ext10* in, mx_ext10* out, mx_ext10* user)
{
    (void)out;
    mx_ext_set(user, 1, 3 * mx_ext_get(in, 1));
    mx_ext_set(user, 2, mx_ext_get(user, 100));
}

void CCalculateEx(double* in, double* out, double* user, char** texts)
{
    user[0] += 1;
    out[0] = 2 * in[1];
    out[1] = user[0];
    (void)texts; /* texts[0] holds the input text and is read back as output text 0 */
}

void CConfigure(double* user) { user[3] = 42; }
