// The world's own helpers: its frames, the built-in world, and the robot a run controls.
#include "pucksim/world.hpp"

#include <cmath>
#include <numbers>

#include "input_text.hpp"
#include "node_reader.hpp"
#include "pucksim/input_error.hpp"

namespace pucksim {

// Names the frame by the order of its axes, in capitals as a world file spells it.
std::string_view frame_name(Frame frame) {
    switch (frame) {
        case Frame::enu:
            return "ENU";
        case Frame::nue:
            return "NUE";
        case Frame::eun:
            return "EUN";
    }
    // Reached only by a value that is none of the enumerators; it counts as ENU, as in the other
    // switches on Frame here.
    return "ENU";
}

// North as a unit step on the floor, x first and the second floor axis after it: under ENU the
// second axis runs north, under NUE x does.
PlanePoint north_of(Frame frame) {
    switch (frame) {
        case Frame::enu:
            return {0, 1};
        case Frame::nue:
            return {1, 0};
        case Frame::eun:
            return {0, -1};
    }
    return {0, 1};
}

namespace {

constexpr double quarterTurn = std::numbers::pi / 2;

// Within [-pi, pi], and no -0 that a text would show.
double turned(double angle) {
    // The remainder takes the nearest whole number of turns away, so 3pi/2 becomes -pi/2; adding
    // 0.0 turns -0 into 0 and changes no other value.
    return std::remainder(angle, 4 * quarterTurn) + 0.0;
}

}  // namespace

CompassPose to_compass(FloorPoint p, double heading, Frame frame) {
    switch (frame) {
        case Frame::enu:
            return {p.x, p.second, heading};
        case Frame::nue:
            // NUE has x to the north, so the coordinates swap and a heading of 0, along x, is a
            // quarter turn from east: x 2, second 3 gives east 3, north 2.
            return {p.second, p.x, turned(heading + quarterTurn)};
        case Frame::eun:
            return {p.x, p.second, -heading + 0.0};
    }
    return {p.x, p.second, heading};
}

// Undoes to_compass for the same frame. Only NUE wraps its angle: a heading of 3 goes out as 3 +
// 1.5708 - 6.2832 = -1.7124 and comes back as 3.
std::pair<FloorPoint, double> from_compass(const CompassPose& pose, Frame frame) {
    switch (frame) {
        case Frame::enu:
            return {{pose.east, pose.north}, pose.heading};
        case Frame::nue:
            return {{pose.north, pose.east}, turned(pose.heading - quarterTurn)};
        case Frame::eun:
            return {{pose.east, pose.north}, -pose.heading + 0.0};
    }
    return {{pose.east, pose.north}, pose.heading};
}

std::string_view default_world_text() {
    // The header must follow the opening parenthesis directly: the tokenizer compares the very
    // first bytes with it, and a line break before it would be refused.
    return R"(#VRML_SIM R2023b utf8
EXTERNPROTO "webots://projects/objects/backgrounds/protos/TexturedBackground.proto"
EXTERNPROTO "webots://projects/objects/floors/protos/RectangleArena.proto"
EXTERNPROTO "webots://projects/robots/gctronic/e-puck/protos/E-puck.proto"

WorldInfo {
  basicTimeStep 32
  coordinateSystem "ENU"
}
Viewpoint {
  orientation -0.5 0.5 0.7 2.0
  position 0 -1.2 1.6
}
TexturedBackground {
}
RectangleArena {
  floorSize 1 1
}
PointLight {
  location 0.3 0.15 0.03
  intensity 0.4
  attenuation 0.22 0 1
}
E-puck {
  translation 0 0 0
  controller "<extern>"
  turretSlot [
    GPS {
      name "gps"
    }
    Compass {
      name "comp1"
    }
  ]
}
)";
}

// Parsed afresh at each call, with defaultWorldName where a path would stand.
WorldDescription default_world() {
    return parse_world_file(default_world_text(), defaultWorldName);
}

namespace {

// `asked` is put before the message as it is, so it brings its own ": " or is empty.
[[noreturn]] void refuse(const WorldDescription& world, const OtherRobot& other,
                         const std::string& asked) {
    throw InputError(asked + "world file '" + world.fileName + "', line " +
                     std::to_string(other.line) + ": " + cannot_simulate(other));
}

// The robot of that name; an InputError when there is none.
const Robot& named_robot(const WorldDescription& world, const std::string& robotName) {
    // The first few, so that a world of thousands does not bury the message.
    constexpr std::size_t namesShown = 8;
    std::string names;
    for (std::size_t i = 0; i < world.robots.size(); ++i) {
        const Robot& robot = world.robots[i];
        // Of several robots with one name the first in the list is taken.
        if (robot.name == robotName) {
            return robot;
        }
        if (i < namesShown) {
            names += (names.empty() ? "" : ", ") + string_text(robot.name);
        } else if (i == namesShown) {
            // Added once, at the ninth robot: twelve robots give eight names and then ", ... (12
            // robots)".
            names += ", ... (" + std::to_string(world.robots.size()) + " robots)";
        }
    }
    const std::string asked = "PUCKSIM_ROBOT=" + excerpt(robotName) + ": ";
    // Looked at only after every robot that can be simulated, so one of those wins over another of
    // the same name.
    for (const OtherRobot& other : world.otherRobots) {
        if (other.name == robotName) {
            refuse(world, other, asked);
        }
    }
    throw InputError(asked + "world file '" + world.fileName +
                     "' has no robot of that name; expected one of " + names);
}

}  // namespace

// The result refers into world.robots, so `world` must outlive it and its list must not change
// meanwhile.
const Robot& choose_robot(const WorldDescription& world,
                          const std::optional<std::string>& robotName,
                          std::string_view controllerName) {
    // A name that is given decides alone, even an empty one: the controller is not consulted when
    // it matches nothing.
    if (robotName) {
        return named_robot(world, *robotName);
    }
    for (const Robot& robot : world.robots) {
        if (robot.controller == controllerName) {
            return robot;
        }
    }
    // The program is meant for a robot that cannot be simulated here.
    for (const OtherRobot& other : world.otherRobots) {
        if (other.controller == controllerName) {
            refuse(world, other, "");
        }
    }
    // No controller matched, so the first robot is taken; the list must not be empty, as front()
    // of an empty vector is undefined.
    return world.robots.front();
}

}  // namespace pucksim
