/*
 * Flattens a 3-D world into the 2-D outlines and points that the pictures draw. scene_of walks the
 * world's objects; rectangle turns and moves corners in 3-D through rotate, and ground then drops
 * the vertical axis. The frame decides which axes are the ground, so one frame value has to be
 * used throughout a scene.
 */
#include "scene.hpp"

#include <cmath>

namespace runner {
namespace {

using pucksim::Frame;
using pucksim::Rotation;
using pucksim::Vec3;

// Rodrigues' formula, v cos + (k x v) sin + k (k.v)(1 - cos), with k the axis made unit length. A
// quarter turn about z takes (1, 0, 0) to (0, 1, 0).
Vec3 rotate(const Rotation& r, const Vec3& v) {
    const double n =
        std::sqrt(r.axis[0] * r.axis[0] + r.axis[1] * r.axis[1] + r.axis[2] * r.axis[2]);
    // An axis of length zero names no direction; the vector stays as it is instead of being
    // divided by zero.
    if (n == 0.0) {
        return v;
    }
    const Vec3 k{r.axis[0] / n, r.axis[1] / n, r.axis[2] / n};
    const double c = std::cos(r.angle);
    const double s = std::sin(r.angle);
    const double dot = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    const Vec3 cross{k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2],
                     k[0] * v[1] - k[1] * v[0]};
    Vec3 out{};
    for (int i = 0; i < 3; ++i) {
        out[i] = v[i] * c + cross[i] * s + k[i] * dot * (1 - c);
    }
    return out;
}

// The closed outline of a rectangle of half sizes (a, b) along the frame's two ground
// axes, turned by `rotation` and moved to `centre`.
std::vector<Point> rectangle(const Vec3& centre, const Rotation& rotation, double a, double b,
                             Frame frame) {
    std::vector<Point> corners;
    // The first corner comes again as the fifth, which closes the outline.
    for (const auto& [sa, sb] : {std::pair{1, 1}, {-1, 1}, {-1, -1}, {1, -1}, {1, 1}}) {
        Vec3 local = frame == Frame::enu ? Vec3{sa * a, sb * b, 0.0} : Vec3{sa * a, 0.0, sb * b};
        const Vec3 turned = rotate(rotation, local);
        corners.push_back(
            ground({centre[0] + turned[0], centre[1] + turned[1], centre[2] + turned[2]}, frame));
    }
    return corners;
}

}  // namespace

Point ground(const Vec3& p, Frame frame) {
    // ENU draws x across and y up. NUE has y vertical, so z goes across and x up: (1, 2, 3)
    // becomes (3, 1).
    return frame == Frame::enu ? Point{p[0], p[1]} : Point{p[2], p[0]};
}

double picture_angle(double heading, Frame frame) {
    // NUE: heading 0 faces +x, which is the picture's up.
    return frame == Frame::enu ? heading : heading + M_PI / 2;
}

Scene scene_of(const pucksim::WorldDescription& world, const Vec3* controlled) {
    const Frame frame = world.frame;
    Scene scene;
    scene.acrossLabel = frame == Frame::enu ? "x (m)" : "z (m)";
    scene.upLabel = frame == Frame::enu ? "y (m)" : "x (m)";
    for (const auto& arena : world.arenas) {
        scene.walls.push_back(rectangle(arena.translation, arena.rotation, arena.floorSize[0] / 2,
                                        arena.floorSize[1] / 2, frame));
    }
    for (const auto& box : world.boxes) {
        // The box's second ground size is y in ENU and z in NUE; the remaining one is its height.
        const double b = (frame == Frame::enu ? box.size[1] : box.size[2]) / 2;
        scene.blocks.push_back(rectangle(box.translation, box.rotation, box.size[0] / 2, b, frame));
    }
    for (const auto& light : world.pointLights) {
        scene.lights.push_back(ground(light.location, frame));
    }
    for (const auto& robot : world.robots) {
        // The controlled robot is known by its position, to within a micrometre if units are
        // metres, and left out. With a null pointer all robots are drawn.
        if (controlled != nullptr && std::hypot(robot.translation[0] - (*controlled)[0],
                                                robot.translation[1] - (*controlled)[1],
                                                robot.translation[2] - (*controlled)[2]) < 1e-6) {
            continue;
        }
        scene.robots.push_back({ground(robot.translation, frame),
                                picture_angle(pucksim::heading_of(robot.rotation, frame), frame),
                                robot.name});
    }
    return scene;
}

}  // namespace runner
