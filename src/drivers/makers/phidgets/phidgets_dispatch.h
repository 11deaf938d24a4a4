#pragma once
// The control provider's contract for Phidgets boards: the control name, the class id of each board class
// and the dispatch ids the drivers call. The channel counts are integer properties read without arguments;
// the rest are methods (open, wait, close) or indexed properties (index first, the value last on a write).

#include <cstdint>

namespace mx::phidgets {

inline constexpr const char* kControlName = "phidget21";

inline constexpr const char* kManagerClass = "{7A1D0000-0000-4000-8000-000000000009}";
inline constexpr const char* kInterfaceKitClass = "{7A1D0000-0000-4000-8000-000000000000}";
inline constexpr const char* kAccelerometerClass = "{7A1D0000-0000-4000-8000-000000000001}";
inline constexpr const char* kTemperatureClass = "{7A1D0000-0000-4000-8000-000000000002}";
inline constexpr const char* kServoClass = "{7A1D0000-0000-4000-8000-000000000004}";
inline constexpr const char* kEncoderClass = "{7A1D0000-0000-4000-8000-000000000005}";
inline constexpr const char* kSpatialClass = "{7A1D0000-0000-4000-8000-000000000006}";
inline constexpr const char* kMotorClass = "{7A1D0000-0000-4000-8000-000000000007}";
inline constexpr const char* kAdvancedServoClass = "{7A1D0000-0000-4000-8000-000000000008}";

// Methods.
constexpr std::int32_t kOpen = 1001;              // (serial number)
constexpr std::int32_t kWaitForAttachment = 1002; // (milliseconds); fails when the board does not attach
constexpr std::int32_t kClose = 1003;             // ()

// Indexed properties.
constexpr std::int32_t kOutputState = 1010;   // put (index, Boolean)
constexpr std::int32_t kInputState = 1011;    // get (index) → Boolean
constexpr std::int32_t kSensorValue = 1012;   // get (index)
constexpr std::int32_t kAcceleration = 1013;  // get (axis)
constexpr std::int32_t kTemperature = 1014;   // get (input)
constexpr std::int32_t kPosition = 1015;      // get/put (motor[, value])
constexpr std::int32_t kEngaged = 1016;       // put (motor, Boolean): the motor may move
constexpr std::int32_t kEncoderPosition = 1017; // get (encoder)
constexpr std::int32_t kAngularRate = 1018;   // get (axis)
constexpr std::int32_t kMagneticField = 1019; // get (axis)
constexpr std::int32_t kVelocity = 1020;      // put (motor, value)
constexpr std::int32_t kMotorAcceleration = 1021; // put (motor, value)
constexpr std::int32_t kBraking = 1022;       // put (motor, value)
constexpr std::int32_t kCurrent = 1023;       // get (motor)

// Integer (and one floating-point) properties of the board, read without arguments.
constexpr std::int32_t kAxisCount = 256;        // spatial: acceleration axes
constexpr std::int32_t kGyroAxisCount = 257;    // spatial: gyroscope axes
constexpr std::int32_t kCompassAxisCount = 258; // spatial: compass axes
constexpr std::int32_t kAmbientTemperature = 258; // temperature sensor (floating point)
constexpr std::int32_t kSensorOrAxisCount = 261; // accelerometer axes, encoder inputs
constexpr std::int32_t kEncoderInputCount = 262;
constexpr std::int32_t kOutputCount = 265;      // interface kit outputs, motor count
constexpr std::int32_t kInputCount = 266;
constexpr std::int32_t kSensorCount = 267;      // interface kit sensors, motor-control encoders
constexpr std::int32_t kTemperatureInputCount = 268;
constexpr std::int32_t kMotorSensorCount = 273;

constexpr int kAttachTimeoutMs = 1000;

} // namespace mx::phidgets
