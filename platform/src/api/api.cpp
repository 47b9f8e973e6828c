// The C API over the device registry, a backend and the record.
//
// Misuse (tag 0, a tag of the wrong kind, a disabled sensor) is answered as the
// simulator answers it: one message on standard error naming the function, and a safe
// result (nothing done, or NaN). Malformed input ends the program with status 2 before
// the controller's main runs, so nothing runs on a half-read world and nothing of a
// previous run is lost.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ios>
#include <memory>
#include <string>
#include <thread>

#include "backend.hpp"
#include "input_error.hpp"
#include "pucksim/controller.h"
#include "pucksim/portable.hpp"
#include "record.hpp"
#include "replay.hpp"
#include "settings.hpp"
#include "side_file.hpp"
#include "stop_signal.hpp"
#include "track.hpp"
#include "warnings.hpp"
#include "world_backend.hpp"

namespace pucksim {
namespace {

struct Runtime {
    bool initialised = false;  // wb_robot_init (or a first API call) has been made
    bool ended = false;
    bool cleanedUp = false;
    Settings settings;
    std::unique_ptr<Backend> backend;
    DeviceRegistry empty;
    Recorder record;
    long long timeMs = 0;
    std::optional<long long> limitMs;
    std::chrono::steady_clock::time_point wallStart;
    std::chrono::steady_clock::time_point lastFlush;

    DeviceRegistry& robot() { return backend ? backend->robot() : empty; }
};

// Never destroyed: controllers may call the API from their own exit paths.
Runtime& rt() {
    static Runtime* runtime = new Runtime;
    return *runtime;
}

struct sigaction previousFatal[NSIG];

void on_stop_signal(int signal) {
    stopSignal = signal;
}

void on_fatal_signal(int signal) {
    rt().record.flush();
    flush_tracks();
    sigaction(signal, &previousFatal[signal], nullptr);
    raise(signal);
}

// The one exit path of a loaded run: it writes out the side files and says how often each
// kind of warning came. A side file that could not be written makes the exit status 1, as
// a lost log does. An exit handler cannot change the status but by ending the program
// itself, so it does that, after what exit() would still flush.
void finish_at_exit() {
    rt().record.flush();
    flush_tracks();
    say_warning_counts();
    if (side_file_failed()) {
        std::fflush(nullptr);
        _exit(1);
    }
}

void flush_side_files_once_a_second() {
    const auto now = std::chrono::steady_clock::now();
    if (now - rt().lastFlush >= std::chrono::seconds(1)) {
        rt().lastFlush = now;
        rt().record.flush();
        flush_tracks();
    }
}

// While the run is loaded, a stop signal interrupts a wait for input (a FIFO's writer),
// so loading ends on it; once loaded, the controller's own reads and writes are
// restarted as if no signal had come.
void catch_stop_signals(bool restartCalls) {
    struct sigaction stop {};
    stop.sa_handler = on_stop_signal;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = restartCalls ? SA_RESTART : 0;
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
}

void install_signal_handlers() {
    catch_stop_signals(false);
    // A runner holds them blocked across exec, so one sent before now waits for these.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_UNBLOCK, &stopSignals, nullptr);
    struct sigaction fatal {};
    fatal.sa_handler = on_fatal_signal;
    sigemptyset(&fatal.sa_mask);
    for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        sigaction(signal, &fatal, &previousFatal[signal]);
    }
}

std::unique_ptr<Backend> make_backend(const Settings& settings) {
    if (settings.replayPath) {
        return open_replay(*settings.replayPath, make_epuck({.groundSensors = true}));
    }
    return make_world_backend(settings);
}

std::string signal_name(int signal) {
    const char* abbreviation = portable::signal_abbreviation(signal);
    return abbreviation != nullptr ? std::string("SIG") + abbreviation : std::to_string(signal);
}

// Reads the settings and the world or replay, and opens the side files, all checked.
// This runs when the library is loaded, before the controller's main: a controller
// opens (empties) its log before it calls wb_robot_init, so input refused any later
// would cost the previous run's log, and a stop signal during a long load would find
// the program without its handlers and kill it with the log half written.
//
// A stop signal while this runs ends the program right after it, before main, with
// status 128 + the signal and nothing written; one after it ends the run at the first
// step, so the controller writes a complete log.
//
// It may run before this library's other files are initialised (they follow this one in
// link order): nothing it reaches may rely on a namespace-scope object with a dynamic
// initialiser of its own. The standard streams are made ready here for the same reason.
__attribute__((constructor)) void prepare_the_run() {
    static const std::ios_base::Init streams;
    install_signal_handlers();
    Runtime& r = rt();
    try {
        r.settings = read_settings([](const char* name) { return std::getenv(name); },
                                   program_invocation_short_name);
        if (const std::string ignored = ignored_in_replay(r.settings); !ignored.empty()) {
            warn(Warning::unusedSetting, {}, [&] { return ignored; });
        }
        if (r.settings.recordPath) {
            r.record.open(*r.settings.recordPath);
        }
        r.backend = make_backend(r.settings);
    } catch (const InputError& error) {
        say(error.what());
        r.record.discard();
        discard_tracks();
        std::exit(2);
    } catch (const StoppedWhileLoading&) {
        // Said below, as for a signal that came as loading ended.
    }
    catch_stop_signals(true);
    if (stopSignal != 0) {
        say(signal_name(stopSignal) +
            " while the run was being loaded: stopped before the first step, nothing written");
        r.record.discard();
        discard_tracks();
        std::exit(128 + stopSignal);
    }
    // A replay ends with its file unless a duration is asked for.
    if (r.settings.durationMs) {
        r.limitMs = r.settings.durationMs;
    } else if (!r.settings.replayPath) {
        r.limitMs = defaultDurationMs;
    }
    std::atexit(finish_at_exit);
}

void initialise() {
    Runtime& r = rt();
    r.initialised = true;
    r.wallStart = std::chrono::steady_clock::now();
    r.lastFlush = r.wallStart;
}

Runtime& started(const char* function) {
    Runtime& r = rt();
    if (!r.initialised) {
        warn(Warning::notInitialised, {}, [&] {
            return std::string(function) + "() called before wb_robot_init(); initialising now";
        });
        initialise();
    }
    return r;
}

// The device of `tag` when it is of `kind`; otherwise one message and nullptr.
Device* device_for(Runtime& r, const char* function, WbDeviceTag tag, DeviceKind kind,
                   const char* fallback) {
    Device* device = r.robot().get(tag);
    if (device == nullptr) {
        warn(Warning::noSuchTag, {function, tag}, [&] {
            return std::string(function) + "(): " +
                   (tag == 0 ? std::string("invalid device tag 0")
                             : "no device has tag " + std::to_string(tag)) +
                   "; " + fallback;
        });
        return nullptr;
    }
    if (device->kind != kind) {
        warn(Warning::wrongKind, {function, tag}, [&] {
            return std::string(function) + "(): '" + device->name + "' is a " +
                   std::string(kind_name(device->kind)) + ", not a " +
                   std::string(kind_name(kind)) + "; " + fallback;
        });
        return nullptr;
    }
    return device;
}

void enable(const char* function, WbDeviceTag tag, int periodMs, DeviceKind kind) {
    Runtime& r = started(function);
    if (r.record.active()) {
        r.record.call(function).tag(r.robot(), tag).integer(periodMs).end();
    }
    Device* device = device_for(r, function, tag, kind, "call ignored");
    if (device == nullptr) {
        return;
    }
    if (periodMs < 0) {
        // Each kind of sensor has its own enable function: the device tells them apart.
        warn(Warning::badPeriod, {device->name, periodMs}, [&] {
            return std::string(function) + "(): '" + device->name + "': sampling period " +
                   std::to_string(periodMs) + " ms; expected 0 (disable) or more; call ignored";
        });
        return;
    }
    device->samplingPeriodMs = periodMs;
    if (periodMs == 0) {
        device->reading = {notANumber, notANumber, notANumber};
    }
}

const Device* readable(Runtime& r, const char* function, WbDeviceTag tag, DeviceKind kind,
                       const char* enableFunction) {
    const Device* device = device_for(r, function, tag, kind, "returning NaN");
    if (device != nullptr && !device->enabled()) {
        warn(Warning::notEnabled, {device->name}, [&] {
            return std::string(function) + "(): '" + device->name + "' is not enabled (call " +
                   enableFunction + "() first); returning NaN";
        });
        return nullptr;
    }
    return device;
}

double scalar_reading(const char* function, WbDeviceTag tag, DeviceKind kind,
                      const char* enableFunction) {
    Runtime& r = started(function);
    const Device* device = readable(r, function, tag, kind, enableFunction);
    const double value = device != nullptr ? device->reading[0] : notANumber;
    if (r.record.active()) {
        r.record.call(function).tag(r.robot(), tag).result().number(value).end();
    }
    return value;
}

const double* vector_reading(const char* function, WbDeviceTag tag, DeviceKind kind,
                             const char* enableFunction) {
    static constexpr double unknown[3] = {notANumber, notANumber, notANumber};
    Runtime& r = started(function);
    const Device* device = readable(r, function, tag, kind, enableFunction);
    const double* values = device != nullptr ? device->reading.data() : unknown;
    if (r.record.active()) {
        r.record.call(function).tag(r.robot(), tag).result().numbers(values, 3).end();
    }
    return values;
}

}  // namespace
}  // namespace pucksim

using namespace pucksim;

extern "C" {

int wb_robot_init(void) {
    Runtime& r = rt();
    if (r.initialised) {
        warn(Warning::calledAgain, {"wb_robot_init"},
             [] { return "wb_robot_init() called again; the robot is already initialised"; });
    } else {
        initialise();
    }
    if (r.record.active()) {
        r.record.call("wb_robot_init").result().integer(1).end();
    }
    return 1;
}

int wb_robot_step(int duration_ms) {
    Runtime& r = started("wb_robot_step");
    int result = 0;
    if (duration_ms < 1) {
        warn(Warning::noTime, {{}, duration_ms}, [&] {
            return "wb_robot_step(" + std::to_string(duration_ms) +
                   "): expected a duration of 1 ms or more; no time passes";
        });
    } else if (r.ended || stopSignal != 0 || (r.limitMs && r.timeMs + duration_ms > *r.limitMs)) {
        r.ended = true;
        result = -1;
    } else if (const int passed = r.backend->step(duration_ms); passed < 0) {
        r.ended = true;
        result = -1;
    } else {
        r.timeMs += passed;
        if (r.settings.realtime) {
            std::this_thread::sleep_until(r.wallStart + std::chrono::milliseconds(r.timeMs));
        }
    }
    if (r.record.active()) {
        r.record.call("wb_robot_step").integer(duration_ms).result().integer(result).end();
    }
    // A run without side files needs no clock read per step.
    if (r.record.active() || r.settings.trackPath) {
        flush_side_files_once_a_second();
    }
    return result;
}

void wb_robot_cleanup(void) {
    Runtime& r = started("wb_robot_cleanup");
    if (r.cleanedUp) {
        warn(Warning::calledAgain, {"wb_robot_cleanup"},
             [] { return "wb_robot_cleanup() called again; ignored"; });
        return;
    }
    r.cleanedUp = true;
    r.ended = true;
    if (r.backend) {
        r.backend->finish();
    }
    if (r.record.active()) {
        r.record.call("wb_robot_cleanup").end();
    }
    r.record.close();
}

double wb_robot_get_time(void) {
    Runtime& r = started("wb_robot_get_time");
    const double seconds = static_cast<double>(r.timeMs) / 1000.0;
    if (r.record.active()) {
        r.record.call("wb_robot_get_time").result().number(seconds).end();
    }
    return seconds;
}

WbDeviceTag wb_robot_get_device(const char* name) {
    Runtime& r = started("wb_robot_get_device");
    const std::string text = name != nullptr ? name : "";
    const WbDeviceTag tag = name != nullptr ? r.robot().find(text) : 0;
    if (tag == 0) {
        warn(Warning::unknownDevice, {text, name == nullptr ? 1 : 0}, [&] {
            if (name == nullptr) {
                return std::string(
                    "wb_robot_get_device(NULL): expected a device name; returning 0");
            }
            std::string known;
            for (const auto& device : r.robot().all()) {
                known += (known.empty() ? "'" : ", '") + device.name + "'";
            }
            return "wb_robot_get_device(\"" + text +
                   "\"): the robot has no device of that name (it has " + known + "); returning 0";
        });
    }
    if (r.record.active()) {
        r.record.call("wb_robot_get_device").quoted(text).result().tag(r.robot(), tag).end();
    }
    return tag;
}

void wb_motor_set_position(WbDeviceTag tag, double position) {
    Runtime& r = started("wb_motor_set_position");
    if (r.record.active()) {
        r.record.call("wb_motor_set_position").tag(r.robot(), tag).number(position).end();
    }
    Device* motor = device_for(r, "wb_motor_set_position", tag, DeviceKind::motor, "call ignored");
    if (motor == nullptr) {
        return;
    }
    if (std::isnan(position)) {
        warn(Warning::nanCommand, {motor->name, 0}, [&] {
            return "wb_motor_set_position(): '" + motor->name + "': position NaN; call ignored";
        });
        return;
    }
    motor->targetPosition = position;
}

void wb_motor_set_velocity(WbDeviceTag tag, double velocity) {
    Runtime& r = started("wb_motor_set_velocity");
    if (r.record.active()) {
        r.record.call("wb_motor_set_velocity").tag(r.robot(), tag).number(velocity).end();
    }
    Device* motor = device_for(r, "wb_motor_set_velocity", tag, DeviceKind::motor, "call ignored");
    if (motor == nullptr) {
        return;
    }
    if (std::isnan(velocity)) {
        warn(Warning::nanCommand, {motor->name, 1}, [&] {
            return "wb_motor_set_velocity(): '" + motor->name + "': velocity NaN; call ignored";
        });
        return;
    }
    if (std::fabs(velocity) > motor->maxVelocity) {
        warn(Warning::velocityLimit, {motor->name}, [&] {
            char text[160];
            std::snprintf(text, sizeof text,
                          "': the requested velocity %g rad/s exceeds the maximum of %g rad/s; "
                          "limited to it (said once per motor)",
                          velocity, motor->maxVelocity);
            return "wb_motor_set_velocity(): '" + motor->name + text;
        });
        velocity = std::copysign(motor->maxVelocity, velocity);
    }
    motor->targetVelocity = velocity;
}

void wb_light_sensor_enable(WbDeviceTag tag, int sampling_period_ms) {
    enable("wb_light_sensor_enable", tag, sampling_period_ms, DeviceKind::light_sensor);
}

double wb_light_sensor_get_value(WbDeviceTag tag) {
    return scalar_reading("wb_light_sensor_get_value", tag, DeviceKind::light_sensor,
                          "wb_light_sensor_enable");
}

void wb_gps_enable(WbDeviceTag tag, int sampling_period_ms) {
    enable("wb_gps_enable", tag, sampling_period_ms, DeviceKind::gps);
}

const double* wb_gps_get_values(WbDeviceTag tag) {
    return vector_reading("wb_gps_get_values", tag, DeviceKind::gps, "wb_gps_enable");
}

void wb_compass_enable(WbDeviceTag tag, int sampling_period_ms) {
    enable("wb_compass_enable", tag, sampling_period_ms, DeviceKind::compass);
}

const double* wb_compass_get_values(WbDeviceTag tag) {
    return vector_reading("wb_compass_get_values", tag, DeviceKind::compass, "wb_compass_enable");
}

void wb_position_sensor_enable(WbDeviceTag tag, int sampling_period_ms) {
    enable("wb_position_sensor_enable", tag, sampling_period_ms, DeviceKind::position_sensor);
}

double wb_position_sensor_get_value(WbDeviceTag tag) {
    return scalar_reading("wb_position_sensor_get_value", tag, DeviceKind::position_sensor,
                          "wb_position_sensor_enable");
}

}  // extern "C"
