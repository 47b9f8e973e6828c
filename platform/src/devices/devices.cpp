#include "devices.hpp"

#include <string>

namespace pucksim {

std::string_view kind_name(DeviceKind kind) {
    switch (kind) {
        case DeviceKind::motor:
            return "motor";
        case DeviceKind::position_sensor:
            return "position sensor";
        case DeviceKind::light_sensor:
            return "light sensor";
        case DeviceKind::gps:
            return "GPS";
        case DeviceKind::compass:
            return "compass";
    }
    return "device";
}

int component_count(DeviceKind kind) {
    return kind == DeviceKind::gps || kind == DeviceKind::compass ? 3 : 1;
}

Device& DeviceRegistry::add(std::string name, DeviceKind kind) {
    return devices_.emplace_back(Device{std::move(name), kind});
}

DeviceRegistry::Tag DeviceRegistry::find(std::string_view name) const {
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        if (devices_[i].name == name) {
            return static_cast<Tag>(i + 1);
        }
    }
    return 0;
}

Device* DeviceRegistry::get(Tag tag) {
    return tag >= 1 && tag <= devices_.size() ? &devices_[tag - 1] : nullptr;
}

const Device* DeviceRegistry::get(Tag tag) const {
    return tag >= 1 && tag <= devices_.size() ? &devices_[tag - 1] : nullptr;
}

DeviceRegistry make_epuck(std::string_view gpsName, std::string_view compassName, int version) {
    DeviceRegistry robot;
    for (const epuck::DeviceName& own : epuck::ownDevices) {
        Device& device = robot.add(std::string(own.name), own.kind);
        if (own.kind == DeviceKind::motor) {
            device.maxVelocity = epuck::max_velocity(version);
            device.targetVelocity = device.maxVelocity;
        }
    }
    if (!gpsName.empty()) {
        robot.add(std::string(gpsName), DeviceKind::gps);
    }
    if (!compassName.empty()) {
        robot.add(std::string(compassName), DeviceKind::compass);
    }
    return robot;
}

}  // namespace pucksim
