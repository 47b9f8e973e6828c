// What the measures of each kind are worked out with: measures.cpp chooses among the
// lists that vehicle_measures.cpp, survey_measures.cpp, odometry_measures.cpp and
// own_measures.cpp make.
#pragma once

#include <cmath>
#include <numbers>

#include "measures/measures.hpp"

namespace runner {

using Value = std::optional<double>;

inline double wrapped(double angle) {
    return std::remainder(angle, 2 * std::numbers::pi);
}

inline const std::vector<TrackPoint>& track_of(const MeasuredRun& run) {
    return run.files.track.points;
}

// The simulated time over which a step began with the body pressed against a wall, an
// object or another robot (within pressedGap of it).
Value time_pressed(const MeasuredRun& run);
// The column of that time, which every kind has.
Measure pressed_measure(bool inSummary);

// Four columns of a pose: x, y, z and heading.
void add_pose(std::vector<Measure>& m, const std::string& prefix, const std::string& what,
              const std::function<std::pair<pucksim::Vec3, double>(const MeasuredRun&)>& pose);

std::vector<Measure> vehicle_measures();
std::vector<Measure> survey_measures();
// With `estimate`, also the arc it prints that it estimates it drove.
std::vector<Measure> odometry_measures(bool estimate);
// A controller of one's own: what fits any run.
std::vector<Measure> own_measures();

}  // namespace runner
