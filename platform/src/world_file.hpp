// World files in the simulator's own syntax, reduced to what the physics world uses.
//
//   #VRML_SIM R2023b utf8
//   EXTERNPROTO "webots://projects/robots/gctronic/e-puck/protos/E-puck.proto"
//   WorldInfo { basicTimeStep 32 coordinateSystem "ENU" }
//   DEF ROBOT E-puck { translation 0 0 0 controller "line_counts" }
//
// Every node and field that is not described here is read and skipped, so a world
// made for the full simulator loads unchanged. Lengths are metres, angles radians,
// and every position is in the world's own axes (see Frame).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace pucksim {

// "ENU": x east, y north, z up (ground plane x-y). "NUE": x north, y up, z east
// (ground plane x-z).
enum class Frame { enu, nue };

std::string_view frame_name(Frame frame);

using Vec3 = std::array<double, 3>;

// Axis and angle, as the `rotation` field writes it.
struct Rotation {
    Vec3 axis{0.0, 0.0, 1.0};
    double angle = 0.0;
};

struct Arena {
    Vec3 translation{0.0, 0.0, 0.0};
    Rotation rotation;
    std::array<double, 2> floorSize{1.0, 1.0};  // along the arena's two ground axes
    double wallHeight = 0.1;
    double wallThickness = 0.01;  // the walls stand outside the floor
};

struct PointLight {
    Vec3 location{0.0, 0.0, 0.0};
    double intensity = 1.0;
    double ambientIntensity = 0.0;
    Vec3 attenuation{1.0, 0.0, 0.0};  // a1 + a2 d + a3 d^2
    bool on = true;
};

struct DirectionalLight {
    Vec3 direction{0.0, 0.0, -1.0};  // the way the light travels
    double intensity = 1.0;
    double ambientIntensity = 0.0;
    bool on = true;
};

struct Box {
    Vec3 translation{0.0, 0.0, 0.0};  // centre
    Rotation rotation;
    Vec3 size{0.6, 0.6, 0.6};  // along the world's axes before rotation
};

struct Robot {
    std::string name = "e-puck";
    std::string controller;  // empty: the field was not given
    Vec3 translation{0.0, 0.0, 0.0};
    Rotation rotation;
    std::string gpsName;      // empty: no GPS in the turret slot
    std::string compassName;  // empty: no compass in the turret slot
    int version = 1;          // of the model: "2" raises the motors' limit
    int line = 0;             // where the node starts, for messages
};

struct WorldDescription {
    std::string fileName;  // as given, or "<built-in default world>"
    Frame frame = Frame::enu;
    int basicTimeStepMs = 32;
    int randomSeed = 0;
    std::vector<Arena> arenas;
    std::vector<PointLight> pointLights;
    std::vector<DirectionalLight> directionalLights;
    std::vector<Box> boxes;
    std::vector<Robot> robots;  // in file order; a world has at least one
};

// Parses the text of a world file; throws InputError naming `fileName`, the line, the
// column and what was expected.
WorldDescription parse_world_file(std::string_view text, std::string_view fileName);
// Reads and parses the file at `path`.
WorldDescription load_world_file(const std::string& path);

// The world of a bare run: a 1 m arena, the robot at the origin facing +x with "gps"
// and "comp1" in its turret, one point light ahead to its left, "ENU".
std::string_view default_world_text();
WorldDescription default_world();
inline constexpr std::string_view defaultWorldName = "<built-in default world>";

// The robot that a run controls: the one named `robotName` when given (an InputError
// if none is), else the first whose controller is `controllerName`, else the first.
const Robot& choose_robot(const WorldDescription& world, const std::string* robotName,
                          std::string_view controllerName);

// The robot's heading: the angle about the world's up axis from the world's +x axis to
// the robot's forward axis, in (-pi, pi].
double heading_of(const Rotation& rotation, Frame frame);

}  // namespace pucksim
