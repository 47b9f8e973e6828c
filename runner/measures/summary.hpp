// What one run (or the plot of a log made elsewhere) came to: what the terminal, the
// page and `run --all`'s table say of it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pucksim/world.hpp"

namespace runner {

struct Experiment;

struct Summary {
    std::string controller;
    // What it ran: an experiment or a controller of one's own; null for a log made
    // elsewhere.
    const Experiment* experiment = nullptr;
    std::filesystem::path world;
    std::filesystem::path directory;
    // Where the run's files are made until all are whole and moved into `directory`
    // (run_directory.hpp); empty: they are made in `directory` itself.
    std::filesystem::path work;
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
    std::vector<std::string> whyNone;              // why a measure has none, as measures.hpp says
    std::vector<std::filesystem::path> files;      // made by this run, the log included
    std::vector<std::filesystem::path> leftovers;  // in the directory from an earlier run
    std::vector<std::string> problems;             // what could not be drawn, and why
    int figures = 0;
    // What the world holds that is not modelled: the run went on without it.
    std::vector<pucksim::NotModelled> notModelled;
};

// Where the files of `s` are made: its work directory, or else its directory.
const std::filesystem::path& work_directory(const Summary& s);

// "3 things (LegoWall x2, PointLight.intensty)": the summary's line of what is not modelled.
std::string not_modelled_line(const Summary& s);

// The summary's simulated time and control steps as shown, with where they come from.
std::string simulated_text(const Summary& s);
std::string steps_text(const Summary& s);

}  // namespace runner
