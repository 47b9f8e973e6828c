// What a robot can run into or stand on: arenas and floors, the objects of the simulator's
// library, and any Solid by its bounding object.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "node_reader.hpp"

namespace pucksim {

using std::numbers::pi;

// The children are read with this node's pose as their parent, so a solid nested in this one
// becomes an obstacle of its own.
void NodeReader::solid_node(const Node& node, const Affine& parent) {
    const Affine pose = parent * fields_.local_pose(node);
    solid(node, pose, true);
    children(node, pose);
}

// Without a boundingObject the footprint stays empty and add_obstacle adds nothing. When
// massFromPhysics is false the mass is 0, whatever the physics field says.
void NodeReader::solid(const Node& node, const Affine& pose, bool massFromPhysics) {
    Footprint f;
    if (const Field* bounding = node.field("boundingObject")) {
        // Has to run before mass_of, which may need the volume gathered here.
        lay_out(bounding->value, pose, world_.frame, fields_, f);
    }
    const double mass = massFromPhysics ? mass_of(node, f) : 0.0;
    add_obstacle(node, f, mass, Obstacle::Kind::object);
}

// The mass of a library object's `physics` field: given, or its density times the volume
// of its bounding object; 0 without one.
double NodeReader::mass_of(const Node& node, const Footprint& footprint) const {
    const NodeRef* physics = fields_.typed<NodeRef>(node, "physics", "a Physics node");
    if (physics == nullptr || !*physics) {
        return 0.0;
    }
    const Node& p = **physics;
    // The default of -1 stands for a mass not given. Any mass of 0 or less falls through to the
    // density: at the default 1000, a volume of 0.002 gives a mass of 2.
    const double mass = fields_.number(p, "mass", -1, -1e300, "a number");
    if (mass > 0) {
        return mass;
    }
    const double density = fields_.number(p, "density", 1000, -1e300, "a number");
    return density > 0 ? density * footprint.volume : 0.0;
}

// An object of the library whose bounding object is its own: laid, or tilted.
void NodeReader::library_solid(const Node& node, bool laid, const Footprint& f, double mass) {
    if (!laid) {
        warn_tilted(node);
    }
    add_obstacle(node, f, mass, Obstacle::Kind::object);
}

void NodeReader::warn_tilted(const Node& node) {
    warn(node.at.line, node.type +
                           " is tilted, so its footprint on the floor is not one the 2D "
                           "physics can hold; the run goes on, and the robot passes through it");
}

// Obstacles from solids, library objects and arena walls all pass through here, so the checks on
// reach and mass are made in one place.
void NodeReader::add_obstacle(const Node& node, const Footprint& f, double mass,
                              Obstacle::Kind kind) {
    if (!f.unmodelled.empty()) {
        warn(node.at.line, node.type + ": its boundingObject holds " + f.unmodelled +
                               "; the run goes on, and the robot passes through that part");
    }
    // Comes after the warning, so an object with no part that can be modelled is still reported,
    // though no obstacle is stored for it.
    if (f.parts.empty()) {
        return;
    }
    for (const Outline& part : f.parts) {
        within_reach(node, part);
    }
    // The two heights are packed into one vector so that the check used for positions covers both.
    within_reach(node, "height", {f.bottom, f.top, 0.0});
    // Finite inputs can still overflow when multiplied: a density of 1e308 and a volume of 100
    // give infinity.
    if (!std::isfinite(mass)) {
        fields_.fail_at(node.at, node.type +
                                     ": its mass is beyond the largest number; expected a "
                                     "finite mass or density");
    }
    world_.obstacles.push_back({.kind = kind,
                                .parts = f.parts,
                                .bottom = f.bottom,
                                .top = f.top,
                                .mass = mass,
                                .node = node.type,
                                .line = node.at.line});
}

// A wall box of `size` centred at `centre` in the arena's frame.
void NodeReader::arena_wall(const Node& node, const Affine& arena, const Vec3& centre,
                            const Vec3& size) {
    Footprint f;
    f.add_box(arena * pose_of(centre, {0, 0, 1}, 0), size, world_.frame);
    add_obstacle(node, f, 0.0, Obstacle::Kind::wall);
}

// The caller gives only the shape and half sizes; centre and yaw are overwritten from the pose,
// the yaw being taken from where its x axis points.
void NodeReader::ground(const Node& node, const Affine& pose, Outline outline) {
    outline.centre = to_plane(pose.offset, world_.frame);
    outline.yaw = yaw_of(pose.linear[0], world_.frame);
    within_reach(node, outline);
    world_.grounds.push_back({outline, node.type});
}

void NodeReader::rectangle_arena(const Node& node, const Affine& parent) {
    const Affine pose = parent * fields_.local_pose(node);
    require_upright(node, parent, pose);
    std::array<double, 2> floor{1.0, 1.0};
    fields_.numbers(node, "floorSize", floor, "2 numbers");
    // Written as a negated test so that a NaN size is refused too.
    if (!(floor[0] > 0.0 && floor[1] > 0.0)) {
        fields_.fail_at(node.field("floorSize")->value.at,
                        "RectangleArena.floorSize: expected two sizes greater than 0");
    }
    const double h = fields_.number(node, "wallHeight", 0.1, 0.0, "a height, 0 or more");
    const double t = std::max(
        fields_.number(node, "wallThickness", 0.01, 0.0, "a thickness, 0 or more"), thinnestWall);
    // The outline takes half sizes, so a 1 by 1 floor is passed as 0.5 and 0.5. The ground is
    // added before the height test, so an arena with wallHeight 0 still has its floor.
    ground(node, pose, {Outline::Shape::rectangle, {}, floor[0] / 2, floor[1] / 2, 0});
    if (h == 0.0) {
        return;
    }
    const double fx = floor[0];
    const double fy = floor[1];
    // The walls stand outside the floor, and the pair along x is longer by 2t to close the
    // corners. For a 1 by 1 floor and t = 0.01, the centres lie 0.505 from the middle and the
    // lengths are 1 and 1.02.
    for (const double side : {1.0, -1.0}) {
        arena_wall(node, pose, {side * (fx + t) / 2, 0, h / 2}, {t, fy, h});
        arena_wall(node, pose, {0, side * (fy + t) / 2, h / 2}, {fx + 2 * t, t, h});
    }
}

// The wall is a ring of `subdivision` boxes whose inner faces touch the circle.
void NodeReader::circle_arena(const Node& node, const Affine& parent) {
    const Affine pose = parent * fields_.local_pose(node);
    require_upright(node, parent, pose);
    const double radius = fields_.size(node, "radius", 1.0);
    const double h = fields_.number(node, "wallHeight", 0.1, 0.0, "a height, 0 or more");
    const double t = std::max(
        fields_.number(node, "wallThickness", 0.01, 0.0, "a thickness, 0 or more"), thinnestWall);
    const int n = std::max(8, subdivision(node, 48));
    ground(node, pose, {Outline::Shape::circle, {}, radius, radius, 0});
    if (h == 0.0) {
        return;
    }
    ring(node, pose, radius, t, h, n, Obstacle::Kind::wall);
}

void NodeReader::ring(const Node& node, const Affine& pose, double inner, double thickness,
                      double height, int count, Obstacle::Kind kind) {
    // The side of a regular polygon drawn around the outer circle, so neighbouring boxes meet at
    // their outer faces and overlap further in, leaving no gap. With inner 1, thickness 0.1 and 8
    // boxes it is 2 * 1.1 * tan(22.5°), about 0.911.
    const double side = 2 * (inner + thickness) * std::tan(pi / count);
    for (int i = 0; i < count; ++i) {
        const double angle = 2 * pi * i / count;
        const double r = inner + thickness / 2;
        Footprint f;
        // Turning each box by its own angle points its x side, the thickness, away from the
        // centre. Each box is added as a separate obstacle of mass 0.
        f.add_box(pose * pose_of({r * std::cos(angle), r * std::sin(angle), 0}, {0, 0, 1}, angle),
                  {thickness, side, height}, world_.frame);
        add_obstacle(node, f, 0.0, kind);
    }
}

void NodeReader::floor(const Node& node, const Affine& parent) {
    const Affine pose = parent * fields_.local_pose(node);
    require_upright(node, parent, pose);
    std::array<double, 2> size{10.0, 10.0};
    fields_.numbers(node, "size", size, "2 numbers");
    ground(node, pose, {Outline::Shape::rectangle, {}, size[0] / 2, size[1] / 2, 0});
}

// WoodenBox and CardboardBox: a box of `size`, clamped as the objects clamp it, that can
// be pushed when its `mass` is above 0.
void NodeReader::packing_box(const Node& node, const Affine& parent) {
    const bool wooden = node.type == "WoodenBox";
    // The default height of 0.3 is half the default edge, so a box with no fields set rests on the
    // floor.
    const Affine pose = parent * fields_.local_pose(node, {0, 0, 0.3});
    Vec3 size{0.6, 0.6, 0.6};
    fields_.numbers(node, "size", size, "3 numbers");
    for (double& s : size) {
        s = std::clamp(s, 0.01, wooden ? 3.0 : 2.5);
    }
    // Uses the clamped sizes, so the mass limits follow the box that is really built. For the
    // default 0.6 cube the volume is 0.216 and area 0.36: a wooden box's mass is held to 0.36 to
    // 360, a cardboard one's to 0.36 to 36. A mass of 0 or less becomes 0 and is not raised to the
    // lower limit.
    const double volume = size[0] * size[1] * size[2];
    const double area = std::cbrt(volume * volume);
    double mass = fields_.number(node, "mass", 0, -1e300, "a number");
    mass = mass > 0 ? std::clamp(mass, area, (wooden ? 1000 : 100) * area) : 0.0;
    Footprint f;
    const bool laid = !f.add_box(pose, size, world_.frame);
    library_solid(node, laid, f, mass);
}

void NodeReader::oil_barrel(const Node& node, const Affine& parent) {
    const Affine pose = parent * fields_.local_pose(node, {0, 0, 0.44});
    Footprint f;
    // Fills the footprint whose volume mass_of reads below, so the two calls cannot be swapped.
    const bool laid = !f.add_cylinder(pose, fields_.size(node, "radius", 0.305),
                                      fields_.size(node, "height", 0.88), false, world_.frame);
    library_solid(node, laid, f, mass_of(node, f));
}

// The library's Wall stands on its origin.
void NodeReader::wall(const Node& node, const Affine& parent) {
    const Vec3 size = fields_.sizes(node, "size", {0.2, 1, 2.4});
    const Affine at = parent * fields_.local_pose(node);
    Footprint f;
    // Raises the box by half its height along the wall's own z axis: at the default height of 2.4
    // its centre is 1.2 above the origin.
    const bool laid =
        !f.add_box(at * pose_of({0, 0, size[2] / 2}, {0, 0, 1}, 0), size, world_.frame);
    library_solid(node, laid, f, 0.0);
}

void NodeReader::solid_box(const Node& node, const Affine& parent) {
    const Affine pose = parent * fields_.local_pose(node, {0, 0, 1});
    Footprint f;
    const bool laid = !f.add_box(pose, fields_.sizes(node, "size", {2, 2, 2}), world_.frame);
    library_solid(node, laid, f, mass_of(node, f));
}

void NodeReader::solid_pipe(const Node& node, const Affine& parent) {
    const Affine pose = parent * fields_.local_pose(node, {0, 0, 1});
    const double radius = fields_.size(node, "radius", 1.0);
    // Keeps the inner radius from going below 0; a thickness equal to the radius gives boxes that
    // reach the centre.
    const double thickness = std::min(fields_.size(node, "thickness", 0.1), radius);
    const double height = fields_.size(node, "height", 2.0);
    // Three is the fewest sides that close a ring; with two, the tangent in ring would make the
    // boxes enormous.
    const int n = std::max(3, subdivision(node, 24));
    // Tested once for the whole pipe, before ring splits it into boxes, so a tilted pipe gives a
    // single warning and no obstacle.
    if (lean(pose.linear[2], world_.frame) > uprightTolerance) {
        warn_tilted(node);
        return;
    }
    ring(node, pose, radius - thickness, thickness, height, n, Obstacle::Kind::object);
}

}  // namespace pucksim
