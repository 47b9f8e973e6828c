// The C API over the device registry, a backend and the record: the run's start, its
// steps and its end here, and every other call defined from its row of calls.def, which
// records it and hands it to the model's function of that name (the *_calls.cpp files).
//
// Misuse (tag 0, a tag of the wrong kind, a disabled sensor) is answered as the
// simulator answers it (runtime.cpp). Malformed input ends the program with status 2
// before the controller's main runs, so nothing runs on a half-read world and nothing of a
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
#include "calls.hpp"
#include "pucksim/input_error.hpp"
#include "pucksim/portable.hpp"
#include "record.hpp"
#include "remote_backend.hpp"
#include "replay.hpp"
#include "runtime.hpp"
#include "settings.hpp"
#include "side_file.hpp"
#include "stop_signal.hpp"
#include "track.hpp"
#include "warnings.hpp"
#include "world_backend.hpp"

namespace pucksim {
namespace {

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
    if (rt().backend) {
        rt().backend->leave(rt().runOver);
    }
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
        auto replay = open_replay(*settings.replayPath, make_epuck({.groundSensors = true}));
        if (settings.framesPath) {
            replay->replay_frames(*settings.framesPath);
        }
        return replay;
    }
    if (settings.lockstep) {
        return join_lockstep_world(settings);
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

// A call's arguments and result as the record writes them.
void record_value(Recorder& record, const DeviceRegistry& robot, WbDeviceTag tag) {
    record.tag(robot, tag);
}
void record_value(Recorder& record, const DeviceRegistry&, const char* text) {
    if (text == nullptr) {
        record.word("NULL");
    } else {
        record.quoted(text);
    }
}
void record_value(Recorder& record, const DeviceRegistry&, double value) {
    record.number(value);
}
void record_value(Recorder& record, const DeviceRegistry&, bool value) {
    record.integer(value ? 1 : 0);
}
void record_value(Recorder& record, const DeviceRegistry&, const Numbers& numbers) {
    if (numbers.values == nullptr) {
        record.word("NULL");
    } else {
        record.numbers(numbers.values, numbers.count);
    }
}
void record_value(Recorder& record, const DeviceRegistry&, const CameraImage& frame) {
    if (frame.bytes == nullptr) {
        record.word("NULL");
    } else {
        record.word(frame_digest(frame.bytes, frame.size));
    }
}
template <class T>
requires std::is_integral_v<T> || std::is_enum_v<T>
void record_value(Recorder& record, const DeviceRegistry&, T value) {
    record.integer(static_cast<long long>(value));
}

template <class Result>
Result handed_out(const Model<Result>& value) {
    if constexpr (std::is_same_v<Result, const double*>) {
        return value.values;
    } else if constexpr (std::is_same_v<Result, const unsigned char*>) {
        return value.bytes;
    } else {
        return value;
    }
}

// Runs the model's side of a call, then records it with its arguments and result.
template <class Result, class Model, class... Args>
Result api_call(const char* function, Model model, Args... args) {
    Runtime& r = started(function);
    const auto record = [&](auto&&... result) {
        if (r.record.active()) {
            r.record.call(function);
            (record_value(r.record, r.robot(), args), ...);
            if constexpr (sizeof...(result) > 0) {
                r.record.result();
                (record_value(r.record, r.robot(), result), ...);
            }
            r.record.end();
        }
    };
    if constexpr (std::is_void_v<Result>) {
        model();
        record();
    } else {
        const auto value = model();
        record(value);
        return handed_out<Result>(value);
    }
}

// The control step: at least 1 ms, and none after the run has ended.
int step_once(Runtime& r, int duration) {
    if (duration < 1) {
        warn(Warning::noTime, {{}, duration}, [&] {
            return "wb_robot_step(" + std::to_string(duration) +
                   "): expected a duration of 1 ms or more; no time passes";
        });
        return 0;
    }
    if (r.ended || stopSignal != 0 || (r.limitMs && r.timeMs + duration > *r.limitMs)) {
        r.runOver = r.runOver || !r.ended;
        r.ended = true;
        return -1;
    }
    const int passed = r.backend->step(duration);
    if (passed < 0) {
        r.ended = true;
        r.runOver = true;
        return -1;
    }
    r.timeMs += passed;
    if (r.settings.realtime) {
        std::this_thread::sleep_until(r.wallStart + std::chrono::milliseconds(r.timeMs));
    }
    return 0;
}

void after_step(Runtime& r, const char* function, int duration, int result) {
    if (r.record.active()) {
        r.record.call(function).integer(duration).result().integer(result).end();
    }
    // A run without side files needs no clock read per step.
    if (r.record.active() || r.settings.trackPath) {
        flush_side_files_once_a_second();
    }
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

int wb_robot_step(int duration) {
    Runtime& r = started("wb_robot_step");
    const int result = step_once(r, duration);
    after_step(r, "wb_robot_step", duration, result);
    return result;
}

// Headless, the simulation has nothing to do beside the controller: the step is run
// whole when it ends, and its sensors read then.
int wb_robot_step_begin(int duration) {
    Runtime& r = started("wb_robot_step_begin");
    if (r.stepBegun) {
        warn(Warning::calledAgain, {"wb_robot_step_begin"}, [] {
            return "wb_robot_step_begin() called again before wb_robot_step_end(); the "
                   "later duration is kept";
        });
    }
    r.stepBegun = duration;
    const int result = r.ended ? -1 : 0;
    after_step(r, "wb_robot_step_begin", duration, result);
    return result;
}

int wb_robot_step_end(void) {
    Runtime& r = started("wb_robot_step_end");
    int result = r.ended ? -1 : 0;
    if (!r.stepBegun) {
        warn(Warning::calledAgain, {"wb_robot_step_end"}, [] {
            return "wb_robot_step_end() called without wb_robot_step_begin(); no time passes";
        });
    } else {
        result = step_once(r, *r.stepBegun);
        r.stepBegun.reset();
    }
    if (r.record.active()) {
        r.record.call("wb_robot_step_end").result().integer(result).end();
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
        r.backend->leave(r.runOver);
    }
    if (r.record.active()) {
        r.record.call("wb_robot_cleanup").end();
    }
    r.record.close();
}

int wb_emitter_send(WbDeviceTag tag, const void* data, int size) {
    Runtime& r = started("wb_emitter_send");
    const int sent = calls::emitter_send(tag, data, size);
    if (r.record.active()) {
        r.record.call("wb_emitter_send");
        r.record.tag(r.robot(), tag);
        r.record.bytes(data, size);
        r.record.integer(size).result().integer(sent).end();
    }
    return sent;
}

const void* wb_receiver_get_data(WbDeviceTag tag) {
    Runtime& r = started("wb_receiver_get_data");
    int size = 0;
    const void* data = calls::receiver_data(tag, size);
    if (r.record.active()) {
        r.record.call("wb_receiver_get_data");
        r.record.tag(r.robot(), tag);
        r.record.result().bytes(data, size).end();
    }
    return data;
}

#define PUCKSIM_CALL(result, name, params, args)                                              \
    result name params {                                                                      \
        return api_call<result>(#name,                                                        \
                                [&] { return pucksim::calls::name args; } PUCKSIM_ARGS args); \
    }
#define PUCKSIM_ARGS(...) __VA_OPT__(, ) __VA_ARGS__
#define PUCKSIM_OWN(result, name, params)
#include "calls.def"
#undef PUCKSIM_CALL
#undef PUCKSIM_ARGS
#undef PUCKSIM_OWN

}  // extern "C"
