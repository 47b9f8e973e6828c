// Enki works in a plane, in centimetres. The world's ground plane maps onto it so that
// Enki's angle is the heading about the world's up axis: ENU (x, y) -> (x, y), NUE and
// EUN (x, z) -> (x, -z), since y x (-z) points up there too.
//
// Kinematics. With wheel speeds wl, wr (rad/s), radius R and axle L, the body moves at
// v = R (wl + wr) / 2 and turns at w = R (wr - wl) / L. Over a substep dt it travels the
// arc of that circle exactly: the chord v dt sin(w dt / 2) / (w dt / 2) along the mean
// heading. Enki's own wheel model moves along the heading of the start of each substep
// and takes the speeds a control step late, so the body overrides it.
//
// Contacts. Each step only the bodies the robot could reach take part. With nothing in
// reach the robot glides along its arc, one per basic step. Against fixed bodies alone
// (walls, fixed objects, parked robots) it glides substep by substep and is moved out of
// each body it entered, the shortest way, as Enki moves a body out of one that cannot
// move: its heading is kept and the part of its motion into the body is lost; Coulomb
// friction takes mu times that part off the part along the body, so it slides along only
// what it meets at a slant steeper than atan(mu) from head on.
// Enki itself steps only when something that can be pushed is in reach, for the pushing;
// without any such object in the world, the fixed bodies are not even made in Enki.
#include "bodies.hpp"

#include <enki/PhysicalEngine.h>
#include <enki/robots/DifferentialWheeled.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "pucksim/epuck.hpp"
#include "pucksim/portable.hpp"

namespace pucksim {
namespace {

using epuck::axleLength;
using epuck::bodyHeight;
using epuck::bodyRadius;
using epuck::wheelRadius;
using std::numbers::pi;
constexpr double cm = 100.0;
constexpr double clearanceMargin = 1.0;  // cm beyond a step's travel
constexpr double dryFriction = 0.25;     // of objects that slide when pushed

// Every object of the world, moving or not, is one of these, so they can all live in one
// array: Enki keeps its objects in a set ordered by address, and the array's order is
// then the order in which Enki handles them, run after run.
class Body : public Enki::DifferentialWheeled {
  public:
    // Enki's speed limit only acts in its own controlStep, which this one replaces.
    Body()
        : Enki::DifferentialWheeled(axleLength * cm, 2 * epuck::max_velocity(2) * wheelRadius * cm,
                                    0.0) {
        viscousFrictionCoefficient = 0.0;
        viscousMomentFrictionCoefficient = 0.0;
        collisionElasticity = 0.0;
    }

    double forward = 0.0;  // cm/s
    double turning = 0.0;  // rad/s
    bool driven = true;    // false: an object that is only pushed, and slides to rest

    void controlStep(double) override {}

    // Speed along the chord of the arc driven over dt, and half the turn.
    std::pair<double, double> chord_of(double dt) const {
        const double half = turning * dt / 2.0;
        return {std::fabs(half) < 1e-12 ? forward : forward * std::sin(half) / half, half};
    }

    void applyForces(double dt) override {
        if (!driven) {
            Enki::PhysicalObject::applyForces(dt);
            return;
        }
        const auto [chord, half] = chord_of(dt);
        speed = Enki::Vector(chord * std::cos(angle + half), chord * std::sin(angle + half));
        angSpeed = turning;
    }

    bool moving() const { return speed.x != 0.0 || speed.y != 0.0 || angSpeed != 0.0; }

    // The motion Enki would give a driven body alone: along the arc, over dt.
    void glide(double dt) {
        const auto [chord, half] = chord_of(dt);
        pos.x += chord * std::cos(angle + half) * dt;
        pos.y += chord * std::sin(angle + half) * dt;
        angle = Enki::normalizeAngle(angle + turning * dt);
    }
};

void place(Body& body, PlanePoint at, double heading) {
    body.pos = Enki::Point(at.u * cm, at.v * cm);
    // Enki brings an angle into range a turn at a time: give it one in range.
    body.angle = std::remainder(heading, 2 * std::numbers::pi);
}

// A convex part of an obstacle as Enki's hulls hold it, around `centre` (cm).
Enki::Polygon polygon(const Outline& part, PlanePoint centre) {
    Enki::Polygon shape;
    const double u = (part.centre.u - centre.u) * cm;
    const double v = (part.centre.v - centre.v) * cm;
    if (part.shape == Outline::Shape::circle) {
        constexpr int sides = 24;
        for (int i = 0; i < sides; ++i) {
            const double a = 2 * pi * i / sides;
            shape << Enki::Point(u + part.halfLength * cm * std::cos(a),
                                 v + part.halfLength * cm * std::sin(a));
        }
        return shape;
    }
    const double c = std::cos(part.yaw);
    const double s = std::sin(part.yaw);
    for (const auto& [a, b] : {std::pair{1, -1}, {1, 1}, {-1, 1}, {-1, -1}}) {
        const double x = a * part.halfLength * cm;
        const double y = b * part.halfWidth * cm;
        shape << Enki::Point(u + c * x - s * y, v + s * x + c * y);
    }
    return shape;
}

// What the robot could run into, as the clearance test sees it: a rectangle of half-sides
// (a, b) turned by the yaw, or a circle of radius a. Plane coordinates in cm. A body that
// can be pushed is seen as the circle round it, wherever it now is.
struct Reach {
    double u = 0.0;  // the centre, of a fixed body
    double v = 0.0;
    double a = 0.0;
    double b = 0.0;
    double c = 1.0;  // the yaw's cosine and sine
    double s = 0.0;
    bool round = false;
    Body* body = nullptr;  // null for a fixed obstacle when Enki holds none
    bool movable = false;
    const Obstacle* obstacle = nullptr;  // null for a parked robot
    bool inWorld = true;
    bool near = false;

    // Whether a point is within `reach` of the body (all in cm).
    bool within(double x, double y, double reach) const {
        const double dx = x - (movable ? body->pos.x : u);
        const double dy = y - (movable ? body->pos.y : v);
        if (round) {
            return !(dx * dx + dy * dy > (a + reach) * (a + reach));
        }
        const double along = std::max(std::fabs(c * dx + s * dy) - a, 0.0);
        const double across = std::max(std::fabs(-s * dx + c * dy) - b, 0.0);
        return !(along * along + across * across > reach * reach);
    }

    // Moves a disc of radius r at p out of this fixed body, the shortest way, as Enki
    // does for a body that cannot move: the part of a step into it is lost, the part
    // along it kept. True when it moved it.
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

    // The same, with Coulomb friction `mu` between the disc and the body: of the step from
    // `from` that took it in, the part along the body is cut by mu times the part into it,
    // which is lost. A push more into the body than along it by 1 / mu leaves the disc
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
};

bool same_bits(double a, double b) {
    return portable::bit_cast<std::uint64_t>(a) == portable::bit_cast<std::uint64_t>(b);
}

}  // namespace

struct Bodies::Impl {
    Impl(const WorldDescription& world, std::size_t self);

    // Obstacles at the heights of the robot's body, as the robot stands; the others pass
    // over or under it.
    bool in_the_way(const Obstacle& obstacle) const { return blocks_body(obstacle, baseHeight); }
    bool anything_pushable(const WorldDescription& world) const;
    std::size_t body_count(const WorldDescription& world) const;
    void build(const WorldDescription& world, Start start);
    void add_fixed(const Obstacle& obstacle, std::size_t& next);
    void add_movable(Body& body, const Obstacle& obstacle);
    void gather(double travelCm);

    Body& me() { return bodies[self]; }
    const Body& me() const { return bodies[self]; }

    std::size_t self;
    double baseHeight;
    double friction;  // Coulomb's, between the robot and what cannot move
    int substeps;
    // The bodies outlive the world that points at them.
    std::unique_ptr<Body[]> bodies;
    Enki::World enki;
    std::vector<Reach> reach;
    std::vector<const Reach*> nearFixed;  // within reach this step, when none can move
    bool pushing = false;                 // something that can be pushed is within reach
    bool enkiHoldsFixed = false;          // fixed obstacles have bodies in Enki
};

Bodies::Impl::Impl(const WorldDescription& world, std::size_t robot)
    : self(robot),
      baseHeight(height_of(world.robots[robot].translation, world.frame)),
      friction(world.wallFriction),
      substeps(std::max(1, world.basicTimeStepMs / 8)) {}

// Enki only ever steps with something that can be pushed, so without one the fixed
// obstacles need no body there (making one costs Enki thousands of samples).
bool Bodies::Impl::anything_pushable(const WorldDescription& world) const {
    return std::any_of(world.obstacles.begin(), world.obstacles.end(),
                       [&](const Obstacle& o) { return in_the_way(o) && o.mass > 0.0; });
}

std::size_t Bodies::Impl::body_count(const WorldDescription& world) const {
    std::size_t count = world.robots.size();
    for (const Obstacle& obstacle : world.obstacles) {
        if (in_the_way(obstacle)) {
            count += obstacle.mass > 0.0 ? 1 : enkiHoldsFixed ? obstacle.parts.size() : 0;
        }
    }
    return count;
}

void Bodies::Impl::build(const WorldDescription& world, Start start) {
    enkiHoldsFixed = anything_pushable(world);
    const std::size_t count = body_count(world);
    bodies = std::make_unique<Body[]>(count);
    std::size_t next = 0;
    for (std::size_t i = 0; i < world.robots.size(); ++i) {
        Body& body = bodies[next++];
        // The robots that no controller drives stay where they are, as obstacles.
        body.setCylindric(bodyRadius * cm, bodyHeight * cm, i == self ? 0.152 : -1.0);
        if (i == self) {
            place(body, start.at, start.heading);
            continue;
        }
        const PlanePoint at = to_plane(world.robots[i].translation, world.frame);
        place(body, at, world.robots[i].heading);
        reach.push_back(
            {.u = at.u * cm, .v = at.v * cm, .a = bodyRadius * cm, .round = true, .body = &body});
    }
    for (const Obstacle& obstacle : world.obstacles) {
        if (!in_the_way(obstacle)) {
            continue;
        }
        if (obstacle.mass > 0.0) {
            add_movable(bodies[next++], obstacle);
        } else {
            add_fixed(obstacle, next);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        enki.addObject(&bodies[i]);
    }
}

// Each part a body of its own, in Enki only when something there can be pushed.
void Bodies::Impl::add_fixed(const Obstacle& obstacle, std::size_t& next) {
    const double height = (obstacle.top - obstacle.bottom) * cm;
    for (const Outline& part : obstacle.parts) {
        const bool round = part.shape == Outline::Shape::circle;
        Body* body = enkiHoldsFixed ? &bodies[next++] : nullptr;
        if (body != nullptr) {
            body->driven = false;
            if (round) {
                body->setCylindric(part.halfLength * cm, height, -1.0);
            } else {
                body->setRectangular(2 * part.halfLength * cm, 2 * part.halfWidth * cm, height,
                                     -1.0);
            }
            place(*body, part.centre, part.yaw);
        }
        reach.push_back({.u = part.centre.u * cm,
                         .v = part.centre.v * cm,
                         .a = part.halfLength * cm,
                         .b = part.halfWidth * cm,
                         .c = std::cos(part.yaw),
                         .s = std::sin(part.yaw),
                         .round = round,
                         .body = body,
                         .obstacle = &obstacle});
    }
}

// One body of all the obstacle's parts, round its area's centre.
void Bodies::Impl::add_movable(Body& body, const Obstacle& obstacle) {
    const double height = (obstacle.top - obstacle.bottom) * cm;
    body.driven = false;
    body.dryFrictionCoefficient = dryFriction;
    if (obstacle.parts.size() == 1) {
        const Outline& part = obstacle.parts.front();
        if (part.shape == Outline::Shape::circle) {
            body.setCylindric(part.halfLength * cm, height, obstacle.mass);
        } else {
            body.setRectangular(2 * part.halfLength * cm, 2 * part.halfWidth * cm, height,
                                obstacle.mass);
        }
        place(body, part.centre, part.yaw);
    } else {
        double area = 0.0;
        PlanePoint centre;
        for (const Outline& part : obstacle.parts) {
            const double a = part.shape == Outline::Shape::circle
                                 ? pi * part.halfLength * part.halfLength
                                 : 4 * part.halfLength * part.halfWidth;
            area += a;
            centre.u += a * part.centre.u;
            centre.v += a * part.centre.v;
        }
        centre = {centre.u / area, centre.v / area};
        Enki::PhysicalObject::Hull hull;
        for (const Outline& part : obstacle.parts) {
            hull.push_back(Enki::PhysicalObject::Part(polygon(part, centre), height));
        }
        body.setCustomHull(hull, obstacle.mass);
        place(body, centre, 0.0);
    }
    reach.push_back({.a = body.getRadius(),
                     .round = true,
                     .body = &body,
                     .movable = true,
                     .obstacle = &obstacle});
}

// Only the obstacles the robot could reach this step take part in it. The others cannot
// touch it, and fixed bodies never move each other, so leaving them out changes nothing
// but the time Enki spends testing every pair. Enki handles its objects in the order of
// their addresses, so a subset keeps the order of the whole. A body that can be pushed
// takes part while it is within reach or still sliding, and with it whatever it could
// reach in turn.
void Bodies::Impl::gather(double travelCm) {
    const Body& body = me();
    const double needed = bodyRadius * cm + travelCm + clearanceMargin;
    for (Reach& r : reach) {
        r.near = r.within(body.pos.x, body.pos.y, needed) || (r.movable && r.body->moving());
    }
    for (bool grew = true; grew;) {
        grew = false;
        for (const Reach& pusher : reach) {
            if (!pusher.movable || !pusher.near) {
                continue;
            }
            for (Reach& r : reach) {
                if (!r.near && r.within(pusher.body->pos.x, pusher.body->pos.y,
                                        pusher.a + travelCm + clearanceMargin)) {
                    r.near = true;
                    grew = true;
                }
            }
        }
    }
    nearFixed.clear();
    pushing = false;
    for (Reach& r : reach) {
        if (r.near) {
            pushing = pushing || r.movable;
            nearFixed.push_back(&r);
        }
        if (r.near != r.inWorld && r.body != nullptr) {
            if (r.near) {
                enki.objects.insert(r.body);
            } else {
                enki.objects.erase(r.body);
            }
            r.inWorld = r.near;
        }
    }
}

Bodies::Bodies(const WorldDescription& world, std::size_t self, Start start, long long seed)
    : impl_(std::make_unique<Impl>(world, self)) {
    impl_->enki.takeObjectOwnership = false;
    impl_->enki.setRandomSeed(static_cast<unsigned long>(seed));
    impl_->build(world, start);
}

Bodies::~Bodies() = default;

void Bodies::gather(double wheelLimit, int count, int basicMs) {
    impl_->gather(wheelLimit * wheelRadius * cm * count * basicMs / 1000.0);
}

void Bodies::drive(double left, double right, double dt) {
    Body& body = impl_->me();
    body.leftSpeed = left * wheelRadius * cm;
    body.rightSpeed = right * wheelRadius * cm;
    body.forward = wheelRadius * (left + right) / 2.0 * cm;
    body.turning = wheelRadius * (right - left) / axleLength;
    const int substeps = impl_->substeps;
    if (impl_->pushing) {
        impl_->enki.step(dt, static_cast<unsigned>(substeps));
    } else if (impl_->nearFixed.empty()) {
        body.glide(dt);
    } else {
        // Against fixed bodies alone, Enki would only test each pair, the fixed ones
        // against each other too, to move the robot out of what it entered.
        for (int i = 0; i < substeps; ++i) {
            const Enki::Point from = body.pos;
            body.glide(dt / substeps);
            for (const Reach* r : impl_->nearFixed) {
                r->push_out(body.pos, bodyRadius * cm, from, impl_->friction);
            }
        }
    }
}

bool Bodies::objects_at_rest() const {
    return std::none_of(impl_->reach.begin(), impl_->reach.end(),
                        [](const Reach& r) { return r.movable && r.body->moving(); });
}

PlanePoint Bodies::centre() const {
    return {impl_->me().pos.x / cm, impl_->me().pos.y / cm};
}

double Bodies::angle() const {
    return impl_->me().angle;
}

Bodies::Snapshot Bodies::snapshot() const {
    const Body& body = impl_->me();
    return {body.pos.x, body.pos.y, body.angle};
}

bool Bodies::Snapshot::same_as(const Snapshot& other) const {
    return same_bits(x, other.x) && same_bits(y, other.y) && same_bits(angle, other.angle);
}

std::vector<Bodies::Pushed> Bodies::pushed() const {
    std::vector<Pushed> all;
    for (const Reach& r : impl_->reach) {
        if (r.movable) {
            all.push_back({r.obstacle, {r.body->pos.x / cm, r.body->pos.y / cm}, r.body->angle});
        }
    }
    return all;
}

}  // namespace pucksim
