// Where a robot's body may stand: the rule the sweep's drawn starts, a run's --start and
// the measures of a run's end share with the physics world.
//
// The body is the e-puck's cylinder of radius bodyRadius and height bodyHeight standing
// on its base; it stands on a floor when the whole disc lies on it.
#include <algorithm>
#include <cmath>
#include <string>

#include "pucksim/epuck.hpp"
#include "pucksim/world.hpp"

namespace pucksim {
namespace {

constexpr double bodyRadius = epuck::bodyRadius;

// `p` along the outline's heading and across it, from its centre.
PlanePoint local(PlanePoint p, const Outline& outline) {
    const double du = p.u - outline.centre.u;
    const double dv = p.v - outline.centre.v;
    const double c = std::cos(outline.yaw);
    const double s = std::sin(outline.yaw);
    return {c * du + s * dv, -s * du + c * dv};
}

// How far `p` lies outside the outline; 0 inside it.
double distance_to(const Outline& outline, PlanePoint p) {
    const PlanePoint q = local(p, outline);
    if (outline.shape == Outline::Shape::circle) {
        return std::max(std::hypot(q.u, q.v) - outline.halfLength, 0.0);
    }
    return std::hypot(std::max(std::fabs(q.u) - outline.halfLength, 0.0),
                      std::max(std::fabs(q.v) - outline.halfWidth, 0.0));
}

// How far `p` lies inside the outline, to its nearest edge; negative outside it.
double depth_in(const Outline& outline, PlanePoint p) {
    const PlanePoint q = local(p, outline);
    if (outline.shape == Outline::Shape::circle) {
        return outline.halfLength - std::hypot(q.u, q.v);
    }
    return std::min(outline.halfLength - std::fabs(q.u), outline.halfWidth - std::fabs(q.v));
}

// On a floor by at least `margin`: 0 for the centre, bodyRadius for the whole body.
bool on_a_floor(const WorldDescription& world, PlanePoint p, double margin) {
    return std::any_of(world.grounds.begin(), world.grounds.end(),
                       [&](const Ground& g) { return depth_in(g.outline, p) >= margin; });
}

double distance(PlanePoint p, PlanePoint q) {
    return std::hypot(p.u - q.u, p.v - q.v);
}

// The gap to the nearest thing in the way, and that thing.
struct Nearest {
    double gap = INFINITY;
    Blocker blocker;
};

Nearest nearest(const WorldDescription& world, const Robot& self, PlanePoint p) {
    Nearest n;
    const double base = height_of(self.translation, world.frame);
    for (const auto& obstacle : world.obstacles) {
        if (!blocks_body(obstacle, base)) {
            continue;
        }
        for (const auto& part : obstacle.parts) {
            const double gap = distance_to(part, p) - bodyRadius;
            if (gap < n.gap) {
                const auto kind = obstacle.kind == Obstacle::Kind::wall ? Blocker::Kind::wall
                                                                        : Blocker::Kind::obstacle;
                n = {gap, {kind, obstacle.node, obstacle.line}};
            }
        }
    }
    for (const auto& robot : world.robots) {
        const double gap = distance(p, to_plane(robot.translation, world.frame)) - 2 * bodyRadius;
        if (&robot != &self && gap < n.gap) {
            n = {gap, {Blocker::Kind::robot, robot.name, robot.line}};
        }
    }
    return n;
}

}  // namespace

bool blocks_body(const Obstacle& obstacle, double baseHeight) {
    return obstacle.top > baseHeight && obstacle.bottom < baseHeight + epuck::bodyHeight;
}

double clearance(const WorldDescription& world, const Robot& self, PlanePoint p) {
    return nearest(world, self, p).gap;
}

Blocker blocker_at(const WorldDescription& world, const Robot& self, PlanePoint p) {
    const bool floors = !world.grounds.empty();
    // A point that is not finite stands nowhere.
    if ((floors && !on_a_floor(world, p, 0.0)) || !std::isfinite(p.u) || !std::isfinite(p.v)) {
        return {Blocker::Kind::noFloor, {}, 0};
    }
    // An arena's walls stand just outside its floor: a body that overlaps them is in a
    // wall before it is over the edge.
    if (const Nearest n = nearest(world, self, p); n.gap < 0) {
        return n.blocker;
    }
    if (floors && !on_a_floor(world, p, bodyRadius)) {
        return {Blocker::Kind::floorEdge, {}, 0};
    }
    for (const auto& light : world.pointLights) {
        if (distance(p, to_plane(light.location, world.frame)) < bodyRadius) {
            return {Blocker::Kind::light, "PointLight", 0};
        }
    }
    return {};
}

std::string describe(const Blocker& b) {
    const std::string line = b.line > 0 ? " (line " + std::to_string(b.line) + ")" : "";
    switch (b.kind) {
        case Blocker::Kind::none:
            return "clear";
        case Blocker::Kind::noFloor:
            return "off every floor";
        case Blocker::Kind::floorEdge:
            return "over the edge of the floor";
        case Blocker::Kind::wall:
            return "inside a wall of the " + b.node + line;
        case Blocker::Kind::obstacle:
            return "inside the " + b.node + line;
        case Blocker::Kind::robot:
            return "on the robot '" + b.node + "'" + line;
        case Blocker::Kind::light:
            return "under a point light";
    }
    return {};
}

std::string refused_start(const WorldDescription& world, const Robot& self, FloorPoint start,
                          std::string_view worldShown) {
    const Blocker blocker = blocker_at(world, self, to_plane(start, world.frame));
    if (blocker.kind == Blocker::Kind::none) {
        return {};
    }
    return describe(blocker) + " of " + std::string(worldShown);
}

}  // namespace pucksim
