// Starting a program as a child process: the controller, Octave, a test's program.
//
// A controller is chosen through PUCKSIM_* variables, so a child never inherits one:
// every PUCKSIM_* of this process is cleared, then the child's own are set. Used by the
// runner, the test support and the benchmarks alike.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/runner_error.hpp"

namespace runner {

// Where a child's standard output or error goes.
enum class Stream { capture, file, inherit };

struct Child {
    std::vector<std::string> argv;                   // argv[0]: the program's path
    std::filesystem::path workingDirectory;          // empty: ours
    std::map<std::string, std::string> environment;  // on top of ours, less every PUCKSIM_*
    Stream out = Stream::capture;
    std::filesystem::path outFile;  // for Stream::file
    Stream err = Stream::inherit;   // capture or inherit
    // SIGINT and SIGTERM blocked across exec, so that one sent before the program can
    // catch it waits instead of killing it: the Controller library unblocks them once its
    // handlers are in place. Otherwise the child starts with no signal blocked, whatever
    // the starting thread blocks.
    bool holdStopSignals = false;
};

struct Finished {
    int exitStatus = -1;  // -1: ended by a signal
    int signal = 0;
    std::string out;  // what was captured
    std::string err;
    std::chrono::duration<double> wall{};
};

// What a watcher sees while the child runs: once it has started (before any of its
// output is read), after each piece of output, and about five times a second.
struct Progress {
    pid_t pid;
    const Finished& sofar;
    double wallSeconds;
    void interrupt() const;  // SIGINT, as a terminal's Ctrl-C sends it
};

// Runs the child to its end. The child is in our process group, and gets SIGTERM when this
// process ends, however that ends (a controller then finishes its run at its next step), so
// a killed runner leaves nothing running (child_keeper.hpp). Throws RunnerError when it
// cannot be started (an output file that cannot be written, a program that cannot be run,
// a working directory that is not there).
Finished run_child(const Child& child, const std::function<void(const Progress&)>& watch = {});

}  // namespace runner
