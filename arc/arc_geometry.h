// The left quarter circle of 0.3 m radius that both arc runs drive, the wheel-count
// targets derived from it, and the pose the robot perceives from its two counts alone.
#pragma once

#include <cstdint>

#include "conversions.h"

// Pi with 15 digits, as the targets were derived with it; the constants below depend
// on it to the last bit.
inline constexpr double arcPi = 3.14159265358979;

inline constexpr double pathRadius = 0.3;   // of the robot's centre, m
inline constexpr double halfAxle = 0.0265;  // half the distance between the wheels, m

// Counts of the left (inner) and right (outer) wheel over their quarter arcs.
inline constexpr double nLExact = (pathRadius - halfAxle) * arcPi / 2 / metresPerCount;
inline constexpr double nRExact = (pathRadius + halfAxle) * arcPi / 2 / metresPerCount;
// The targets drop the fractions: 3335 and 3981 (not the nearer 3982).
inline constexpr std::int32_t nL = static_cast<std::int32_t>(nLExact);
inline constexpr std::int32_t nR = static_cast<std::int32_t>(nRExact);

// Left count over right count on the nominal arc, and base speeds in that ratio, rad/s.
inline constexpr double requRatio = nLExact / nRExact;
inline constexpr double fwdL = 1.0;
inline constexpr double fwdR = 1 / requRatio;

// Wheel speeds, rad/s, that cover each exact target in 20 s.
inline constexpr double omegaL = nLExact * radPerCount / 20;
inline constexpr double omegaR = nRExact * radPerCount / 20;

// Where the robot thinks it is, taking itself to be on the nominal circle, which passes
// through the start with its centre at x = 0, y = 0.3.
struct PerceivedPose {
    double dsL;    // left wheel's travel since the start, m
    double dsR;    // right wheel's travel, m
    double theta;  // heading turned, rad
    double x;      // along the initial heading, m
    double y;      // across it, towards the inside of the turn, m
};

// A backwards wheel has a negative count and so a negative travel.
PerceivedPose perceived_pose(std::int32_t countL, std::int32_t countR);

// The turn is over once both wheels have reached their targets; a negative count never has.
bool targets_reached(std::int32_t countL, std::int32_t countR);

// Theta in degrees as the trace prints it: times 180, then over arcPi. Multiplying by a
// degrees-per-radian constant instead differs in the last bit now and then.
double theta_degrees(double theta);
