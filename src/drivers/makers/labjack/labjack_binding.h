#pragma once
// Binding of the LabJack UD library "LabJackUD.dll" shared by the UE9, U3 and U6 drivers. Loaded when the first
// LabJack device is created (or at a dialog or run start) and kept for the program's life. The drivers work
// through the library's request queue: AddRequest per value, one GoOne per step, GetResult per answer.

#include <cstdint>

namespace mx {

struct LabJackApi {
    using OpenLabJackFn = std::int32_t (*)(std::int32_t deviceType, std::int32_t connectionType,
                                           const char* address, std::int32_t firstFound, std::int32_t* handle);
    using eGetFn = std::int32_t (*)(std::int32_t handle, std::int32_t ioType, std::int32_t channel, double* value,
                                    std::int32_t x1);
    using ePutFn = std::int32_t (*)(std::int32_t handle, std::int32_t ioType, std::int32_t channel, double value,
                                    std::int32_t x1);
    using AddRequestFn = std::int32_t (*)(std::int32_t handle, std::int32_t ioType, std::int32_t channel,
                                          double value, std::int32_t x1, double userData);
    using GoOneFn = std::int32_t (*)(std::int32_t handle);
    using GetResultFn = std::int32_t (*)(std::int32_t handle, std::int32_t ioType, std::int32_t channel,
                                         double* value);

    // Null while unbound or when the library lacks the name.
    OpenLabJackFn OpenLabJack = nullptr;
    eGetFn eGet = nullptr;
    ePutFn ePut = nullptr;
    AddRequestFn AddRequest = nullptr;
    GoOneFn GoOne = nullptr;
    GetResultFn GetResult = nullptr;
};

const LabJackApi& LabJackUD();
bool LabJackUDLoaded();
// True at once when bound; otherwise loads the library and resolves the six names. False while the library is
// missing, so a later call tries again. A name the library lacks stays null; the binding counts as loaded.
bool LoadLabJackUD();
void ResetLabJackBindingForTest();

// The library's constants as the drivers pass them.
namespace lj {
constexpr std::int32_t dtUE9 = 9, dtU3 = 3, dtU6 = 6;
constexpr std::int32_t ctUSB = 1, ctEthernet = 2;
constexpr std::int32_t ioGetAIN = 10, ioGetAINDiff = 15, ioPutAINRange = 2000, ioPutAnalogEnableBit = 2013,
                       ioPutDACEnable = 2002, ioPutDAC = 20, ioGetDigitalBit = 30, ioPutDigitalBit = 40,
                       ioGetCounter = 50, ioPutCounterEnable = 2008, ioPutCounterReset = 2012, ioGetTimer = 60,
                       ioPutTimerValue = 2006, ioPutTimerMode = 2004, ioPinConfigurationReset = 2017,
                       ioPutConfig = 1000, ioBuzzer = 300;
constexpr std::int32_t chNumberTimersEnabled = 1000, chTimerClockBase = 1001, chTimerClockDivisor = 1002,
                       chTimerCounterPinOffset = 1003;
constexpr std::int32_t rgBip5V = 3, rgUni5V = 103, rgUni2p5V = 105, rgUni1p25V = 107, rgUni0p625V = 109;
constexpr std::int32_t rgBip10V = 2, rgBip1V = 8, rgBip0p1V = 10, rgBip0p01V = 11;
} // namespace lj

// The calls as the drivers make them: an entry point the library lacks is not called and counts as a failed
// request; error codes are otherwise ignored.
class LabJackQueue {
public:
    explicit LabJackQueue(std::int32_t handle) : m_handle(handle) {}
    void Add(std::int32_t io, std::int32_t channel, double value = 0.0, std::int32_t x1 = 0) const;
    void Put(std::int32_t io, std::int32_t channel, double value, std::int32_t x1 = 0) const;
    void Get(std::int32_t io, std::int32_t channel, double value, std::int32_t x1 = 0) const;
    void Go() const;
    // False when the library reports an error or lacks GetResult; value is then untouched.
    bool Result(std::int32_t io, std::int32_t channel, double& value) const;
    // A write request of the last Go reached the device: the library reports no error for it (a library
    // without GetResult reports nothing, so the write counts).
    bool Took(std::int32_t io, std::int32_t channel) const;

private:
    std::int32_t m_handle;
};

// Opens the device: over Ethernet when the address holds a point, else over USB. Answers the handle (0 when the
// library lacks the call).
std::int32_t OpenLabJackDevice(std::int32_t deviceType, const char* address);

} // namespace mx
