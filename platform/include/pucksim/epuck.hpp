// The simulated e-puck, as the robot simulator's own model of it is built: its body, its
// wheels and motors, its devices and where its sensors sit. What its light sensors make
// of the light they get is in the platform's epuck_response.hpp. Lengths in metres,
// angles in radians, positions in the robot's frame: x forward, y left, z up, the origin
// on the floor midway between the wheels.
//
// The controllers keep their own wheel radius of 0.0205 m for their odometry; the body
// rolls on 0.02 m, the radius of the model's wheels, and the difference is what the
// odometry experiments measure.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string_view>

namespace pucksim {

enum class DeviceKind { motor, position_sensor, light_sensor, gps, compass };

namespace epuck {

inline constexpr double wheelRadius = 0.02;
inline constexpr double axleLength = 0.052;  // between the wheels' contact points
inline constexpr double bodyRadius = 0.037;
inline constexpr double bodyHeight = 0.045;
inline constexpr double encoderResolution = 0.00628;  // rad per step of a wheel sensor

// The motors' limit in rad/s: 6.28 for the model's version "1", 7.536 for "2".
constexpr double max_velocity(int version) {
    return version == 2 ? 7.536 : 6.28;
}

// The motors' position controller: Vc = proportionalGain * (target - angle), held to
// the velocity set, or to the limit before any is set.
inline constexpr double proportionalGain = 10.0;

// Where a GPS or compass in the turret slot sits: 9.5 mm behind the axle, 48.6 mm up.
// The slot is not turned, so a compass there has the robot's own orientation.
inline constexpr std::array<double, 3> turretSlot{-0.0095, 0.0, 0.0486};

struct LightSensor {
    std::string_view name;
    std::array<double, 3> translation;
    std::array<double, 4> rotation;  // axis and angle, as the model writes it
};

// ls0 front right round to ls7 front left.
inline constexpr std::array<LightSensor, 8> lightSensors{{
    {"ls0", {0.03, -0.01, 0.0329}, {-0.977797, 0.14818, 0.148178, -1.593259}},
    {"ls1", {0.022, -0.025, 0.0329}, {0.858029, -0.363171, -0.363172, 1.723331}},
    {"ls2", {0.0, -0.031, 0.0329}, {-0.577352, 0.577348, 0.577352, -2.094405}},
    {"ls3", {-0.03, -0.015, 0.0329}, {0.176824, -0.695961, -0.695968, 2.79157}},
    {"ls4", {-0.03, 0.015, 0.0329}, {0.17854, 0.695742, 0.695749, 2.788236}},
    {"ls5", {0.0, 0.031, 0.0329}, {0.577354, 0.577344, 0.577352, 2.094396}},
    {"ls6", {0.022, 0.025, 0.0329}, {0.858533, 0.362572, 0.362579, 1.722748}},
    {"ls7", {0.03, 0.01, 0.0329}, {-0.978028, -0.147411, -0.147416, -1.593022}},
}};

// The height above the floor every light sensor sits at.
inline constexpr double lightSensorHeight = lightSensors[0].translation[2];
static_assert(std::all_of(lightSensors.begin(), lightSensors.end(), [](const LightSensor& s) {
    return s.translation[2] == lightSensorHeight;
}));

// The light sensors' colorFilter (red, green, blue): they count every colour alike.
inline constexpr std::array<double, 3> lightColorFilter{1.0, 1.0, 1.0};

// The direction a light sensor looks along in the robot's frame: its own +x axis
// turned by its rotation (Rodrigues), a unit vector.
inline std::array<double, 3> sensor_axis(const LightSensor& sensor) {
    const auto& r = sensor.rotation;
    const double n = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    const double kx = r[0] / n;
    const double ky = r[1] / n;
    const double kz = r[2] / n;
    const double c = std::cos(r[3]);
    const double s = std::sin(r[3]);
    return {c + kx * kx * (1 - c), ky * kx * (1 - c) + kz * s, kz * kx * (1 - c) - ky * s};
}

// A device as the model names it, and its kind.
struct DeviceName {
    std::string_view name;
    DeviceKind kind = DeviceKind::motor;
};

inline constexpr std::string_view leftMotorName = "left wheel motor";
inline constexpr std::string_view rightMotorName = "right wheel motor";
inline constexpr std::string_view leftSensorName = "left wheel sensor";
inline constexpr std::string_view rightSensorName = "right wheel sensor";

// The devices of every e-puck in the order of their tags: the wheels' motors and sensors,
// left then right, and the light sensors ls0 to ls7. A GPS and a compass in the turret
// slot come after them, when the world puts them there.
inline constexpr std::array<DeviceName, 4 + lightSensors.size()> ownDevices = [] {
    std::array<DeviceName, 4 + lightSensors.size()> all{{
        {leftMotorName, DeviceKind::motor},
        {rightMotorName, DeviceKind::motor},
        {leftSensorName, DeviceKind::position_sensor},
        {rightSensorName, DeviceKind::position_sensor},
    }};
    for (std::size_t i = 0; i < lightSensors.size(); ++i) {
        all[4 + i] = {lightSensors[i].name, DeviceKind::light_sensor};
    }
    return all;
}();

// The names a GPS and a Compass node take when the world gives them none.
inline constexpr std::string_view gpsNodeName = "gps";
inline constexpr std::string_view compassNodeName = "compass";

}  // namespace epuck
}  // namespace pucksim
