/*
 * Turns a controller's start settings into the child description that run_child takes, with the
 * settings passed on as environment variables.
 */
#include "common/controller_start.hpp"

#include "common/run_files.hpp"

namespace runner {

Child controller_child(const ControllerStart& start) {
    Child child;
    child.argv = start.argv;
    child.workingDirectory = start.directory;
    child.out = Stream::file;
    child.outFile = start.directory / runFile::trace;
    child.err = Stream::capture;
    child.holdStopSignals = true;
    auto& environment = child.environment;
    // The child reads these paths from inside its own directory, so a relative one would not mean
    // there what it means here.
    environment = {{"PUCKSIM_WORLD", start.world.string()},
                   {"PUCKSIM_TRACK", (start.directory / runFile::track).string()}};
    if (start.devices) {
        environment["PUCKSIM_DEVICES"] = (start.directory / runFile::devices).string();
        environment["PUCKSIM_FRAMES"] = (start.directory / runFile::frames).string();
    }
    // Pointers, so that no optional is copied into the table.
    const std::pair<const char*, const std::optional<std::string>*> given[] = {
        {"PUCKSIM_SEED", &start.seed},
        {"PUCKSIM_DURATION", &start.duration},
        {"PUCKSIM_START", &start.start},
        {"PUCKSIM_WORLD_SOURCE", &start.worldSource},
        {"PUCKSIM_ROBOT", &start.robot}};
    for (const auto& [name, value] : given) {
        // Tests whether a value was given, not what it holds: an empty string still sets its
        // variable.
        if (*value) {
            environment[name] = **value;
        }
    }
    if (start.realtime) {
        environment["PUCKSIM_REALTIME"] = "1";
    }
    if (start.strict) {
        environment["PUCKSIM_STRICT"] = "1";
    }
    // Applied last, so a variable of the experiment's own replaces a setting of the same name made
    // above.
    if (start.experiment != nullptr) {
        for (const auto& [name, value] : controller_environment(*start.experiment)) {
            environment[name] = value;
        }
    }
    return child;
}

}  // namespace runner
