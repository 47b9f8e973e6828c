/*
 * Works out a run's measures and turns them into text. measures_of() picks the list that fits the
 * experiment's kind, measure_run() calls each entry's function on the run's files, and why_none()
 * asks the entries without a value for a reason. Values and reasons are plain vectors matched to
 * that list by index, so they must come from the same experiment. The directory versions first
 * read the files that files_measured() asks for and compare the log with the track.
 */
#include "measures/measures.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/text.hpp"
#include "measures/measure_kinds.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

}  // namespace

Value time_pressed(const MeasuredRun& run) {
    const auto& self =
        pucksim::choose_robot(run.world, std::nullopt, std::string(run.experiment.controller));
    const auto& track = track_of(run);
    double pressed = 0.0;
    // Starts at 1 because each point is charged with the interval since the one before. The
    // interval counts whole when the gap at its later point is below pressedGap: points at 0, 0.05
    // and 0.10 s with only the last one pressed give 0.05 s. A track of one point gives 0, not
    // none.
    for (std::size_t i = 1; i < track.size(); ++i) {
        const double gap = pucksim::clearance(
            run.world, self, pucksim::to_plane(track[i].position, run.world.frame));
        if (gap < pressedGap) {
            pressed += track[i].time - track[i - 1].time;
        }
    }
    return pressed;
}

Measure pressed_measure(bool inSummary) {
    return {"pressed_s",
            "time pressed against a wall, an object or another robot (its body within 1 mm of it)",
            "s",
            3,
            inSummary,
            time_pressed};
}

// The lists are built on the first call and kept until the program ends, so the references stay
// valid. C++ makes the initialisation of such statics happen once even with several threads
// calling.
const std::vector<Measure>& measures_of(const Experiment& e) {
    static const std::vector<Measure> vehicle = vehicle_measures();
    static const std::vector<Measure> survey = survey_measures();
    static const std::vector<Measure> odometry = odometry_measures(false);
    static const std::vector<Measure> estimating = odometry_measures(true);
    static const std::vector<Measure> own = own_measures();
    // There is no default case, so that a compiler can warn when a new kind is added without its
    // list.
    switch (e.kind) {
        case ExperimentKind::own:
            return own;
        case ExperimentKind::vehicle:
            return vehicle;
        case ExperimentKind::survey:
            return survey;
        case ExperimentKind::arc:
        case ExperimentKind::line:
            return e.printsEstimate ? estimating : odometry;
    }
    // A kind without its measures is a mistake of the build, never another kind's.
    throw std::logic_error("no measures for the kind of " + std::string(e.controller));
}

// Must ask for whatever the measures of a kind use. Arcs and lines need the log for the perceived
// positions, and compare_with_truth() takes an arc's turns from the trace.
FilesRead files_measured(const Experiment& e) {
    switch (e.kind) {
        case ExperimentKind::own:
        case ExperimentKind::vehicle:
            return {.log = false, .trace = false};
        case ExperimentKind::survey:
            return {.log = true, .trace = false};
        case ExperimentKind::arc:
        case ExperimentKind::line:
            return {.log = true, .trace = true};
    }
    throw std::logic_error("no measures for the kind of " + std::string(e.controller));
}

std::vector<std::optional<double>> measure_run(const Experiment& e,
                                               const pucksim::WorldDescription& world,
                                               const RunFiles& files,
                                               const Comparison& comparison) {
    if (files.track.points.empty()) {
        // One empty value per measure rather than an empty vector, so that the columns still line
        // up for a run without a track.
        return std::vector<std::optional<double>>(measures_of(e).size());
    }
    // Holds references to the arguments, so it must not outlive this call.
    const MeasuredRun run{e, world, files, comparison, stop_step(files).has_value()};
    std::vector<std::optional<double>> values;
    for (const auto& measure : measures_of(e)) {
        values.push_back(measure.value(run));
    }
    return values;
}

std::vector<std::string> why_none(const Experiment& e, const pucksim::WorldDescription& world,
                                  const RunFiles& files, const Comparison& comparison,
                                  const std::vector<std::optional<double>>& values) {
    const auto& measures = measures_of(e);
    std::vector<std::string> reasons(measures.size());
    if (files.track.points.empty()) {
        return reasons;
    }
    const MeasuredRun run{e, world, files, comparison, stop_step(files).has_value()};
    // Bounded by both sizes, so a shorter values vector leaves the remaining reasons empty.
    for (std::size_t i = 0; i < measures.size() && i < values.size(); ++i) {
        if (!values[i] && measures[i].whyNone) {
            reasons[i] = measures[i].whyNone(run);
        }
    }
    return reasons;
}

std::vector<std::optional<double>> measure_run(const Experiment& e,
                                               const pucksim::WorldDescription& world,
                                               const fs::path& directory) {
    const RunFiles files = read_run_files(e, directory, files_measured(e));
    return measure_run(e, world, files, compare_with_truth(e, world, files));
}

MeasuredValues measure_directory(const Experiment& e, const pucksim::WorldDescription& world,
                                 const fs::path& directory) {
    // The files are read and compared once, and both calls below use the result, so the reasons
    // belong to exactly these values.
    const RunFiles files = read_run_files(e, directory, files_measured(e));
    const Comparison comparison = compare_with_truth(e, world, files);
    MeasuredValues out{measure_run(e, world, files, comparison), {}};
    out.whyNone = why_none(e, world, files, comparison, out.values);
    return out;
}

std::string measure_text(const Measure& measure, const std::optional<double>& value) {
    // Infinity and NaN are written like a missing value. why_none() sees them as present, though,
    // so they get no reason.
    if (!value || !std::isfinite(*value)) {
        return {};
    }
    return fixed(*value, measure.decimals);
}

std::string measure_line(const Measure& measure, const std::optional<double>& value,
                         const std::string& whyNone) {
    std::string words = measure.column;
    const std::string suffix = measure.unit.empty() ? "" : "_" + measure.unit;
    // The unit is removed from the column name before underscores become spaces, since the suffix
    // itself begins with one. "pressed_s" with unit "s" becomes "pressed", and a value of 1.25 at
    // 3 decimals reads "pressed 1.250 s". Without a unit the name is kept whole.
    if (!suffix.empty() && words.ends_with(suffix)) {
        words.resize(words.size() - suffix.size());
    }
    std::replace(words.begin(), words.end(), '_', ' ');
    const std::string text = measure_text(measure, value);
    if (text.empty()) {
        return words + " none" + (whyNone.empty() ? "" : " (" + whyNone + ")");
    }
    return words + " " + text + (measure.unit.empty() ? "" : " " + measure.unit);
}

std::string summary_measures(const Experiment& e, const std::vector<std::optional<double>>& values,
                             const std::vector<std::string>& whyNone) {
    std::string line;
    const auto& measures = measures_of(e);
    for (std::size_t i = 0; i < measures.size() && i < values.size(); ++i) {
        if (measures[i].inSummary) {
            // whyNone may be shorter than the list, as its default is empty; a measure beyond its
            // end gets no reason.
            line += (line.empty() ? "" : ", ") +
                    measure_line(measures[i], values[i], i < whyNone.size() ? whyNone[i] : "");
        }
    }
    return line;
}

}  // namespace runner
