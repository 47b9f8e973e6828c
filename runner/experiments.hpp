// The eight experiments the runner knows: controller, shipped world, log, figures.
#pragma once

#include <span>
#include <string_view>

namespace runner {

struct Experiment {
    std::string_view controller;
    std::string_view log;     // the plot-script log it writes in its working directory
    std::string_view matrix;  // the data matrix of that log
    int figures;              // figures its log draws
    bool stopsItself;         // an odometry run: it stops on a target and finishes its log
    std::string_view shows;   // one sentence for the list and the README
};

std::span<const Experiment> experiments();
// nullptr when no experiment has that controller.
const Experiment* find_experiment(std::string_view controller);

}  // namespace runner
