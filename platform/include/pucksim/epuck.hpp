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
#include <vector>

namespace pucksim {

// The kinds of device an e-puck carries, and those its slots may hold.
enum class DeviceKind {
    motor,
    position_sensor,
    light_sensor,
    gps,
    compass,
    distance_sensor,
    led,
    accelerometer,
    gyro,
    camera,
    emitter,
    receiver,
    speaker,
};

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

// The whole robot's mass in kg, its body's and both wheels': 0.16 for version "1", 0.14
// for "2".
constexpr double mass(int version) {
    return version == 2 ? 0.14 : 0.16;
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

// `v` turned by an axis-angle rotation as the model writes it (Rodrigues).
inline std::array<double, 3> rotate(const std::array<double, 4>& r,
                                    const std::array<double, 3>& v) {
    const double n = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    const double kx = r[0] / n;
    const double ky = r[1] / n;
    const double kz = r[2] / n;
    const double c = std::cos(r[3]);
    const double s = std::sin(r[3]);
    const double dot = kx * v[0] + ky * v[1] + kz * v[2];
    const std::array<double, 3> cross{ky * v[2] - kz * v[1], kz * v[0] - kx * v[2],
                                      kx * v[1] - ky * v[0]};
    return {v[0] * c + cross[0] * s + kx * dot * (1 - c),
            v[1] * c + cross[1] * s + ky * dot * (1 - c),
            v[2] * c + cross[2] * s + kz * dot * (1 - c)};
}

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

// A row of a sensor's lookupTable: what it reads (output) at an input, and the standard
// deviation of its noise as a share of that output.
struct TableRow {
    double input;
    double output;
    double noise;
};

// The light sensors' table: irradiance 1 reads 4095, 2 reads 0.
inline constexpr std::array<TableRow, 2> lightTable{{{1, 4095, 0.01}, {2, 0, 0.01}}};

// A DistanceSensor of the model: its place, the rotation of the solid that holds it and,
// inside that, its own (the proximity sensors' tilt); the ray leaves along its +x.
struct DistanceSensor {
    std::string_view name;
    std::array<double, 3> translation;
    std::array<double, 4> rotation;
    std::array<double, 4> inner;
};

// E-puckDistanceSensor turns its ray up by 0.16 rad inside the solid that places it.
inline constexpr std::array<double, 4> proximityTilt{0.9936339104711146, 0.07966069282237355,
                                                     -0.07966069282237355, -1.5771853071795858};
inline constexpr std::array<double, 4> noTurn{0, 0, 1, 0};

// ps0 front right round to ps7 front left: infra-red, aperture 0.1 rad, 7 cm of range.
inline constexpr std::array<DistanceSensor, 8> proximitySensors{{
    {"ps0", {0.03, -0.01, 0.033}, lightSensors[0].rotation, proximityTilt},
    {"ps1", {0.022, -0.025, 0.033}, lightSensors[1].rotation, proximityTilt},
    {"ps2", {0.0, -0.031, 0.033}, lightSensors[2].rotation, proximityTilt},
    {"ps3", {-0.03, -0.015, 0.033}, lightSensors[3].rotation, proximityTilt},
    {"ps4", {-0.03, 0.015, 0.033}, lightSensors[4].rotation, proximityTilt},
    {"ps5", {0.0, 0.031, 0.033}, lightSensors[5].rotation, proximityTilt},
    {"ps6", {0.022, 0.025, 0.033}, lightSensors[6].rotation, proximityTilt},
    {"ps7", {0.03, 0.01, 0.033}, lightSensors[7].rotation, proximityTilt},
}};
inline constexpr double proximityAperture = 0.1;
inline constexpr std::array<TableRow, 10> proximityTable{{
    {0, 4095, 0.002},
    {0.005, 2133.33, 0.003},
    {0.01, 1465.73, 0.007},
    {0.015, 601.46, 0.0406},
    {0.02, 383.84, 0.01472},
    {0.03, 234.93, 0.0241},
    {0.04, 158.03, 0.0287},
    {0.05, 120, 0.04225},
    {0.06, 104.09, 0.03065},
    {0.07, 67.19, 0.04897},
}};

// Version 2's time-of-flight sensor, looking ahead: generic, aperture 0.44 rad, 2 m.
inline constexpr DistanceSensor timeOfFlight{
    "tof", {0.034, -0.0018, 0.033}, {1, -0.000402, -0.000398, 1.570807}, noTurn};
inline constexpr double timeOfFlightAperture = 0.44;
inline constexpr std::array<TableRow, 8> timeOfFlightTable{{
    {0.0, 19.8, 0.126},
    {0.05, 58.5, 0.032},
    {0.1, 111.0, 0.019},
    {0.2, 218.9, 0.009},
    {0.5, 531.9, 0.007},
    {1.0, 1052.0, 0.010},
    {1.7, 1780.5, 0.013},
    {2.0, 2000.0, 0.000},
}};

// E-puckGroundSensors in the groundSensorsSlot: three infra-red sensors across the front,
// left to right, 3.3 mm above the floor, looking straight down, 1.6 cm of range.
struct GroundSensor {
    std::string_view name;
    std::array<double, 3> translation;
};
inline constexpr std::array<GroundSensor, 3> groundSensors{{
    {"gs0", {0.03, 0.01, 0.0033}},
    {"gs1", {0.03, 0.0, 0.0033}},
    {"gs2", {0.03, -0.01, 0.0033}},
}};
inline constexpr std::string_view groundSensorsNode = "E-puckGroundSensors";
inline constexpr double groundAperture = 1.5708;
inline constexpr std::array<TableRow, 2> groundTable{{{0, 1000, 0.002}, {0.016, 300, 0.004}}};

// The LEDs: led0 at the front, clockwise round the ring to led7, the body's led8 and the
// front led9. `color` is the first of its colour list, or none (version 2's RGB LEDs).
struct Led {
    std::string_view name;
    std::array<double, 3> translation;
    std::array<double, 3> color;
    bool rgbInVersion2 = false;  // gradual, with an empty colour list
};
inline constexpr std::array<Led, 10> leds{{
    {"led0", {0.0337, 0, 0.041}, {1, 0, 0}},
    {"led1", {0.022, -0.025, 0.041}, {1, 0, 0}, true},
    {"led2", {0, -0.0337, 0.041}, {1, 0, 0}},
    {"led3", {-0.027, -0.0201, 0.041}, {1, 0, 0}, true},
    {"led4", {-0.033, 0, 0.041}, {1, 0, 0}},
    {"led5", {-0.027, 0.0201, 0.041}, {1, 0, 0}, true},
    {"led6", {0, 0.0337, 0.041}, {1, 0, 0}},
    {"led7", {0.022, 0.025, 0.041}, {1, 0, 0}, true},
    {"led8", {0, 0, 0}, {0, 1, 0}},
    {"led9", {0.031, -0.0125, 0.0285}, {1, 0.3, 0}},
}};

// The accelerometer (m/s^2 as read, 0.3 % noise) and the gyro (7509.87 per rad/s), both
// at the robot's origin along its axes.
inline constexpr std::array<TableRow, 2> accelerometerTable{
    {{-100, -100, 0.003}, {100, 100, 0.003}}};
inline constexpr std::array<TableRow, 2> gyroTable{
    {{-13.315805, -100000, 0.003}, {13.315805, 100000, 0.003}}};

// What the robot spends of its battery while it runs, in W.
inline constexpr double cpuConsumption = 1.11;

// `wb_robot_get_model` and `wb_device_get_model` of each version.
constexpr std::string_view model_name(int version) {
    return version == 2 ? "GCtronic e-puck2" : "GCtronic e-puck";
}
inline constexpr std::string_view proximityModel = "e-puck distance sensor";

// A device as the model names it, and its kind.
struct DeviceName {
    std::string_view name;
    DeviceKind kind = DeviceKind::motor;
};

inline constexpr std::string_view leftMotorName = "left wheel motor";
inline constexpr std::string_view rightMotorName = "right wheel motor";
inline constexpr std::string_view leftSensorName = "left wheel sensor";
inline constexpr std::string_view rightSensorName = "right wheel sensor";

// The devices of every e-puck in the order the model declares them, which is the order of
// their tags and of wb_robot_get_device_by_index: the wheels' motors and sensors, the
// proximity and light sensors, version 2's time-of-flight sensor, the camera, the LEDs,
// the accelerometer, gyro, receiver, emitter and speaker. What its slots hold (a GPS, a
// compass, the ground sensors) comes after them.
inline std::vector<DeviceName> own_devices(int version) {
    std::vector<DeviceName> all{
        {leftMotorName, DeviceKind::motor},
        {leftSensorName, DeviceKind::position_sensor},
        {rightMotorName, DeviceKind::motor},
        {rightSensorName, DeviceKind::position_sensor},
    };
    for (const DistanceSensor& sensor : proximitySensors) {
        all.push_back({sensor.name, DeviceKind::distance_sensor});
    }
    for (const LightSensor& sensor : lightSensors) {
        all.push_back({sensor.name, DeviceKind::light_sensor});
    }
    if (version == 2) {
        all.push_back({timeOfFlight.name, DeviceKind::distance_sensor});
    }
    all.push_back({"camera", DeviceKind::camera});
    for (const Led& led : leds) {
        all.push_back({led.name, DeviceKind::led});
    }
    all.push_back({"accelerometer", DeviceKind::accelerometer});
    all.push_back({"gyro", DeviceKind::gyro});
    all.push_back({"receiver", DeviceKind::receiver});
    all.push_back({"emitter", DeviceKind::emitter});
    all.push_back({"speaker", DeviceKind::speaker});
    return all;
}

// The camera: where it sits on the robot, looking along +x as camera_rotation turns it; its
// near plane, and the field of view its Zoom allows.
inline constexpr std::array<double, 3> cameraTranslation{0.03, 0.0, 0.028};
inline constexpr double cameraNear = 0.0055;
inline constexpr double cameraMinFov = 0.5;
inline constexpr double cameraMaxFov = 1.5;
// The widest or tallest image a camera may take here: each pixel costs every frame.
inline constexpr int cameraLargestSide = 4096;

// The names a GPS and a Compass node take when the world gives them none.
inline constexpr std::string_view gpsNodeName = "gps";
inline constexpr std::string_view compassNodeName = "compass";

}  // namespace epuck
}  // namespace pucksim
