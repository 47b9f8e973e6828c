#include "scene.hpp"

#include <cmath>
#include <numbers>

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
        // Steps of 5 degrees. i runs to 72 inclusive, so the 73rd point falls on the first again,
        // up to rounding, and closes the line. A circle's radius is its halfLength.
        for (int i = 0; i <= 72; ++i) {
            const double t = i * 2 * std::numbers::pi / 72;
            points.push_back(
                at(c.u + outline.halfLength * std::cos(t), c.v + outline.halfLength * std::sin(t)));
        }
        return points;
    }
    const double cs = std::cos(outline.yaw);
    const double sn = std::sin(outline.yaw);
    // The first corner comes again at the end to close the outline. With yaw 0, halfLength 2 and
    // halfWidth 1 the offsets from the centre are (2, 1), (-2, 1), (-2, -1), (2, -1), (2, 1).
    for (const auto& [sa, sb] : {std::pair{1, 1}, {-1, 1}, {-1, -1}, {1, -1}, {1, 1}}) {
        const double a = sa * outline.halfLength;
        const double b = sb * outline.halfWidth;
        points.push_back(at(c.u + cs * a - sn * b, c.v + sn * a + cs * b));
    }
    return points;
}

}  // namespace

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
        if (obstacle.kind == pucksim::Obstacle::Kind::object) {
            for (const Outline& part : obstacle.parts) {
                scene.blocks.push_back(boundary(part, frame));
            }
        }
    }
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
    return scene;
}

}  // namespace runner
