/*
 * Builds the list of columns for a sweep and works out their values for one run. sweep_measures
 * takes the experiment's own measures and appends lambdas that read the run's last track point
 * and, when a reach is given, one that tests the closest approach. measure_sweep_run gets the
 * leading values from measure_run and calls the appended lambdas for the rest. The two are tied by
 * position alone, so what is appended must stay behind the experiment's measures, whose order
 * measure_run has to share.
 */
#include "sweep/sweep_columns.hpp"

#include <algorithm>
#include <charconv>

#include "common/command_errors.hpp"
#include "sweep/sweep_plan.hpp"

namespace runner {
namespace {

using Value = std::optional<double>;

// Converts the last track point through the frame of the run's own world, which is what makes ends
// from different worlds comparable; an empty track has no last point and gives no pose.
std::optional<pucksim::CompassPose> end_pose(const MeasuredRun& run) {
    const auto& track = run.files.track.points;
    if (track.empty()) {
        return std::nullopt;
    }
    return pucksim::to_compass(track.back().position, track.back().heading, run.world.frame);
}

// The value as results.csv writes it, read back: a reach is held against the number the
// table shows, as the page holds its own.
Value as_written(const Measure& measure, const Value& value) {
    const std::string text = measure_text(measure, value);
    double read = 0;
    // An empty text is a value the run lacks, and it stays absent rather than becoming 0, which
    // would pass any reach of 0 or more.
    if (text.empty() ||
        std::from_chars(text.data(), text.data() + text.size(), read).ec != std::errc()) {
        return std::nullopt;
    }
    return read;
}

}  // namespace

std::vector<Measure> sweep_measures(const Experiment& experiment, std::optional<double> reach) {
    std::vector<Measure> measures = measures_of(experiment);
    const std::pair<const char*, double pucksim::CompassPose::*> ends[] = {
        {"east_m", &pucksim::CompassPose::east}, {"north_m", &pucksim::CompassPose::north}};
    for (const auto& [name, part] : ends) {
        // The part before the underscore names the axis in the description: "east_m" gives "east",
        // while the column becomes "end_east_m".
        const std::string axis = std::string(name).substr(0, std::string(name).find('_'));
        measures.push_back({std::string("end_") + name, "end on the floor: " + axis, "m", 6, false,
                            [part = part](const MeasuredRun& r) -> Value {
                                const auto pose = end_pose(r);
                                return pose ? Value((*pose).*part) : std::nullopt;
                            }});
    }
    measures.push_back({"end_floor_heading_rad",
                        "end on the floor: heading from east towards north", "rad", 6, false,
                        [](const MeasuredRun& r) -> Value {
                            const auto pose = end_pose(r);
                            return pose ? Value(pose->heading) : std::nullopt;
                        }});
    if (!reach) {
        return measures;
    }
    const auto closest = std::find_if(measures.begin(), measures.end(),
                                      [](const Measure& m) { return m.column == reachColumn; });
    if (closest == measures.end()) {
        throw UsageError("--reach: " + std::string(experiment.controller) +
                         "'s runs have no closest approach to a light (" + reachColumn +
                         ") to hold it against");
    }
    // The closest measure is captured by copy because push_back may move the vector's elements,
    // which would leave a reference or the iterator dangling. The bound is inclusive: with a reach
    // of 0.2, a written 0.2 gives 1 and 0.21 gives 0.
    measures.push_back(
        {reachedColumn,
         "1 when it came within " + number_text(*reach) + " m of a light (--reach), 0 when not", "",
         0, false, [closest = *closest, reach](const MeasuredRun& r) -> Value {
             const Value d = as_written(closest, closest.value(r));
             return d ? Value(*d <= *reach ? 1 : 0) : std::nullopt;
         }});
    return measures;
}

std::vector<std::optional<double>> measure_sweep_run(const std::vector<Measure>& measures,
                                                     const Experiment& experiment,
                                                     const pucksim::WorldDescription& world,
                                                     const RunFiles& files,
                                                     const Comparison& comparison) {
    auto values = measure_run(experiment, world, files, comparison);
    // Its own measures are worked out; what a sweep adds needs no more than the track.
    const MeasuredRun run{experiment, world, files, comparison, false};
    // Starts where measure_run stopped: after 10 values of the experiment, indices 10 to 12 are
    // the end pose and 13, if there, is the reach test. A run without track points gets an empty
    // value in each, keeping one value per column.
    for (std::size_t i = values.size(); i < measures.size(); ++i) {
        values.push_back(files.track.points.empty() ? std::nullopt : measures[i].value(run));
    }
    return values;
}

}  // namespace runner
