// The odometry experiments' measures: where they stopped, truly and as they perceived
// it, the errors between the two, and whether it touched anything on the way (a run
// pushed or held by a wall measures that, not its odometry).
#include <algorithm>

#include "measures/measure_kinds.hpp"

namespace runner {
namespace {

using pucksim::Vec3;

// Its last value in the trace.
Value last_traced(const Trace& trace, const std::string& name) {
    Value value;
    for (const auto* lines : {&trace.steps, &trace.other}) {
        for (const auto& line : *lines) {
            if (const auto v = traced(line, name)) {
                value = v;
            }
        }
    }
    return value;
}

// The pose the comparison ends on: its last row's, or the start's without a row.
std::pair<Vec3, double> perceived_end(const MeasuredRun& r) {
    const auto& c = r.comparison;
    if (c.perceived.empty()) {
        return {track_of(r).front().position, track_of(r).front().heading};
    }
    return {c.perceived.back(), c.perceivedHeading.back()};
}

// Where the truth stood when the last row was written: the stop step, or the end.
const TrackPoint& truth_at_end(const MeasuredRun& r) {
    const auto& track = track_of(r);
    return track[std::min(r.files.log.rows.size(), track.size() - 1)];
}

Value last_or_zero(const std::vector<double>& values) {
    return values.empty() ? 0.0 : values.back();
}

}  // namespace

std::vector<Measure> odometry_measures(bool estimate) {
    std::vector<Measure> m = {
        {"stop_step", "the control step in which it stopped (none: it never did)", "", 0, false,
         [](const MeasuredRun& r) {
             return r.stopped ? Value(static_cast<double>(r.files.log.rows.size())) : std::nullopt;
         }},
        {"stop_time_s", "when it stopped", "s", 3, false,
         [](const MeasuredRun& r) {
             return r.stopped ? Value(truth_at_end(r).time) : std::nullopt;
         }},
        {"touched",
         "1 if its body touched a wall, an object or another robot on the way (then its errors "
         "are not its odometry's alone), else 0",
         "", 0, true,
         [](const MeasuredRun& r) {
             return Value(time_pressed(r).value_or(0.0) > 0.0 ? 1.0 : 0.0);
         }},
        pressed_measure(false),
    };
    add_pose(m, "true", "true pose at the stop", [](const MeasuredRun& r) {
        return std::pair{truth_at_end(r).position, truth_at_end(r).heading};
    });
    add_pose(m, "perceived", "perceived pose at the stop", perceived_end);
    m.push_back({"position_error_m",
                 "distance from the true centre to the perceived position, both from the start",
                 "m", 6, true,
                 [](const MeasuredRun& r) { return last_or_zero(r.comparison.positionError); }});
    m.push_back({"heading_error_rad", "perceived minus true heading", "rad", 6, true,
                 [](const MeasuredRun& r) { return last_or_zero(r.comparison.headingError); }});
    if (estimate) {
        m.push_back({"estimate_radius_m", "its printed estimate of the radius driven", "m", 6, true,
                     [](const MeasuredRun& r) { return last_traced(r.files.trace, "radius"); }});
        m.push_back({"estimate_angle_deg", "its printed estimate of the angle driven", "deg", 6,
                     true,
                     [](const MeasuredRun& r) { return last_traced(r.files.trace, "angle"); }});
    }
    return m;
}

}  // namespace runner
