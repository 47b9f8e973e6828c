// Reading a world: the nodes and fields the physics world uses, taken from the syntax
// tree.
#include "pucksim/world.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

#include "input_error.hpp"
#include "world_syntax.hpp"

namespace pucksim {
namespace {

// Takes the interpreted nodes out of the tree.
class Reader {
  public:
    explicit Reader(std::string_view fileName) : fileName_(fileName) {}

    WorldDescription run(const SyntaxTree& file) {
        WorldDescription world;
        world.fileName = std::string(fileName_);
        bool seenInfo = false;
        for (const auto& node : file.nodes) {
            if (node->type == "WorldInfo") {
                if (seenInfo) {
                    fail(fileName_, node->at, "a second WorldInfo; expected one at most");
                }
                seenInfo = true;
                world_info(*node, world);
            } else if (node->type == "RectangleArena") {
                world.arenas.push_back(arena(*node));
            } else if (node->type == "PointLight") {
                world.pointLights.push_back(point_light(*node));
            } else if (node->type == "DirectionalLight") {
                world.directionalLights.push_back(directional_light(*node));
            } else if (node->type == "WoodenBox") {
                world.boxes.push_back(box(*node));
            } else if (node->type == "E-puck") {
                world.robots.push_back(robot(*node, world.robots));
            }
        }
        if (world.robots.empty()) {
            fail(fileName_, Position{},
                 "the world has no robot; expected an E-puck node such as 'E-puck { controller "
                 "\"<extern>\" }'");
        }
        const Vec3 up = world.frame == Frame::enu ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
        for (const auto& node : file.nodes) {
            check_upright(*node, up);
        }
        return world;
    }

  private:
    // Ground-plane objects can only be turned about the world's up axis.
    void check_upright(const Node& node, const Vec3& up) const {
        static const std::vector<std::string_view> placed = {"RectangleArena", "WoodenBox",
                                                             "E-puck"};
        if (std::find(placed.begin(), placed.end(), node.type) == placed.end()) {
            return;
        }
        const Field* field = node.field("rotation");
        if (field == nullptr) {
            return;
        }
        const auto& r = field->value.numbers;
        const double length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        const double along = (r[0] * up[0] + r[1] * up[1] + r[2] * up[2]) / length;
        const double tilt = std::sin(r[3]) * std::sqrt(std::max(0.0, 1.0 - along * along));
        const double flip = (1.0 - std::cos(r[3])) * (1.0 - along * along);
        if (std::fabs(tilt) > 1e-3 || flip > 1e-3) {
            fail(fileName_, field->value.at,
                 node.type +
                     ".rotation tilts it off the ground; expected a rotation about the "
                     "up axis (" +
                     std::string(up[2] == 1 ? "0 0 1" : "0 1 0") + " ANGLE)");
        }
    }

    const Value* typed(const Node& node, std::string_view name, Value::Kind kind,
                       const char* what) const {
        const Field* field = node.field(name);
        if (field == nullptr) {
            return nullptr;
        }
        if (field->value.kind != kind) {
            fail(fileName_, field->value.at,
                 node.type + "." + std::string(name) + ": expected " + what);
        }
        return &field->value;
    }

    template <std::size_t n>
    void numbers(const Node& node, std::string_view name, std::array<double, n>& out,
                 const char* what) const {
        const Value* value = typed(node, name, Value::Kind::numbers, what);
        if (value == nullptr) {
            return;
        }
        if (value->numbers.size() != n) {
            fail(fileName_, value->at,
                 node.type + "." + std::string(name) + ": expected " + what + ", found " +
                     std::to_string(value->numbers.size()) + " number" +
                     (value->numbers.size() == 1 ? "" : "s"));
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (!std::isfinite(value->numbers[i])) {
                fail(fileName_, value->at,
                     node.type + "." + std::string(name) + ": expected finite numbers");
            }
            out[i] = value->numbers[i];
        }
    }

    double number(const Node& node, std::string_view name, double fallback, double low,
                  const char* what) const {
        std::array<double, 1> out{fallback};
        numbers(node, name, out, what);
        if (!(out[0] >= low)) {
            fail(fileName_, node.field(name)->value.at,
                 node.type + "." + std::string(name) + ": expected " + what);
        }
        return out[0];
    }

    bool boolean(const Node& node, std::string_view name, bool fallback) const {
        const Value* value = typed(node, name, Value::Kind::boolean, "TRUE or FALSE");
        return value != nullptr ? value->boolean : fallback;
    }

    std::optional<std::string> text(const Node& node, std::string_view name) const {
        const Value* value = typed(node, name, Value::Kind::string, "a quoted string");
        return value != nullptr ? std::optional<std::string>(value->text) : std::nullopt;
    }

    Rotation rotation(const Node& node) const {
        std::array<double, 4> r{0.0, 0.0, 1.0, 0.0};
        numbers(node, "rotation", r, "4 numbers: an axis and an angle in radians");
        if (r[0] == 0.0 && r[1] == 0.0 && r[2] == 0.0) {
            fail(fileName_, node.field("rotation")->value.at,
                 node.type + ".rotation: expected an axis that is not 0 0 0");
        }
        return Rotation{{r[0], r[1], r[2]}, r[3]};
    }

    int whole(const Node& node, std::string_view name, int fallback, double low,
              const char* what) const {
        const double value = number(node, name, fallback, low, what);
        if (value != std::floor(value) || value > 2147483647.0) {
            fail(fileName_, node.field(name)->value.at,
                 node.type + "." + std::string(name) + ": expected " + what);
        }
        return static_cast<int>(value);
    }

    void world_info(const Node& node, WorldDescription& world) const {
        world.basicTimeStepMs =
            whole(node, "basicTimeStep", 32, 1, "a whole number of milliseconds, 1 or more");
        world.randomSeed = whole(node, "randomSeed", 0, -2147483648.0, "a whole number");
        if (const auto system = text(node, "coordinateSystem")) {
            if (*system == "ENU") {
                world.frame = Frame::enu;
            } else if (*system == "NUE") {
                world.frame = Frame::nue;
            } else {
                fail(fileName_, node.field("coordinateSystem")->value.at,
                     "WorldInfo.coordinateSystem \"" + *system + "\": expected \"ENU\" or \"NUE\"");
            }
        }
    }

    Arena arena(const Node& node) const {
        Arena arena;
        numbers(node, "translation", arena.translation, "3 numbers");
        arena.rotation = rotation(node);
        numbers(node, "floorSize", arena.floorSize, "2 numbers");
        if (!(arena.floorSize[0] > 0.0 && arena.floorSize[1] > 0.0)) {
            fail(fileName_, node.field("floorSize")->value.at,
                 "RectangleArena.floorSize: expected two sizes greater than 0");
        }
        arena.wallHeight = number(node, "wallHeight", arena.wallHeight, 0.0, "a height, 0 or more");
        arena.wallThickness =
            number(node, "wallThickness", arena.wallThickness, 0.0, "a thickness, 0 or more");
        return arena;
    }

    PointLight point_light(const Node& node) const {
        PointLight light;
        numbers(node, "location", light.location, "3 numbers");
        light.intensity =
            number(node, "intensity", light.intensity, 0.0, "an intensity, 0 or more");
        light.ambientIntensity = number(node, "ambientIntensity", light.ambientIntensity, 0.0,
                                        "an intensity, 0 or more");
        numbers(node, "attenuation", light.attenuation, "3 numbers");
        const auto& a = light.attenuation;
        if (a[0] < 0.0 || a[1] < 0.0 || a[2] < 0.0 || (a[0] == 0.0 && a[1] == 0.0 && a[2] == 0.0)) {
            fail(fileName_, node.field("attenuation")->value.at,
                 "PointLight.attenuation: expected three numbers, 0 or more, not all 0");
        }
        light.on = boolean(node, "on", light.on);
        return light;
    }

    DirectionalLight directional_light(const Node& node) const {
        DirectionalLight light;
        numbers(node, "direction", light.direction, "3 numbers");
        const auto& d = light.direction;
        if (d[0] == 0.0 && d[1] == 0.0 && d[2] == 0.0) {
            fail(fileName_, node.field("direction")->value.at,
                 "DirectionalLight.direction: expected a direction that is not 0 0 0");
        }
        light.intensity =
            number(node, "intensity", light.intensity, 0.0, "an intensity, 0 or more");
        light.ambientIntensity = number(node, "ambientIntensity", light.ambientIntensity, 0.0,
                                        "an intensity, 0 or more");
        light.on = boolean(node, "on", light.on);
        return light;
    }

    Box box(const Node& node) const {
        Box box;
        numbers(node, "translation", box.translation, "3 numbers");
        box.rotation = rotation(node);
        numbers(node, "size", box.size, "3 numbers");
        if (!(box.size[0] > 0.0 && box.size[1] > 0.0 && box.size[2] > 0.0)) {
            fail(fileName_, node.field("size")->value.at,
                 "WoodenBox.size: expected three sizes greater than 0");
        }
        return box;
    }

    Robot robot(const Node& node, const std::vector<Robot>& earlier) const {
        Robot robot;
        robot.line = node.at.line;
        numbers(node, "translation", robot.translation, "3 numbers");
        robot.rotation = rotation(node);
        if (auto name = text(node, "name")) {
            robot.name = std::move(*name);
        }
        // Like the simulator, a repeated name gets a number so each robot can be chosen.
        const std::string base = robot.name;
        for (int n = 1; taken(earlier, robot.name); ++n) {
            robot.name = base + "(" + std::to_string(n) + ")";
        }
        if (auto controller = text(node, "controller")) {
            robot.controller = std::move(*controller);
        }
        if (const Value* slot =
                node.field("turretSlot") ? &node.field("turretSlot")->value : nullptr) {
            turret(*slot, robot);
        }
        return robot;
    }

    static bool taken(const std::vector<Robot>& robots, const std::string& name) {
        for (const Robot& r : robots) {
            if (r.name == name) {
                return true;
            }
        }
        return false;
    }

    void turret(const Value& slot, Robot& robot) const {
        std::vector<const Value*> items;
        if (slot.kind == Value::Kind::list) {
            for (const Value& item : slot.items) {
                items.push_back(&item);
            }
        } else {
            items.push_back(&slot);
        }
        for (const Value* item : items) {
            if (item->kind != Value::Kind::node) {
                fail(fileName_, item->at, "E-puck.turretSlot: expected nodes such as GPS { }");
            }
            if (!item->node) {
                continue;
            }
            const Node& device = *item->node;
            if (device.type == "GPS") {
                robot.gpsName = text(device, "name").value_or("gps");
            } else if (device.type == "Compass") {
                robot.compassName = text(device, "name").value_or("compass");
            }
        }
    }

    std::string_view fileName_;
};

}  // namespace

std::string_view frame_name(Frame frame) {
    return frame == Frame::enu ? "ENU" : "NUE";
}

WorldDescription parse_world_file(std::string_view text, std::string_view fileName) {
    return Reader(fileName).run(parse_world_syntax(text, fileName));
}

WorldDescription load_world_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw InputError("world file '" + path + "': cannot be read");
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        throw InputError("world file '" + path + "': cannot be read");
    }
    return parse_world_file(text.str(), path);
}

std::string_view default_world_text() {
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

WorldDescription default_world() {
    return parse_world_file(default_world_text(), defaultWorldName);
}

const Robot& choose_robot(const WorldDescription& world, const std::string* robotName,
                          std::string_view controllerName) {
    if (robotName != nullptr) {
        std::string names;
        for (const Robot& robot : world.robots) {
            if (robot.name == *robotName) {
                return robot;
            }
            names += (names.empty() ? "\"" : ", \"") + robot.name + "\"";
        }
        throw InputError("PUCKSIM_ROBOT='" + *robotName + "': world file '" + world.fileName +
                         "' has no robot of that name; expected one of " + names);
    }
    for (const Robot& robot : world.robots) {
        if (robot.controller == controllerName) {
            return robot;
        }
    }
    return world.robots.front();
}

double heading_of(const Rotation& rotation, Frame frame) {
    const auto& a = rotation.axis;
    const double length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const double ux = a[0] / length;
    const double uy = a[1] / length;
    const double uz = a[2] / length;
    const double c = std::cos(rotation.angle);
    const double s = std::sin(rotation.angle);
    // The robot's forward axis, the rotation applied to +x (Rodrigues).
    const double fx = c + ux * ux * (1.0 - c);
    const double fy = uy * ux * (1.0 - c) + uz * s;
    const double fz = uz * ux * (1.0 - c) - uy * s;
    return frame == Frame::enu ? std::atan2(fy, fx) : std::atan2(-fz, fx);
}

}  // namespace pucksim
