/*
 * Builds the list of devices one e-puck carries and answers small questions about device kinds.
 * make_epuck appends the robot's own devices, then the turret's GPS and compass, the slot's radios
 * and the ground sensors, filling in each one's fields on the way. A device's tag is its place in
 * that list plus one, so the order of the appends is part of the result: moving one changes the
 * tags of those after it.
 */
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
        case DeviceKind::distance_sensor:
            return "distance sensor";
        case DeviceKind::led:
            return "LED";
        case DeviceKind::accelerometer:
            return "accelerometer";
        case DeviceKind::gyro:
            return "gyro";
        case DeviceKind::camera:
            return "camera";
        case DeviceKind::emitter:
            return "emitter";
        case DeviceKind::receiver:
            return "receiver";
        case DeviceKind::speaker:
            return "speaker";
    }
    // Reached only by a value that is none of the enumerators above.
    return "device";
}

int component_count(DeviceKind kind) {
    switch (kind) {
        case DeviceKind::gps:
        case DeviceKind::compass:
        case DeviceKind::accelerometer:
        case DeviceKind::gyro:
            return 3;
        default:
            return 1;
    }
}

bool is_sensor(DeviceKind kind) {
    switch (kind) {
        case DeviceKind::position_sensor:
        case DeviceKind::light_sensor:
        case DeviceKind::gps:
        case DeviceKind::compass:
        case DeviceKind::distance_sensor:
        case DeviceKind::accelerometer:
        case DeviceKind::gyro:
        case DeviceKind::camera:
            return true;
        // A receiver lands here too: although it takes messages in, it does not count as a sensor.
        default:
            return false;
    }
}

std::string article(std::string_view kindName) {
    // Goes by the first letter alone. Capital L is in the set for "LED", which is spoken with a
    // vowel, while "light sensor" with its small l gets "a". An empty name gives "a " and nothing
    // more.
    const bool vowel = !kindName.empty() &&
                       std::string_view("aeiouAEIOL").find(kindName[0]) != std::string_view::npos;
    return (vowel ? "an " : "a ") + std::string(kindName);
}

Device& DeviceRegistry::add(std::string name, DeviceKind kind) {
    // The reference returned points into the vector, so a later add may leave it dangling; finish
    // with it before adding another device. Names are not checked for duplicates, and find gives
    // the first of equal ones.
    Device& device = devices_.emplace_back();
    device.name = std::move(name);
    device.kind = kind;
    return device;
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
    // Tag 1 is element 0. Testing for at least 1 first keeps the invalid tag 0 from indexing
    // before the start.
    return tag >= 1 && tag <= devices_.size() ? &devices_[tag - 1] : nullptr;
}

const Device* DeviceRegistry::get(Tag tag) const {
    return tag >= 1 && tag <= devices_.size() ? &devices_[tag - 1] : nullptr;
}

namespace {

void set_table(Device& device, std::span<const epuck::TableRow> table) {
    // Only a view of the rows is kept, so they must outlive the device. The flat copy is appended
    // to, not replaced, so this is to run once per device; two rows give six numbers: input,
    // output, noise, then the same again.
    device.table = table;
    for (const epuck::TableRow& row : table) {
        device.flatTable.insert(device.flatTable.end(), {row.input, row.output, row.noise});
    }
}

void distance_sensor(Device& device, std::span<const epuck::TableRow> table, SensorType type,
                     double aperture, int rays) {
    set_table(device, table);
    device.sensorType = type;
    device.aperture = aperture;
    device.rays = rays;
}

// Each device's fields as the model sets them.
void set_up(Device& device, const EpuckOptions& o, int index) {
    device.index = index;
    switch (device.kind) {
        case DeviceKind::motor:
            device.maxVelocity = epuck::max_velocity(o.version);
            device.targetVelocity = device.maxVelocity;
            break;
        case DeviceKind::light_sensor:
            set_table(device, epuck::lightTable);
            break;
        case DeviceKind::distance_sensor:
            // The name picks out the time-of-flight sensor among the distance sensors; the others
            // are set up as infra-red proximity sensors, and they alone get a model name.
            if (device.name == epuck::timeOfFlight.name) {
                distance_sensor(device, epuck::timeOfFlightTable, SensorType::generic,
                                epuck::timeOfFlightAperture, o.distanceSensorRays);
            } else {
                device.model = epuck::proximityModel;
                distance_sensor(device, epuck::proximityTable, SensorType::infraRed,
                                epuck::proximityAperture, o.distanceSensorRays);
            }
            break;
        case DeviceKind::led:
            // Here the index also selects the row of epuck::leds, so the LEDs must be counted in
            // that table's order.
            if (o.version == 2 && epuck::leds[static_cast<std::size_t>(index)].rgbInVersion2) {
                device.gradual = true;
                device.colorCount = 0;
            }
            break;
        case DeviceKind::accelerometer:
            set_table(device, epuck::accelerometerTable);
            break;
        case DeviceKind::gyro:
            set_table(device, epuck::gyroTable);
            break;
        case DeviceKind::camera:
            device.width = o.camera.width;
            device.height = o.camera.height;
            device.fov = o.camera.fieldOfView;
            device.nearPlane = epuck::cameraNear;
            break;
        // The remaining kinds keep the defaults of Device.
        default:
            break;
    }
}

}  // namespace

DeviceRegistry make_epuck(const EpuckOptions& o) {
    DeviceRegistry robot;
    int proximity = 0;
    int light = 0;
    int led = 0;
    for (const epuck::DeviceName& own : epuck::own_devices(o.version)) {
        Device& device = robot.add(std::string(own.name), own.kind);
        int index = 0;
        // Each kind counts its own places from 0. The time-of-flight sensor keeps index 0 and uses
        // up no proximity number, so wherever it stands in the list the proximity sensors stay
        // numbered without a gap.
        if (own.kind == DeviceKind::distance_sensor && own.name != epuck::timeOfFlight.name) {
            index = proximity++;
        } else if (own.kind == DeviceKind::light_sensor) {
            index = light++;
        } else if (own.kind == DeviceKind::led) {
            index = led++;
        }
        set_up(device, o, index);
    }
    const auto add_gps = [&] {
        if (!o.gpsName.empty()) {
            robot.add(std::string(o.gpsName), DeviceKind::gps);
        }
    };
    const auto add_compass = [&] {
        if (!o.compassName.empty()) {
            robot.add(std::string(o.compassName), DeviceKind::compass);
        }
    };
    // With n devices of its own, the robot's GPS gets tag n + 1 and its compass n + 2, or the
    // reverse. An empty name adds nothing, and the tags that follow move down by one.
    if (o.gpsFirst) {
        add_gps();
        add_compass();
    } else {
        add_compass();
        add_gps();
    }
    // This has to come before the slot's radios are added: run later, it would overwrite their
    // channels with those of the robot's own emitter and receiver.
    for (Device& d : robot.all()) {
        if (d.kind == DeviceKind::emitter) {
            d.channel = o.emitterChannel;
        } else if (d.kind == DeviceKind::receiver) {
            d.channel = o.receiverChannel;
        }
    }
    for (const SlotRadio& radio : o.radios) {
        Device& d =
            robot.add(radio.name, radio.emitter ? DeviceKind::emitter : DeviceKind::receiver);
        d.channel = radio.channel;
        d.range = radio.range;
        d.aperture = radio.aperture;
        d.sensorType = radio.infraRed ? SensorType::infraRed : SensorType::generic;
    }
    if (o.groundSensors) {
        for (std::size_t i = 0; i < epuck::groundSensors.size(); ++i) {
            Device& device =
                robot.add(std::string(epuck::groundSensors[i].name), DeviceKind::distance_sensor);
            // One ray each, whatever distanceSensorRays says.
            distance_sensor(device, epuck::groundTable, SensorType::infraRed, epuck::groundAperture,
                            1);
            // Counted from 0 again, so the index alone does not tell a ground sensor from a
            // proximity sensor of the same kind.
            device.index = static_cast<int>(i);
        }
    }
    return robot;
}

}  // namespace pucksim
