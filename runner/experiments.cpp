/*
 * Holds the fixed table of experiments and looks things up in it. experiments() gives the whole
 * table as a view, find_experiment() searches it by controller name, and world_path() joins an
 * entry's world to a data directory. The table is a compile-time constant, so the views and
 * pointers handed out stay valid for the whole program and can be read from several threads
 * without a lock.
 */
#include "experiments.hpp"

#include <array>

namespace runner {
namespace {

// The size is part of the type: a ninth entry needs the 8 raised, and fewer than 8 would leave
// entries with empty names at the end.
constexpr std::array<Experiment, 8> all = {{
    {"vehicle_divisive", "worlds/vehicle_divisive.wbt", "Tavrel_Test_5a.m", "AA", 2,
     ExperimentKind::vehicle,
     "divisive interneurons, uncrossed wheels: turns towards the light and stops near it",
     "closest_m"},
    {"vehicle_subtractive", "worlds/vehicle_subtractive.wbt", "Tavrel_Test_5.m", "A", 2,
     ExperimentKind::vehicle,
     "subtractive interneurons, crossed wheels: turns away from the side of the light",
     "closest_m"},
    {"vehicle_crossed", "worlds/vehicle_crossed.wbt", "Tavrel_Test_2.m", "A", 2,
     ExperimentKind::vehicle,
     "sensory neurons straight to crossed motors: turns towards the light, faster as it nears",
     "closest_m"},
    {"light_survey", "worlds/light_survey.wbt", "Tavrel_Test_2.m", "A", 2, ExperimentKind::survey,
     "drives straight past a light and records the sensor response against position",
     "left_lowest"},
    {"arc_ratio", "worlds/arc_ratio.wbt", "Robot.m", "A", 2, ExperimentKind::odometry,
     "quarter circle of 0.3 m under wheel-count ratio control; perceived against true path",
     "position_error_m"},
    {"arc_estimate", "worlds/arc_estimate.wbt", "Robot.m", "A", 1, ExperimentKind::odometry,
     "open-loop quarter circle; estimates the arc driven and prints corrected targets",
     "position_error_m"},
    {"line_counts", "worlds/line_counts.wbt", "Robot.m", "A", 1, ExperimentKind::odometry,
     "straight run stopped after 1939 encoder counts; perceived against true distance",
     "position_error_m"},
    {"line_angle", "worlds/line_angle.wbt", "Robot.m", "A", 1, ExperimentKind::odometry,
     "straight run stopped at 0.5 m of wheel angle times radius; perceived against true",
     "position_error_m"},
}};

}  // namespace

std::span<const Experiment> experiments() {
    return all;
}

// The table's worlds must stay relative: joined to an absolute path, the / operator would drop
// dataDir.
std::filesystem::path world_path(const Experiment& e, const std::filesystem::path& dataDir) {
    return dataDir / e.world;
}

// The match is exact and case-sensitive; of two entries with the same name, the first would win.
const Experiment* find_experiment(std::string_view controller) {
    for (const auto& experiment : all) {
        if (experiment.controller == controller) {
            return &experiment;
        }
    }
    return nullptr;
}

}  // namespace runner
