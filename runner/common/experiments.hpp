// The experiments: controller, shipped world, log, and what kind of experiment it is. The
// one list of them for the runner, the tests and the benchmarks; a new experiment is a row
// of experiments.cpp (docs/controllers.md).
#pragma once

#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

// What an experiment is about, and so how its runs are measured (measures.hpp) and what
// its log must hold for that.
enum class ExperimentKind {
    vehicle,  // steered by the light until the run ends
    survey,   // drives past a light; its log's columns 2 and 3 the left and right raw readings
    // The odometry kinds stop themselves on a target and finish their log; their perceived
    // pose is compared with the true one. An arc's log holds its perceived position from
    // the start in columns 1 and 2 (along the start's heading, to its left), its trace the
    // heading it works out (tracedHeading); a line's log its perceived distance along the
    // start's heading in column 3, and its heading is the start's.
    arc,
    line,
    // A controller of one's own (own_controllers.hpp): no log of ours, measured by what
    // fits any run.
    own,
};

// How a controller of one's own is started: its program (a build of ours, or python3 and
// its script), what it needs in its environment, and how the command line named it.
struct OwnProgram {
    std::vector<std::string> argv;
    std::map<std::string, std::string> environment;
    std::string given;
};

struct Experiment {
    std::string_view controller;
    std::string_view world;  // the shipped world, relative to the data directory
    std::string_view log;    // the plot-script log it writes in its working directory
    ExperimentKind kind;
    std::string_view shows;  // one sentence for the list and the README
    // The results.csv column its sweep page opens coloured by.
    std::string_view sweepMeasure;
    // An arc's name, in its trace's step lines, for the heading it works out in degrees:
    // "theta" reads "theta = 12.5".
    std::string_view tracedHeading = {};
    // It prints its estimate of the arc driven ("radius = R, angle = A"), measured too.
    bool printsEstimate = false;
    // Set for a controller of one's own only.
    const OwnProgram* own = nullptr;

    bool stops_itself() const {
        return kind == ExperimentKind::arc || kind == ExperimentKind::line;
    }
};

std::span<const Experiment> experiments();
// nullptr when no experiment has that controller.
const Experiment* find_experiment(std::string_view controller);
// How the controller's program is started, and what it has in its environment besides a
// run's PUCKSIM_* settings. Throws RunnerError when the build has not made it.
std::vector<std::string> controller_argv(const Experiment& e);
std::map<std::string, std::string> controller_environment(const Experiment& e);
// The name a command line gives it: an experiment's name, or the path given for one's own.
std::string controller_given(const Experiment& e);
// The shipped world's path under `dataDir` (the source tree or the runner's data_dir()).
std::filesystem::path world_path(const Experiment& e, const std::filesystem::path& dataDir);

}  // namespace runner
