// The plane is held in centimetres. The world's ground plane maps onto it so that the angle
// is the heading about the world's up axis: ENU (x, y) -> (x, y), NUE and EUN (x, z) ->
// (x, -z), since y x (-z) points up there too.
//
// Kinematics. With wheel speeds wl, wr (rad/s), radius R and axle L, the body moves at
// v = R (wl + wr) / 2 and turns at w = R (wr - wl) / L. Over a substep dt it travels the
// arc of that circle exactly: the chord v dt sin(w dt / 2) / (w dt / 2) along the mean
// heading.
//
// Traction. Each wheel's speed over the floor follows its turning, but changes by at most
// mu g per second, mu the friction between the robot and the floor under it (as if each
// wheel carried half the weight): with mu = 0 the wheels spin and the robot stays, with an
// infinite mu (the simulator's -1) it follows them at once. The wheel sensors count the
// wheels' turning, slipping or not (motors.cpp).
//
// Contacts. Each step only the bodies the robot could reach take part. With nothing in
// reach the robot glides along its arc, one per basic step. Against fixed bodies (walls,
// fixed objects, parked robots it cannot push) it glides substep by substep and is moved
// out of each body it entered, the shortest way: its heading is kept and the part of its
// motion into the body is lost; Coulomb friction takes mu times that part off the part
// along the body, so it slides along only what it meets at a slant steeper than atan(mu)
// from head on.
//
// Pushing. The robot pushes with at most its weight times its friction with the floor; a
// body holds with its own weight times its friction with the floor under it. Each substep
// the bodies the robot entered, and those that touch them in turn, are one row: when the
// push beats what the whole row holds with, however narrowly, each is moved out of the
// robot (moving and turning as a free body would under a push at the contact) or out of
// the body before it, so the row goes at the robot's own speed; else they stay, and the
// robot is moved out of them as out of a wall, its wheels slipping. Every body is then
// moved out of what cannot move and of the bodies outside the row, and a row pressed
// against a wall is pressed back towards the robot, so that it stalls there. A body keeps
// the speed the last substep gave it (no more than the robot's) and slides on, slowing by
// its friction times g. A body that the robot could not push alone on any floor of the
// world is fixed from the start.
#include "bodies.hpp"

#include <enki/Geometry.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string_view>

#include "friction.hpp"
#include "pucksim/epuck.hpp"
#include "pucksim/portable.hpp"

namespace pucksim {
namespace {

using epuck::axleLength;
using epuck::bodyRadius;
using epuck::wheelRadius;
using std::numbers::pi;
constexpr double cm = 100.0;
constexpr double clearanceMargin = 1.0;  // cm beyond a step's travel
constexpr double touching = 0.01;        // cm: bodies this close push on each other

// The robot that is driven.
struct Driven {
    Enki::Point pos;
    double angle = 0.0;
    double forward = 0.0;  // cm/s
    double turning = 0.0;  // rad/s

    // Speed along the chord of the arc driven over dt, and half the turn.
    std::pair<double, double> chord_of(double dt) const {
        const double half = turning * dt / 2.0;
        return {std::fabs(half) < 1e-12 ? forward : forward * std::sin(half) / half, half};
    }

    // Along the arc, over dt.
    void glide(double dt) {
        const auto [chord, half] = chord_of(dt);
        pos.x += chord * std::cos(angle + half) * dt;
        pos.y += chord * std::sin(angle + half) * dt;
        angle = Enki::normalizeAngle(angle + turning * dt);
    }
};

// A square root rounds the same everywhere, where hypot may not: the lab's runs in the
// browser match the native ones.
double length(const Enki::Vector& v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// Which way and how far one shape must move to leave another: depth above 0 where they
// overlap, else at most minus the gap between them.
struct Separation {
    double nx = 1.0;
    double ny = 0.0;
    double depth = -INFINITY;
};

// A shape of the plane (cm): a rectangle of half-sides (a, b) turned by the heading whose
// cosine and sine are (c, s), or a circle of radius a.
struct Shape {
    double u = 0.0;  // the centre
    double v = 0.0;
    double a = 0.0;
    double b = 0.0;
    double c = 1.0;
    double s = 0.0;
    bool round = false;

    static Shape of(const Outline& part) {
        return {.u = part.centre.u * cm,
                .v = part.centre.v * cm,
                .a = part.halfLength * cm,
                .b = part.halfWidth * cm,
                .c = std::cos(part.yaw),
                .s = std::sin(part.yaw),
                .round = part.shape == Outline::Shape::circle};
    }

    // Whether a point is within `reach` of the shape.
    bool within(double x, double y, double reach) const {
        const double dx = x - u;
        const double dy = y - v;
        if (round) {
            return !(dx * dx + dy * dy > (a + reach) * (a + reach));
        }
        const double along = std::max(std::fabs(c * dx + s * dy) - a, 0.0);
        const double across = std::max(std::fabs(-s * dx + c * dy) - b, 0.0);
        return !(along * along + across * across > reach * reach);
    }

    // Moves a disc of radius r at p out of this shape, the shortest way, as out of a body
    // that cannot move: the part of a step into it is lost, the part along it kept. True
    // when it moved it.
    bool push_out(Enki::Point& p, double r) const {
        const double dx = p.x - u;
        const double dy = p.y - v;
        if (round) {
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d < a + r) {
                const double k = d > 0.0 ? (a + r) / d : 0.0;
                p = d > 0.0 ? Enki::Point(u + dx * k, v + dy * k) : Enki::Point(u + a + r, v);
                return true;
            }
            return false;
        }
        double x = c * dx + s * dy;
        double y = -s * dx + c * dy;
        const double ex = x - std::clamp(x, -a, a);
        const double ey = y - std::clamp(y, -b, b);
        const double d2 = ex * ex + ey * ey;
        if (d2 >= r * r) {
            return false;
        }
        if (d2 > 0.0) {
            const double k = (r - std::sqrt(d2)) / std::sqrt(d2);
            x += ex * k;
            y += ey * k;
        } else if (a - std::fabs(x) < b - std::fabs(y)) {
            x = std::copysign(a + r, x);
        } else {
            y = std::copysign(b + r, y);
        }
        p = Enki::Point(u + c * x - s * y, v + s * x + c * y);
        return true;
    }

    // The same, with Coulomb friction `mu` between the disc and the shape: of the step from
    // `from` that took it in, the part along the shape is cut by mu times the part into it,
    // which is lost. A push more into the shape than along it by 1 / mu leaves the disc
    // where it was, its wheels slipping.
    void push_out(Enki::Point& p, double r, const Enki::Point& from, double mu) const {
        const Enki::Point in = p;
        if (!push_out(p, r)) {
            return;
        }
        const double nx = p.x - in.x;
        const double ny = p.y - in.y;
        const double depth = std::sqrt(nx * nx + ny * ny);
        if (!(depth > 0.0)) {
            return;
        }
        const double ux = nx / depth;
        const double uy = ny / depth;
        const double mx = in.x - from.x;
        const double my = in.y - from.y;
        const double along = -uy * mx + ux * my;  // the step's part along the body
        const double slid =
            std::fabs(along) > mu * depth ? along - std::copysign(mu * depth, along) : 0.0;
        p.x += -uy * (slid - along);
        p.y += ux * (slid - along);
    }

    // How a circle of radius r at (x, y) leaves this shape.
    Separation circle_leaving(double x, double y, double r) const {
        const double dx = x - u;
        const double dy = y - v;
        if (round) {
            const double d = std::sqrt(dx * dx + dy * dy);
            return d > 0.0 ? Separation{dx / d, dy / d, r + a - d} : Separation{1.0, 0.0, r + a};
        }
        const double lx = c * dx + s * dy;
        const double ly = -s * dx + c * dy;
        const double ex = lx - std::clamp(lx, -a, a);
        const double ey = ly - std::clamp(ly, -b, b);
        const double d2 = ex * ex + ey * ey;
        double nx = 0.0;
        double ny = 0.0;
        double depth = 0.0;
        if (d2 > 0.0) {
            const double d = std::sqrt(d2);
            nx = ex / d;
            ny = ey / d;
            depth = r - d;
        } else if (a - std::fabs(lx) < b - std::fabs(ly)) {
            nx = std::copysign(1.0, lx);
            depth = r + a - std::fabs(lx);
        } else {
            ny = std::copysign(1.0, ly);
            depth = r + b - std::fabs(ly);
        }
        return {c * nx - s * ny, s * nx + c * ny, depth};
    }

    // Half the shape's extent along the unit direction (x, y), of a rectangle.
    double half_extent(double x, double y) const {
        return a * std::fabs(x * c + y * s) + b * std::fabs(-x * s + y * c);
    }
};

// How `x` leaves `y`; between two rectangles, along the axis of theirs they overlap least on.
Separation separation(const Shape& x, const Shape& y) {
    if (x.round) {
        return y.circle_leaving(x.u, x.v, x.a);
    }
    if (y.round) {
        const Separation s = x.circle_leaving(y.u, y.v, y.a);
        return {-s.nx, -s.ny, s.depth};
    }
    const double dx = x.u - y.u;
    const double dy = x.v - y.v;
    Separation best{1.0, 0.0, INFINITY};
    for (const auto& [ax, ay] : {std::pair{x.c, x.s}, {-x.s, x.c}, {y.c, y.s}, {-y.s, y.c}}) {
        const double d = ax * dx + ay * dy;
        const double overlap = x.half_extent(ax, ay) + y.half_extent(ax, ay) - std::fabs(d);
        if (overlap < best.depth) {
            best = d < 0.0 ? Separation{-ax, -ay, overlap} : Separation{ax, ay, overlap};
        }
    }
    return best;
}

Separation deeper(const Separation& a, const Separation& b) {
    return b.depth > a.depth ? b : a;
}

// A fixed body, or a part of one.
struct Fixed {
    Shape shape;
    double friction;            // Coulomb's, between the robot and it
    std::string_view material;  // its contactMaterial
    bool near = false;
};

// A body that can be pushed: an object with a mass, or a parked robot. Its parts lie
// round its pivot, which is where the distance sensors place it too: a single part's
// centre, turned as that part, or several parts' area centre, unturned.
struct Movable {
    const Obstacle* obstacle = nullptr;
    const Robot* robot = nullptr;  // a parked robot, when obstacle is null
    std::string_view material;
    double mass = 0.0;            // kg
    double gyration = 0.0;        // the square of its radius of gyration (cm^2)
    double radius = 0.0;          // of the circle round the pivot that holds it (cm)
    std::vector<double> grips{};  // its friction with each floor, by floor_at
    std::vector<Shape> parts{};   // round the pivot, as at an angle of 0
    std::vector<Shape> placed{};  // where they now are
    Enki::Point pos{0.0, 0.0};
    double angle = 0.0;
    Enki::Vector speed{0.0, 0.0};  // cm/s
    double spin = 0.0;             // rad/s
    double grip = 1.0;             // with the floor under it now
    double hold = 0.0;             // what it holds with (N)
    Enki::Point before{0.0, 0.0};  // its pose at the start of the substep
    double angleBefore = 0.0;
    int order = -1;  // in the row the robot pushes; -1 outside it
    bool near = false;

    void place() {
        const double c = std::cos(angle);
        const double s = std::sin(angle);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const Shape& p = parts[i];
            placed[i] = {.u = pos.x + c * p.u - s * p.v,
                         .v = pos.y + s * p.u + c * p.v,
                         .a = p.a,
                         .b = p.b,
                         .c = c * p.c - s * p.s,
                         .s = s * p.c + c * p.s,
                         .round = p.round};
        }
    }

    void move(double dx, double dy) {
        pos.x += dx;
        pos.y += dy;
        for (Shape& p : placed) {
            p.u += dx;
            p.v += dy;
        }
    }

    void turn(double by) {
        angle += by;
        place();
    }

    bool moving() const { return speed.x != 0.0 || speed.y != 0.0 || spin != 0.0; }

    bool within(double x, double y, double reach) const {
        const double dx = x - pos.x;
        const double dy = y - pos.y;
        return !(dx * dx + dy * dy > (radius + reach) * (radius + reach));
    }

    // How this body leaves a shape, by its part deepest in it.
    Separation leaving(const Shape& other) const {
        Separation best;
        for (const Shape& p : placed) {
            best = deeper(best, separation(p, other));
        }
        return best;
    }

    Separation leaving(const Movable& other) const {
        Separation best;
        if (!other.within(pos.x, pos.y, radius + touching)) {
            return best;
        }
        for (const Shape& p : other.placed) {
            best = deeper(best, leaving(p));
        }
        return best;
    }

    // Out of what it entered, the shortest way; with Coulomb friction mu, the part of this
    // substep's motion along the surface is cut by mu times the depth.
    void leave(const Separation& s, double mu) {
        if (!(s.depth > 0.0)) {
            return;
        }
        double dx = s.nx * s.depth;
        double dy = s.ny * s.depth;
        if (mu > 0.0) {
            const double along = -s.ny * (pos.x - before.x) + s.nx * (pos.y - before.y);
            const double slid =
                std::fabs(along) > mu * s.depth ? along - std::copysign(mu * s.depth, along) : 0.0;
            dx += -s.ny * (slid - along);
            dy += s.nx * (slid - along);
        }
        move(dx, dy);
    }

    // Out of the robot's disc at p, as a free body pushed at the contact: the contact point
    // moves out by the depth, shared between moving and turning by the lever of the push.
    void pushed_out(const Enki::Point& p, double r) {
        const Separation s = leaving(Shape{.u = p.x, .v = p.y, .a = r, .round = true});
        if (!(s.depth > 0.0)) {
            return;
        }
        const double cx = p.x + s.nx * (r - s.depth / 2) - pos.x;
        const double cy = p.y + s.ny * (r - s.depth / 2) - pos.y;
        const double arm = cx * s.ny - cy * s.nx;
        const double share = s.depth / (1.0 + arm * arm / gyration);
        move(s.nx * share, s.ny * share);
        turn(arm / gyration * share);
    }

    // Friction slows it: by mu g, its spin as much at its radius of gyration.
    void slide(double dt, double gravity) {
        before = pos;
        angleBefore = angle;
        if (!moving()) {
            return;
        }
        const double slowing = std::isinf(grip) ? INFINITY : grip * gravity * cm * dt;
        const double v = length(speed);
        speed = v > slowing ? speed * ((v - slowing) / v) : Enki::Vector(0.0, 0.0);
        const double spinSlowing = slowing / std::sqrt(gyration);
        spin = std::fabs(spin) > spinSlowing ? spin - std::copysign(spinSlowing, spin) : 0.0;
        move(speed.x * dt, speed.y * dt);
        if (spin != 0.0) {
            turn(spin * dt);
        }
    }

    // The speed this substep gave it, no more than it had or the robot's, `most` (cm/s):
    // being moved out of a wall gives nothing.
    void take_speed(double dt, double most) {
        const Enki::Vector moved = (pos - before) / dt;
        const double had = length(speed);
        const double limit = std::max(had, most);
        const double got = length(moved);
        speed = got > limit ? moved * (limit / got) : moved;
        const double turned = (angle - angleBefore) / dt;
        const double spinLimit = std::max(std::fabs(spin), most / std::sqrt(gyration));
        spin = std::clamp(turned, -spinLimit, spinLimit);
    }
};

// A part's area, and the square of its radius of gyration about its centre (cm^2).
std::pair<double, double> area_and_gyration(const Shape& part) {
    if (part.round) {
        return {pi * part.a * part.a, part.a * part.a / 2};
    }
    return {4 * part.a * part.b, (part.a * part.a + part.b * part.b) / 3};
}

void place(Driven& body, PlanePoint at, double heading) {
    body.pos = Enki::Point(at.u * cm, at.v * cm);
    body.angle = std::remainder(heading, 2 * std::numbers::pi);
}

bool same_bits(double a, double b) {
    return portable::bit_cast<std::uint64_t>(a) == portable::bit_cast<std::uint64_t>(b);
}

}  // namespace

struct Bodies::Impl {
    Impl(const WorldDescription& world, std::size_t self, Start start,
         const std::vector<bool>& driven);

    // Obstacles at the heights of the robot's body, as the robot stands; the others pass
    // over or under it.
    bool in_the_way(const Obstacle& obstacle) const { return blocks_body(obstacle, baseHeight); }
    void add_movable(const Obstacle& obstacle);
    void add_robot(const Robot& robot);
    void add(Movable body);
    void gather(double travelCm);
    void take_grip(double& left, double& right, double dt);
    void push_step(double dt);
    void row_the_robot_pushes();

    const WorldDescription& world;
    const Robot& me;
    double baseHeight;
    double gravity;
    double mass;  // the robot's, kg
    int substeps;
    std::vector<double> wheelGrips;  // the robot's friction with each floor, by floor_at
    Driven robot;
    std::vector<Fixed> fixed;
    std::vector<Movable> movables;
    std::vector<const Fixed*> nearFixed;  // within reach this step
    std::vector<Movable*> nearMovable;
    std::vector<Movable*> row;  // what the robot pushes, in the order the push reaches it
    double grip = 1.0;          // the robot's friction with the floor under it now
    double push = 0.0;          // the most its wheels push with (N)
    double groundLeft = 0.0;    // the wheels' speeds over the floor, in rad/s of turning
    double groundRight = 0.0;
    bool leads = true;  // slides the objects that are moving
};

Bodies::Impl::Impl(const WorldDescription& w, std::size_t self, Start start,
                   const std::vector<bool>& driven)
    : world(w),
      me(w.robots[self]),
      baseHeight(height_of(me.translation, w.frame)),
      gravity(w.gravity),
      mass(epuck::mass(me.version)),
      substeps(std::max(1, w.basicTimeStepMs / 8)),
      wheelGrips(floor_frictions(w, robotMaterial)) {
    place(robot, start.at, start.heading);
    const double robotsFriction = coulomb_friction(world, robotMaterial, robotMaterial);
    for (const Robot& other : world.robots) {
        if (&other == &me) {
            continue;
        }
        const auto index = static_cast<std::size_t>(&other - world.robots.data());
        const bool moves = index < driven.size() && driven[index];
        if (moves || can_ever_push(world, me, epuck::mass(other.version), robotMaterial)) {
            add_robot(other);
            continue;
        }
        const PlanePoint at = to_plane(other.translation, world.frame);
        fixed.push_back({{.u = at.u * cm, .v = at.v * cm, .a = bodyRadius * cm, .round = true},
                         robotsFriction,
                         robotMaterial});
    }
    for (const Obstacle& obstacle : world.obstacles) {
        if (!in_the_way(obstacle)) {
            continue;
        }
        if (can_ever_push(world, me, obstacle.mass, obstacle.material)) {
            add_movable(obstacle);
            continue;
        }
        const double friction = coulomb_friction(world, robotMaterial, obstacle.material);
        for (const Outline& part : obstacle.parts) {
            fixed.push_back({Shape::of(part), friction, obstacle.material});
        }
    }
}

// One body of all the obstacle's parts.
void Bodies::Impl::add_movable(const Obstacle& obstacle) {
    Movable body{.obstacle = &obstacle, .material = obstacle.material, .mass = obstacle.mass};
    if (obstacle.parts.size() == 1) {
        const Outline& part = obstacle.parts.front();
        Shape shape = Shape::of(part);
        body.pos = Enki::Point(shape.u, shape.v);
        body.angle = part.yaw;
        shape.u = shape.v = 0.0;
        shape.c = 1.0;
        shape.s = 0.0;
        body.parts.push_back(shape);
    } else {
        double area = 0.0;
        Enki::Point centre(0.0, 0.0);
        for (const Outline& part : obstacle.parts) {
            const Shape shape = Shape::of(part);
            const double a = area_and_gyration(shape).first;
            area += a;
            centre += Enki::Point(shape.u, shape.v) * a;
        }
        const Shape first = Shape::of(obstacle.parts.front());
        body.pos = area > 0.0 ? centre / area : Enki::Point(first.u, first.v);
        for (const Outline& part : obstacle.parts) {
            Shape shape = Shape::of(part);
            shape.u -= body.pos.x;
            shape.v -= body.pos.y;
            body.parts.push_back(shape);
        }
    }
    add(std::move(body));
}

void Bodies::Impl::add_robot(const Robot& other) {
    const PlanePoint at = to_plane(other.translation, world.frame);
    Movable body{.robot = &other, .material = robotMaterial, .mass = epuck::mass(other.version)};
    body.pos = Enki::Point(at.u * cm, at.v * cm);
    body.angle = other.heading;
    body.parts.push_back({.a = bodyRadius * cm, .round = true});
    add(std::move(body));
}

// Its gyration and reach from its parts, its grip on each floor.
void Bodies::Impl::add(Movable body) {
    double area = 0.0;
    double moment = 0.0;
    for (const Shape& part : body.parts) {
        const auto [a, k] = area_and_gyration(part);
        const double offset = part.u * part.u + part.v * part.v;
        area += a;
        moment += a * (k + offset);
        const double extent = part.round ? part.a : length({part.a, part.b});
        body.radius = std::max(body.radius, std::sqrt(offset) + extent);
    }
    // A body of no area turns as a ring of its radius would.
    const double gyration = area > 0.0 ? moment / area : body.radius * body.radius;
    body.gyration = gyration > 1e-6 ? gyration : 1e-6;
    body.grips = floor_frictions(world, body.material);
    body.placed.resize(body.parts.size());
    body.place();
    body.before = body.pos;
    body.angleBefore = body.angle;
    movables.push_back(std::move(body));
}

// Only the bodies the robot could reach this step take part in it: the others cannot touch
// it. A body that can be pushed takes part while it is within reach or still sliding, and
// with it whatever it could reach in turn. The frictions are taken where each stands.
void Bodies::Impl::gather(double travelCm) {
    const double needed = bodyRadius * cm + travelCm + clearanceMargin;
    for (Fixed& f : fixed) {
        f.near = f.shape.within(robot.pos.x, robot.pos.y, needed);
    }
    for (Movable& m : movables) {
        m.near = m.within(robot.pos.x, robot.pos.y, needed) || m.moving();
    }
    for (bool grew = true; grew;) {
        grew = false;
        for (const Movable& pusher : movables) {
            if (!pusher.near) {
                continue;
            }
            const double reach = pusher.radius + travelCm + clearanceMargin;
            for (Fixed& f : fixed) {
                f.near = f.near || f.shape.within(pusher.pos.x, pusher.pos.y, reach);
            }
            for (Movable& m : movables) {
                if (!m.near && m.within(pusher.pos.x, pusher.pos.y, reach)) {
                    m.near = true;
                    grew = true;
                }
            }
        }
    }
    nearFixed.clear();
    for (const Fixed& f : fixed) {
        if (f.near) {
            nearFixed.push_back(&f);
        }
    }
    nearMovable.clear();
    for (Movable& m : movables) {
        if (m.near) {
            m.grip = m.grips[floor_at(world, {m.pos.x / cm, m.pos.y / cm})];
            m.hold = friction_force(m.mass, gravity, m.grip);
            nearMovable.push_back(&m);
        }
    }
    grip = wheelGrips[floor_at(world, {robot.pos.x / cm, robot.pos.y / cm})];
    push = friction_force(mass, gravity, grip);
}

// The wheels' speeds over the floor for this basic step, in place of their turning: each
// changes by at most the grip times g over dt.
void Bodies::Impl::take_grip(double& left, double& right, double dt) {
    const double change = (std::isinf(grip) ? INFINITY : grip * gravity) * dt / wheelRadius;
    groundLeft = std::clamp(left, groundLeft - change, groundLeft + change);
    groundRight = std::clamp(right, groundRight - change, groundRight + change);
    left = groundLeft;
    right = groundRight;
}

// The bodies the robot entered, and those that touch them in turn.
void Bodies::Impl::row_the_robot_pushes() {
    row.clear();
    for (Movable* m : nearMovable) {
        m->order = -1;
    }
    const Shape disc{.u = robot.pos.x, .v = robot.pos.y, .a = bodyRadius * cm, .round = true};
    for (Movable* m : nearMovable) {
        if (m->leaving(disc).depth > 0.0) {
            m->order = static_cast<int>(row.size());
            row.push_back(m);
        }
    }
    for (std::size_t i = 0; i < row.size(); ++i) {
        for (Movable* m : nearMovable) {
            if (m->order < 0 && m->leaving(*row[i]).depth > -touching) {
                m->order = static_cast<int>(row.size());
                row.push_back(m);
            }
        }
    }
}

void Bodies::Impl::push_step(double dt) {
    const Enki::Point from = robot.pos;
    robot.glide(dt);
    for (Movable* m : nearMovable) {
        if (leads || m->robot != nullptr) {
            m->slide(dt, gravity);
        } else {
            m->before = m->pos;
            m->angleBefore = m->angle;
        }
    }
    row_the_robot_pushes();
    double held = 0.0;
    for (const Movable* m : row) {
        held += m->hold;
    }
    const bool moves = !row.empty() && held < push;
    const double r = bodyRadius * cm;
    if (moves) {
        for (Movable* m : row) {
            m->pushed_out(robot.pos, r);
            for (const Movable* e : row) {
                if (e->order < m->order) {
                    m->leave(m->leaving(*e), 0.0);
                }
            }
        }
    }
    for (Movable* m : nearMovable) {
        for (const Fixed* f : nearFixed) {
            if (f->shape.within(m->pos.x, m->pos.y, m->radius)) {
                const Separation s = m->leaving(f->shape);
                if (s.depth > 0.0) {
                    m->leave(s, coulomb_friction(world, m->material, f->material));
                }
            }
        }
        for (const Movable* o : nearMovable) {
            if (o != m && (o->order < 0 || m->order < 0)) {
                m->leave(m->leaving(*o), 0.0);
            }
        }
    }
    if (moves) {
        for (std::size_t i = row.size(); i-- > 1;) {
            for (std::size_t j = 0; j < i; ++j) {
                row[j]->leave(row[j]->leaving(*row[i]), 0.0);
            }
        }
    }
    // Whatever the robot is still in holds it as a wall does.
    for (const Movable* m : nearMovable) {
        const double mu = coulomb_friction(world, robotMaterial, m->material);
        for (const Shape& part : m->placed) {
            part.push_out(robot.pos, r, from, mu);
        }
    }
    for (const Fixed* f : nearFixed) {
        f->shape.push_out(robot.pos, r, from, f->friction);
    }
    const double most = std::fabs(robot.forward) + std::fabs(robot.turning) * r;
    for (Movable* m : nearMovable) {
        // One that does not lead keeps the speed the leading bodies gave what it left be.
        if (leads || m->pos.x != m->before.x || m->pos.y != m->before.y ||
            m->angle != m->angleBefore) {
            m->take_speed(dt, most);
        }
    }
}

Bodies::Bodies(const WorldDescription& world, std::size_t self, Start start,
               const std::vector<bool>& driven)
    : impl_(std::make_unique<Impl>(world, self, start, driven)) {}

Bodies::~Bodies() = default;

void Bodies::gather(double wheelLimit, int count, int basicMs) {
    impl_->gather(wheelLimit * wheelRadius * cm * count * basicMs / 1000.0);
}

void Bodies::drive(double left, double right, double dt) {
    Impl& w = *impl_;
    w.take_grip(left, right, dt);
    Driven& body = w.robot;
    body.forward = wheelRadius * (left + right) / 2.0 * cm;
    body.turning = wheelRadius * (right - left) / axleLength;
    const int substeps = w.substeps;
    if (!w.nearMovable.empty()) {
        for (int i = 0; i < substeps; ++i) {
            w.push_step(dt / substeps);
        }
    } else if (w.nearFixed.empty()) {
        body.glide(dt);
    } else {
        for (int i = 0; i < substeps; ++i) {
            const Enki::Point from = body.pos;
            body.glide(dt / substeps);
            for (const Fixed* f : w.nearFixed) {
                f->shape.push_out(body.pos, bodyRadius * cm, from, f->friction);
            }
        }
    }
}

bool Bodies::objects_at_rest() const {
    return impl_->groundLeft == 0.0 && impl_->groundRight == 0.0 &&
           std::none_of(impl_->movables.begin(), impl_->movables.end(),
                        [](const Movable& m) { return m.moving(); });
}

PlanePoint Bodies::centre() const {
    return {impl_->robot.pos.x / cm, impl_->robot.pos.y / cm};
}

double Bodies::angle() const {
    return impl_->robot.angle;
}

Bodies::Snapshot Bodies::snapshot() const {
    const Driven& body = impl_->robot;
    return {body.pos.x, body.pos.y, body.angle};
}

bool Bodies::Snapshot::same_as(const Snapshot& other) const {
    return same_bits(x, other.x) && same_bits(y, other.y) && same_bits(angle, other.angle);
}

std::vector<Bodies::Pushed> Bodies::pushed() const {
    std::vector<Pushed> all;
    for (const Movable& m : impl_->movables) {
        all.push_back({m.obstacle, {m.pos.x / cm, m.pos.y / cm}, m.angle, m.robot});
    }
    return all;
}

void Bodies::place_robot(const Robot* robot, const Snapshot& pose) {
    for (Movable& m : impl_->movables) {
        if (m.robot == robot) {
            m.pos = Enki::Point(pose.x, pose.y);
            m.angle = pose.angle;
            m.before = m.pos;
            m.angleBefore = pose.angle;
            // It moves by its own wheels, not by sliding here.
            m.speed = Enki::Vector(0.0, 0.0);
            m.spin = 0.0;
            m.place();
            return;
        }
    }
}

void Bodies::place_self(const Snapshot& pose) {
    impl_->robot.pos = Enki::Point(pose.x, pose.y);
    impl_->robot.angle = pose.angle;
}

Bodies::Snapshot Bodies::robot_pose(const Robot* robot) const {
    for (const Movable& m : impl_->movables) {
        if (m.robot == robot) {
            return {m.pos.x, m.pos.y, m.angle};
        }
    }
    return {NAN, NAN, NAN};
}

std::vector<Bodies::Motion> Bodies::motions() const {
    std::vector<Motion> all;
    for (const Movable& m : impl_->movables) {
        if (m.obstacle != nullptr) {
            all.push_back({m.obstacle, m.pos.x, m.pos.y, m.angle, m.speed.x, m.speed.y, m.spin});
        }
    }
    return all;
}

void Bodies::set_motions(const std::vector<Motion>& motions) {
    auto next = motions.begin();
    for (Movable& m : impl_->movables) {
        if (m.obstacle == nullptr) {
            continue;
        }
        // The same objects in the same order, unless one robot can push what another cannot.
        while (next != motions.end() && next->obstacle != m.obstacle) {
            ++next;
        }
        if (next == motions.end()) {
            return;
        }
        m.pos = Enki::Point(next->x, next->y);
        m.angle = next->angle;
        m.speed = Enki::Vector(next->vx, next->vy);
        m.spin = next->spin;
        m.before = m.pos;
        m.angleBefore = m.angle;
        m.place();
        ++next;
    }
}

void Bodies::set_leads(bool leads) {
    impl_->leads = leads;
}

}  // namespace pucksim
