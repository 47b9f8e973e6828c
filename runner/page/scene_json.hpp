// The world seen from above (a Scene) as the pages' data gives it: every shape a list of
// [across, up] points in metres.
#pragma once

#include <nlohmann/json.hpp>

#include "draw/scene.hpp"

namespace runner {

nlohmann::json point_json(const Point& p);
// Walls and lights; the blocks and their colours ("#rrggbb", as the blocks), the walls of a
// colour of their own as {outline, colour}; the robots not controlled as {at, angle, name};
// the body's radius.
nlohmann::json scene_json(const Scene& scene);

// The painted floors' pictures, each {columns, rows, low, high, png}: the pixels as a PNG
// data URL, the top row the highest up.
nlohmann::json floor_images_json(const std::vector<FloorImage>& images);

// The light over the floor in a byte a cell, in base64 ("codes"): 0 where no light reaches,
// else k from 1 to 255 for least (most / least)^((k - 1) / 254), a log scale from "least"
// (no less than a ten-thousandth of "most") to "most", the brightest finite cell. Null when
// no light is on.
nlohmann::json light_field_json(const LightGrid& grid);

}  // namespace runner
