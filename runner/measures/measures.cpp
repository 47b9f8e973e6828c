#include "measures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "text.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;
using pucksim::Frame;
using pucksim::PlanePoint;
using pucksim::to_plane;
using pucksim::Vec3;
using Value = std::optional<double>;

using std::numbers::pi;
constexpr double degree = pi / 180.0;

double wrapped(double angle) {
    return std::remainder(angle, 2 * pi);
}

const std::vector<TrackPoint>& track_of(const MeasuredRun& run) {
    return run.files.track.points;
}

// ---- vehicles ---------------------------------------------------------------------

// Distance on the floor to the nearest point light that is on; nullopt without one.
Value light_distance(const pucksim::WorldDescription& world, const Vec3& at) {
    Value nearest;
    const PlanePoint p = to_plane(at, world.frame);
    for (const auto& light : world.pointLights) {
        if (light.on) {
            const PlanePoint q = to_plane(light.location, world.frame);
            const double d = std::hypot(p.u - q.u, p.v - q.v);
            nearest = nearest ? std::min(*nearest, d) : d;
        }
    }
    return nearest;
}

// The track's point nearest a light; nullopt in a world without one.
std::optional<TrackPoint> closest_point(const MeasuredRun& run) {
    Value closest;
    std::optional<TrackPoint> at;
    for (const auto& point : track_of(run)) {
        const auto d = light_distance(run.world, point.position);
        if (d && (!closest || *d < *closest)) {
            closest = d;
            at = point;
        }
    }
    return at;
}

// The first index from which the pose stays within the rest square and turn.
std::size_t rest_begins(const std::vector<TrackPoint>& track, Frame frame) {
    std::vector<double> heading(track.size());
    heading[0] = track[0].heading;
    for (std::size_t i = 1; i < track.size(); ++i) {
        heading[i] = heading[i - 1] + wrapped(track[i].heading - track[i - 1].heading);
    }
    const PlanePoint last = to_plane(track.back().position, frame);
    double lowU = last.u, highU = last.u, lowV = last.v, highV = last.v;
    double lowH = heading.back(), highH = heading.back();
    std::size_t i = track.size() - 1;
    while (i > 0) {
        const PlanePoint p = to_plane(track[i - 1].position, frame);
        const double h = heading[i - 1];
        if (std::max(highU, p.u) - std::min(lowU, p.u) > restSquare ||
            std::max(highV, p.v) - std::min(lowV, p.v) > restSquare ||
            std::max(highH, h) - std::min(lowH, h) > restTurn) {
            break;
        }
        lowU = std::min(lowU, p.u), highU = std::max(highU, p.u);
        lowV = std::min(lowV, p.v), highV = std::max(highV, p.v);
        lowH = std::min(lowH, h), highH = std::max(highH, h);
        --i;
    }
    return i;
}

// When it came to rest, if it rested for at least restSeconds at the end.
Value rest_time(const MeasuredRun& run) {
    const auto& track = track_of(run);
    const double restTime = track[rest_begins(track, run.world.frame)].time;
    return track.back().time - restTime >= restSeconds ? Value(restTime) : std::nullopt;
}

Value end_clearance(const MeasuredRun& run) {
    const auto& self =
        pucksim::choose_robot(run.world, std::nullopt, std::string(run.experiment.controller));
    const double gap = pucksim::clearance(run.world, self,
                                          to_plane(track_of(run).back().position, run.world.frame));
    return std::isfinite(gap) ? Value(std::max(gap, 0.0)) : std::nullopt;
}

// Four columns of a pose: x, y, z and heading.
void add_pose(std::vector<Measure>& m, const std::string& prefix, const std::string& what,
              const std::function<std::pair<Vec3, double>(const MeasuredRun&)>& pose) {
    for (int axis = 0; axis < 3; ++axis) {
        const std::string name(1, "xyz"[axis]);
        m.push_back({prefix + "_" + name + "_m", what + ": " + name, "m", 6, false,
                     [pose, axis](const MeasuredRun& r) { return Value(pose(r).first[axis]); }});
    }
    m.push_back({prefix + "_heading_rad", what + ": heading", "rad", 6, false,
                 [pose](const MeasuredRun& r) { return Value(pose(r).second); }});
}

std::vector<Measure> vehicle_measures() {
    std::vector<Measure> m = {
        {"closest_m", "closest approach: distance on the floor to the nearest light", "m", 6, true,
         [](const MeasuredRun& r) {
             const auto at = closest_point(r);
             return at ? light_distance(r.world, at->position) : std::nullopt;
         }},
        {"closest_time_s", "when it came closest", "s", 3, true,
         [](const MeasuredRun& r) {
             const auto at = closest_point(r);
             return at ? Value(at->time) : std::nullopt;
         }},
        {"end_distance_m", "distance to the nearest light at the end", "m", 6, true,
         [](const MeasuredRun& r) { return light_distance(r.world, track_of(r).back().position); }},
        {"rests", "1 if it came to rest, else 0", "", 0, false,
         [](const MeasuredRun& r) { return Value(rest_time(r) ? 1.0 : 0.0); }},
        {"rest_time_s", "when it came to rest", "s", 3, true, rest_time},
    };
    add_pose(m, "end", "pose at the end", [](const MeasuredRun& r) {
        return std::pair{track_of(r).back().position, track_of(r).back().heading};
    });
    m.push_back({"end_clearance_m",
                 "gap between its body and the nearest wall or obstacle at the end (0: "
                 "pressed against it)",
                 "m", 4, false, end_clearance});
    return m;
}

// ---- the light survey -------------------------------------------------------------

// The row in which the log's `column` read lowest (the first of equal lows), if the
// track holds the step that wrote it.
std::optional<std::size_t> lowest_row(const MeasuredRun& r, std::size_t column) {
    const auto& rows = r.files.log.rows;
    std::optional<std::size_t> lowest;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (rows[k].size() > column && (!lowest || rows[k][column] < rows[*lowest][column])) {
            lowest = k;
        }
    }
    return lowest && *lowest + 1 < track_of(r).size() ? lowest : std::nullopt;
}

std::vector<Measure> survey_measures() {
    std::vector<Measure> m;
    for (const std::string side : {"left", "right"}) {
        const std::string sensor = side == "left" ? "LDR_L (ls7)" : "LDR_R (ls0)";
        const std::size_t column = side == "left" ? 1 : 2;
        m.push_back({side + "_lowest", "lowest raw reading of " + sensor, "", 3, true,
                     [column](const MeasuredRun& r) {
                         const auto k = lowest_row(r, column);
                         return k ? Value(r.files.log.rows[*k][column]) : std::nullopt;
                     }});
        // Row k is what the sensors read after step k + 1, where track point k + 1 is.
        const auto at = [column](const MeasuredRun& r) -> std::optional<TrackPoint> {
            const auto k = lowest_row(r, column);
            return k ? std::optional(track_of(r)[*k + 1]) : std::nullopt;
        };
        m.push_back({side + "_lowest_time_s", "when " + sensor + " read lowest", "s", 3, false,
                     [at](const MeasuredRun& r) {
                         const auto p = at(r);
                         return p ? Value(p->time) : std::nullopt;
                     }});
        for (int axis = 0; axis < 3; ++axis) {
            const std::string name(1, "xyz"[axis]);
            m.push_back(
                {side + "_lowest_" + name + "_m", "where " + sensor + " read lowest: " + name, "m",
                 6, false, [at, axis](const MeasuredRun& r) {
                     const auto p = at(r);
                     return p ? Value(p->position[static_cast<std::size_t>(axis)]) : std::nullopt;
                 }});
        }
    }
    return m;
}

// ---- odometry ---------------------------------------------------------------------

// The number after `name = ` in `line`, where `name` stands as a word.
Value traced(const std::string& line, const std::string& name) {
    const auto at = line.find(name + " = ");
    if (at == std::string::npos || (at != 0 && line[at - 1] != ' ')) {
        return std::nullopt;
    }
    return std::strtod(line.c_str() + at + name.size() + 3, nullptr);
}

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

// Whether the log's last row was written in the stop step: a run that never stopped
// logs every step, one row per track point after the start.
bool stopped(const RunFiles& files) {
    const auto rows = files.log.rows.size();
    return rows > 0 && rows + 1 < files.track.points.size();
}

}  // namespace

const std::vector<Measure>& measures_of(const Experiment& e) {
    static const std::vector<Measure> vehicle = vehicle_measures();
    static const std::vector<Measure> survey = survey_measures();
    static const std::vector<Measure> odometry = odometry_measures(false);
    static const std::vector<Measure> estimating = odometry_measures(true);
    switch (e.kind) {
        case ExperimentKind::vehicle:
            return vehicle;
        case ExperimentKind::survey:
            return survey;
        case ExperimentKind::odometry:
            return e.controller == "arc_estimate" ? estimating : odometry;
    }
    return vehicle;
}

Comparison compare_with_truth(const Experiment& e, const pucksim::WorldDescription& world,
                              const RunFiles& files) {
    Comparison c;
    const auto& track = files.track.points;
    if (e.kind != ExperimentKind::odometry || track.empty()) {
        return c;
    }
    const bool arc = e.controller.starts_with("arc_");
    c.turns = arc;
    const std::string thetaName = e.controller == "arc_estimate" ? "thetaRob" : "theta";
    const Frame frame = world.frame;
    const TrackPoint& start = track.front();
    const PlanePoint origin = to_plane(start.position, frame);
    const double cs = std::cos(start.heading);
    const double sn = std::sin(start.heading);
    double turned = 0;  // the last turn the trace gave, in degrees
    const auto& rows = files.log.rows;
    for (std::size_t k = 1; k <= rows.size() && k < track.size(); ++k) {
        const auto& row = rows[k - 1];
        const std::size_t needed = arc ? 2 : 3;
        const double along = row.size() >= needed ? row[arc ? 0 : 2] : 0.0;
        const double left = arc && row.size() >= needed ? row[1] : 0.0;
        if (arc && k - 1 < files.trace.steps.size()) {
            turned = traced(files.trace.steps[k - 1], thetaName).value_or(turned);
        }
        const PlanePoint p{origin.u + along * cs - left * sn, origin.v + along * sn + left * cs};
        const TrackPoint& truth = track[k];
        const PlanePoint real = to_plane(truth.position, frame);
        const double heading = wrapped(start.heading + (arc ? turned * degree : 0.0));
        c.time.push_back(truth.time);
        c.perceived.push_back(
            pucksim::to_world(p, pucksim::height_of(truth.position, frame), frame));
        c.perceivedHeading.push_back(heading);
        c.positionError.push_back(std::hypot(p.u - real.u, p.v - real.v));
        c.headingError.push_back(wrapped(heading - truth.heading));
    }
    return c;
}

std::vector<std::optional<double>> measure_run(const Experiment& e,
                                               const pucksim::WorldDescription& world,
                                               const RunFiles& files) {
    if (files.track.points.empty()) {
        return std::vector<std::optional<double>>(measures_of(e).size());
    }
    const MeasuredRun run{e, world, files, compare_with_truth(e, world, files), stopped(files)};
    std::vector<std::optional<double>> values;
    for (const auto& measure : measures_of(e)) {
        values.push_back(measure.value(run));
    }
    return values;
}

std::vector<std::optional<double>> measure_run(const Experiment& e,
                                               const pucksim::WorldDescription& world,
                                               const fs::path& directory) {
    return measure_run(e, world, read_run_files(e, directory, e.kind != ExperimentKind::vehicle));
}

std::string measure_text(const Measure& measure, const std::optional<double>& value) {
    if (!value || !std::isfinite(*value)) {
        return {};
    }
    return fixed(*value, measure.decimals);
}

std::string measure_line(const Measure& measure, const std::optional<double>& value) {
    std::string words = measure.column;
    const std::string suffix = measure.unit.empty() ? "" : "_" + measure.unit;
    if (!suffix.empty() && words.ends_with(suffix)) {
        words.resize(words.size() - suffix.size());
    }
    std::replace(words.begin(), words.end(), '_', ' ');
    const std::string text = measure_text(measure, value);
    if (text.empty()) {
        return words + " none";
    }
    return words + " " + text + (measure.unit.empty() ? "" : " " + measure.unit);
}

std::string summary_measures(const Experiment& e,
                             const std::vector<std::optional<double>>& values) {
    std::string line;
    const auto& measures = measures_of(e);
    for (std::size_t i = 0; i < measures.size() && i < values.size(); ++i) {
        if (measures[i].inSummary) {
            line += (line.empty() ? "" : ", ") + measure_line(measures[i], values[i]);
        }
    }
    return line;
}

}  // namespace runner
