/*
 * Turns the drawn scene, the light grid and the floor pictures into JSON for the page. Shapes and
 * positions go through point_json, so all share one order of axes. Bulky parts are made into
 * base64 text: floor pictures as PNG data URLs, the light grid as one byte a cell on a logarithmic
 * scale whose ends are sent along with it.
 */
#include "page/scene_json.hpp"

#include <algorithm>
#include <cmath>

#include "page/page_pack.hpp"

namespace runner {

using nlohmann::json;

namespace {

json outline_json(const std::vector<Point>& shape) {
    // Starts as an array, not a default json, so that a shape without points is written as [] and
    // not null.
    json outline = json::array();
    for (const auto& p : shape) {
        outline.push_back(point_json(p));
    }
    return outline;
}

json outlines(const std::vector<std::vector<Point>>& shapes) {
    json all = json::array();
    for (const auto& shape : shapes) {
        all.push_back(outline_json(shape));
    }
    return all;
}

// The darkest shade of the map is this share of its brightest, so that the light's fall
// off stays in view far from it.
constexpr double faintest = 1e-4;
// Code 0 is kept for cells without light, so the lit ones run from 1 to 1 + 254 = 255 and fit a
// byte.
constexpr int shades = 254;

// The range of the cells that some light reaches and none is infinitely bright.
std::pair<double, double> range_of(const std::vector<double>& values) {
    // When no cell counts, `most` stays 0, which is how light_field_json knows there is nothing to
    // draw.
    double least = INFINITY;
    double most = 0.0;
    for (const double v : values) {
        if (v > 0.0 && std::isfinite(v)) {
            least = std::min(least, v);
            most = std::max(most, v);
        }
    }
    // With a brightest cell of 50 and a faintest of 0.0001, the lower end is raised to 50 * 1e-4 =
    // 0.005.
    return {std::max(least, most * faintest), most};
}

char code_of(double value, double least, double most) {
    // Written as a negation so that NaN gets code 0 as well.
    if (!(value > 0.0)) {
        return 0;
    }
    // Between 1 and 100 a value of 10 has share 0.5 and code 1 + 127 = 128. Cells below `least`
    // are clamped to 1 and infinite ones to 255; when all lit cells are equal the share is 1,
    // which avoids dividing by log 1 = 0.
    const double share = most > least ? std::log(value / least) / std::log(most / least) : 1.0;
    return static_cast<char>(1 + std::lround(shades * std::clamp(share, 0.0, 1.0)));
}

// "#rrggbb", as a canvas takes a colour.
std::string colour_text(const pucksim::Vec3& colour) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text = "#";
    for (const double share : colour) {
        // Shares outside 0 to 1 are clamped, which keeps both digit lookups in range: 0.5 rounds
        // to 128 and is written "80".
        const long byte = std::lround(255 * std::clamp(share, 0.0, 1.0));
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

}  // namespace

json floor_images_json(const std::vector<FloorImage>& images) {
    json all = json::array();
    for (const auto& image : images) {
        // png throws when the pixel bytes do not match columns times rows, so one bad picture
        // stops the whole list.
        const std::string file = png(image.rgba, image.columns, image.rows);
        all.push_back({{"columns", image.columns},
                       {"rows", image.rows},
                       {"low", point_json(image.low)},
                       {"high", point_json(image.high)},
                       {"png", "data:image/png;base64," + base64(file)}});
    }
    return all;
}

json light_field_json(const LightGrid& grid) {
    const auto [least, most] = range_of(grid.values);
    // A grid that is empty, dark, or lit by infinite values alone gives null in place of an
    // object.
    if (grid.values.empty() || !(most > 0.0)) {
        return nullptr;
    }
    std::string codes;
    codes.reserve(grid.values.size());
    for (const double v : grid.values) {
        codes.push_back(code_of(v, least, most));
    }
    return {{"columns", grid.columns},
            {"rows", grid.rows},
            {"low", point_json(grid.low)},
            {"high", point_json(grid.high)},
            {"height", grid.height},
            {"scale", "log"},
            {"least", least},
            {"most", most},
            {"codes", base64(codes)}};
}

json scene_json(const Scene& scene) {
    json robots = json::array();
    for (const auto& r : scene.robots) {
        robots.push_back({{"at", point_json(r.at)}, {"angle", r.angle}, {"name", r.name}});
    }
    json lights = json::array();
    for (const auto& l : scene.lights) {
        lights.push_back(point_json(l));
    }
    json blockColours = json::array();
    for (const auto& c : scene.blockColours) {
        blockColours.push_back(colour_text(c));
    }
    json paintedWalls = json::array();
    for (const auto& w : scene.paintedWalls) {
        paintedWalls.push_back(
            {{"outline", outline_json(w.outline)}, {"colour", colour_text(w.colour)}});
    }
    return {{"acrossLabel", scene.acrossLabel},
            {"upLabel", scene.upLabel},
            {"walls", outlines(scene.walls)},
            {"blocks", outlines(scene.blocks)},
            {"blockColours", blockColours},
            {"paintedWalls", paintedWalls},
            {"lights", lights},
            {"robots", robots},
            {"robotRadius", scene.robotRadius}};
}

// Across comes first, then up. Outlines, lights, robots and the corners of grids and pictures all
// rely on this order, so a change here moves them together.
json point_json(const Point& p) {
    return json::array({p.across, p.up});
}

}  // namespace runner
