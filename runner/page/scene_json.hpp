// The world seen from above (a Scene) as the pages' data gives it: every shape a list of
// [across, up] points in metres.
#pragma once

#include <nlohmann/json.hpp>

#include "scene.hpp"

namespace runner {

nlohmann::json point_json(const Point& p);
// Walls and lights; the robots not controlled as {at, angle, name}; the body's radius.
nlohmann::json scene_json(const Scene& scene);

}  // namespace runner
