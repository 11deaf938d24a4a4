#pragma once
// The kinds whose run state the run-state file holds, with values a last run could leave in their sections:
// every component class that writes run-state keys and every panel element class whose settings the file
// holds.

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QString>

#include "platform/ini_file.h"

namespace mx::test {

using Keys = std::vector<std::pair<const char*, const char*>>;

// A kind (by its component class) and the keys of its run-state section as a last run could leave them.
struct Kind {
    const char* component;
    Keys keys;
};

// Components, section "MAIN." + designator: each value differs from what a reset component writes (0, empty,
// the flip-flop's start state, a stopped watch).
inline const std::vector<Kind>& ComponentKinds()
{
    static const std::vector<Kind> kinds = {
        {"TBTCNT4", {{"Z", "11"}}},
        {"TBTCNT8", {{"Z", "234"}}},
        {"TBTCNT16", {{"Z", "40000"}}},
        {"TBTCNT4D", {{"Z", "7"}}},
        {"TBTCNTLD", {{"Z", "6"}}},
        {"TBTCNTL8", {{"Z", "200"}}},
        {"TBTCNTL16", {{"Z", "50000"}}},
        {"TBTREG2", {{"State", "2"}, {"StateInternal", "1"}}},
        {"TBTREG4", {{"State", "9"}, {"StateInternal", "5"}}},
        {"TBTREG8", {{"State", "170"}, {"StateInternal", "85"}}},
        {"TBTREG16", {{"State", "43690"}, {"StateInternal", "21845"}}},
        {"TBTREG2_T", {{"State", "1"}}},
        {"TBTREG4_T", {{"State", "6"}}},
        {"TBTREG8_T", {{"State", "99"}}},
        {"TBTREG16_T", {{"State", "12345"}}},
        {"TBTSREG", {{"State", "5"}}},
        {"TBTSREG8", {{"State", "165"}}},
        {"TBTSREG16", {{"State", "4660"}}},
        {"TBTSREGL", {{"State", "10"}}},
        {"TBTSREGL8", {{"State", "90"}}},
        {"TBTSREGL16", {{"State", "30000"}}},
        {"TBTRSFF", {{"Q", "1"}}},
        {"TBTRSFFZ", {{"Q", "0"}}},
        {"TBTDFFZ", {{"Q", "0"}}},
        {"TBTRSFFF", {{"Q", "0"}, {"Qinternal", "0"}}},
        {"TBTJKFF", {{"Q", "0"}, {"J1internal", "1"}, {"K1internal", "1"}}},
        {"TBTDFFF", {{"Q", "1"}, {"Qinternal", "1"}}},
        {"TBTMonoFlop", {{"Triggered", "1"}}},
        {"TBTMonoFlopDyn", {{"Triggered", "1"}}},
        {"TBTIntegrierer", {{"Value", "2.5"}}},
        {"TBTPT1", {{"Value", "1.25"}}},
        {"TBTPT2", {{"Value1", "0.5"}, {"Value2", "-0.75"}}},
        {"TBTDT1", {{"Value", "3.5"}}},
        {"TBT_PI_Regler", {{"Value", "4.5"}}},
        {"TBT_PID_Regler", {{"Value", "-2.25"}}},
        {"TBT_Inkretment", {{"Z", "3.5"}}},
        {"TBT_2_Punkt_Regler", {{"Status", "1"}}},
        {"TBT_Spiel", {{"Output", "1.5"}, {"HLimit", "2.5"}, {"LLimit", "0.5"}}},
        {"TBTSample", {{"Hold", "6.25"}}},
        {"TBTStrBuffer", {{"Buffer", "abc"}, {"Data", "xy"}}},
        {"TBTStrHold", {{"Hold", "Pumpe an"}}},
        {"TBTSchaltUhr", {{"Triggered", "1"}}},
        {"TBTStopUhr", {{"Running", "1"}, {"TimeH", "1"}, {"TimeL", "5"}}},
    };
    return kinds;
}

// Panel elements, section "MainModul.<title>.<element>": none is the element's preset.
inline const std::vector<Kind>& ElementKinds()
{
    static const std::vector<Kind> kinds = {
        {"TBTGraf", {{"yRangeLow", "-2"}, {"yRangeHigh", "3"}, {"yRangeUnit", "V"}, {"TimebaseIndex", "2"}}},
        {"TBTXY", {{"xRangeLow", "-4"}, {"xRangeHigh", "4"}, {"xRangeUnit", "s"}}},
        {"TBT_Analyser", {{"ChName0", "Takt"}, {"ChName1", "Reset"}}},
        {"TBTWochenSchaltuhr",
         {{"ActionCount", "1"}, {"Hour1", "6"}, {"Minute1", "0"}, {"Second1", "0"}, {"Day1", "1"}, {"Action1", "1"}}},
        {"TBTTagesSchaltuhr", {{"ActionCount", "1"}, {"Hour1", "7"}, {"Minute1", "15"}, {"Second1", "0"}, {"Action1", "0"}}},
        {"TBTSchaltUhr", {{"Hour", "7"}, {"Minute", "30"}, {"Second", "0"}}},
        {"TBTCounter", {{"Count", "17"}}},
        {"TBTSchalter", {{"Status", "1"}}},
        {"TBTPoti", {{"Value", "80"}}},
        {"TBTSlider", {{"Value", "200"}}},
        {"TBTJoyst", {{"ValueX", "50"}, {"ValueY", "-50"}}},
        {"TBTNumEingabe", {{"Value", "12"}}},
        {"TBTStrEdit", {{"Value", "Pumpe an"}}},
        {"TBTHexInput", {{"Value", "11"}}},
        {"TBTAuswahlliste", {{"Value", "2"}}},
        {"TBTSetliste", {{"Index", "1"}}},
        {"TBTTastatur", {{"Value", "65"}}},
        {"TBT_Scope", {{"TimebaseIndex", "3"}}},
    };
    return kinds;
}

// The number a key's text stands for, as the run-state file reads it; NaN for a text.
inline double Number(const char* text)
{
    IniFile memory{QString()};
    memory.WriteString("S", "K", QString::fromUtf8(text));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    bool digits = false;
    for (const char* c = text; *c; ++c)
        digits = digits || (*c >= '0' && *c <= '9');
    return digits ? memory.ReadFloat("S", "K", nan) : nan;
}

// The key holds the value: the same number (a stop writes floating values in its own form), else the same text.
inline bool HoldsKey(const IniFile& file, const QString& section, const char* key, const char* value)
{
    const double expected = Number(value);
    if (std::isnan(expected))
        return file.ReadString(section, QString::fromLatin1(key), "(none)").toStdString() == value;
    return file.ReadFloat(section, QString::fromLatin1(key), -1e300) == expected;
}

inline void ExpectKey(const IniFile& file, const QString& section, const char* key, const char* value,
                      const std::string& what)
{
    EXPECT_TRUE(HoldsKey(file, section, key, value))
        << what << " [" << section.toStdString() << "] " << key << " = "
        << file.ReadString(section, QString::fromLatin1(key), "(none)").toStdString() << ", not " << value;
}

} // namespace mx::test
