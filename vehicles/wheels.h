// From motor-neuron output to wheel velocity, shared by the three light vehicles.
#pragma once

// rad/s per unit of motor output: 6.28 / 50 in double, 0.12560000000000002 (not 0.1256).
inline constexpr double wheelScale = 6.28 / 50;

// Motor outputs below this stop their wheel; exactly 10 still drives it.
inline constexpr float deadZone = 10.0F;

inline double wheel_velocity(float motorOutput) {
    return static_cast<double>(motorOutput) * wheelScale;
}

inline double dead_zone_velocity(float motorOutput) {
    return motorOutput < deadZone ? 0.0 : wheel_velocity(motorOutput);
}
