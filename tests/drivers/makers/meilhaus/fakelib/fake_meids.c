/* A stand-in for "meIDSmain.dll" with two devices:
 *   device 0 "ME-4680" on the PCI bus: 0 DAC OUT (4), 1 ADC IN (16), 2 DIGITAL I/O (32, directions per 16),
 *     3 DIGITAL OUT (8, output mode, directions per 8), 4 DIGITAL IN (8), 5 COUNTER (8254), 6 IRQ,
 *     7 DIGITAL IN (40, directions per 32), 8 an unknown type (2);
 *   device 1 "ME-RedLab" on USB: 0 ADC IN (8), 1 DIGITAL I/O (8, directions per pin), 2 COUNTER (8254, only
 *     the external clock).
 * Every range table holds four ranges of 16 bits: -10..10 V, 0..10 V, -5..5 V, 0..5 V. Inputs answer
 * "in<d>_<s>_<channel>"; channel counts, capabilities and bus types may be overridden by "channels<d>_<s>",
 * "caps<d>_<s>" and "bus<d>". Configuration, exchange and reset calls are logged. Built with FAKE_PARTIAL it
 * lacks meOpen and meIOSingle. */
#include "fake_common.h"

/* Plays a driver library that describes its devices through queries and moves data through lists
   of entries. The query calls answer from constant tables, some with scripted overrides, and
   report success even for an unknown device or subdevice. meIOSingle works on the caller's own
   list, writing input values into it in place, so the field order and sizes of the entry must
   match the caller's. The two utility calls convert between volts and digits by the limits passed
   in, without looking at the tables. */
typedef struct {
    int32_t Device, Subdevice, Channel, Direction, Value, TimeOut, Flags, Error;
} Entry;

/* Device 1 fills only three of the nine rows; the rest are zeros that valid() keeps out of reach
   through kSubCount, so a new row needs its count raised too. */
static const struct {
    int32_t type, subtype, channels, caps;
} kSubs[2][9] = {
    {{0x180001, 0, 4, 0},
     {0x180002, 0, 16, 0},
     {0x180003, 0, 32, 0x4},
     {0x180004, 0, 8, 0x12},
     {0x180005, 0, 8, 0x2},
     {0x180006, 0x190003, 1, 0xF},
     {0x180007, 0, 0, 0},
     {0x180005, 0, 40, 0x8},
     {0x123456, 0, 2, 0}},
    {{0x180002, 0, 8, 0}, {0x180003, 0, 8, 0x1}, {0x180006, 0x190003, 1, 0x8}},
};
static const int kSubCount[2] = {9, 3};
static const char* const kNames[2] = {"ME-4680", "ME-RedLab"};
static const double kRanges[4][2] = {{-10, 10}, {0, 10}, {-5, 5}, {0, 5}};

/* The device is checked before it indexes kSubCount, and callers test this before they index
   kSubs. */
static int valid(int32_t d, int32_t s)
{
    return d >= 0 && d < 2 && s >= 0 && s < kSubCount[d];
}

#ifndef FAKE_PARTIAL
int32_t meOpen(int32_t flags)
{
    fakeLog("Open(%d)", flags);
    return 0;
}
#endif

int32_t meClose(int32_t flags)
{
    fakeLog("Close(%d)", flags);
    return 0;
}

int32_t meQueryNumberDevices(int32_t* count)
{
    *count = 2;
    return 0;
}

int32_t meQueryNameDevice(int32_t d, char* name, int32_t count, int32_t flags)
{
    (void)flags;
    /* An unknown device or an empty buffer leaves the name untouched. Longer names are cut to fit
       with their terminator: a count of 4 gives "ME-". */
    if (d >= 0 && d < 2 && count > 0)
        snprintf(name, (size_t)count, "%s", kNames[d]);
    return 0;
}

int32_t meQueryInfoDevice(int32_t d, int32_t* vendor, int32_t* deviceId, int32_t* serial, int32_t* plugged,
                          int32_t* bus, int32_t* busNo, int32_t* devNo, int32_t* funcNo, int32_t* reserved)
{
    *vendor = 0x1402;
    *deviceId = 0x4680;
    *serial = 1000 + d;
    *bus = fakeGetf(d == 0 ? 0x1A0001 : 0x1A0002, "bus%d", d);
    *busNo = *devNo = *funcNo = *reserved = 0;
    *plugged = 1;
    return 0;
}

int32_t meQueryNumberSubdevices(int32_t d, int32_t* count)
{
    *count = d >= 0 && d < 2 ? kSubCount[d] : 0;
    return 0;
}

int32_t meQuerySubdeviceType(int32_t d, int32_t s, int32_t* type, int32_t* subtype)
{
    *type = valid(d, s) ? kSubs[d][s].type : 0;
    *subtype = valid(d, s) ? kSubs[d][s].subtype : 0;
    return 0;
}

/* An override such as "channels0_3" counts only for an existing subdevice; others answer 0
   channels whatever is set. */
int32_t meQueryNumberChannels(int32_t d, int32_t s, int32_t* count)
{
    *count = valid(d, s) ? fakeGetf(kSubs[d][s].channels, "channels%d_%d", d, s) : 0;
    return 0;
}

int32_t meQuerySubdeviceCaps(int32_t d, int32_t s, int32_t* caps)
{
    *caps = valid(d, s) ? fakeGetf(kSubs[d][s].caps, "caps%d_%d", d, s) : 0;
    return 0;
}

/* The count must match the rows of kRanges, since meQueryRangeInfo answers each index from there. */
int32_t meQueryNumberRanges(int32_t d, int32_t s, int32_t unit, int32_t* count)
{
    (void)unit;
    *count = valid(d, s) ? 4 : 0;
    return 0;
}

int32_t meQueryRangeInfo(int32_t d, int32_t s, int32_t range, int32_t* unit, double* min, double* max,
                         int32_t* maxData)
{
    (void)d;
    (void)s;
    /* An index outside 0..3 answers as range 0, -10..10 V, and still reports success. */
    const int r = range >= 0 && range < 4 ? range : 0;
    *unit = 0x170001;
    *min = kRanges[r][0];
    *max = kRanges[r][1];
    *maxData = 65535;
    return 0;
}

int32_t meIOSingleConfig(int32_t d, int32_t s, int32_t channel, int32_t range, int32_t reference,
                         int32_t trigChannel, int32_t trigType, int32_t trigEdge, int32_t flags)
{
    fakeLog("SingleConfig(%d,%d,%d,0x%X,0x%X,0x%X,0x%X,%d,%d)", d, s, channel, range, reference, trigChannel,
            trigType, trigEdge, flags);
    return 0;
}

#ifndef FAKE_PARTIAL
int32_t meIOSingle(Entry* list, int32_t count, int32_t flags)
{
    char line[200];
    int n = snprintf(line, sizeof line, "Single(%d,%d)", count, flags);
    for (int i = 0; i < count; ++i) {
        Entry* e = &list[i];
        /* Inputs are filled before the entry is logged, so the log shows the value handed back;
           channel 3 of subdevice 1 on device 0 takes "in0_1_3". */
        if (e->Direction == 0xF0001)
            e->Value = fakeGetf(0, "in%d_%d_%d", e->Device, e->Subdevice, e->Channel);
        /* Only the first four entries go into the log line, though every input is answered.
           snprintf returns the length it wanted, so n can pass the buffer size; the check keeps
           the remaining size from wrapping around. */
        if (i < 4 && n > 0 && (size_t)n < sizeof line)
            n += snprintf(line + n, sizeof line - (size_t)n, " [%d,%d,%d,%s,%d,%d]", e->Device, e->Subdevice,
                          e->Channel, e->Direction == 0xF0002 ? "out" : "in", e->Value, e->Flags);
    }
    fakeLog("%s", line);
    /* These two keys cover what the shortened log line leaves out: a list of channels 0..15 stores
       16 and 15, an empty one 0 and -1. */
    Fake_Set("lastCount", count);
    Fake_Set("lastEnd", count > 0 ? list[count - 1].Channel : -1);
    return 0;
}
#endif

int32_t meIOResetSubdevice(int32_t d, int32_t s, int32_t flags)
{
    fakeLog("ResetSubdevice(%d,%d,%d)", d, s, flags);
    return 0;
}

int32_t meUtilityPhysicalToDigital(double min, double max, int32_t maxData, double physical, int32_t* data)
{
    /* Clamping keeps the digit within 0..maxData: on -10..10 V with 65535, 12 V gives 65535, and 0
       V gives 32767.5 + 0.5 = 32768. */
    if (physical < min)
        physical = min;
    if (physical > max)
        physical = max;
    *data = (int32_t)((physical - min) / (max - min) * maxData + 0.5);
    return 0;
}

/* The product is computed in double, so nothing is cut off: digit 32768 on -10..10 V with 65535
   gives about 0.00015 V, within half a step of the 0 V it came from. */
int32_t meUtilityDigitalToPhysical(double min, double max, int32_t maxData, int32_t data, int32_t moduleType,
                                   double refValue, double* physical)
{
    (void)moduleType;
    (void)refValue;
    *physical = min + data * (max - min) / maxData;
    return 0;
}
