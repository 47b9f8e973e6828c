// The eight experiments: controller, shipped world, log, figures. The one list of them
// for the runner, the tests and the benchmarks.
#pragma once

#include <filesystem>
#include <span>
#include <string_view>

namespace runner {

// What an experiment is about, and so how its runs are measured.
enum class ExperimentKind {
    vehicle,   // steered by the light until the run ends
    survey,    // drives past a light, recording its sensors
    odometry,  // stops itself on a target and finishes its log; perceived against true pose
};

struct Experiment {
    std::string_view controller;
    std::string_view world;   // the shipped world, relative to the data directory
    std::string_view log;     // the plot-script log it writes in its working directory
    std::string_view matrix;  // the data matrix of that log
    int figures;              // figures its log draws
    ExperimentKind kind;
    std::string_view shows;  // one sentence for the list and the README
    // The results.csv column its sweep page opens coloured by.
    std::string_view sweepMeasure;

    bool stops_itself() const { return kind == ExperimentKind::odometry; }
};

std::span<const Experiment> experiments();
// nullptr when no experiment has that controller.
const Experiment* find_experiment(std::string_view controller);
// The shipped world's path under `dataDir` (the source tree or the runner's data_dir()).
std::filesystem::path world_path(const Experiment& e, const std::filesystem::path& dataDir);

}  // namespace runner
