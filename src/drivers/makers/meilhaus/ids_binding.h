#pragma once
// Binding of the maker's newer driver system "meIDSmain.dll": the entry points the driver calls, resolved by
// name, and meOpen(0) called once when first bound. Bound at the first dialog or run start of an IDS device and kept until the
// process ends (never closed). Entry points the library lacks stay null; callers treat them as failed calls.

#include <cstdint>

namespace mx {

// One entry of the list-driven single-value call.
struct MeIOSingleEntry {
    std::int32_t Device = 0;
    std::int32_t Subdevice = 0;
    std::int32_t Channel = 0;
    std::int32_t Direction = 0;
    std::int32_t Value = 0;
    std::int32_t TimeOut = 0;
    std::int32_t Flags = 0;
    std::int32_t Error = 0;
};

struct MeIdsApi {
    using I = std::int32_t;
    I (*Open)(I flags) = nullptr;
    I (*IOResetSubdevice)(I device, I subdevice, I flags) = nullptr;
    I (*IOSingleConfig)(I device, I subdevice, I channel, I range, I reference, I triggerChannel, I triggerType,
                        I triggerEdge, I flags) = nullptr;
    I (*IOSingle)(MeIOSingleEntry* list, I count, I flags) = nullptr;
    // The fifth of the nine answers is the bus type.
    I (*QueryInfoDevice)(I device, I* vendor, I* deviceId, I* serial, I* plugged, I* busType, I* busNo, I* devNo,
                         I* funcNo, I* reserved) = nullptr;
    I (*QueryNameDevice)(I device, char* name, I count, I flags) = nullptr;
    I (*QueryNumberDevices)(I* count) = nullptr;
    I (*QueryNumberSubdevices)(I device, I* count) = nullptr;
    I (*QueryNumberChannels)(I device, I subdevice, I* count) = nullptr;
    I (*QueryNumberRanges)(I device, I subdevice, I unit, I* count) = nullptr;
    I (*QueryRangeInfo)(I device, I subdevice, I range, I* unit, double* min, double* max, I* maxData) = nullptr;
    I (*QuerySubdeviceType)(I device, I subdevice, I* type, I* subtype) = nullptr;
    I (*QuerySubdeviceCaps)(I device, I subdevice, I* caps) = nullptr;
    I (*UtilityDigitalToPhysical)(double min, double max, I maxData, I data, I moduleType, double refValue,
                                  double* physical) = nullptr;
    I (*UtilityPhysicalToDigital)(double min, double max, I maxData, double physical, I* data) = nullptr;
};

const MeIdsApi& MeIds();
bool MeIdsLoaded();
// True at once when bound; otherwise loads the library (false while missing), resolves the names and opens
// the driver system.
bool LoadMeIDSLibrary();
// For tests: forgets the binding.
void ResetMeIdsBindingForTest();

} // namespace mx
