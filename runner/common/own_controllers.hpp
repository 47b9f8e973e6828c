// A controller of one's own, found as the simulator's project layout has it: a world in
// PROJECT/worlds/ whose robot names NAME runs PROJECT/controllers/NAME/, which holds
// NAME.c or NAME.cpp (with the other sources of that folder), NAME.py, or a program NAME.
// C and C++ are compiled against our headers and library into a cache, again only when a
// source has changed; Python runs with python3 and our `controller` package.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/experiments.hpp"

namespace runner {

// What a command line named: an experiment, a controller file or folder of one's own, or
// nothing, when the world's robot names its controller. `world` is the --world given, if
// any; `say` shows progress (a compile). Throws UsageError for a name that is none of
// these, RunnerError for a controller that cannot be found or built (with the compiler's
// own words).
const Experiment& resolve_controller(std::string_view given,
                                     const std::optional<std::filesystem::path>& world,
                                     const std::function<void(const std::string&)>& say = {});

// The controller a robot of the world at `world` names by `name` (its controller field):
// an experiment, or PROJECT/controllers/NAME/ built. Throws RunnerError for "<none>",
// "<extern>", none at all, or a folder that is not there.
const Experiment& controller_of_robot(const std::string& name, const std::filesystem::path& world,
                                      const std::function<void(const std::string&)>& say = {});

// The controller the first robot of the world at `world` names, as its field gives it.
std::string controller_named_in(const std::filesystem::path& world);

// Where builds of controllers are kept: $PUCKSIM_CACHE, else $XDG_CACHE_HOME/pucksim, else
// ~/.cache/pucksim.
std::filesystem::path controller_cache();

}  // namespace runner
