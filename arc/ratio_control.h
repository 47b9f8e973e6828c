// Closed-loop control of the wheel-count ratio on the arc: a proportional term on the
// ratio error and a term on its change since the previous step.
#pragma once

#include <cstdint>

// The ratio is measured only while countR is above this; before, the base speeds run.
inline constexpr std::int32_t ratioStartCount = 20;
inline constexpr double gainP = 20.0;
// Damps the change of the error (negative, so it opposes a fast swing).
inline constexpr double gainD = -5.0;
// A speed beyond +-6.28 rad/s is replaced by 5.652 with its sign, not clipped to 6.28.
inline constexpr double speedLimit = 6.28;
inline constexpr double speedFallback = 5.652;

struct RatioControl {
    double actualRatio;
    double error;
    double omegaL;  // rad/s, limited
    double omegaR;  // rad/s, limited
};

RatioControl ratio_control(std::int32_t countL, std::int32_t countR, double prevError);

double limit_speed(double speed);
