#include "scene_json.hpp"

namespace runner {

using nlohmann::json;

namespace {

json outlines(const std::vector<std::vector<Point>>& shapes) {
    json all = json::array();
    for (const auto& shape : shapes) {
        json outline = json::array();
        for (const auto& p : shape) {
            outline.push_back(point_json(p));
        }
        all.push_back(outline);
    }
    return all;
}

}  // namespace

json scene_json(const Scene& scene) {
    json robots = json::array();
    for (const auto& r : scene.robots) {
        robots.push_back({{"at", point_json(r.at)}, {"angle", r.angle}, {"name", r.name}});
    }
    json lights = json::array();
    for (const auto& l : scene.lights) {
        lights.push_back(point_json(l));
    }
    return {{"acrossLabel", scene.acrossLabel},
            {"upLabel", scene.upLabel},
            {"walls", outlines(scene.walls)},
            {"blocks", outlines(scene.blocks)},
            {"lights", lights},
            {"robots", robots},
            {"robotRadius", scene.robotRadius}};
}

json point_json(const Point& p) {
    return json::array({p.across, p.up});
}

}  // namespace runner
