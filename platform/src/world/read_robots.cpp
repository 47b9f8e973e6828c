// The robots of a world: the E-pucks, and those of kinds that cannot be simulated.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "node_reader.hpp"
#include "pucksim/epuck.hpp"

namespace pucksim {

// The phrase starts with its own article so that it can stand inside a longer message. A type
// "Foo" gives "a Foo node, a robot of a kind pucksim does not know; ...", while a plain Robot gets
// the shorter text.
std::string cannot_simulate(const OtherRobot& other) {
    return other.node == "Robot"
               ? "a Robot node; only the E-puck is simulated"
               : "a " + other.node +
                     " node, a robot of a kind pucksim does not know; only the E-puck is "
                     "simulated";
}

// Fills one Robot from the node's fields and its two slots, then adds it to the world at the very
// end. A field that is absent leaves the Robot's own default or the fallback given in the call.
void NodeReader::robot(const Node& node, const Affine& parent) {
    const Affine pose = parent * fields_.local_pose(node);
    // The robot keeps a single heading angle, which cannot express a tilt, so the pose is checked
    // before the yaw is taken from it.
    require_upright(node, parent, pose);
    Robot robot;
    robot.line = node.at.line;
    robot.translation = pose.offset;
    robot.heading = yaw_of(pose.linear[0], world_.frame);
    within_reach(node, "position", robot.translation);
    if (auto name = fields_.text(node, "name")) {
        robot.name = std::move(*name);
    }
    // Comes after the name is read and runs for an unnamed robot too, since two of those would
    // share the default name.
    unique_robot_name(robot);
    if (auto controller = fields_.text(node, "controller")) {
        robot.controller = std::move(*controller);
    }
    // Has to be settled before the turret is read: turret() passes robot.version on, and it
    // decides which built-in device names are already taken.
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
    if (auto data = fields_.text(node, "customData")) {
        robot.customData = std::move(*data);
    }
    robot.supervisor = fields_.boolean(node, "supervisor", false);
    robot.synchronization = fields_.boolean(node, "synchronization", true);
    robot.distanceSensorRays = rays(node);
    robot.emitterChannel =
        static_cast<int>(fields_.number(node, "emitter_channel", 1, -1, "a channel of -1 or more"));
    robot.receiverChannel = static_cast<int>(
        fields_.number(node, "receiver_channel", 1, -1, "a channel of -1 or more"));
    robot.camera = camera(node);
    robot.battery = battery(node);
    if (const Field* slot = node.field("turretSlot")) {
        turret(slot->value, robot);
    }
    if (const Field* slot = node.field("groundSensorsSlot")) {
        ground_sensors(slot->value, robot);
    }
    world_.robots.push_back(std::move(robot));
}

// Like the simulator, a repeated name gets a number so each robot can be chosen: the
// first not taken, searched from where the last search for that name ended, since names
// are only ever added.
void NodeReader::unique_robot_name(Robot& robot) {
    // Three robots named "a" become "a", "a(1)" and "a(2)". A name that is still free is kept as
    // written.
    if (robotNames_.contains(robot.name)) {
        const std::string base = robot.name;
        // A base met for the first time starts at 0, so the first number tried is 1. Being a
        // reference, n stores the number reached for the next search.
        int& n = lastNumber_[base];
        do {
            robot.name = base + "(" + std::to_string(++n) + ")";
        } while (robotNames_.contains(robot.name));
    }
    // Numbered names are recorded as well: once "a(1)" has been handed out, a later robot written
    // as "a(1)" becomes "a(1)(1)".
    robotNames_.insert(robot.name);
}

// distance_sensor_numberOfRays, as the DistanceSensor takes it: 1 or more.
int NodeReader::rays(const Node& node) const {
    // The lower bound is set far out of the way so that 0 or -3 reaches the check below, whose
    // message quotes the number and the whole range.
    const double n = fields_.number(node, "distance_sensor_numberOfRays", 1, -1e300, "a number");
    // The last test refuses fractions such as 2.5, and NaN too, as it is unequal to itself. The
    // default of 1 passes, so a failure means the field is present and its position can be read.
    if (n < 1 || n > maxRays || n != std::floor(n)) {
        fields_.fail_at(node.field("distance_sensor_numberOfRays")->value.at,
                        "E-puck.distance_sensor_numberOfRays " + number_text(n) +
                            ": expected a whole number from 1 to " + std::to_string(maxRays));
    }
    return static_cast<int>(n);
}

// The camera_* fields: a planar camera's field of view is more than 0 and at most pi.
CameraFields NodeReader::camera(const Node& node) const {
    CameraFields camera;
    camera.fieldOfView =
        fields_.number(node, "camera_fieldOfView", camera.fieldOfView, -1e300, "a number");
    // Written as a negation so that NaN fails as well. The default must lie within this range,
    // because the failure takes its position from the field, which is null when absent.
    if (!(camera.fieldOfView > 0.0 && camera.fieldOfView <= std::numbers::pi)) {
        fields_.fail_at(node.field("camera_fieldOfView")->value.at,
                        "E-puck.camera_fieldOfView " + number_text(camera.fieldOfView) +
                            ": expected an angle greater than 0 and at most pi (3.14159)");
    }
    // Reads one side of the image in pixels, under the same rule for both. The fallback is the
    // default already held in camera, and it has to pass the check for the same reason as the
    // field of view.
    const auto side = [&](const char* name, int fallback) {
        const double n = fields_.number(node, name, fallback, -1e300, "a number");
        if (n < 1 || n > epuck::cameraLargestSide || n != std::floor(n)) {
            fields_.fail_at(node.field(name)->value.at,
                            "E-puck." + std::string(name) + " " + number_text(n) +
                                ": expected a whole number from 1 to " +
                                std::to_string(epuck::cameraLargestSide));
        }
        return static_cast<int>(n);
    };
    camera.width = side("camera_width", camera.width);
    camera.height = side("camera_height", camera.height);
    fields_.numbers(node, "camera_rotation", camera.rotation,
                    "4 numbers: an axis and an angle in radians");
    // The first three numbers are the axis and the fourth is the angle. Only the axis is checked,
    // since an axis of no length gives nothing to turn about, while an angle of 0 is simply no
    // turn.
    const auto& r = camera.rotation;
    if (r[0] == 0.0 && r[1] == 0.0 && r[2] == 0.0) {
        fields_.fail_at(node.field("camera_rotation")->value.at,
                        "E-puck.camera_rotation: expected an axis that is not 0 0 0");
    }
    camera.noise = fields_.number(node, "camera_noise", 0.0, 0.0, "a number of at least 0");
    return camera;
}

// The battery's present and largest energy and its recharge power: [] or three numbers.
std::vector<double> NodeReader::battery(const Node& node) {
    const Field* field = node.field("battery");
    // An absent field and an empty list give the same result, an empty vector, which stands for no
    // battery.
    if (field == nullptr) {
        return {};
    }
    std::vector<double> numbers = numbers_of(*field, "E-puck.battery: expected numbers");
    // A battery the model cannot read is none, as the robot runs without one.
    if (!numbers.empty() && numbers.size() != 3) {
        warn(node.at.line, "E-puck.battery holds " + std::to_string(numbers.size()) +
                               " numbers, not 3 (energy, largest energy in J, recharge in W); "
                               "the robot runs without a battery");
        numbers.clear();
    }
    return numbers;
}

// The nodes of a slot field: one, a list, or none.
std::vector<const Node*> NodeReader::slot_nodes(const Value& slot, const char* what) const {
    // The pointers gathered here and those returned point into the parsed tree and own nothing, so
    // they hold only as long as that tree does.
    std::vector<const Value*> items;
    if (const auto* list = std::get_if<ValueList>(&slot.data)) {
        for (const Value& item : *list) {
            items.push_back(&item);
        }
    } else {
        // A single node written without brackets is treated as a list of one.
        items.push_back(&slot);
    }
    std::vector<const Node*> nodes;
    for (const Value* item : items) {
        const auto* node = std::get_if<NodeRef>(&item->data);
        if (node == nullptr) {
            fields_.fail_at(item->at, what);
        }
        // An empty reference passes the type check but names no node, so it is skipped; callers
        // can use each pointer returned without testing it.
        if (*node) {
            nodes.push_back(&**node);
        }
    }
    return nodes;
}

// Sets the GPS and compass names and adds one radio for each Emitter or Receiver, in slot order.
// An empty gpsName or compassName means that device has not been met yet, which the order and name
// checks below rely on.
void NodeReader::turret(const Value& slot, Robot& robot) const {
    for (const Node* node : slot_nodes(slot, "E-puck.turretSlot: expected nodes such as GPS { }")) {
        const Node& device = *node;
        if (device.type == "GPS") {
            robot.gpsName = fields_.text(device, "name").value_or(std::string(epuck::gpsNodeName));
            // Both branches work out the order from what has been read so far. With GPS then
            // Compass it is true both times; with Compass then GPS it is false both times.
            robot.gpsFirst = robot.compassName.empty();
            // The first of the pair is compared with an empty name, so a name shared by the two is
            // caught when the second is read.
            unique_device_name(device, robot.gpsName, robot.compassName, robot.version);
        } else if (device.type == "Compass") {
            robot.compassName =
                fields_.text(device, "name").value_or(std::string(epuck::compassNodeName));
            robot.gpsFirst = !robot.gpsName.empty();
            unique_device_name(device, robot.compassName, robot.gpsName, robot.version);
        } else if (device.type == "Emitter" || device.type == "Receiver") {
            SlotRadio radio;
            radio.emitter = device.type == "Emitter";
            radio.name =
                fields_.text(device, "name").value_or(radio.emitter ? "emitter" : "receiver");
            const std::string type = fields_.text(device, "type").value_or("radio");
            if (type != "radio" && type != "serial" && type != "infra-red") {
                fields_.fail_at(device.field("type")->value.at,
                                device.type + ".type " + string_text(type) +
                                    ": expected \"radio\", \"serial\" or \"infra-red\"");
            }
            // "serial" is accepted but kept no differently from "radio": only infra-red sets a
            // flag.
            radio.infraRed = type == "infra-red";
            // The default channel here is 0, unlike the 1 used for the robot's own emitter and
            // receiver.
            radio.channel = static_cast<int>(
                fields_.number(device, "channel", 0, -1, "a channel of -1 or more"));
            radio.range = fields_.number(device, "range", -1, -1, "-1 or a range of 0 or more");
            radio.aperture =
                fields_.number(device, "aperture", -1, -1, "-1 or an aperture of 0 or more");
            robot.radios.push_back(std::move(radio));
        }
    }
}

// The ground sensors' own PROTO is the one node of this slot the model knows.
void NodeReader::ground_sensors(const Value& slot, Robot& robot) {
    for (const Node* node : slot_nodes(
             slot, "E-puck.groundSensorsSlot: expected nodes such as E-puckGroundSensors { }")) {
        if (node->type == epuck::groundSensorsNode) {
            // Setting a flag makes a repeated node harmless, and an empty slot leaves the robot's
            // default.
            robot.groundSensors = true;
        } else {
            warn(node->at.line, "E-puck.groundSensorsSlot holds a " + node->type +
                                    "; only E-puckGroundSensors is simulated there, so it "
                                    "is left out");
        }
    }
}

// A controller finds a device by its name, so a second device of one name would hide the
// first.
void NodeReader::unique_device_name(const Node& device, const std::string& name,
                                    const std::string& other, int version) const {
    // Describes whoever already has the name, for the message; it stays empty while the name is
    // free. A later match replaces an earlier one.
    std::string holder = name == other ? "the turret's other device" : "";
    for (const epuck::DeviceName& own : epuck::own_devices(version)) {
        if (name == own.name) {
            holder = (own.kind == DeviceKind::light_sensor ? "its light sensor " : "its own ") +
                     std::string(own.name);
        }
    }
    // These names are refused whatever the ground sensors' slot holds, as robot() reads that slot
    // after the turret.
    for (const epuck::GroundSensor& ground : epuck::groundSensors) {
        if (name == ground.name) {
            holder = "the ground sensor " + std::string(ground.name);
        }
    }
    if (!holder.empty()) {
        // A default name can clash too, and then there is no name field to point at, so the
        // failure is placed at the device itself.
        const Field* field = device.field("name");
        fields_.fail_at(field != nullptr ? field->value.at : device.at,
                        device.type + ".name " + string_text(name) +
                            ": the robot has a device of that name already (" + holder +
                            "); expected a name no other device of the robot has");
    }
}

// A robot that cannot be simulated is still a solid the e-puck can run into; its children
// are its own parts and are not looked into.
void NodeReader::other_robot(const Node& node, const Affine& parent) {
    OtherRobot other;
    other.node = node.type;
    other.line = node.at.line;
    // Only a plain Robot has a known default name; for another kind an absent name stays empty.
    other.name = fields_.text(node, "name").value_or(node.type == "Robot" ? "robot" : "");
    other.controller = fields_.text(node, "controller").value_or("");
    world_.otherRobots.push_back(std::move(other));
    // Only a plain Robot has its pose read and is handed to solid(); another kind leaves just its
    // entry in otherRobots. The type is taken from node because other has been moved from.
    if (node.type == "Robot") {
        solid(node, parent * fields_.local_pose(node), false);
    }
}

}  // namespace pucksim
