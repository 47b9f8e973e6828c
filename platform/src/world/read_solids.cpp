// What a robot can run into or stand on: arenas and floors, the objects of the simulator's
// library, and any Solid by its bounding object.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "node_reader.hpp"

namespace pucksim {

using std::numbers::pi;

void NodeReader::solid_node(const Node& node, const Affine& parent) {
    const Affine pose = parent * fields_.local_pose(node);
    solid(node, pose, true);
    children(node, pose);
}

void NodeReader::solid(const Node& node, const Affine& pose, bool massFromPhysics) {
    Footprint f;
    if (const Field* bounding = node.field("boundingObject")) {
        lay_out(bounding->value, pose, world_.frame, fields_, f);
    }
    const double mass = massFromPhysics ? mass_of(node, f) : 0.0;
    add_obstacle(node, f, mass, Obstacle::Kind::object, solid_surface(node));
}

// The mass of a library object's `physics` field: given, or its density times the volume
// of its bounding object; 0 without one.
double NodeReader::mass_of(const Node& node, const Footprint& footprint) {
    const NodeRef* physics = fields_.typed<NodeRef>(node, "physics", "a Physics node");
    if (physics == nullptr || !*physics) {
        return 0.0;
    }
    const Node& p = **physics;
    const double mass = fields_.number(p, "mass", -1, -1e300, "a number");
    if (mass > 0) {
        return mass;
    }
    const double density = fields_.number(p, "density", 1000, -1e300, "a number");
    // The simulator's documents give no rule for these: a mass of 0 or less is unset, and
    // without a density above 0 either the object cannot be pushed.
    if (mass != -1.0 && p.field("mass") != nullptr) {
        warn(p.at.line, "Physics.mass " + number_text(mass) +
                            ": not above 0, so the density gives the mass" +
                            (density > 0 ? "" : "; with no density above 0, the object is fixed"));
    } else if (density <= 0) {
        warn(p.at.line, "Physics.density " + number_text(density) +
                            ": neither a mass nor a density above 0; the object is fixed");
    }
    return density > 0 ? density * footprint.volume : 0.0;
}

// An object of the library whose bounding object is its own: laid, or not (`unlaid` says
// why: "is tilted", ...).
void NodeReader::library_solid(const Node& node, const char* unlaid, const Footprint& f,
                               double mass, const Surface& surface) {
    if (unlaid != nullptr) {
        warn_unlaid(node, unlaid);
    }
    add_obstacle(node, f, mass, Obstacle::Kind::object, surface);
}

void NodeReader::warn_unlaid(const Node& node, const char* why) {
    warn(node.at.line, node.type + " " + why +
                           ", so its footprint on the floor is not one the 2D "
                           "physics can hold; the run goes on, and the robot passes through it");
}

void NodeReader::add_obstacle(const Node& node, const Footprint& f, double mass,
                              Obstacle::Kind kind, const Surface& surface) {
    if (!f.unmodelled.empty()) {
        warn(node.at.line, node.type + ": its boundingObject holds " + f.unmodelled +
                               "; the run goes on, and the robot passes through that part");
    }
    if (f.parts.empty()) {
        return;
    }
    for (const Outline& part : f.parts) {
        within_reach(node, part);
    }
    within_reach(node, "height", {f.bottom, f.top, 0.0});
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
                                .surface = surface,
                                .node = node.type,
                                .line = node.at.line});
}

// A wall box of `size` centred at `centre` in the arena's frame.
void NodeReader::arena_wall(const Node& node, const Affine& arena, const Vec3& centre,
                            const Vec3& size, const Surface& surface) {
    Footprint f;
    f.add_box(arena * pose_of(centre, {0, 0, 1}, 0), size, world_.frame);
    add_obstacle(node, f, 0.0, Obstacle::Kind::wall, surface);
}

// A value the model resets, as the simulator does: it prints an error and goes on.
double NodeReader::reset(const Node& node, std::string_view field, double value, double to,
                         const char* rule) {
    warn(node.at.line, node.type + "." + std::string(field) + " " + number_text(value) + ": " +
                           rule + "; it is taken as " + number_text(to) +
                           ", as the model resets it");
    return to;
}

void NodeReader::rectangle_arena(const Node& node, const Affine& parent) {
    const Affine pose = parent * fields_.local_pose(node);
    require_upright(node, parent, pose);
    std::array<double, 2> floor{1.0, 1.0};
    fields_.numbers(node, "floorSize", floor, "2 numbers");
    if (!(floor[0] > 0.0 && floor[1] > 0.0)) {
        warn(node.at.line, "RectangleArena.floorSize " + number_text(floor[0]) + " " +
                               number_text(floor[1]) +
                               ": a size of 0 or less; it is taken as 1 1, as the model "
                               "resets it");
        floor = {1.0, 1.0};
    }
    double h = fields_.number(node, "wallHeight", 0.1, -1e300, "a number");
    if (h <= 0.0) {
        h = reset(node, "wallHeight", h, 0.1, "a height of 0 or less");
    }
    double t = fields_.number(node, "wallThickness", 0.01, -1e300, "a number");
    if (t <= 0.0) {
        t = reset(node, "wallThickness", t, 0.01, "a thickness of 0 or less");
    }
    t = std::max(t, thinnestWall);
    ground(node, pose, {Outline::Shape::rectangle, {}, floor[0] / 2, floor[1] / 2, 0},
           look_field(node, "floorAppearance", "Parquetry"), tile_size(node, "floorTileSize"));
    const Surface walls = textured(look_field(node, "wallAppearance", "BrushedAluminium"));
    const double fx = floor[0];
    const double fy = floor[1];
    for (const double side : {1.0, -1.0}) {
        arena_wall(node, pose, {side * (fx + t) / 2, 0, h / 2}, {t, fy, h}, walls);
        arena_wall(node, pose, {0, side * (fy + t) / 2, h / 2}, {fx + 2 * t, t, h}, walls);
    }
}

// The model's pipe, as SolidPipe resets its fields and CircleArena builds its wall with
// it: its outer radius, thickness, height and subdivision.
NodeReader::Pipe NodeReader::pipe(const Node& node, Pipe p, const char* radiusName,
                                  const char* thicknessName, const char* heightName) {
    if (p.subdivision < 8) {
        p.subdivision =
            static_cast<int>(reset(node, "subdivision", p.subdivision, 8, "fewer than 8"));
    }
    if (p.height <= 0.0) {
        p.height = reset(node, heightName, p.height, 2, "a pipe's height of 0 or less");
    }
    if (p.radius <= 0.0) {
        p.radius = reset(node, radiusName, p.radius, 1, "a pipe's radius of 0 or less");
    }
    if (p.thickness <= 0.0 || p.thickness >= p.radius) {
        p.thickness = reset(node, thicknessName, p.thickness, p.radius / 2,
                            "a pipe's thickness of 0 or less, or not less than its radius");
    }
    return p;
}

// The wall is the model's pipe of outer radius `radius` + `wallThickness`, whose inner face
// is at `radius`, centred at half the wall's height.
void NodeReader::circle_arena(const Node& node, const Affine& parent) {
    const Affine pose = parent * fields_.local_pose(node);
    require_upright(node, parent, pose);
    const double radius = fields_.size(node, "radius", 1.0);
    const double h = fields_.number(node, "wallHeight", 0.1, -1e300, "a number");
    const double t = fields_.number(node, "wallThickness", 0.01, -1e300, "a number");
    const Pipe p = pipe(node, {radius + t, t, h, subdivision(node, 48)}, "radius", "wallThickness",
                        "wallHeight");
    // No appearance fields of this arena are documented: it looks as RectangleArena's
    // defaults, one copy of its floor's look on the whole floor.
    ground(node, pose, {Outline::Shape::circle, {}, radius, radius, 0}, library_look("Parquetry"),
           {2 * radius, 2 * radius});
    ring(node, pose * pose_of({0, 0, h / 2}, {0, 0, 1}, 0), p, Obstacle::Kind::wall,
         library_look("BrushedAluminium").surface);
}

// The pipe's ring of boxes, centred on `pose`: with b = 2 pi / n, box i stands at the angle
// b i + b / 2 (and pi / n more for an odd n), its inner face at R - t and its depth
// R cos(pi / n) - (R - t), thickened outwards to the thinnest wall.
void NodeReader::ring(const Node& node, const Affine& pose, const Pipe& p, Obstacle::Kind kind,
                      const Surface& surface) {
    const int n = p.subdivision;
    const double inner = p.radius - p.thickness;
    const double depth = std::max(p.radius * std::cos(pi / n) - inner, thinnestWall);
    const double side = 2 * p.radius * std::tan(pi / n);
    const double step = 2 * pi / n;
    const double offset = step / 2 + (n % 2) * pi / n;
    for (int i = 0; i < n; ++i) {
        const double angle = step * i + offset;
        const double r = inner + depth / 2;
        Footprint f;
        f.add_box(pose * pose_of({r * std::cos(angle), r * std::sin(angle), 0}, {0, 0, 1}, angle),
                  {depth, side, p.height}, world_.frame);
        add_obstacle(node, f, 0.0, kind, surface);
    }
}

void NodeReader::floor(const Node& node, const Affine& parent) {
    const Affine pose = parent * fields_.local_pose(node);
    require_upright(node, parent, pose);
    std::array<double, 2> size{10.0, 10.0};
    fields_.numbers(node, "size", size, "2 numbers");
    // Unlike RectangleArena's floorSize, no reset of the model is known for this.
    if (!(size[0] > 0.0 && size[1] > 0.0)) {
        fields_.fail_at(node.field("size")->value.at, "Floor.size " + number_text(size[0]) + " " +
                                                          number_text(size[1]) +
                                                          ": expected two sizes greater than 0");
    }
    // Its default appearance is not documented: taken as RectangleArena's floor.
    ground(node, pose, {Outline::Shape::rectangle, {}, size[0] / 2, size[1] / 2, 0},
           look_field(node, "appearance", "Parquetry"), tile_size(node, "tileSize"));
}

// WoodenBox and CardboardBox: a box of `size`, clamped as the objects clamp it, that can
// be pushed when its `mass` is above 0.
void NodeReader::packing_box(const Node& node, const Affine& parent) {
    const bool wooden = node.type == "WoodenBox";
    const Affine pose = parent * fields_.local_pose(node, {0, 0, 0.3});
    Vec3 size{0.6, 0.6, 0.6};
    fields_.numbers(node, "size", size, "3 numbers");
    for (double& s : size) {
        s = std::clamp(s, 0.01, wooden ? 3.0 : 2.5);
    }
    if (const double v = size[0] * size[1] * size[2]; !wooden && (v < 1e-6 || v > 1.0)) {
        warn(node.at.line, "CardboardBox.size " + vector_text(size) + ": a volume of " +
                               number_text(v) +
                               " m^3, outside 1e-06 to 1; it is taken as 0.6 0.6 0.6, as the "
                               "model resets it");
        size = {0.6, 0.6, 0.6};
    }
    const double volume = size[0] * size[1] * size[2];
    const double area = std::cbrt(volume * volume);
    double mass = fields_.number(node, "mass", 0, -1e300, "a number");
    mass = mass > 0 ? std::clamp(mass, area, (wooden ? 1000 : 100) * area) : 0.0;
    Footprint f;
    const char* unlaid = f.add_box(pose, size, world_.frame);
    library_solid(node, unlaid, f, mass, library_look(node.type).surface);
}

void NodeReader::oil_barrel(const Node& node, const Affine& parent) {
    const Affine pose = parent * fields_.local_pose(node, {0, 0, 0.44});
    Footprint f;
    const char* unlaid = f.add_cylinder(pose, fields_.size(node, "radius", 0.305),
                                        fields_.size(node, "height", 0.88), false, world_.frame);
    library_solid(node, unlaid, f, mass_of(node, f), library_look("OilBarrel").surface);
}

// The library's Wall stands on its origin.
void NodeReader::wall(const Node& node, const Affine& parent) {
    const Vec3 size = fields_.sizes(node, "size", {0.2, 1, 2.4});
    const Affine at = parent * fields_.local_pose(node);
    Footprint f;
    const char* unlaid =
        f.add_box(at * pose_of({0, 0, size[2] / 2}, {0, 0, 1}, 0), size, world_.frame);
    library_solid(node, unlaid, f, 0.0, textured(look_field(node, "appearance", "Roughcast")));
}

void NodeReader::solid_box(const Node& node, const Affine& parent) {
    const Affine pose = parent * fields_.local_pose(node, {0, 0, 1});
    Footprint f;
    const char* unlaid = f.add_box(pose, fields_.sizes(node, "size", {2, 2, 2}), world_.frame);
    library_solid(node, unlaid, f, mass_of(node, f),
                  textured(look_field(node, "appearance", "SolidBox")));
}

void NodeReader::solid_pipe(const Node& node, const Affine& parent) {
    const Affine pose = parent * fields_.local_pose(node, {0, 0, 1});
    const double any = -1e300;
    const Pipe p =
        pipe(node,
             {fields_.number(node, "radius", 1.0, any, "a number"),
              fields_.number(node, "thickness", 0.1, any, "a number"),
              fields_.number(node, "height", 2.0, any, "a number"), subdivision(node, 24)},
             "radius", "thickness", "height");
    if (const char* why = scaled_away(
            {p.radius * pose.linear[0], p.radius * pose.linear[1], p.height * pose.linear[2]})) {
        warn_unlaid(node, why);
        return;
    }
    if (lean(pose.linear[2], world_.frame) > uprightTolerance) {
        warn_unlaid(node, "is tilted");
        return;
    }
    ring(node, pose, p, Obstacle::Kind::object, library_look("SolidPipe").surface);
}

}  // namespace pucksim
