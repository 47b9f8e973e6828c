// The robot's and every device's own calls, and the keyboard, which headless has no key.
#include <cmath>
#include <string>

#include "calls.hpp"
#include "runtime.hpp"
#include "warnings.hpp"

namespace pucksim::calls {
namespace {

// The node types of the devices an e-puck carries.
WbNodeType node_type(DeviceKind kind) {
    // There is no default case, so a compiler can warn when a new DeviceKind is left out. The
    // return after the switch serves a value outside the list.
    switch (kind) {
        case DeviceKind::motor:
            return WB_NODE_ROTATIONAL_MOTOR;
        case DeviceKind::position_sensor:
            return WB_NODE_POSITION_SENSOR;
        case DeviceKind::light_sensor:
            return WB_NODE_LIGHT_SENSOR;
        case DeviceKind::gps:
            return WB_NODE_GPS;
        case DeviceKind::compass:
            return WB_NODE_COMPASS;
        case DeviceKind::distance_sensor:
            return WB_NODE_DISTANCE_SENSOR;
        case DeviceKind::led:
            return WB_NODE_LED;
        case DeviceKind::accelerometer:
            return WB_NODE_ACCELEROMETER;
        case DeviceKind::gyro:
            return WB_NODE_GYRO;
        case DeviceKind::camera:
            return WB_NODE_CAMERA;
        case DeviceKind::emitter:
            return WB_NODE_EMITTER;
        case DeviceKind::receiver:
            return WB_NODE_RECEIVER;
        case DeviceKind::speaker:
            return WB_NODE_SPEAKER;
    }
    return WB_NODE_NO_NODE;
}

// The battery's energy now: as the world gives it, spent at the e-puck's CPU consumption
// and recharged at the rate given, within 0 and its largest.
double battery_energy(const Runtime& r) {
    // An empty battery means that the robot has none, answered by -1. One that is not empty must
    // hold three numbers, read below as the energy at the start, the largest energy and the
    // recharging rate.
    const auto& battery = r.info().battery;
    if (battery.empty()) {
        return -1.0;
    }
    // The energy is worked out afresh from time 0 at each call, so it needs no stored state and
    // gathers no error. Starting at 40 with a largest energy of 50, a net gain of 2 a second gives
    // 60 after 10 s, held to 50; a net loss of 2 gives -10 after 25 s, held to 0.
    const double seconds = static_cast<double>(r.timeMs) / 1000.0;
    const double energy = battery[0] + (battery[2] - epuck::cpuConsumption) * seconds;
    return std::clamp(energy, 0.0, battery[1]);
}

}  // namespace

// Time is kept in whole milliseconds and divided here, so no rounding error builds up over the
// steps: 96 ms reads as 0.096.
double wb_robot_get_time(void) {
    return static_cast<double>(rt().timeMs) / 1000.0;
}

double wb_robot_get_basic_time_step(void) {
    return rt().info().basicTimeStepMs;
}

// The text belongs to the robot's info and must not be freed by the caller. While there is no
// backend it comes from the runtime's noRobot.
const char* wb_robot_get_name(void) {
    return rt().info().name.c_str();
}

const char* wb_robot_get_model(void) {
    return rt().info().model.c_str();
}

// The flag decides, not whether the text is empty: a controller that has set "" must read back ""
// and not the world's own data. The pointer leads into a string that the next
// wb_robot_set_custom_data may reallocate.
const char* wb_robot_get_custom_data(void) {
    const Runtime& r = rt();
    return r.customDataSet ? r.customData.c_str() : r.info().customData.c_str();
}

// NULL counts as an empty text, since a std::string cannot be assigned from a null pointer.
void wb_robot_set_custom_data(const char* data) {
    Runtime& r = rt();
    r.customData = data != nullptr ? data : "";
    r.customDataSet = true;
}

WbRobotMode wb_robot_get_mode(void) {
    return WB_MODE_SIMULATION;
}

// Asking for the simulation mode is silent. Another mode gets a message and changes nothing, as
// wb_robot_get_mode has a fixed answer.
void wb_robot_set_mode(WbRobotMode mode, const char*) {
    if (mode != WB_MODE_SIMULATION) {
        warn(Warning::unsupported, {"wb_robot_set_mode"}, [] {
            return std::string(
                "wb_robot_set_mode(): only the simulation mode is simulated; "
                "the robot stays in it");
        });
    }
}

int wb_robot_get_number_of_devices(void) {
    return static_cast<int>(rt().robot().all().size());
}

WbDeviceTag wb_robot_get_device_by_index(int index) {
    const int count = wb_robot_get_number_of_devices();
    if (index < 0 || index >= count) {
        warn(Warning::unknownDevice, {"by index", index}, [&] {
            return "wb_robot_get_device_by_index(" + std::to_string(index) +
                   "): expected an index from 0 to " + std::to_string(count - 1) + "; returning 0";
        });
        return 0;
    }
    // Tags start at 1 because 0 stands for no device: index 0 is tag 1, and the last index, count
    // - 1, is tag count.
    return static_cast<WbDeviceTag>(index + 1);
}

WbDeviceTag wb_robot_get_device(const char* name) {
    Runtime& r = rt();
    // A std::string must not be built from a null pointer, so NULL becomes an empty text here and
    // the search below is skipped for it.
    const std::string text = name != nullptr ? name : "";
    const WbDeviceTag tag = name != nullptr ? r.robot().find(text) : 0;
    if (tag == 0) {
        // NULL and "" both leave the text empty; the 1 or 0 in the key keeps their two messages
        // apart.
        warn(Warning::unknownDevice, {text, name == nullptr ? 1 : 0}, [&] {
            if (name == nullptr) {
                return std::string(
                    "wb_robot_get_device(NULL): expected a device name; returning 0");
            }
            // The first name opens with a quote alone and the later ones with a comma before it,
            // which gives 'a', 'b'.
            std::string known;
            for (const auto& device : r.robot().all()) {
                known += (known.empty() ? "'" : ", '") + device.name + "'";
            }
            return "wb_robot_get_device(\"" + text +
                   "\"): the robot has no device of that name (it has " + known + "); returning 0";
        });
    }
    return tag;
}

bool wb_robot_get_synchronization(void) {
    return rt().info().synchronization;
}

bool wb_robot_get_supervisor(void) {
    return rt().info().supervisor;
}

const char* wb_robot_get_project_path(void) {
    return rt().info().projectPath.c_str();
}

const char* wb_robot_get_world_path(void) {
    return rt().info().worldPath.c_str();
}

void wb_robot_battery_sensor_enable(int sampling_period) {
    Runtime& r = rt();
    // The test comes before the assignment, so a negative period leaves the sensor as it was, on
    // or off.
    if (sampling_period < 0) {
        warn(Warning::badPeriod, {"battery", sampling_period}, [&] {
            return "wb_robot_battery_sensor_enable(): sampling period " +
                   std::to_string(sampling_period) +
                   " ms; expected 0 (disable) or more; call ignored";
        });
        return;
    }
    // A period of 0 is itself the disabled state, so enabling with 0 does the same as
    // wb_robot_battery_sensor_disable.
    r.batteryPeriodMs = sampling_period;
}

void wb_robot_battery_sensor_disable(void) {
    rt().batteryPeriodMs = 0;
}

int wb_robot_battery_sensor_get_sampling_period(void) {
    return rt().batteryPeriodMs;
}

// The period serves here as an on or off switch: the energy is computed for the present time at
// the call, not held from the last sample. NaN means that the sensor is off, -1 that the robot has
// no battery.
double wb_robot_battery_sensor_get_value(void) {
    const Runtime& r = rt();
    if (r.batteryPeriodMs == 0) {
        warn(Warning::notEnabled, {"battery"}, [] {
            return std::string(
                "wb_robot_battery_sensor_get_value(): the battery sensor is not enabled (call "
                "wb_robot_battery_sensor_enable() first); returning NaN");
        });
        return notANumber;
    }
    return battery_energy(r);
}

// Headless, no user is there to click or type: the wait ends at once.
WbUserInputEvent wb_robot_wait_for_user_input_event(WbUserInputEvent, int) {
    return WB_EVENT_NO_EVENT;
}

const char* wb_device_get_name(WbDeviceTag tag) {
    // nullopt lets a device of any kind through, so the one message possible here is that of a tag
    // without a device.
    const Device* device =
        device_for(rt(), "wb_device_get_name", tag, std::nullopt, "returning NULL");
    return device != nullptr ? device->name.c_str() : nullptr;
}

const char* wb_device_get_model(WbDeviceTag tag) {
    const Device* device =
        device_for(rt(), "wb_device_get_model", tag, std::nullopt, "returning NULL");
    return device != nullptr ? device->model.c_str() : nullptr;
}

WbNodeType wb_device_get_node_type(WbDeviceTag tag) {
    const Device* device =
        device_for(rt(), "wb_device_get_node_type", tag, std::nullopt, "returning no node");
    return device != nullptr ? node_type(device->kind) : WB_NODE_NO_NODE;
}

// The period is checked and kept so that it can be read back, though wb_keyboard_get_key answers
// -1 whatever it is.
void wb_keyboard_enable(int sampling_period) {
    if (sampling_period < 0) {
        warn(Warning::badPeriod, {"keyboard", sampling_period}, [&] {
            return "wb_keyboard_enable(): sampling period " + std::to_string(sampling_period) +
                   " ms; expected 0 (disable) or more; call ignored";
        });
        return;
    }
    rt().keyboardPeriodMs = sampling_period;
}

void wb_keyboard_disable(void) {
    rt().keyboardPeriodMs = 0;
}

int wb_keyboard_get_sampling_period(void) {
    return rt().keyboardPeriodMs;
}

// A run has no keyboard: no key is ever down.
int wb_keyboard_get_key(void) {
    return -1;
}

}  // namespace pucksim::calls
