// Reading a world: the nodes and fields the physics world uses, taken from the syntax
// tree. Nodes are found at any depth under Group, Pose, Transform and Solid, each with
// the pose composed from the nodes that hold it; a robot's own children are its parts.
#include "pucksim/world.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "devices.hpp"
#include "footprint.hpp"
#include "input_error.hpp"
#include "input_text.hpp"
#include "node_fields.hpp"
#include "pucksim/epuck.hpp"
#include "space.hpp"
#include "stop_signal.hpp"
#include "world_syntax.hpp"

namespace pucksim {
namespace {

using std::numbers::pi;
// Walls thinner than this are thickened outwards: a robot must not pass one in a step.
constexpr double thinnestWall = 0.01;
// Places and sizes beyond this, in metres, are refused: far beyond any arena, and near
// enough that sums of them keep the fraction of a millimetre a robot moves by in a step.
constexpr double farthest = 1e5;
// Light intensities beyond this are refused, so that no sum of lights overflows.
constexpr double brightest = 1e6;
// The longest basic time step, in ms: it bounds a control step's work, and so how long
// a stop signal waits.
constexpr int longestBasicTimeStep = 1000;

// Drops the fraction, so it is meant for whole limits: brightest comes out as 1000000, where %g
// would give 1e+06. The value must fit in a long long.
std::string whole_text(double value) {
    return std::to_string(static_cast<long long>(value));
}

// A string of the file in a message: in double quotes as written when short and plain,
// else as an excerpt.
std::string string_text(const std::string& text) {
    // An excerpt exactly two characters longer than the text is taken to hold it whole between its
    // two quotes, so ENU, 3 characters shown as 5, is written again in double quotes. Other
    // lengths mean the excerpt changed or cut the text, and it is shown as it came.
    const std::string shown = excerpt(text);
    return shown.size() == text.size() + 2 ? "\"" + text + "\"" : shown;
}

// %g keeps six significant digits and drops trailing zeros, so 0.25 reads as 0.25 and not as
// 0.250000.
std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Rounded, as a user would write it.
std::string vector_text(const Vec3& v) {
    std::string text;
    for (const double x : v) {
        char number[32];
        // A turned axis often holds a remainder such as 6e-17 where 0 is meant. Anything nearer to
        // 0 than 5e-5 is printed as 0, which also keeps a minus sign off a zero; 1.5708 prints as
        // 1.571.
        std::snprintf(number, sizeof number, "%.4g", std::fabs(x) < 5e-5 ? 0.0 : x);
        text += (text.empty() ? "" : " ") + std::string(number);
    }
    return text;
}

// The directional light a TexturedBackgroundLight stands for, by texture (its
// direction written y up).
struct BackgroundLight {
    // A view of a string literal in the table below, so it stays valid for the whole run.
    std::string_view texture;
    Vec3 direction;
    // The intensity at a luminosity of 1; background_light multiplies it by the node's own
    // luminosity.
    double intensity;
    bool on;
};

// Searched by exact texture name. A row whose last value is false still yields a light in the
// world, but one that is switched off. A new row's intensity must stay at or below brightest,
// because background_light looks up the luminosity field when that limit is passed and the field
// may be absent.
constexpr BackgroundLight backgroundLights[] = {
    {"mountains", {-0.6, -1, 0.55}, 2.7, true},
    {"noon_cloudy_countryside", {-0.3, -1, -0.1}, 3.0, true},
    {"noon_park_empty", {-0.023, -1, -0.08}, 3.5, true},
    {"stadium", {-2.1, -0.5, 2.1}, 2.9, true},
    {"stadium_dry", {-2.1, -0.5, 2.1}, 2.9, true},
    {"dusk", {-1.2, -0.3, -0.6}, 0.5, true},
    {"music_hall", {-0.78, -0.6, -0.17}, 0.5, true},
    {"empty_office", {-0.2, -0.5, -0.9}, 0.05, true},
    {"mars", {0, -1, 0}, 1, true},
    {"noon_building_overcast", {0, -1, 0}, 1, false},
    {"factory", {0, -1, 0}, 1, false},
    {"entrance_hall", {0, -1, 0}, 1, false},
};

// Walks a syntax tree once and gathers what it finds in world_. Field values come through fields_,
// and the code after each fail_at relies on that call not returning. Poses are handed down as
// arguments, while the frame, the robot names and the results are shared state, so the order in
// run matters. A reader serves for one run.
class Reader {
  public:
    // fileName_ is a view, so the caller's string must outlive the reader.
    explicit Reader(std::string_view fileName) : fields_(fileName), fileName_(fileName) {}

    // Checks the version, then reads WorldInfo, then visits the nodes in file order. WorldInfo is
    // looked for among the top-level nodes, and two of them are refused since their settings could
    // differ.
    WorldDescription run(const SyntaxTree& tree) {
        check_version(tree.version);
        world_.fileName = std::string(fileName_);
        const Node* info = nullptr;
        for (const auto& node : tree.nodes) {
            if (node->type == "WorldInfo") {
                if (info != nullptr) {
                    fields_.fail_at(node->at, "a second WorldInfo; expected one at most");
                }
                info = node.get();
            }
        }
        // Read before any other node, wherever it stands in the file: the footprints, headings and
        // upright checks below all depend on world_.frame. Without a WorldInfo the description
        // keeps its own defaults.
        if (info != nullptr) {
            world_info(*info);
        }
        for (const auto& node : tree.nodes) {
            visit(*node, Affine{});
        }
        // A world with no E-puck is refused here, so choose_robot can fall back on the first
        // robot. If the file holds a robot of another kind, the message points at that node's
        // line, which helps more than saying that there is none.
        if (world_.robots.empty()) {
            if (!world_.otherRobots.empty()) {
                const OtherRobot& other = world_.otherRobots.front();
                fields_.fail_at({other.line, 1}, cannot_simulate(other));
            }
            fields_.fail_at(Position{},
                            "the world has no robot; expected an E-puck node such as 'E-puck { "
                            "controller \"<extern>\" }'");
        }
        // world_ is a member, so a plain return would copy it; the move leaves the reader spent.
        return std::move(world_);
    }

    // Public and static, so that choose_robot can give the same explanation long after the reader
    // is gone.
    static std::string cannot_simulate(const OtherRobot& other) {
        return other.node == "Robot"
                   ? "a Robot node; only the E-puck is simulated"
                   : "a " + other.node +
                         " node, a robot of a kind pucksim does not know; only the E-puck is "
                         "simulated";
    }

  private:
    // Worlds before R2022a held y-up models, which the simulator turns as it opens them.
    void check_version(const std::string& version) const {
        int year = 0;
        char release = 0;
        // Both conversions must succeed for the version to count as dated: R2021b gives the year
        // 2021 and is refused, R2023b gives 2023 and passes. A version of neither this form nor a
        // leading V is let through.
        const bool dated = std::sscanf(version.c_str(), "R%4d%c", &year, &release) == 2;
        if ((dated && year < 2022) || (!version.empty() && version[0] == 'V')) {
            fields_.fail_at({1, 11},
                            "a world of " + version +
                                ", from before R2022a, when the simulator's robots and objects "
                                "were y-up models; open it in the robot simulator R2022a or later, "
                                "which converts it, save it, and load the saved file");
        }
    }

    void world_info(const Node& node) {
        // Static, so the text is built once and the pointer passed to whole stays valid.
        static const std::string steps =
            "a whole number of milliseconds from 1 to " + std::to_string(longestBasicTimeStep);
        world_.basicTimeStepMs = fields_.whole(node, "basicTimeStep", 32, 1, steps.c_str());
        // The lower bound is given to whole, the upper one is checked here. The default of 32
        // cannot exceed it, so the field is present when its position is taken.
        if (world_.basicTimeStepMs > longestBasicTimeStep) {
            fields_.fail_at(node.field("basicTimeStep")->value.at,
                            "WorldInfo.basicTimeStep " + std::to_string(world_.basicTimeStepMs) +
                                ": out of range; expected " + steps);
        }
        // The lower bound is the smallest 32-bit int, so negative seeds are accepted.
        world_.randomSeed = fields_.whole(node, "randomSeed", 0, -2147483648.0, "a whole number");
        // A missing field leaves the frame at the description's default; an unknown name is
        // refused, because a wrong up axis would misplace everything read afterwards.
        if (const auto system = fields_.text(node, "coordinateSystem")) {
            if (*system == "ENU") {
                world_.frame = Frame::enu;
            } else if (*system == "NUE") {
                world_.frame = Frame::nue;
            } else if (*system == "EUN") {
                world_.frame = Frame::eun;
            } else {
                fields_.fail_at(node.field("coordinateSystem")->value.at,
                                "WorldInfo.coordinateSystem " + string_text(*system) +
                                    ": expected \"ENU\", \"NUE\" or \"EUN\"");
            }
        }
    }

    // Unlike fail_at, this lets the reading go on: the message is kept in the description for the
    // caller to show.
    void warn(int line, const std::string& what) {
        world_.warnings.push_back("world file '" + std::string(fileName_) + "', line " +
                                  std::to_string(line) + ": " + what);
    }

    // The field may hold one node directly or a list of them. Both forms go through visit_node,
    // which passes over null nodes and values that are not nodes; a missing field means no
    // children.
    void children(const Node& node, const Affine& pose) {
        const Field* field = node.field("children");
        if (field == nullptr) {
            return;
        }
        const auto visit_node = [&](const Value& value) {
            if (const auto* child = std::get_if<NodeRef>(&value.data); child != nullptr && *child) {
                visit(**child, pose);
            }
        };
        // Handles the single-node form; when the value is a list this call finds no node and does
        // nothing.
        visit_node(field->value);
        if (const auto* items = std::get_if<ValueList>(&field->value.data)) {
            for (const Value& item : *items) {
                visit_node(item);
            }
        }
    }

    // The parent argument is the composed pose of the nodes that hold this one, and each branch
    // adds the node's own pose where it has one. A type that is not listed and has no controller
    // field is skipped together with all it holds. The recursion goes as deep as the nodes are
    // nested.
    void visit(const Node& node, const Affine& parent) {
        const std::string& type = node.type;
        if (type == "Group") {
            children(node, parent);
        } else if (type == "Pose" || type == "Transform") {
            // The holder's pose stands on the left: a point is first placed by this node, then by
            // those around it.
            children(node, parent * fields_.local_pose(node));
        } else if (type == "Solid") {
            const Affine pose = parent * fields_.local_pose(node);
            // The solid becomes an obstacle of its own, and its children are visited as separate
            // nodes at the same pose.
            solid(node, pose, true);
            children(node, pose);
        } else if (type == "E-puck") {
            robot(node, parent);
        } else if (type == "Robot") {
            other_robot(node, parent);
        } else if (type == "RectangleArena") {
            // The holder's pose is passed beside the full one so that require_upright can tell
            // whether the node or its holders caused a tilt. CircleArena and Floor do the same.
            rectangle_arena(node, parent, parent * fields_.local_pose(node));
        } else if (type == "CircleArena") {
            circle_arena(node, parent, parent * fields_.local_pose(node));
        } else if (type == "Floor") {
            floor(node, parent, parent * fields_.local_pose(node));
        } else if (type == "WoodenBox" || type == "CardboardBox") {
            packing_box(node, parent);
        } else if (type == "OilBarrel") {
            // The second argument is the translation used when the node gives none. 0.44 is half
            // the default height of 0.88, so an untouched barrel stands on the floor; SolidBox and
            // SolidPipe use 1 for their default height of 2.
            const Affine pose = parent * fields_.local_pose(node, {0, 0, 0.44});
            Footprint f;
            // The add calls give a true value when the shape could not be laid, hence the
            // negation. The footprint must be filled before mass_of is called, which uses its
            // volume.
            const bool laid =
                !f.add_cylinder(pose, fields_.size(node, "radius", 0.305),
                                fields_.size(node, "height", 0.88), false, world_.frame);
            library_solid(node, laid, f, mass_of(node, f));
        } else if (type == "Wall") {
            const Vec3 size = fields_.sizes(node, "size", {0.2, 1, 2.4});
            const Affine at = parent * fields_.local_pose(node);
            Footprint f;
            // A Wall's origin is at its foot, while add_box takes the pose of the centre, so the
            // box is raised by half its height: 1.2 for the default 2.4. Its mass is 0, as for the
            // arena walls.
            const bool laid =
                !f.add_box(at * pose_of({0, 0, size[2] / 2}, {0, 0, 1}, 0), size, world_.frame);
            library_solid(node, laid, f, 0.0);
        } else if (type == "SolidBox") {
            const Affine pose = parent * fields_.local_pose(node, {0, 0, 1});
            Footprint f;
            const bool laid =
                !f.add_box(pose, fields_.sizes(node, "size", {2, 2, 2}), world_.frame);
            library_solid(node, laid, f, mass_of(node, f));
        } else if (type == "SolidPipe") {
            solid_pipe(node, parent * fields_.local_pose(node, {0, 0, 1}));
        } else if (type == "PointLight") {
            point_light(node, parent);
        } else if (type == "DirectionalLight") {
            directional_light(node);
        } else if (type == "TexturedBackgroundLight") {
            // Kept near the end of the chain: a type known above is handled there even if it has a
            // controller field, and whatever else has one counts as a robot of an unknown kind.
            background_light(node);
        } else if (node.field("controller") != nullptr) {
            other_robot(node, parent);
        }
    }

    // A robot or arena stands on the floor: its +z must be the world's up axis.
    void require_upright(const Node& node, const Affine& parent, const Affine& pose) const {
        // linear[2] is where the node's +z axis points in the world; the rest of the function only
        // words the refusal.
        if (lean(pose.linear[2], world_.frame) <= uprightTolerance) {
            return;
        }
        const Field* rotation = node.field("rotation");
        // Whether the holders turn or scale the node's x or y axis at all. It is used to word the
        // message when the node has no rotation of its own.
        const bool held = parent.linear[0] != Vec3{1, 0, 0} || parent.linear[1] != Vec3{0, 1, 0};
        // The node's own rotation is blamed first, then its holders. The last case is a node with
        // no rotation in a world where y is up, since an unturned +z is horizontal there.
        const std::string why =
            rotation != nullptr ? node.type + ".rotation tilts it off the ground"
            : held              ? node.type + " is tilted off the ground by the nodes that hold it"
                   : node.type + " has no rotation, and unturned it lies off the ground";
        const bool enu = world_.frame == Frame::enu;
        fields_.fail_at(
            rotation != nullptr ? rotation->value.at : node.at,
            why + ": its up axis (+z) points along " + vector_text(pose.linear[2]) +
                ", and the up axis of an " + std::string(frame_name(world_.frame)) + " world is " +
                (enu ? "+z" : "+y") + "; expected a rotation that keeps +z on " +
                (enu ? "+z, such as 0 0 1 1.5708 (facing +y)"
                     : "+y, such as 1 0 0 -1.5708 (facing +x) or 1 1 1 -2.0944 (facing +z)"));
    }

    // The children and body of an E-puck are not visited: its pose, names, version and turret are
    // all that is taken from the node.
    void robot(const Node& node, const Affine& parent) {
        const Affine pose = parent * fields_.local_pose(node);
        require_upright(node, parent, pose);
        Robot robot;
        robot.line = node.at.line;
        robot.translation = pose.offset;
        // The robot faces along its own +x axis, so the heading is that axis's direction on the
        // floor.
        robot.heading = yaw_of(pose.linear[0], world_.frame);
        within_reach(node, "position", robot.translation);
        if (auto name = fields_.text(node, "name")) {
            robot.name = std::move(*name);
        }
        // Like the simulator, a repeated name gets a number so each robot can be chosen:
        // the first not taken, searched from where the last search for that name ended,
        // since names are only ever added.
        if (robotNames_.contains(robot.name)) {
            const std::string base = robot.name;
            // A reference into the map, so the count is kept for the next robot of this name. With
            // robots a, a(1), a and a, the third becomes a(2), since a(1) is taken, and the fourth
            // a(3).
            int& n = lastNumber_[base];
            do {
                robot.name = base + "(" + std::to_string(++n) + ")";
            } while (robotNames_.contains(robot.name));
        }
        // The final name is stored, number included, so that a later robot whose file name is a(2)
        // does not clash with a numbered one.
        robotNames_.insert(robot.name);
        if (auto controller = fields_.text(node, "controller")) {
            robot.controller = std::move(*controller);
        }
        // The version is a string in the file, not a number. A missing field leaves the default of
        // Robot.
        if (auto version = fields_.text(node, "version")) {
            if (*version != "1" && *version != "2") {
                fields_.fail_at(
                    node.field("version")->value.at,
                    "E-puck.version " + string_text(*version) + ": expected \"1\" or \"2\"");
            }
            robot.version = *version == "2" ? 2 : 1;
        }
        // The motion here is always the 2D kinematic one, so the field changes nothing.
        fields_.boolean(node, "kinematic", false);
        if (const Field* slot = node.field("turretSlot")) {
            turret(slot->value, robot);
        }
        world_.robots.push_back(std::move(robot));
    }

    // Reads the names of the GPS and the Compass; other devices in the slot are passed over
    // without a warning.
    void turret(const Value& slot, Robot& robot) const {
        // Pointers to the values, so that a single node and a list go through the same loop. They
        // point into the syntax tree, which outlives this call.
        std::vector<const Value*> items;
        if (const auto* list = std::get_if<ValueList>(&slot.data)) {
            for (const Value& item : *list) {
                items.push_back(&item);
            }
        } else {
            items.push_back(&slot);
        }
        for (const Value* item : items) {
            const auto* node = std::get_if<NodeRef>(&item->data);
            if (node == nullptr) {
                fields_.fail_at(item->at, "E-puck.turretSlot: expected nodes such as GPS { }");
            }
            // A null node is an empty place in the slot and is not an error.
            if (!*node) {
                continue;
            }
            const Node& device = **node;
            if (device.type == "GPS") {
                robot.gpsName = fields_.text(device, "name").value_or("gps");
                // The name is stored before it is checked, so whichever of the two devices comes
                // later is compared with the earlier one. A GPS and a Compass both named x fail at
                // the second of them.
                unique_device_name(device, robot.gpsName, robot.compassName);
            } else if (device.type == "Compass") {
                robot.compassName = fields_.text(device, "name").value_or("compass");
                unique_device_name(device, robot.compassName, robot.gpsName);
            }
        }
    }

    // A controller finds a device by its name, so a second device of one name would
    // hide the first.
    void unique_device_name(const Node& device, const std::string& name,
                            const std::string& other) const {
        // An empty holder means the name is free. The motors, wheel sensors and light sensors are
        // built into the robot, so their names are taken even though the file does not list them.
        std::string holder = name == other ? "the turret's other device" : "";
        for (const std::string_view own :
             {leftMotorName, rightMotorName, leftSensorName, rightSensorName}) {
            holder = name == own ? "its own " + std::string(own) : holder;
        }
        for (const epuck::LightSensor& sensor : epuck::lightSensors) {
            holder = name == sensor.name ? "its light sensor " + std::string(sensor.name) : holder;
        }
        if (!holder.empty()) {
            // A default name can clash too; with no name field to point at, the message points at
            // the device.
            const Field* field = device.field("name");
            fields_.fail_at(field != nullptr ? field->value.at : device.at,
                            device.type + ".name " + string_text(name) +
                                ": the robot has a device of that name already (" + holder +
                                "); expected a name no other device of the robot has");
        }
    }

    // A robot that cannot be simulated is still a solid the e-puck can run into; its
    // children are its own parts and are not looked into.
    void other_robot(const Node& node, const Affine& parent) {
        OtherRobot other;
        other.node = node.type;
        other.line = node.at.line;
        // Just the Robot type has a known default name here. For other types the name stays empty
        // when the file gives none.
        other.name = fields_.text(node, "name").value_or(node.type == "Robot" ? "robot" : "");
        other.controller = fields_.text(node, "controller").value_or("");
        world_.otherRobots.push_back(std::move(other));
        // A plain Robot carries its boundingObject in the file and is laid out as an obstacle. A
        // node of another type is recorded for the messages of choose_robot and gets no obstacle.
        // The false keeps the mass at 0, whatever its physics says.
        if (node.type == "Robot") {
            solid(node, parent * fields_.local_pose(node), false);
        }
    }

    // The mass of a library object's `physics` field: given, or its density times the
    // volume of its bounding object; 0 without one.
    double mass_of(const Node& node, const Footprint& footprint) const {
        const NodeRef* physics = fields_.typed<NodeRef>(node, "physics", "a Physics node");
        if (physics == nullptr || !*physics) {
            return 0.0;
        }
        const Node& p = **physics;
        // A mass of -1 stands for one that is not given, so the lower bound is set low enough to
        // let negative numbers through; the density is read in the same way. If neither is
        // positive, the mass is 0.
        const double mass = fields_.number(p, "mass", -1, -1e300, "a number");
        if (mass > 0) {
            return mass;
        }
        const double density = fields_.number(p, "density", 1000, -1e300, "a number");
        return density > 0 ? density * footprint.volume : 0.0;
    }

    // A node without a boundingObject leaves the footprint empty, and add_obstacle then adds
    // nothing. lay_out comes before mass_of, which needs the volume.
    void solid(const Node& node, const Affine& pose, bool massFromPhysics) {
        Footprint f;
        if (const Field* bounding = node.field("boundingObject")) {
            lay_out(bounding->value, pose, world_.frame, fields_, f);
        }
        const double mass = massFromPhysics ? mass_of(node, f) : 0.0;
        add_obstacle(node, f, mass, Obstacle::Kind::object);
    }

    // An object of the library whose bounding object is its own: laid, or tilted.
    void library_solid(const Node& node, bool laid, const Footprint& f, double mass) {
        if (!laid) {
            warn_tilted(node);
        }
        add_obstacle(node, f, mass, Obstacle::Kind::object);
    }

    void warn_tilted(const Node& node) {
        warn(node.at.line,
             node.type +
                 " is tilted, so its footprint on the floor is not one the 2D "
                 "physics can hold; the run goes on, and the robot passes through it");
    }

    void add_obstacle(const Node& node, const Footprint& f, double mass, Obstacle::Kind kind) {
        // Comes before the test for no parts, so an object made up entirely of shapes that cannot
        // be held is still reported.
        if (!f.unmodelled.empty()) {
            warn(node.at.line, node.type + ": its boundingObject holds " + f.unmodelled +
                                   "; the run goes on, and the robot passes through that part");
        }
        if (f.parts.empty()) {
            return;
        }
        // All parts are checked before the obstacle is stored, so what reaches the physics is
        // finite and within reach.
        for (const Outline& part : f.parts) {
            within_reach(node, part);
        }
        // The bottom and top borrow the check for three numbers; the 0 fills the third place.
        within_reach(node, "height", {f.bottom, f.top, 0.0});
        // A huge density times a volume can overflow to infinity even though both were read as
        // finite numbers.
        if (!std::isfinite(mass)) {
            fields_.fail_at(node.at, node.type +
                                         ": its mass is beyond the largest number; "
                                         "expected a finite mass or density");
        }
        Obstacle obstacle;
        obstacle.kind = kind;
        obstacle.parts = f.parts;
        obstacle.bottom = f.bottom;
        obstacle.top = f.top;
        obstacle.mass = mass;
        obstacle.node = node.type;
        obstacle.line = node.at.line;
        world_.obstacles.push_back(std::move(obstacle));
    }

    // A wall box of `size` centred at `centre` in the arena's frame.
    void wall(const Node& node, const Affine& arena, const Vec3& centre, double yaw,
              const Vec3& size) {
        Footprint f;
        // rectangle_arena has refused a tilted pose before it calls this, so the result of add_box
        // is not looked at.
        f.add_box(arena * pose_of(centre, {0, 0, 1}, yaw), size, world_.frame);
        add_obstacle(node, f, 0.0, Obstacle::Kind::wall);
    }

    // The caller gives the shape and half sizes; the centre and turn are filled in here from the
    // pose. The outline is taken by value for that reason.
    void ground(const Node& node, const Affine& pose, Outline outline) {
        outline.centre = to_plane(pose.offset, world_.frame);
        outline.yaw = yaw_of(pose.linear[0], world_.frame);
        within_reach(node, outline);
        world_.grounds.push_back({outline, node.type});
    }

    void rectangle_arena(const Node& node, const Affine& parent, const Affine& pose) {
        require_upright(node, parent, pose);
        std::array<double, 2> floor{1.0, 1.0};
        fields_.numbers(node, "floorSize", floor, "2 numbers");
        // Written as a negated test so that a NaN is refused too. The default of 1 by 1 passes, so
        // the field exists when its position is taken.
        if (!(floor[0] > 0.0 && floor[1] > 0.0)) {
            fields_.fail_at(node.field("floorSize")->value.at,
                            "RectangleArena.floorSize: expected two sizes greater than 0");
        }
        const double h = fields_.number(node, "wallHeight", 0.1, 0.0, "a height, 0 or more");
        const double t =
            std::max(fields_.number(node, "wallThickness", 0.01, 0.0, "a thickness, 0 or more"),
                     thinnestWall);
        // Laid before the test of the wall height: an arena with walls of height 0 still has its
        // floor.
        ground(node, pose, {Outline::Shape::rectangle, {}, floor[0] / 2, floor[1] / 2, 0});
        if (h == 0.0) {
            return;
        }
        const double fx = floor[0];
        const double fy = floor[1];
        for (const double side : {1.0, -1.0}) {
            // The centre lies half a thickness beyond the floor's edge, so thickening a wall never
            // takes floor away. With a floor of 1 and a thickness of 0.01 the centre is at 0.505
            // and the inner face at 0.5.
            wall(node, pose, {side * (fx + t) / 2, 0, h / 2}, 0, {t, fy, h});
            // These two walls are longer by a thickness at each end and close the corners that the
            // other pair leaves open: 1.02 long for a floor of 1.
            wall(node, pose, {0, side * (fy + t) / 2, h / 2}, 0, {fx + 2 * t, t, h});
        }
    }

    // The wall is a ring of `subdivision` boxes whose inner faces touch the circle.
    void circle_arena(const Node& node, const Affine& parent, const Affine& pose) {
        require_upright(node, parent, pose);
        const double radius = fields_.size(node, "radius", 1.0);
        const double h = fields_.number(node, "wallHeight", 0.1, 0.0, "a height, 0 or more");
        const double t =
            std::max(fields_.number(node, "wallThickness", 0.01, 0.0, "a thickness, 0 or more"),
                     thinnestWall);
        // Fewer than 8 pieces are raised to 8, so a small or negative subdivision still gives a
        // closed wall.
        const int n = std::max(8, subdivision(node, 48));
        ground(node, pose, {Outline::Shape::circle, {}, radius, radius, 0});
        if (h == 0.0) {
            return;
        }
        ring(node, pose, radius, t, h, n, Obstacle::Kind::wall);
    }

    // Lays count boxes side by side round the pose's z axis, each an obstacle of its own with mass
    // 0. Both callers check for tilt first, so the result of add_box is not looked at here.
    void ring(const Node& node, const Affine& pose, double inner, double thickness, double height,
              int count, Obstacle::Kind kind) {
        // The side of the polygon that touches the outer radius, so neighbours meet at their outer
        // faces and overlap further in, leaving no gap. For radius 1, thickness 0.01 and 48 pieces
        // it is 2 * 1.01 * tan(pi / 48), about 0.132.
        const double side = 2 * (inner + thickness) * std::tan(pi / count);
        for (int i = 0; i < count; ++i) {
            const double angle = 2 * pi * i / count;
            const double r = inner + thickness / 2;
            Footprint f;
            // Turning the box by the same angle points its first side, the thickness, away from
            // the centre.
            f.add_box(
                pose * pose_of({r * std::cos(angle), r * std::sin(angle), 0}, {0, 0, 1}, angle),
                {thickness, side, height}, world_.frame);
            add_obstacle(node, f, 0.0, kind);
        }
    }

    void floor(const Node& node, const Affine& parent, const Affine& pose) {
        require_upright(node, parent, pose);
        std::array<double, 2> size{10.0, 10.0};
        fields_.numbers(node, "size", size, "2 numbers");
        ground(node, pose, {Outline::Shape::rectangle, {}, size[0] / 2, size[1] / 2, 0});
    }

    // WoodenBox and CardboardBox: a box of `size`, clamped as the objects clamp it,
    // that can be pushed when its `mass` is above 0.
    void packing_box(const Node& node, const Affine& parent) {
        const bool wooden = node.type == "WoodenBox";
        const Affine pose = parent * fields_.local_pose(node, {0, 0, 0.3});
        Vec3 size{0.6, 0.6, 0.6};
        fields_.numbers(node, "size", size, "3 numbers");
        for (double& s : size) {
            // Sizes are corrected without a message: a side of 5 becomes 3 for a wooden box and
            // 2.5 for a cardboard one, and 0 or less becomes 0.01. The volume below is therefore
            // positive.
            s = std::clamp(s, 0.01, wooden ? 3.0 : 2.5);
        }
        const double volume = size[0] * size[1] * size[2];
        // The volume to the power 2/3, which for a cube is the area of one face: 0.6 a side gives
        // 0.216 and then 0.36.
        const double area = std::cbrt(volume * volume);
        double mass = fields_.number(node, "mass", 0, -1e300, "a number");
        // For that cube a wooden box's mass is held between 0.36 and 360, a cardboard one's
        // between 0.36 and 36. A mass of 0 or less skips the clamp, which would raise it, and
        // stays 0.
        mass = mass > 0 ? std::clamp(mass, area, (wooden ? 1000 : 100) * area) : 0.0;
        Footprint f;
        const bool laid = !f.add_box(pose, size, world_.frame);
        library_solid(node, laid, f, mass);
    }

    void solid_pipe(const Node& node, const Affine& pose) {
        const double radius = fields_.size(node, "radius", 1.0);
        // Held to the radius so that the inner radius passed to ring does not fall below 0; at
        // equality the pipe has no hole.
        const double thickness = std::min(fields_.size(node, "thickness", 0.1), radius);
        const double height = fields_.size(node, "height", 2.0);
        // Three is the fewest sides that close a ring: with 2, the tangent in ring would be taken
        // at a right angle and the side would be enormous.
        const int n = std::max(3, subdivision(node, 24));
        // Tested once before the ring is built, so a tilted pipe gives one warning and not one for
        // each piece.
        if (lean(pose.linear[2], world_.frame) > uprightTolerance) {
            warn_tilted(node);
            return;
        }
        ring(node, pose, radius - thickness, thickness, height, n, Obstacle::Kind::object);
    }

    void point_light(const Node& node, const Affine& parent) {
        PointLight light;
        Vec3 location{0, 0, 0};
        fields_.numbers(node, "location", location, "3 numbers");
        // The light has a location in place of a pose, so the holders' pose is applied to that
        // point to get its place in the world.
        light.location = parent.point(location);
        within_reach(node, "location", light.location);
        // The light's own initial value serves as the fallback, so the defaults are kept in one
        // place, in the struct.
        light.intensity = intensity(node, "intensity", light.intensity);
        light.ambientIntensity = intensity(node, "ambientIntensity", light.ambientIntensity);
        fields_.numbers(node, "attenuation", light.attenuation, "3 numbers");
        const auto& a = light.attenuation;
        // With all three at 0, the usual falloff 1 / (a0 + a1 r + a2 r^2) would divide by 0, and a
        // negative one could make the divisor 0 at some distance.
        if (a[0] < 0.0 || a[1] < 0.0 || a[2] < 0.0 || (a[0] == 0.0 && a[1] == 0.0 && a[2] == 0.0)) {
            fields_.fail_at(node.field("attenuation")->value.at,
                            "PointLight.attenuation: expected three numbers, 0 or more, not all 0");
        }
        if (light.ambientIntensity != 0.0 && light.attenuation != Vec3{1.0, 0.0, 0.0}) {
            warn(node.at.line,
                 "PointLight: 'ambientIntensity' and 'attenuation' cannot both differ from their "
                 "defaults; ambientIntensity " +
                     number_text(light.ambientIntensity) + " is taken as 0, as the simulator does");
            light.ambientIntensity = 0.0;
        }
        light.on = fields_.boolean(node, "on", light.on);
        world_.pointLights.push_back(light);
    }

    void directional_light(const Node& node) {
        DirectionalLight light;
        fields_.numbers(node, "direction", light.direction, "3 numbers");
        const auto& d = light.direction;
        // Three zeros point nowhere and could not be scaled to unit length.
        if (d[0] == 0.0 && d[1] == 0.0 && d[2] == 0.0) {
            fields_.fail_at(node.field("direction")->value.at,
                            "DirectionalLight.direction: expected a direction that is not 0 0 0");
        }
        light.intensity = intensity(node, "intensity", light.intensity);
        light.ambientIntensity = intensity(node, "ambientIntensity", light.ambientIntensity);
        light.on = fields_.boolean(node, "on", light.on);
        world_.directionalLights.push_back(light);
    }

    // The one directional light of the background's texture: its direction is written y
    // up, and turned into an ENU world's axes.
    void background_light(const Node& node) {
        const std::string texture = fields_.text(node, "texture").value_or("mountains");
        // Used when the texture is not in the table: a light of intensity 1 shining straight down,
        // written y up like the table's rows.
        BackgroundLight base{"", {0, -1, 0}, 1.0, true};
        for (const BackgroundLight& known : backgroundLights) {
            if (known.texture == texture) {
                base = known;
            }
        }
        // A negative luminosity counts as 0 and is not refused.
        const double luminosity =
            std::max(0.0, fields_.number(node, "luminosity", 1.0, -1e300, "a number"));
        // At the default luminosity of 1 the table's intensities stay far below the limit, so the
        // field is present whenever this test fails the world.
        if (luminosity * base.intensity > brightest) {
            fields_.fail_at(node.field("luminosity")->value.at,
                            "TexturedBackgroundLight.luminosity: out of range; expected a "
                            "luminosity that gives an intensity of at most " +
                                whole_text(brightest));
        }
        const Vec3& d = base.direction;
        DirectionalLight light;
        // Moves each component one place on, so that the y-up value lands on z. For mountains,
        // (-0.6, -1, 0.55) becomes (0.55, -0.6, -1), which still shines down. The other two frames
        // have y up already and take it unchanged.
        light.direction = world_.frame == Frame::enu ? Vec3{d[2], d[0], d[1]} : d;
        light.intensity = luminosity * base.intensity;
        light.ambientIntensity = 1.0;
        light.on = base.on;
        world_.directionalLights.push_back(light);
    }

    // Each piece of a ring is a body of the physics: a ring of thousands would cost its
    // every step.
    int subdivision(const Node& node, int fallback) const {
        constexpr int most = 1000;
        // Zero and negative numbers are returned as they are; the callers raise them to the fewest
        // pieces their ring can have. The fallbacks, 48 and 24, lie below the upper bound.
        const int n = fields_.whole(node, "subdivision", fallback, -2147483648.0, "a whole number");
        if (n > most) {
            fields_.fail_at(node.field("subdivision")->value.at,
                            node.type + ".subdivision " + std::to_string(n) +
                                ": out of range; expected a whole number up to " +
                                std::to_string(most));
        }
        return n;
    }

    double intensity(const Node& node, std::string_view name, double fallback) const {
        // One text for all lights, built on first use. The fallback passed in must lie within the
        // range, since the message looks up the field by name.
        static const std::string range = "an intensity from 0 to " + whole_text(brightest);
        const double value = fields_.number(node, name, fallback, 0.0, range.c_str());
        if (value > brightest) {
            fields_.fail_at(node.field(name)->value.at, node.type + "." + std::string(name) +
                                                            ": out of range; expected " + range);
        }
        return value;
    }

    // What the physics and the pictures are given stays finite and within reach.
    void within_reach(const Node& node, const char* what, const Vec3& values) const {
        for (const double value : values) {
            // Negated so that NaN is refused as well as infinity: a NaN fails any comparison and
            // would slip past a plain greater-than test.
            if (!(std::fabs(value) <= farthest)) {
                fields_.fail_at(node.at, node.type + ": its " + what + " (" + vector_text(values) +
                                             ") lies beyond " + whole_text(farthest) +
                                             " m of the origin; expected places and sizes "
                                             "within " +
                                             whole_text(farthest) + " m");
            }
        }
    }

    void within_reach(const Node& node, const Outline& outline) const {
        within_reach(node, "place", {outline.centre.u, outline.centre.v, 0.0});
        // Full lengths are compared, not halves, so a floor may be up to 100000 m long and not
        // twice that.
        within_reach(node, "size", {outline.halfLength * 2, outline.halfWidth * 2, 0.0});
        if (!std::isfinite(outline.yaw)) {
            fields_.fail_at(node.at, node.type +
                                         ": its heading is not a finite number; expected "
                                         "a pose of finite numbers");
        }
    }

    FieldReader fields_;
    std::string_view fileName_;
    WorldDescription world_;
    // The final names of the robots read so far, numbered ones included.
    std::unordered_set<std::string> robotNames_;
    // The last number tried for each repeated name. It spares a world with thousands of robots of
    // one name from counting up from 1 for each.
    std::unordered_map<std::string, int> lastNumber_;
};

}  // namespace

std::string_view frame_name(Frame frame) {
    switch (frame) {
        case Frame::enu:
            return "ENU";
        case Frame::nue:
            return "NUE";
        case Frame::eun:
            return "EUN";
    }
    // Reached for a value outside the enumerators. The switch has no default, so a compiler can
    // warn when a new frame is not handled.
    return "ENU";
}

// A unit vector in the floor's plane coordinates, not in the world's axes. It has to agree with
// the way to_plane maps each frame, so the two must change together.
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

WorldDescription parse_world_file(std::string_view text, std::string_view fileName) {
    // The syntax tree is a temporary that lives until run has returned, so the node references and
    // pointers held during the walk stay valid.
    return Reader(fileName).run(parse_world_syntax(text, fileName));
}

namespace {

// Declared as not returning, so callers go on after it as if the case were settled.
[[noreturn]] void unreadable(const std::string& path, const std::string& why) {
    throw InputError("world file '" + path + "': " + why);
}

// The whole file, read through one descriptor, so that a FIFO or a device is read as it
// comes and no more than the limit of it is held.
//
// The descriptor does not block: a FIFO's writer may take its time, or never come, and a
// stop signal must end the wait even when it comes just before a blocking call would
// have begun. So the wait is a poll that looks at the signal five times a second.
std::string world_text(const std::string& path) {
    // With O_NONBLOCK, opening a FIFO does not wait for a writer. O_CLOEXEC keeps the descriptor
    // from being inherited by a program this process starts.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        unreadable(path, std::string("cannot be read: ") + std::strerror(errno));
    }
    // Closes the descriptor on each way out of the function, the exceptions thrown by unreadable
    // included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const std::string limit = "the limit of " + std::to_string(largestWorldFile) + " bytes (" +
                              std::to_string(largestWorldFile >> 20) + " MiB) for a world file";
    struct stat status {};
    // Asks about the open descriptor and not the path, so the answer is for the same file that is
    // read. If the call fails, just these early messages are lost, as the loop below enforces the
    // limit itself.
    if (::fstat(fd, &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            unreadable(path, "is a directory; expected a world file");
        }
        // The size means something for a regular file; for a FIFO or a device it says nothing
        // about what will come.
        if (S_ISREG(status.st_mode) &&
            static_cast<unsigned long long>(status.st_size) > largestWorldFile) {
            unreadable(path, "is " + std::to_string(status.st_size) + " bytes, beyond " + limit);
        }
    }
    std::string text;
    char buffer[65536];
    while (true) {
        stop_if_asked();
        pollfd ready{fd, POLLIN, 0};
        // Before its writer has come, a FIFO reads as ended: wait for data or a hang-up.
        if (::poll(&ready, 1, 200) <= 0 || (ready.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // Neither is a failure: the read was interrupted, or there was no data after all, so it
        // waits again.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n < 0) {
            unreadable(path, std::string("cannot be read: ") + std::strerror(errno));
        }
        // The end of the file, or a FIFO whose writers have all closed it. An empty file gives an
        // empty text and is left to the parser.
        if (n == 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        // Checked after each piece, so at most one buffer beyond the limit is held. A text of
        // exactly the limit is accepted.
        if (text.size() > largestWorldFile) {
            unreadable(path, "goes on beyond " + limit);
        }
    }
}

}  // namespace

WorldDescription load_world_file(const std::string& path) {
    // The path serves a second time as the name shown in messages.
    return parse_world_file(world_text(path), path);
}

std::string_view default_world_text() {
    // The header must follow the opening bracket at once: a line break there would move it, and
    // each position in a message, down by a line.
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
    // Goes through the same reader as a file, so the built-in world must keep to the same rules,
    // and the name given here appears in its messages.
    return parse_world_file(default_world_text(), defaultWorldName);
}

namespace {

// Works from the finished description, where the syntax tree no longer exists, which is why
// OtherRobot keeps its line. The asked text is a prefix that names the request, or is empty.
[[noreturn]] void cannot_simulate(const WorldDescription& world, const OtherRobot& other,
                                  const std::string& asked) {
    throw InputError(asked + "world file '" + world.fileName + "', line " +
                     std::to_string(other.line) + ": " + Reader::cannot_simulate(other));
}

}  // namespace

// Tries the requested name, then the first robot with this controller, then the first robot of
// all. A requested name that is not found is an error and does not fall through to the others. The
// result refers into world, which must outlive it.
const Robot& choose_robot(const WorldDescription& world,
                          const std::optional<std::string>& robotName,
                          std::string_view controllerName) {
    if (robotName) {
        // The first few, so that a world of thousands does not bury the message.
        constexpr std::size_t namesShown = 8;
        std::string names;
        for (std::size_t i = 0; i < world.robots.size(); ++i) {
            const Robot& robot = world.robots[i];
            // The reader has made the names unique, so at most one robot matches.
            if (robot.name == *robotName) {
                return robot;
            }
            if (i < namesShown) {
                names += (names.empty() ? "" : ", ") + string_text(robot.name);
            } else if (i == namesShown) {
                names += ", ... (" + std::to_string(world.robots.size()) + " robots)";
            }
        }
        const std::string asked = "PUCKSIM_ROBOT=" + excerpt(*robotName) + ": ";
        // Looked at before the general message, so that asking for a robot of another kind
        // explains why it cannot run and does not claim that it is missing.
        for (const OtherRobot& other : world.otherRobots) {
            if (other.name == *robotName) {
                cannot_simulate(world, other, asked);
            }
        }
        throw InputError(asked + "world file '" + world.fileName +
                         "' has no robot of that name; expected one of " + names);
    }
    for (const Robot& robot : world.robots) {
        if (robot.controller == controllerName) {
            return robot;
        }
    }
    // The program is meant for a robot that cannot be simulated here.
    for (const OtherRobot& other : world.otherRobots) {
        if (other.controller == controllerName) {
            cannot_simulate(world, other, "");
        }
    }
    // Needs at least one robot. Reader refuses a world without any, but a description put together
    // in another way must see to this itself.
    return world.robots.front();
}

}  // namespace pucksim
