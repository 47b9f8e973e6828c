// One run of an experiment: the controller in its world, then its pictures and page.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "experiments.hpp"

namespace runner {

struct RunOptions {
    std::optional<std::filesystem::path> world;
    std::optional<double> duration;
    std::optional<std::filesystem::path> out;
    bool realtime = false;
    std::optional<long long> seed;
    std::optional<std::string> start;  // PUCKSIM_START: x,y,heading
    bool pictures = true;              // false: the page only, no PNG
};

struct Summary {
    std::string controller;
    std::filesystem::path world;
    std::filesystem::path directory;
    std::optional<long long> seed;  // unknown for a log made elsewhere
    double simulated = 0;           // NaN: not known
    std::size_t steps = 0;
    std::string timesFromLog;  // the log's name when simulated and steps are its (no track)
    std::string repeat;        // the command that makes the run (or the page of a log) again
    double wall = 0;
    bool interrupted = false;  // Ctrl-C ended the run early
    std::string stop;          // odometry runs: where the stop happened
    // The experiment's measures of this run, in its column order (see measures.hpp);
    // empty for a log made elsewhere.
    std::vector<std::optional<double>> measures;
    std::vector<std::filesystem::path> files;      // made by this run, the log included
    std::vector<std::filesystem::path> leftovers;  // in the directory from an earlier run
    std::vector<std::string> problems;             // what could not be drawn, and why
    int figures = 0;
};

// The summary's simulated time and control steps as shown, with where they come from.
std::string simulated_text(const Summary& s);
std::string steps_text(const Summary& s);

// Set from a SIGINT handler: the run in progress finishes, as the simulator ends it.
extern std::atomic<bool> interruptRequested;

// What the runner tells its user while it works, from the thread that runs the
// experiment: `show` a passing state on a terminal ("running, 3.2 s", "drawing
// figure1.png"), `say` the controller's own messages as they come.
struct Status {
    std::function<void(const std::string& controller, const std::string& what)> show;
    std::function<void(const std::string& controller, const std::string& text)> say;
};

// Runs `e` as `options` say; throws RunnerError when it cannot run at all.
Summary run_experiment(const Experiment& e, const RunOptions& options, const Status& status);

// The pictures and the page of a log made elsewhere (and of its track, when one lies
// beside it); the summary lists what was made.
Summary plot_log(const std::filesystem::path& log, const Status& status);

}  // namespace runner
