// One run of an experiment: the controller in its world, then its pictures and page; and
// the pictures and page of a log made elsewhere.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/experiments.hpp"
#include "common/run_files.hpp"
#include "measures/summary.hpp"
#include "pucksim/world.hpp"

namespace runner {

struct Child;
struct Finished;

struct RunOptions {
    std::optional<std::filesystem::path> world;
    std::optional<double> duration;
    std::optional<std::filesystem::path> out;
    bool realtime = false;
    bool strict = false;  // a world that holds what is not modelled is refused
    std::optional<long long> seed;
    std::optional<std::string> start;  // PUCKSIM_START: x,y,heading
    bool pictures = true;              // false: the page only, no PNG
    // --set NODE.FIELD=VALUE as given, and the world's text with them made: what the run
    // loads, written beside its files as world.wbt.
    std::vector<std::string> sets;
    std::optional<std::string> setWorld;
    // One robot of a world of several (run_robots.hpp): its controller's child made ready
    // to join the world, and what is done once it has ended, before its files are read.
    // A controller killed by a signal there keeps the files it left, up to its last step.
    std::function<void(Child&, const Summary&)> joinWorld;
    std::function<void(const Finished&)> leftWorld;
};

// The words of `./pucksim run` that make a run again, each option given only when set;
// `sets` as --set values.
struct RunAgain {
    std::string program;
    std::string controller;  // as given on the command line; empty: none (a world's own)
    std::optional<std::string> world, seed, start, duration;
    std::vector<std::string> sets;
};
std::string repeat_command(const RunAgain& run);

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

// What the files a finished run left in `s.directory` come to: its steps, measures, stop
// line, pictures (unless `options.pictures` is false) and page, into `s`.
void show_run(const Experiment& e, const pucksim::WorldDescription& world,
              const RunOptions& options, Summary& s, const Status& status);

// An odometry run's stop line: where it stopped, with the measures its summary gives.
std::string describe_stop(const Experiment& e, const RunFiles& files, const Summary& s,
                          pucksim::Frame frame);

// The pictures and the page of a log made elsewhere (and of its track, when one lies
// beside it); the summary lists what was made.
Summary plot_log(const std::filesystem::path& log, const Status& status);

}  // namespace runner
