// The one channel for what the platform has to say on standard error.
//
// A warning is of one of the kinds below. Each is counted every time it happens and said
// once, the first time, when its text is built: "velocity above the limit" happens at
// every step of a controller that asks for too much, and costs a count. Some kinds are
// said once per subject (a motor, a function and tag, a duration), as the simulator says
// them. A run that warned ends with one line of the counts:
//
//   pucksim: warnings: velocity above the limit x1875, step duration x3
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace pucksim {

enum class Warning {
    worldFile,       // what the world holds is read with a difference
    unusedSetting,   // settings a replay has nothing to act on
    drawnSeed,       // a seed of -1, drawn for this run
    replayChanged,   // the replay file changed during the run, which ends it
    noTime,          // wb_robot_step of less than 1 ms
    stepDuration,    // wb_robot_step not a multiple of the basic time step
    velocityLimit,   // a velocity above the motor's limit, held to it
    nanCommand,      // a motor's position or velocity of NaN
    notInitialised,  // an API call before wb_robot_init
    calledAgain,     // wb_robot_init or wb_robot_cleanup a second time
    unknownDevice,   // wb_robot_get_device of a name the robot does not have
    noSuchTag,       // a tag of no device
    wrongKind,       // a tag of a device of another kind
    notEnabled,      // a reading of a sensor that is not enabled
    badPeriod,       // a negative sampling period
    unsupported,     // a call of what this model does not simulate
    badValue,        // an argument out of its range, held to it or ignored
};
inline constexpr std::size_t warningKinds = static_cast<std::size_t>(Warning::badValue) + 1;

// How the closing line names a kind.
std::string_view warning_name(Warning kind);

// Which of its kind a warning is, where each is said once: a device's or a function's name,
// a number; the default for a kind said once in all.
struct Subject {
    std::string_view name;
    long long number = 0;
};

// Counts one warning; true when it is the first of its kind and subject, to be said.
bool count_warning(Warning kind, Subject subject = {});

// Writes "pucksim: TEXT" on standard error: a warning's text, or an error's.
void say(std::string_view text);

// Counts a warning and, the first time, says what `text()` builds.
template <class Text>
void warn(Warning kind, Subject subject, Text&& text) {
    if (count_warning(kind, subject)) {
        say(std::forward<Text>(text)());
    }
}

// "velocity above the limit x1875, step duration x3", in the kinds' order; empty when
// nothing was warned.
std::string warning_counts();
// Says the counts as the run's closing line, when anything was warned.
void say_warning_counts();

}  // namespace pucksim
