// The state of a run as the API's calls share it, and what every call does first: the
// robot started, its device found and of the right kind (runtime.cpp, api.cpp).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "backend.hpp"
#include "devices.hpp"
#include "record.hpp"
#include "settings.hpp"

namespace pucksim {

struct Runtime {
    bool initialised = false;  // wb_robot_init (or a first API call) has been made
    bool ended = false;
    bool runOver = false;  // a step returned -1 as the run had ended, not the controller
    bool cleanedUp = false;
    Settings settings;
    std::unique_ptr<Backend> backend;
    DeviceRegistry empty;
    RobotInfo noRobot;
    Recorder record;
    long long timeMs = 0;
    std::optional<long long> limitMs;
    std::chrono::steady_clock::time_point wallStart;
    std::chrono::steady_clock::time_point lastFlush;
    // wb_robot_step_begin's duration until wb_robot_step_end.
    std::optional<int> stepBegun;
    std::string customData;
    bool customDataSet = false;
    int batteryPeriodMs = 0;
    int keyboardPeriodMs = 0;

    DeviceRegistry& robot() { return backend ? backend->robot() : empty; }
    const RobotInfo& info() const { return backend ? backend->info() : noRobot; }
};

// Never destroyed: controllers may call the API from their own exit paths.
Runtime& rt();
void initialise();
// The runtime, initialised with a message when the controller has not called wb_robot_init.
Runtime& started(const char* function);

// The device of `tag` when it is of `kind` (any kind when none is given); otherwise one
// message, ending with `fallback` ("returning NaN"), and nullptr.
Device* device_for(Runtime& r, const char* function, unsigned short tag,
                   std::optional<DeviceKind> kind, const char* fallback);
// The same for a sensor that must be enabled to be read.
const Device* readable(Runtime& r, const char* function, unsigned short tag, DeviceKind kind,
                       const char* enableFunction);
// Sets a sensor's sampling period (0 disables it), with the message a bad period gets.
void set_sampling_period(Runtime& r, const char* function, unsigned short tag, int periodMs,
                         DeviceKind kind);
// A device's sampling period; 0 for a bad tag, with its message.
int sampling_period_of(Runtime& r, const char* function, unsigned short tag, DeviceKind kind);

}  // namespace pucksim
