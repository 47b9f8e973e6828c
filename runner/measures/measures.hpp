// What a run comes to, as numbers: each kind of experiment lists its measures once, as
// rows (column, meaning, unit, decimals, and how it is worked out from the run's files),
// and the run's summary, its page and a sweep's results.csv all take them from there.
//
// Positions are the robot's centre in world coordinates (metres), headings about the
// up axis from the world's +x (radians), times simulated seconds.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/experiments.hpp"
#include "common/run_files.hpp"
#include "measures/comparison.hpp"
#include "pucksim/world.hpp"

namespace runner {

// What a measure is worked out from.
struct MeasuredRun {
    const Experiment& experiment;
    const pucksim::WorldDescription& world;
    const RunFiles& files;
    const Comparison& comparison;  // odometry runs only; empty for the others
    bool stopped = false;          // odometry: it reached its target within the run
};

struct Measure {
    std::string column;   // its CSV name, the unit as a suffix (_m, _s, _rad, _deg)
    std::string meaning;  // for the README and the pages
    std::string unit;     // "m", "s", "rad", "deg"; empty for a count or a reading
    int decimals;         // as every view writes it
    bool inSummary;       // also in the run's printed summary
    std::function<std::optional<double>(const MeasuredRun&)> value;  // nullopt: none
    // Why it has no value, where that needs saying (a sensor that never saw its subject);
    // unset: none needs no reason.
    std::function<std::string(const MeasuredRun&)> whyNone = {};
};

// A vehicle has come to rest once its centre stays within a square of this side and
// its heading within this much to the end of the run, for at least restSeconds.
inline constexpr double restSquare = 0.005;  // m
inline constexpr double restTurn = 0.1;      // rad
inline constexpr double restSeconds = 5.0;   // s
// Closer than this to a wall, an object or another robot, the body counts as pressed
// against it: at rest there it is held, not resting.
inline constexpr double pressedGap = 0.001;  // m

// The measures of an experiment, in column order.
const std::vector<Measure>& measures_of(const Experiment& experiment);
// The files beside the track that the experiment's measures take anything from: a
// vehicle's come from its track alone, and a sweep need not read a long log for them.
FilesRead files_measured(const Experiment& experiment);

// Every measure of a run of `experiment` in `world`, in column order, from `comparison`
// (what compare_with_truth gives for these files: the page charts the same one).
std::vector<std::optional<double>> measure_run(const Experiment& experiment,
                                               const pucksim::WorldDescription& world,
                                               const RunFiles& files, const Comparison& comparison);
// Why each of `values` (measure_run's for these files) has none, where its measure says;
// empty strings elsewhere.
std::vector<std::string> why_none(const Experiment& experiment,
                                  const pucksim::WorldDescription& world, const RunFiles& files,
                                  const Comparison& comparison,
                                  const std::vector<std::optional<double>>& values);
// The same from the files in `directory`; throws RunnerError when one is missing or
// malformed.
std::vector<std::optional<double>> measure_run(const Experiment& experiment,
                                               const pucksim::WorldDescription& world,
                                               const std::filesystem::path& directory);

// Both from the files in `directory`, read once.
struct MeasuredValues {
    std::vector<std::optional<double>> values;
    std::vector<std::string> whyNone;
};
MeasuredValues measure_directory(const Experiment& experiment,
                                 const pucksim::WorldDescription& world,
                                 const std::filesystem::path& directory);

// The value as every view prints it: `decimals` places, no "-0"; empty for none.
std::string measure_text(const Measure& measure, const std::optional<double>& value);
// "position error 0.006058 m": the column's words, the value, its unit; for none, "none"
// and the reason where one is given.
std::string measure_line(const Measure& measure, const std::optional<double>& value,
                         const std::string& whyNone = "");
// The measure lines of those in the run's printed summary, apart by commas.
std::string summary_measures(const Experiment& experiment,
                             const std::vector<std::optional<double>>& values,
                             const std::vector<std::string>& whyNone = {});

}  // namespace runner
