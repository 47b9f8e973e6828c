// What a robot can run into or stand on: arenas and floors, the objects of the simulator's
// library, and any Solid by its bounding object.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "node_reader.hpp"
#include "pucksim/epuck.hpp"

namespace pucksim {

using std::numbers::pi;

namespace {

// The contactMaterial of the nodes that document one: Solid's own (a Robot's too), and the
// library's solids and arena, which give theirs to every solid they make.
std::string contact_material(const FieldReader& fields, const Node& node) {
    constexpr std::string_view types[] = {"Solid",           "Robot",     "SolidBox",
                                          "SolidRoundedBox", "SolidPipe", "RectangleArena"};
    if (std::find(std::begin(types), std::end(types), node.type) == std::end(types)) {
        return "default";
    }
    return fields.text(node, "contactMaterial").value_or("default");
}

}  // namespace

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
    listed(node.type, node.at.line,
           std::string(why) + ", which the 2D physics cannot lay out: robots pass through it");
}

void NodeReader::add_obstacle(const Node& node, const Footprint& f, double mass,
                              Obstacle::Kind kind, const Surface& surface) {
    if (!f.unmodelled.empty()) {
        warn(node.at.line, node.type + ": its boundingObject holds " + f.unmodelled +
                               "; the run goes on, and the robot passes through that part");
        listed(node.type, node.at.line,
               "has in its boundingObject " + f.unmodelled + ": robots pass through that part");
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
                                .line = node.at.line,
                                .material = contact_material(fields_, node)});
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
    world_.grounds.back().material = contact_material(fields_, node);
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

// A library object built of boxes. Each group of them stands at heights of its own and,
// while the object is fixed, is an obstacle of its own, so that what a robot may stand on
// (a crate's floor) does not keep it from what stands around it (the crate's walls). One
// that can be pushed is one obstacle, as it moves as one body.
void NodeReader::boxes(const Node& node, const Affine& pose,
                       std::initializer_list<std::span<const Piece>> groups, double mass,
                       const Surface& surface) {
    std::vector<Footprint> laid;
    for (const std::span<const Piece> group : groups) {
        if (group.empty()) {
            continue;
        }
        Footprint& f = laid.emplace_back();
        for (const Piece& p : group) {
            const Affine at = pose * pose_of(p.centre, {0, 0, 1}, p.yaw);
            if (const char* why = f.add_box(at, p.size, world_.frame)) {
                warn_unlaid(node, why);
                return;
            }
        }
    }
    if (mass <= 0.0) {
        for (const Footprint& f : laid) {
            add_obstacle(node, f, 0.0, Obstacle::Kind::object, surface);
        }
        return;
    }
    Footprint all;
    for (const Footprint& f : laid) {
        all.parts.insert(all.parts.end(), f.parts.begin(), f.parts.end());
        all.bottom = std::min(all.bottom, f.bottom);
        all.top = std::max(all.top, f.top);
        all.volume += f.volume;
    }
    add_obstacle(node, all, mass, Obstacle::Kind::object, surface);
}

// The look of a library object of one colour: its `color` field.
Surface NodeReader::colored(const Node& node, std::string_view look) {
    Surface surface = library_look(look).surface;
    surface.color = unit_color(node, "color", surface.color);
    return surface;
}

// PlasticCrate: an open box standing on its origin, its floor and walls 3.5 % of its size
// thick along each axis. A robot put inside, on its floor, stays within its walls.
void NodeReader::plastic_crate(const Node& node, const Affine& parent) {
    const Affine pose = parent * fields_.local_pose(node);
    Vec3 s{0.6, 0.6, 0.6};
    fields_.numbers(node, "size", s, "3 numbers");
    const double mass = fields_.number(node, "mass", 0, -1e300, "a number");
    const Surface surface = colored(node, "PlasticCrate");
    if (!(s[0] > 0.0 && s[1] > 0.0 && s[2] > 0.0)) {
        warn(node.at.line, "PlasticCrate.size " + vector_text(s) +
                               ": a size of 0 or less, which the model names but builds its "
                               "boxes of all the same, so that they have no extent; the run "
                               "goes on, and the robot passes through it");
        return;
    }
    const Vec3 t{0.035 * s[0], 0.035 * s[1], 0.035 * s[2]};
    const double z = (s[2] + t[2]) / 2;
    const double h = s[2] - t[2];
    const Piece bottom[] = {{{0, 0, t[2] / 2}, {s[0], s[1], t[2]}}};
    const Piece walls[] = {
        {{0, (s[1] - t[1]) / 2, z}, {s[0] - 2 * t[0], t[1], h}},
        {{0, -(s[1] - t[1]) / 2, z}, {s[0] - 2 * t[0], t[1], h}},
        {{(s[0] - t[0]) / 2, 0, z}, {t[0], s[1], h}},
        {{-(s[0] - t[0]) / 2, 0, z}, {t[0], s[1], h}},
    };
    boxes(node, pose, {bottom, walls}, std::max(mass, 0.0), surface);
}

// PlasticFruitBox: of one size, standing on its origin, its corners cut by slanted boxes.
// The tilted pieces of its rim lie on its side walls, within 2 mm of their footprint, and
// above any robot that could reach them: they are left out.
void NodeReader::fruit_box(const Node& node, const Affine& parent) {
    const Affine pose = parent * fields_.local_pose(node);
    const double mass = fields_.number(node, "mass", 0, -1e300, "a number");
    const Surface surface = colored(node, "PlasticFruitBox");
    const Piece bottom[] = {{{0, 0, 0.01319}, {0.948, 0.588, 0.03}}};
    std::vector<Piece> walls;
    for (const double side : {1.0, -1.0}) {
        walls.push_back({{side * 0.486, 0, 0.13529}, {0.028, 0.5, 0.273}});
        walls.push_back({{0, side * 0.3062, 0.11809}, {0.85, 0.023, 0.2385}});
        for (const double across : {1.0, -1.0}) {
            walls.push_back({{side * 0.460249, across * 0.283, 0.13529},
                             {0.028, 0.08, 0.273},
                             side * across * 0.83});
        }
    }
    boxes(node, pose, {bottom, walls}, std::max(mass, 0.0), surface);
}

// SolidRoundedBox: its inner box swept by a ball of the border radius. Where a robot meets
// it, in a band of heights, it is its widest cross-section within that band: the inner
// rectangle grown by the ball's radius at that height, two rectangles and four circles.
// The bands are cut at the floor and at the top of the body of a robot standing there, so
// that such a robot meets the box as it is at its own height (a box standing on the floor
// meets it with its rounded lower edge, well inside its footprint). One that can be pushed
// is one body, of the cross-section a robot on the floor meets.
void NodeReader::rounded_box(const Node& node, const Affine& parent) {
    const Affine pose = parent * fields_.local_pose(node, {0, 0, 1});
    Vec3 size{2, 2, 2};
    fields_.numbers(node, "size", size, "3 numbers");
    if (!(size[0] > 0.0 && size[1] > 0.0 && size[2] > 0.0)) {
        warn(node.at.line, "SolidRoundedBox.size " + vector_text(size) +
                               ": a size of 0 or less; it is taken as 2 2 2, as the model "
                               "resets it");
        size = {2, 2, 2};
    }
    double r = fields_.number(node, "borderRadius", 0.5, -1e300, "a number");
    if (r <= 0.0) {
        r = reset(node, "borderRadius", r, 0.5, "a radius of 0 or less");
    }
    if (const double least = std::min({size[0], size[1], size[2]}); 2 * r > least) {
        r = reset(node, "borderRadius", r, least / 2, "more than half the box's least side");
    }
    // Only its look is subdivided: any number of sides costs the run nothing.
    const int sides = fields_.whole(node, "subdivision", 24, -2147483648.0, "a whole number");
    if (sides < 8) {
        reset(node, "subdivision", sides, 8, "fewer than 8");
    }
    const Surface surface = textured(look_field(node, "appearance", "SolidBox"));
    const Vec3* axes = pose.linear;
    const double scale = length(axes[0]);
    Footprint whole;  // for its volume
    double inner[3];
    for (std::size_t i = 0; i < 3; ++i) {
        inner[i] = scale * std::max(size[i] - 2 * r, 0.0);
    }
    const double radius = scale * r;
    whole.volume = inner[0] * inner[1] * inner[2] +
                   2 * radius * (inner[0] * inner[1] + inner[1] * inner[2] + inner[2] * inner[0]) +
                   pi * radius * radius * (inner[0] + inner[1] + inner[2]) +
                   4.0 / 3.0 * pi * radius * radius * radius;
    const double mass = mass_of(node, whole);
    if (const char* why = scaled_away({axes[0], axes[1], axes[2]})) {
        warn_unlaid(node, why);
        return;
    }
    if (std::fabs(length(axes[1]) - scale) > 1e-9 * scale ||
        std::fabs(length(axes[2]) - scale) > 1e-9 * scale) {
        warn_unlaid(node, "is scaled unevenly");
        return;
    }
    int up = -1;
    for (int i = 0; i < 3; ++i) {
        const double angle = lean(axes[i], world_.frame);
        up = std::min(angle, pi - angle) <= uprightTolerance ? i : up;
    }
    if (up < 0) {
        warn_unlaid(node, "is tilted");
        return;
    }
    const int a = (up + 1) % 3;
    const int b = (up + 2) % 3;
    const Vec3 alongA = (1 / scale) * axes[a];
    const Vec3 alongB = (1 / scale) * axes[b];
    const double yaw = yaw_of(alongA, world_.frame);
    const double centre = height_of(pose.offset, world_.frame);
    const double half = scale * size[static_cast<std::size_t>(up)] / 2;
    // The ball's radius at its widest within [low, high].
    const auto radius_within = [&](double low, double high) {
        const double nearest = low <= centre && centre <= high
                                   ? 0.0
                                   : std::min(std::fabs(low - centre), std::fabs(high - centre));
        const double beyond = std::max(nearest - inner[up] / 2, 0.0);
        return std::sqrt(std::max(radius * radius - beyond * beyond, 0.0));
    };
    const auto section = [&](double rho, double low, double high) {
        Footprint f;
        const double ha = inner[a] / 2;
        const double hb = inner[b] / 2;
        if (hb > 0.0) {
            f.parts.push_back({Outline::Shape::rectangle, to_plane(pose.offset, world_.frame),
                               ha + rho, hb, yaw});
        }
        if (ha > 0.0) {
            f.parts.push_back({Outline::Shape::rectangle, to_plane(pose.offset, world_.frame), ha,
                               hb + rho, yaw});
        }
        // One circle where the inner side is 0 across it, not two on top of each other.
        for (const double sa : {1.0, -1.0}) {
            for (const double sb : {1.0, -1.0}) {
                if ((sa < 0 && ha == 0.0) || (sb < 0 && hb == 0.0)) {
                    continue;
                }
                const Vec3 at = pose.offset + (sa * ha) * alongA + (sb * hb) * alongB;
                f.parts.push_back(
                    {Outline::Shape::circle, to_plane(at, world_.frame), rho, rho, 0.0});
            }
        }
        f.bottom = low;
        f.top = high;
        return f;
    };
    const double bottom = centre - half;
    const double top = centre + half;
    if (mass > 0.0) {
        const double low = std::max(bottom, 0.0);
        const double high = std::min(top, epuck::bodyHeight);
        const Footprint f = section(low < high ? radius_within(low, high) : radius, bottom, top);
        add_obstacle(node, f, mass, Obstacle::Kind::object, surface);
        return;
    }
    std::vector<double> cuts{bottom};
    for (const double z : {0.0, epuck::bodyHeight}) {
        if (z > bottom && z < top) {
            cuts.push_back(z);
        }
    }
    cuts.push_back(top);
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        add_obstacle(node, section(radius_within(cuts[i], cuts[i + 1]), cuts[i], cuts[i + 1]), 0.0,
                     Obstacle::Kind::object, surface);
    }
}

// Table: its top, frameThickness thick at its height, on four feet at its corners, each a
// SolidBox. A robot passes under a top higher than its body, and meets the feet.
void NodeReader::table(const Node& node, const Affine& parent) {
    const Affine pose = parent * fields_.local_pose(node);
    const Vec3 fallback{1, 1.8, 0.74};
    Vec3 s = fallback;
    fields_.numbers(node, "size", s, "3 numbers");
    if (!(s[0] > 0.0 && s[1] > 0.0 && s[2] > 0.0)) {
        warn(node.at.line, "Table.size " + vector_text(s) +
                               ": a size of 0 or less; it is taken as 1 1.8 0.74, as the model "
                               "resets it");
        s = fallback;
    }
    std::array<double, 2> feet{0.1, 0.1};
    fields_.numbers(node, "feetSize", feet, "2 numbers");
    if (feet[0] < 0.0 || feet[1] < 0.0) {
        warn(node.at.line, "Table.feetSize " + number_text(feet[0]) + " " + number_text(feet[1]) +
                               ": a size below 0; it is taken as 0.1 0.1, as the model resets "
                               "it");
        feet = {0.1, 0.1};
    }
    double pad = fields_.number(node, "feetPadding", 0, -1e300, "a number");
    if (pad < 0.0) {
        pad = reset(node, "feetPadding", pad, 0, "below 0");
    }
    double t = fields_.number(node, "frameThickness", 0.05, -1e300, "a number");
    if (t <= 0.0) {
        t = reset(node, "frameThickness", t, 0.05, "a thickness of 0 or less");
    }
    const Piece top[] = {{{0, 0, s[2] - t / 2}, {s[0], s[1], t}}};
    std::vector<Piece> legs;
    if (feet[0] != 0.0 && feet[1] != 0.0) {
        Vec3 leg{feet[0], feet[1], s[2] - t};
        if (leg[2] <= 0.0) {
            warn(node.at.line, "Table.frameThickness " + number_text(t) +
                                   ": not less than the table's height, " + number_text(s[2]) +
                                   ", so that its feet are SolidBoxes of no height, which the "
                                   "SolidBox resets to 2 2 2");
            leg = {2, 2, 2};
        }
        for (const double x : {1.0, -1.0}) {
            for (const double y : {1.0, -1.0}) {
                legs.push_back({{x * (s[0] / 2 - pad - feet[0] / 2),
                                 y * (s[1] / 2 - pad - feet[1] / 2), (s[2] - t) / 2},
                                leg});
            }
        }
    }
    boxes(node, pose, {top, legs}, 0.0, library_look("Table").surface);
}

// LegoWall and LegoInterval: bricks of models of before R2022a, which stand on their own
// +y, centred on their origin; their default translation, 0 0.025 0, stands them on the
// floor of a y-up world, as the worlds that hold them are.
void NodeReader::lego_brick(const Node& node, const Affine& parent) {
    const Affine pose = parent * fields_.local_pose(node, {0, 0.025, 0});
    Footprint f;
    const char* unlaid =
        f.add_box(pose, {0.016, 0.05, node.type == "LegoWall" ? 0.096 : 0.016}, world_.frame);
    const double angle = lean(pose.linear[1], world_.frame);
    if (unlaid == nullptr && std::min(angle, pi - angle) > uprightTolerance) {
        warn(node.at.line, node.type +
                               " is a model of before R2022a, which stands on its own +y: here "
                               "that axis lies level, so it lies on its side, as the simulator "
                               "would have it; in a y-up world (coordinateSystem \"NUE\" or "
                               "\"EUN\"), or turned to bring its +y up, it stands");
    }
    library_solid(node, unlaid, f, 0.0, library_look(node.type).surface);
}

}  // namespace pucksim
