#include "measures/comparison.hpp"

#include "measures/measure_kinds.hpp"
#include "pucksim/portable.hpp"

namespace runner {
namespace {

using pucksim::Frame;
using pucksim::PlanePoint;
using pucksim::to_plane;

constexpr double degree = std::numbers::pi / 180.0;

// The position a row of the log perceives, from the start: along the start's heading and
// to its left (experiments.hpp says where each kind logs it); 0 in a row too short.
std::pair<double, double> perceived_in(const Experiment& e, const std::vector<double>& row) {
    if (e.kind == ExperimentKind::arc) {
        return row.size() >= 2 ? std::pair{row[0], row[1]} : std::pair{0.0, 0.0};
    }
    return {row.size() >= 3 ? row[2] : 0.0, 0.0};
}

}  // namespace

Comparison compare_with_truth(const Experiment& e, const pucksim::WorldDescription& world,
                              const RunFiles& files) {
    Comparison c;
    const auto& track = files.track.points;
    if (!e.stops_itself() || track.empty()) {
        return c;
    }
    const bool arc = e.kind == ExperimentKind::arc;
    c.turns = arc;
    const Frame frame = world.frame;
    const TrackPoint& start = track.front();
    const PlanePoint origin = to_plane(start.position, frame);
    const double cs = std::cos(start.heading);
    const double sn = std::sin(start.heading);
    double turned = 0;  // the last turn the trace gave, in degrees
    const auto& rows = files.log.rows;
    for (std::size_t k = 1; k <= rows.size() && k < track.size(); ++k) {
        const auto [along, left] = perceived_in(e, rows[k - 1]);
        if (arc && k - 1 < files.trace.steps.size()) {
            turned = traced(files.trace.steps[k - 1], e.tracedHeading).value_or(turned);
        }
        const PlanePoint p{origin.u + along * cs - left * sn, origin.v + along * sn + left * cs};
        const TrackPoint& truth = track[k];
        const PlanePoint real = to_plane(truth.position, frame);
        const double heading = wrapped(start.heading + (arc ? turned * degree : 0.0));
        c.perceived.push_back(
            pucksim::to_world(p, pucksim::height_of(truth.position, frame), frame));
        c.perceivedHeading.push_back(heading);
        c.positionError.push_back(pucksim::portable::hypot(p.u - real.u, p.v - real.v));
        c.headingError.push_back(wrapped(heading - truth.heading));
    }
    return c;
}

}  // namespace runner
