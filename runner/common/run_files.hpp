// The files a run leaves, each read once: every view of the run (its summary, page,
// pictures and a sweep's row) takes its numbers from here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "experiments.hpp"
#include "log_script.hpp"
#include "track.hpp"

namespace runner {

// A controller's trace split into its step lines and the rest. Where steps are set
// apart by an empty line (the odometry controllers), a step's line is the one after each
// empty line; else every line is one step's.
struct Trace {
    std::vector<std::string> steps;  // step k's line at k - 1
    std::vector<std::string> other;  // start-up lines and what follows the steps
    bool missing = false;            // there was no trace to read
};

struct RunFiles {
    Track track;    // the true pose at the start (point 0) and after each step
    LogScript log;  // row k - 1 written in step k
    Trace trace;
};

Trace read_trace(const std::filesystem::path& path);

// The number after `name = ` in a trace line, where `name` stands as a word: "theta" in
// "countL = 5 theta = 12.5", not in "thetaRob = 12.5".
std::optional<double> traced(const std::string& line, std::string_view name);

// Which of a run's files are read beside its track; those not read are left empty.
struct FilesRead {
    bool log = true;  // then it must be there
    bool trace = true;
};

// The track, and the log and trace as `read` asks, that a run of `experiment` left in
// `directory`. Throws RunnerError when the track is missing, malformed or empty, or the
// log asked for is missing; a missing trace reads as one without lines.
RunFiles read_run_files(const Experiment& experiment, const std::filesystem::path& directory,
                        FilesRead read);

}  // namespace runner
