// The measures of a controller of one's own, which fit any run: how far it drove, where it
// ended, how long it was pressed against a wall or an object, and how near it came to
// each light.
#include <algorithm>
#include <string>

#include "measures/measure_kinds.hpp"
#include "pucksim/portable.hpp"

namespace runner {
namespace {

using pucksim::PlanePoint;
using pucksim::to_plane;

// The lights a run is measured against, in file order: so many columns, empty where the
// world has fewer.
constexpr std::size_t measuredLights = 3;

Value distance_driven(const MeasuredRun& run) {
    double total = 0.0;
    const auto& track = track_of(run);
    for (std::size_t i = 1; i < track.size(); ++i) {
        const PlanePoint a = to_plane(track[i - 1].position, run.world.frame);
        const PlanePoint b = to_plane(track[i].position, run.world.frame);
        total += pucksim::portable::hypot(b.u - a.u, b.v - a.v);
    }
    return total;
}

// The world's lights that shine from a place: point and spot lights, in file order.
std::vector<pucksim::Vec3> light_places(const pucksim::WorldDescription& world) {
    std::vector<pucksim::Vec3> places;
    for (const auto& light : world.pointLights) {
        places.push_back(light.location);
    }
    for (const auto& light : world.spotLights) {
        places.push_back(light.location);
    }
    return places;
}

Value closest_to_light(const MeasuredRun& run, std::size_t index) {
    const auto places = light_places(run.world);
    if (index >= places.size()) {
        return std::nullopt;
    }
    const PlanePoint light = to_plane(places[index], run.world.frame);
    Value closest;
    for (const auto& point : track_of(run)) {
        const PlanePoint p = to_plane(point.position, run.world.frame);
        const double d = pucksim::portable::hypot(p.u - light.u, p.v - light.v);
        closest = closest ? std::min(*closest, d) : d;
    }
    return closest;
}

}  // namespace

std::vector<Measure> own_measures() {
    std::vector<Measure> m = {
        {"distance_m", "distance driven: the length of its path on the floor", "m", 4, true,
         distance_driven},
        pressed_measure(true),
    };
    add_pose(m, "end", "pose at the end", [](const MeasuredRun& r) {
        return std::pair{track_of(r).back().position, track_of(r).back().heading};
    });
    for (std::size_t i = 0; i < measuredLights; ++i) {
        const std::string n = std::to_string(i + 1);
        m.push_back({"light" + n + "_closest_m",
                     "closest approach on the floor to the world's light " + n +
                         " (point and spot lights in file order)",
                     "m", 4, i == 0, [i](const MeasuredRun& r) { return closest_to_light(r, i); }});
    }
    return m;
}

}  // namespace runner
