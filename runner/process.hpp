// Starting the controller and Octave as child processes.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace runner {

// What the runner reports to its user: one line, then a non-zero exit status.
class RunnerError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Child {
    std::vector<std::string> argv;
    std::filesystem::path workingDirectory;
    std::map<std::string, std::string> environment;  // set on top of the runner's own
    std::filesystem::path stdoutFile;                // empty: capture into Finished::output
    bool captureStderr = false;                      // else the child's messages reach the terminal
};

struct Finished {
    int exitStatus = -1;  // -1: killed by a signal
    int signal = 0;
    std::string output;  // stdout (when not sent to a file) and captured stderr
    std::chrono::duration<double> wall{};
};

// Runs the child to its end; `tick` is called about five times a second meanwhile.
Finished run_child(const Child& child, const std::function<void(double wallSeconds)>& tick = {});

}  // namespace runner
