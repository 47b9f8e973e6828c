/*
 * Keeps the table of shipped experiments and answers questions about one: how its controller
 * starts, what it is called and where its world lies. The table is a compile-time constant,
 * checked against the list of controllers the build makes, so a mismatch stops the build rather
 * than a run. Lookups hand out views of and pointers into that table. An Experiment whose `own` is
 * set comes from elsewhere, since no row sets it, and the functions that start or name a
 * controller then answer from `own` instead of the row's fields.
 */
#include "common/experiments.hpp"

#include <algorithm>
#include <array>

#include "built_controllers.hpp"  // made by runner/CMakeLists.txt
#include "common/installed_files.hpp"

namespace runner {
namespace {

using enum ExperimentKind;

// In the order `list` prints them. A new experiment: its row here, its folder with a
// CMakeLists.txt that adds its controller, its world in worlds/ (docs/controllers.md).
constexpr std::array all = {
    Experiment{.controller = "vehicle_divisive",
               .world = "worlds/vehicle_divisive.wbt",
               .log = "Tavrel_Test_5a.m",
               .kind = vehicle,
               .shows = "divisive interneurons, uncrossed wheels: turns towards the light and "
                        "stops near it",
               .sweepMeasure = "closest_m"},
    Experiment{.controller = "vehicle_subtractive",
               .world = "worlds/vehicle_subtractive.wbt",
               .log = "Tavrel_Test_5.m",
               .kind = vehicle,
               .shows = "subtractive interneurons, crossed wheels: turns away from the side of "
                        "the light",
               .sweepMeasure = "closest_m"},
    Experiment{.controller = "vehicle_crossed",
               .world = "worlds/vehicle_crossed.wbt",
               .log = "Tavrel_Test_2.m",
               .kind = vehicle,
               .shows = "sensory neurons straight to crossed motors: turns towards the light, "
                        "faster as it nears",
               .sweepMeasure = "closest_m"},
    Experiment{.controller = "light_survey",
               .world = "worlds/light_survey.wbt",
               .log = "Tavrel_Test_2.m",
               .kind = survey,
               .shows = "drives straight past a light and records the sensor response against "
                        "position",
               .sweepMeasure = "left_lowest"},
    Experiment{.controller = "arc_ratio",
               .world = "worlds/arc_ratio.wbt",
               .log = "Robot.m",
               .kind = arc,
               .shows = "quarter circle of 0.3 m under wheel-count ratio control; perceived "
                        "against true path",
               .sweepMeasure = "position_error_m",
               .tracedHeading = "theta"},
    Experiment{.controller = "arc_estimate",
               .world = "worlds/arc_estimate.wbt",
               .log = "Robot.m",
               .kind = arc,
               .shows = "open-loop quarter circle; estimates the arc driven and prints "
                        "corrected targets",
               .sweepMeasure = "position_error_m",
               .tracedHeading = "thetaRob",
               .printsEstimate = true},
    Experiment{.controller = "line_counts",
               .world = "worlds/line_counts.wbt",
               .log = "Robot.m",
               .kind = line,
               .shows = "straight run stopped after 1939 encoder counts; perceived against true "
                        "distance",
               .sweepMeasure = "position_error_m"},
    Experiment{.controller = "line_angle",
               .world = "worlds/line_angle.wbt",
               .log = "Robot.m",
               .kind = line,
               .shows = "straight run stopped at 0.5 m of wheel angle times radius; perceived "
                        "against true",
               .sweepMeasure = "position_error_m"},
};

// Iterator algorithms, not ranges ones: the web build's C++ library has none of the latter.
constexpr bool has_row(std::string_view controller) {
    return std::any_of(all.begin(), all.end(),
                       [&](const Experiment& e) { return e.controller == controller; });
}

// The opposite question to has_row: that one looks for a built controller in the table, this one
// for a row's controller in the build's list.
constexpr bool is_built(std::string_view controller) {
    return std::find(builtControllers.begin(), builtControllers.end(), controller) !=
           builtControllers.end();
}

// What a row says of its controller beyond its kind fits that kind.
constexpr bool fits_its_kind(const Experiment& e) {
    // The first part holds when both sides agree. arc_ratio is an arc with \"theta\", true ==
    // true; line_counts is no arc and names no heading, false == false; a line naming a heading
    // would give false == true and fail.
    return (e.kind == arc) == !e.tracedHeading.empty() && (!e.printsEstimate || e.kind == arc);
}

// With the next assertion this makes the table and the build's list hold the same names. Neither
// notices a name that stands in two rows.
static_assert(std::all_of(builtControllers.begin(), builtControllers.end(), has_row),
              "a controller the build makes (pucksim_add_controller) has no row in this table");
static_assert(std::all_of(all.begin(), all.end(),
                          [](const Experiment& e) { return is_built(e.controller); }),
              "a row of this table names a controller that no folder's CMakeLists.txt adds");
// Needed because a row that leaves out tracedHeading or printsEstimate still compiles, taking the
// defaults of an empty name and false.
static_assert(std::all_of(all.begin(), all.end(), fits_its_kind),
              "an arc names its traced heading, and only an arc does; only an arc prints an "
              "estimate");

}  // namespace

// The span refers to static storage, so it and pointers to its rows stay valid for the whole
// program.
std::span<const Experiment> experiments() {
    return all;
}

// The first word must be the program's path, because run_child passes it to posix_spawn, which
// does not search PATH. For one's own controller the words are copied unchanged; a shipped one
// gets its program's path and no arguments.
std::vector<std::string> controller_argv(const Experiment& e) {
    if (e.own != nullptr) {
        return e.own->argv;
    }
    return {controller_program(e.controller).string()};
}

// Empty for a shipped experiment. controller_child lays these over the run's settings, so a name
// that is in both takes its value from here.
std::map<std::string, std::string> controller_environment(const Experiment& e) {
    return e.own != nullptr ? e.own->environment : std::map<std::string, std::string>{};
}

// Returns a copy, so the name does not depend on how long `own` lives.
std::string controller_given(const Experiment& e) {
    return e.own != nullptr ? e.own->given : std::string(e.controller);
}

// Reads the row's world even when `own` is set. The path is only joined, not checked: \"data\" and
// arc_ratio give data/worlds/arc_ratio.wbt.
std::filesystem::path world_path(const Experiment& e, const std::filesystem::path& dataDir) {
    return dataDir / e.world;
}

// Matches the whole name, case included, and takes the first row that fits. One's own controller
// is not found here, as it has no row.
const Experiment* find_experiment(std::string_view controller) {
    const auto found = std::find_if(
        all.begin(), all.end(), [&](const Experiment& e) { return e.controller == controller; });
    // Points into the static table, so the caller must not free it and may keep it. `&*` turns the
    // iterator into a plain pointer, as an array's iterator need not be one.
    return found == all.end() ? nullptr : &*found;
}

}  // namespace runner
