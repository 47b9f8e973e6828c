// The vehicles' measures: how near the light they came, whether and where they came to
// rest, and whether that rest was in the open or held against a wall or an object.
#include <algorithm>

#include "measures/measure_kinds.hpp"
#include "pucksim/portable.hpp"

namespace runner {
namespace {

using pucksim::Frame;
using pucksim::PlanePoint;
using pucksim::to_plane;
using pucksim::Vec3;

// Distance on the floor to the nearest point light that is on; nullopt without one.
Value light_distance(const pucksim::WorldDescription& world, const Vec3& at) {
    // Stays empty until a light that is on is met, so a world whose lights are all off gives none.
    // Height does not count: directly below a light the distance is 0.
    Value nearest;
    const PlanePoint p = to_plane(at, world.frame);
    for (const auto& light : world.pointLights) {
        if (light.on) {
            const PlanePoint q = to_plane(light.location, world.frame);
            const double d = pucksim::portable::hypot(p.u - q.u, p.v - q.v);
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
        // The strict comparison keeps the earliest of equally near points.
        if (d && (!closest || *d < *closest)) {
            closest = d;
            at = point;
        }
    }
    return at;
}

// The first index from which the pose stays within the rest square and turn.
std::size_t rest_begins(const std::vector<TrackPoint>& track, Frame frame) {
    // Headings are unwrapped into a running sum, so crossing the half turn is no jump: from 3.1 to
    // -3.1 adds about 0.083, not -6.2. Whole turns add up too, so a vehicle spinning on the spot
    // is not at rest. The track must hold at least one point.
    std::vector<double> heading(track.size());
    heading[0] = track[0].heading;
    for (std::size_t i = 1; i < track.size(); ++i) {
        heading[i] = heading[i - 1] + wrapped(track[i].heading - track[i - 1].heading);
    }
    // Walks back from the last point, keeping the lowest and highest u, v and heading of points i
    // to the end. Each earlier point is tested against that whole range, not against its
    // neighbour, so a slow creep also ends the rest. With u at 1.000, 1.003 and 0.999 the spread
    // is 0.004 and fits; a next 0.997 would make it 0.006, above restSquare, and the walk stops.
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
        // The range widens only after the point has passed all three tests, so the one that breaks
        // the rest never enters it.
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
    // A vehicle moving to the very end rests from its last point only, which gives 0 s and so
    // none. In a run ending at 20 s, a rest from 12 s gives 12, but one from 16 s lasts just 4 s
    // and gives none.
    return track.back().time - restTime >= restSeconds ? Value(restTime) : std::nullopt;
}

Value end_clearance(const MeasuredRun& run) {
    const auto& self =
        pucksim::choose_robot(run.world, std::nullopt, std::string(run.experiment.controller));
    const double gap = pucksim::clearance(run.world, self,
                                          to_plane(track_of(run).back().position, run.world.frame));
    // A negative gap is reported as 0, and one that is not finite as none.
    return std::isfinite(gap) ? Value(std::max(gap, 0.0)) : std::nullopt;
}

// Whether it ended pressed against a wall, an object or another robot: there a vehicle
// stands still because it is held, whatever its wheels do.
bool ends_pressed(const MeasuredRun& run) {
    const auto gap = end_clearance(run);
    return gap && *gap < pressedGap;
}

// 1 if it came to rest and ended `pressed` (or not), else 0.
Value rests_where(const MeasuredRun& run, bool pressed) {
    return Value(rest_time(run) && ends_pressed(run) == pressed ? 1.0 : 0.0);
}

}  // namespace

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
        {"rests_in_open",
         "1 if it came to rest clear of walls and objects (its body more than 1 mm from any), "
         "else 0",
         "", 0, false, [](const MeasuredRun& r) { return rests_where(r, false); }},
        {"rests_pressed",
         "1 if it came to rest pressed against a wall or an object (held there, not resting), "
         "else 0",
         "", 0, false, [](const MeasuredRun& r) { return rests_where(r, true); }},
        {"rest_time_s", "when it came to rest, in the open or pressed", "s", 3, true, rest_time},
        pressed_measure(false),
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

// Four columns of a pose: x, y, z and heading.
void add_pose(std::vector<Measure>& m, const std::string& prefix, const std::string& what,
              const std::function<std::pair<Vec3, double>(const MeasuredRun&)>& pose) {
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const std::string name(1, "xyz"[axis]);
        m.push_back({prefix + "_" + name + "_m", what + ": " + name, "m", 6, false,
                     [pose, axis](const MeasuredRun& r) { return Value(pose(r).first[axis]); }});
    }
    m.push_back({prefix + "_heading_rad", what + ": heading", "rad", 6, false,
                 [pose](const MeasuredRun& r) { return Value(pose(r).second); }});
}

}  // namespace runner
