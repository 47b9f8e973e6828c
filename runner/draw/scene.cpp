#include "draw/scene.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

#include "pucksim/light_field.hpp"

namespace runner {
namespace {

using pucksim::Frame;
using pucksim::Outline;
using pucksim::PlanePoint;
using pucksim::Vec3;

// The closed boundary of an outline on the ground plane.
std::vector<Point> boundary(const Outline& outline, Frame frame) {
    const auto at = [frame](double u, double v) {
        return ground(pucksim::to_world({u, v}, 0.0, frame), frame);
    };
    std::vector<Point> points;
    const PlanePoint c = outline.centre;
    if (outline.shape == Outline::Shape::circle) {
        for (int i = 0; i <= 72; ++i) {
            const double t = i * 2 * std::numbers::pi / 72;
            points.push_back(
                at(c.u + outline.halfLength * std::cos(t), c.v + outline.halfLength * std::sin(t)));
        }
        return points;
    }
    const double cs = std::cos(outline.yaw);
    const double sn = std::sin(outline.yaw);
    for (const auto& [sa, sb] : {std::pair{1, 1}, {-1, 1}, {-1, -1}, {1, -1}, {1, 1}}) {
        const double a = sa * outline.halfLength;
        const double b = sb * outline.halfWidth;
        points.push_back(at(c.u + cs * a - sn * b, c.v + sn * a + cs * b));
    }
    return points;
}

// The longer side of the light's grid, in cells.
constexpr int gridCells = 100;

// The box the light is sampled over: the floors'; without a floor, half a metre round the
// lights and robots.
std::pair<Point, Point> field_box(const Scene& scene, const pucksim::WorldDescription& world) {
    Point low{INFINITY, INFINITY};
    Point high{-INFINITY, -INFINITY};
    const auto add = [&](Point p) {
        low = {std::min(low.across, p.across), std::min(low.up, p.up)};
        high = {std::max(high.across, p.across), std::max(high.up, p.up)};
    };
    for (const auto& wall : scene.walls) {
        std::for_each(wall.begin(), wall.end(), add);
    }
    if (scene.walls.empty()) {
        std::for_each(scene.lights.begin(), scene.lights.end(), add);
        for (const auto& robot : world.robots) {
            add(ground(robot.translation, world.frame));
        }
        low = {low.across - 0.5, low.up - 0.5};
        high = {high.across + 0.5, high.up + 0.5};
    }
    return {low, high};
}

LightGrid light_grid(const Scene& scene, const pucksim::WorldDescription& world,
                     const pucksim::Robot* controlled) {
    const pucksim::LightField field(world);
    LightGrid grid;
    if (field.dark()) {
        return grid;
    }
    std::tie(grid.low, grid.high) = field_box(scene, world);
    const double width = grid.high.across - grid.low.across;
    const double depth = grid.high.up - grid.low.up;
    if (!(std::max(width, depth) > 0.0)) {
        return {};
    }
    const auto cells = [](double side, double longer) {
        return std::max(1, static_cast<int>(std::lround(gridCells * side / longer)));
    };
    grid.columns = cells(width, std::max(width, depth));
    grid.rows = cells(depth, std::max(width, depth));
    const pucksim::Robot& robot = controlled != nullptr ? *controlled : world.robots.front();
    grid.height =
        pucksim::height_of(robot.translation, world.frame) + pucksim::epuck::lightSensorHeight;
    for (int row = 0; row < grid.rows; ++row) {
        for (int column = 0; column < grid.columns; ++column) {
            grid.values.push_back(
                field.facing_each(world_point(grid.centre(column, row), grid.height, world.frame)));
        }
    }
    return grid;
}

// The looks of an arena the world gives none: its floor's colour and its walls'.
struct DefaultLooks {
    Vec3 floor;
    Vec3 wall;
};

const DefaultLooks& default_looks() {
    static const DefaultLooks looks = [] {
        const auto world = pucksim::parse_world_file(
            "#VRML_SIM R2023b utf8\nRectangleArena { }\nE-puck { }\n", "<default looks>");
        DefaultLooks made{world.grounds.front().surface.color, {}};
        for (const auto& obstacle : world.obstacles) {
            if (obstacle.kind == pucksim::Obstacle::Kind::wall) {
                made.wall = obstacle.surface.color;
            }
        }
        return made;
    }();
    return looks;
}

bool painted(const pucksim::Ground& ground) {
    const bool textured = ground.texture && ground.texture->width > 0 && ground.texture->height > 0;
    return textured || ground.surface.color != default_looks().floor;
}

// The longer side of a floor's picture, in pixels: a millimetre or two on an e-puck's arena.
constexpr int floorPixels = 512;

unsigned char byte_of(double share) {
    return static_cast<unsigned char>(std::lround(255 * std::clamp(share, 0.0, 1.0)));
}

// One picture over the painted floors, each pixel the colour of the floor on top there, as
// the reader lays it: a default floor on top leaves the pixel clear.
std::vector<FloorImage> floor_images(const pucksim::WorldDescription& world,
                                     const std::vector<std::vector<Point>>& outlines) {
    Point low{INFINITY, INFINITY};
    Point high{-INFINITY, -INFINITY};
    // Each floor alone, so that the one on top at a point is known.
    std::vector<pucksim::WorldDescription> alone(world.grounds.size());
    std::vector<bool> drawn(world.grounds.size());
    for (std::size_t i = 0; i < world.grounds.size(); ++i) {
        alone[i].frame = world.frame;
        alone[i].grounds = {world.grounds[i]};
        drawn[i] = painted(world.grounds[i]);
        if (drawn[i]) {
            for (const Point& p : outlines[i]) {
                low = {std::min(low.across, p.across), std::min(low.up, p.up)};
                high = {std::max(high.across, p.across), std::max(high.up, p.up)};
            }
        }
    }
    const double width = high.across - low.across;
    const double depth = high.up - low.up;
    if (!(std::max(width, depth) > 0.0)) {
        return {};
    }
    const auto pixels = [longer = std::max(width, depth)](double side) {
        return std::max(1, static_cast<int>(std::lround(floorPixels * side / longer)));
    };
    FloorImage image{low, high, pixels(width), pixels(depth), {}};
    image.rgba.assign(
        static_cast<std::size_t>(image.columns) * static_cast<std::size_t>(image.rows) * 4, 0);
    auto pixel = image.rgba.begin();
    for (int row = 0; row < image.rows; ++row) {
        for (int column = 0; column < image.columns; ++column, pixel += 4) {
            const PlanePoint at = pucksim::to_plane(
                world_point(image.centre(column, row), 0.0, world.frame), world.frame);
            for (std::size_t i = alone.size(); i-- > 0;) {
                if (const auto surface = pucksim::floor_surface_at(alone[i], at)) {
                    if (drawn[i]) {
                        const Vec3& c = surface->color;
                        pixel[0] = byte_of(c[0]);
                        pixel[1] = byte_of(c[1]);
                        pixel[2] = byte_of(c[2]);
                        pixel[3] = 255;
                    }
                    break;
                }
            }
        }
    }
    return {std::move(image)};
}

// The centre of cell (column, row) of `columns` by `rows` between `low` and `high`, rows
// from the top.
Point cell_centre(Point low, Point high, int columns, int rows, int column, int row) {
    return {low.across + (column + 0.5) * (high.across - low.across) / columns,
            high.up - (row + 0.5) * (high.up - low.up) / rows};
}

}  // namespace

Point FloorImage::centre(int column, int row) const {
    return cell_centre(low, high, columns, rows, column, row);
}

Point LightGrid::centre(int column, int row) const {
    return cell_centre(low, high, columns, rows, column, row);
}

Vec3 world_point(Point p, double height, Frame frame) {
    return frame == Frame::enu ? Vec3{p.across, p.up, height} : Vec3{p.up, height, p.across};
}

// A y-up world (NUE: x north, z east; EUN: x east, z north) is seen from above with z
// across and x up, which keeps the picture unmirrored.
Point ground(const Vec3& p, Frame frame) {
    return frame == Frame::enu ? Point{p[0], p[1]} : Point{p[2], p[0]};
}

double picture_angle(double heading, Frame frame) {
    // A y-up world: heading 0 faces +x, which is the picture's up.
    return frame == Frame::enu ? heading : heading + std::numbers::pi / 2;
}

Scene scene_of(const pucksim::WorldDescription& world, const pucksim::Robot* controlled) {
    const Frame frame = world.frame;
    Scene scene;
    scene.acrossLabel = frame == Frame::enu ? "x (m)" : "z (m)";
    scene.upLabel = frame == Frame::enu ? "y (m)" : "x (m)";
    // An arena's floor outline stands for its walls, which stand just outside it.
    for (const auto& floor : world.grounds) {
        scene.walls.push_back(boundary(floor.outline, frame));
    }
    for (const auto& obstacle : world.obstacles) {
        const Vec3& colour = obstacle.surface.color;
        for (const Outline& part : obstacle.parts) {
            if (obstacle.kind == pucksim::Obstacle::Kind::object) {
                scene.blocks.push_back(boundary(part, frame));
                scene.blockColours.push_back(colour);
            } else if (colour != default_looks().wall) {
                scene.paintedWalls.push_back({boundary(part, frame), colour});
            }
        }
    }
    scene.floors = floor_images(world, scene.walls);
    for (const auto& light : world.pointLights) {
        scene.lights.push_back(ground(light.location, frame));
    }
    for (const auto& light : world.spotLights) {
        scene.lights.push_back(ground(light.location, frame));
    }
    for (const auto& robot : world.robots) {
        if (&robot != controlled) {
            scene.robots.push_back({ground(robot.translation, frame),
                                    picture_angle(robot.heading, frame), robot.name});
        }
    }
    scene.light = light_grid(scene, world, controlled);
    return scene;
}

}  // namespace runner
