// The robots of a world: the E-pucks, and those of kinds that cannot be simulated.
#include <vector>

#include "node_reader.hpp"
#include "pucksim/epuck.hpp"

namespace pucksim {

std::string cannot_simulate(const OtherRobot& other) {
    return other.node == "Robot"
               ? "a Robot node; only the E-puck is simulated"
               : "a " + other.node +
                     " node, a robot of a kind pucksim does not know; only the E-puck is "
                     "simulated";
}

void NodeReader::robot(const Node& node, const Affine& parent) {
    const Affine pose = parent * fields_.local_pose(node);
    require_upright(node, parent, pose);
    Robot robot;
    robot.line = node.at.line;
    robot.translation = pose.offset;
    robot.heading = yaw_of(pose.linear[0], world_.frame);
    within_reach(node, "position", robot.translation);
    if (auto name = fields_.text(node, "name")) {
        robot.name = std::move(*name);
    }
    unique_robot_name(robot);
    if (auto controller = fields_.text(node, "controller")) {
        robot.controller = std::move(*controller);
    }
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

// Like the simulator, a repeated name gets a number so each robot can be chosen: the
// first not taken, searched from where the last search for that name ended, since names
// are only ever added.
void NodeReader::unique_robot_name(Robot& robot) {
    if (robotNames_.contains(robot.name)) {
        const std::string base = robot.name;
        int& n = lastNumber_[base];
        do {
            robot.name = base + "(" + std::to_string(++n) + ")";
        } while (robotNames_.contains(robot.name));
    }
    robotNames_.insert(robot.name);
}

void NodeReader::turret(const Value& slot, Robot& robot) const {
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
        if (!*node) {
            continue;
        }
        const Node& device = **node;
        if (device.type == "GPS") {
            robot.gpsName = fields_.text(device, "name").value_or(std::string(epuck::gpsNodeName));
            unique_device_name(device, robot.gpsName, robot.compassName);
        } else if (device.type == "Compass") {
            robot.compassName =
                fields_.text(device, "name").value_or(std::string(epuck::compassNodeName));
            unique_device_name(device, robot.compassName, robot.gpsName);
        }
    }
}

// A controller finds a device by its name, so a second device of one name would hide the
// first.
void NodeReader::unique_device_name(const Node& device, const std::string& name,
                                    const std::string& other) const {
    std::string holder = name == other ? "the turret's other device" : "";
    for (const epuck::DeviceName& own : epuck::ownDevices) {
        if (name == own.name) {
            holder = (own.kind == DeviceKind::light_sensor ? "its light sensor " : "its own ") +
                     std::string(own.name);
        }
    }
    if (!holder.empty()) {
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
    other.name = fields_.text(node, "name").value_or(node.type == "Robot" ? "robot" : "");
    other.controller = fields_.text(node, "controller").value_or("");
    world_.otherRobots.push_back(std::move(other));
    if (node.type == "Robot") {
        solid(node, parent * fields_.local_pose(node), false);
    }
}

}  // namespace pucksim
