#pragma once
// Reads a multi-bit component's value back through its pin names, so that tests check names and order too.

#include <string>

#include "core/component.h"

namespace mx::test {

// Sum of 2^i over the outputs named "Qi" that are HIGH.
inline long QValue(const TIOBauteil& c)
{
    long v = 0;
    for (const TBauteilPin* p : c.Outputs)
        if (p->Name.size() > 1 && p->Name[0] == 'Q' && p->Value >= kThreshold)
            v |= 1L << std::stoi(p->Name.substr(1));
    return v;
}

// Index of the input named `name`, -1 when there is none.
inline int InputIndex(const TIOBauteil& c, const char* name)
{
    for (int i = 0; i < c.InputCount; ++i)
        if (c.Inputs[i]->Name == name)
            return i;
    return -1;
}

inline int OutputIndex(const TIOBauteil& c, const char* name)
{
    for (int i = 0; i < c.OutputCount; ++i)
        if (c.Outputs[i]->Name == name)
            return i;
    return -1;
}

} // namespace mx::test
