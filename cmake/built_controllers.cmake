# pucksim_built_controllers_header(DIR)
#   DIR/built_controllers.hpp: the controllers the build makes, against which
#   runner/experiments.cpp checks its table when it is compiled: a controller without a
#   row, or a row without a controller, does not build. Called after every controller is
#   added (by the runner's build and the lab's).
function(pucksim_built_controllers_header dir)
    get_property(built_controllers GLOBAL PROPERTY PUCKSIM_CONTROLLERS)
    list(LENGTH built_controllers built_count)
    list(JOIN built_controllers "\", \"" built_names)
    file(CONFIGURE OUTPUT ${dir}/built_controllers.hpp @ONLY CONTENT
"// Made by cmake/built_controllers.cmake: the controllers that pucksim_add_controller adds.
#pragma once

#include <array>
#include <string_view>

namespace runner {

inline constexpr std::array<std::string_view, @built_count@> builtControllers = {\"@built_names@\"};

}  // namespace runner
")
endfunction()
