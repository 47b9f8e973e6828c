// Raw sensor values into the quantities the controllers work with.
#pragma once

#include <cstdint>

// Factor of the light conversion: 500 / 4095.5 = 0.12208521548040532.
inline constexpr double lightScale = 500 / 4095.5;

// A raw light reading (0..4095, larger is darker) as a network input on the 500..1000
// scale: (4095 - raw) * lightScale + 500, unclamped; 4095 gives exactly 500.
double light_input(double raw);

// Wheel angle of one encoder count. Pi is taken with 15 digits, as the experiments'
// targets were derived with it: 0.00628318530717958, not 2 * pi / 1000 in full.
inline constexpr double radPerCount = 2 * 3.14159265358979 / 1000;
// Rim travel of one count on the 0.0205 m wheel: 0.0001288052987971814 m.
inline constexpr double metresPerCount = 0.0205 * radPerCount;

// The latest wheel angles read, radians; left_count() and right_count() read them.
extern double lastLeftAngle;
extern double lastRightAngle;

// Counts of `angle`, rounded half away from zero. Counts are signed, so a wheel turned
// back reads negative. Angles beyond the 32-bit range saturate at its ends; NaN gives 0.
std::int32_t encoder_count(double angle);
std::int32_t left_count();
std::int32_t right_count();
