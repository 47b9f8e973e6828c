// The physics world: the e-puck of a world file on the 2D simulator Enki.
//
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
// move: its heading is kept and only the part of its motion into the body is lost.
// Enki itself steps only when something that can be pushed is in reach, for the pushing;
// without any such object in the world, the fixed bodies are not even made in Enki.
//
// Light. The irradiance at a sensor is the sum over the lights that are on of
// (ambient + intensity max(0, cos phi)) / attenuation, phi between the sensor's axis and
// the light, attenuation a1 + a2 d + a3 d^2 for a point light at distance d and 1 for a
// directional light. Each sensor sits where the model puts it and looks along its own
// axis. The reading is the lookup [1 -> 4095, 2 -> 0] of it, plus Gaussian noise of 1 %
// of the value from the world's own seeded generator.
//
// Motors. In position control a wheel turns towards its target at P (target - angle)
// rad/s, P = 10, held to the velocity set (the limit until one is set): each basic step
// closes a fixed share of the gap, as the simulator's controller does, never all of it.
#include "world_backend.hpp"

#include <enki/PhysicalEngine.h>
#include <enki/robots/DifferentialWheeled.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "pucksim/epuck.hpp"
#include "pucksim/world.hpp"
#include "stop_signal.hpp"
#include "track.hpp"
#include "warnings.hpp"

namespace pucksim {
namespace {

using epuck::axleLength;
using epuck::bodyHeight;
using epuck::bodyRadius;
using epuck::wheelRadius;
constexpr double lightNoise = 0.01;  // of the value
constexpr double cm = 100.0;
using std::numbers::pi;
constexpr double clearanceMargin = 1.0;  // cm beyond a step's travel
constexpr double dryFriction = 0.25;     // of objects that slide when pushed

// Every object of the world, moving or not, is one of these, so they can all live in
// one array: Enki keeps its objects in a set ordered by address, and the array's order
// is then the order in which Enki handles them, run after run.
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

// Normal deviates from the world's own generator (Box-Muller), the same on any machine.
class Noise {
  public:
    explicit Noise(std::uint64_t seed) : engine_(seed) {}

    // Moves the generator on as one deviate's two draws would, without them; the draws
    // are only made when a deviate is next asked for, so a run that reads no light
    // never makes them.
    void skip_gaussian() { skipped_ += 2; }

    // value (1 + share g) held to [0, high], g = sqrt(-2 ln u1) cos(2 pi u2) the next
    // deviate (Box-Muller): what clamp(value * (1 + share * g), 0, high) gives, to the
    // bit, without the arithmetic where the result cannot depend on it. At 0 it stays
    // 0; at the top a deviate that is not negative keeps it there, and the deviate's
    // sign is the sign of its cosine, clear away from a quarter and three quarters of a
    // turn.
    double noisy(double value, double share, double high) {
        if (value == 0.0) {
            skip_gaussian();
            return 0.0;
        }
        catch_up();
        const double u1 = 1.0 - uniform();  // in (0, 1], so the log is finite
        const double u2 = uniform();
        if (value >= high && (u2 < 0.2499 || u2 > 0.7501)) {
            return high;
        }
        const double g = std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * pi * u2);
        return std::clamp(value * (1.0 + share * g), 0.0, high);
    }

  private:
    double uniform() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

    // Makes the draws that were skipped, so the next ones are where they would have been.
    void catch_up() {
        if (skipped_ != 0) {
            engine_.discard(skipped_);
            skipped_ = 0;
        }
    }

    std::mt19937_64 engine_;
    unsigned long long skipped_ = 0;
};

double lookup_light(double irradiance) {
    if (!(irradiance > 1.0)) {
        return irradiance <= 1.0 ? 4095.0 : 0.0;  // NaN only from an infinite light
    }
    if (irradiance >= 2.0) {
        return 0.0;
    }
    return 4095.0 * (2.0 - irradiance);
}

// What the robot could run into, as the clearance test sees it: a rectangle of
// half-sides (a, b) turned by yaw, or a circle of radius a. Plane coordinates in cm.
// A body that can be pushed is seen as the circle round it, wherever it now is.
struct Reach {
    Reach(double atU, double atV, double halfA, double halfB, double yaw, bool isRound, Body* of,
          bool canMove)
        : u(atU),
          v(atV),
          a(halfA),
          b(halfB),
          c(std::cos(yaw)),
          s(std::sin(yaw)),
          round(isRound),
          body(of),
          movable(canMove) {}

    double u, v;
    double a, b;
    double c, s;  // of the yaw
    bool round;
    Body* body;  // null for a fixed obstacle when Enki holds none
    bool movable;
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
    // along it kept.
    void push_out(Enki::Point& p, double r) const {
        const double dx = p.x - u;
        const double dy = p.y - v;
        if (round) {
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d < a + r) {
                const double k = d > 0.0 ? (a + r) / d : 0.0;
                p = d > 0.0 ? Enki::Point(u + dx * k, v + dy * k) : Enki::Point(u + a + r, v);
            }
            return;
        }
        double x = c * dx + s * dy;
        double y = -s * dx + c * dy;
        const double ex = x - std::clamp(x, -a, a);
        const double ey = y - std::clamp(y, -b, b);
        const double d2 = ex * ex + ey * ey;
        if (d2 >= r * r) {
            return;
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
    }
};

class WorldBackend final : public Backend {
  public:
    WorldBackend(WorldDescription world, const Settings& settings)
        : world_(std::move(world)),
          self_(index_of(choose_robot(world_, settings.robotName, settings.controllerName))),
          robot_(make_epuck(world_.robots[self_].gpsName, world_.robots[self_].compassName,
                            world_.robots[self_].version)),
          seed_(settings.seed ? chosen_seed(*settings.seed, "PUCKSIM_SEED=-1")
                              : chosen_seed(world_.randomSeed, "randomSeed -1")),
          noise_(static_cast<std::uint64_t>(seed_)),
          start_(settings.start) {
        const Robot& me = world_.robots[self_];
        baseHeight_ = height_of(me.translation, world_.frame);
        for (const std::string& warning : world_.warnings) {
            warn_once(warning, warning);
        }
        for (std::size_t i = 0; i < lightAxes_.size(); ++i) {
            lightAxes_[i] = epuck::sensor_axis(epuck::lightSensors[i]);
        }
        build();
        light_up();
        if (settings.trackPath) {
            track_ = std::make_unique<Track>(*settings.trackPath, world_, me);
            track_->row(0.0, position(), heading());
        }
        // The registry holds its devices in place from now on.
        leftMotor_ = robot_.get(robot_.find(leftMotorName));
        rightMotor_ = robot_.get(robot_.find(rightMotorName));
        leftSensor_ = robot_.get(robot_.find(leftSensorName));
        for (std::size_t i = 0; i < lightSensors_.size(); ++i) {
            lightSensors_[i] = robot_.get(robot_.find("ls" + std::to_string(i)));
        }
    }

    DeviceRegistry& robot() override { return robot_; }

    int step(int durationMs) override {
        const int basic = world_.basicTimeStepMs;
        int count = (durationMs + basic / 2) / basic;
        if (durationMs % basic != 0) {
            count = std::max(count, 1);
            warn_once("step duration " + std::to_string(durationMs),
                      "wb_robot_step(" + std::to_string(durationMs) +
                          "): the duration is not a multiple of the world's basicTimeStep of " +
                          std::to_string(basic) + " ms; stepping " + std::to_string(count * basic) +
                          " ms instead");
        }
        // Once a step at rest has left the pose as it was, the same step again leaves
        // it so too, and Enki need not run at all.
        const bool resting = resting_as_before(durationMs);
        if (!resting) {
            gather_near_obstacles(leftMotor_->maxVelocity * wheelRadius * cm * count * basic /
                                  1000.0);
        }
        const Enki::Point before = me().pos;
        const double angleBefore = me().angle;
        // A stop signal ends a long step at its next basic step, with the time passed.
        int done = 0;
        for (; done < count && (done == 0 || stopSignal == 0); ++done) {
            basic_step(basic / 1000.0, !resting);
        }
        count = done;
        note_rest(durationMs, before, angleBefore);
        timeMs_ += static_cast<long long>(count) * basic;
        read_sensors();
        if (track_) {
            track_->row(static_cast<double>(timeMs_) / 1000.0, position(), heading());
        }
        return count * basic;
    }

    void finish() override {
        if (track_) {
            track_->close();
        }
    }

  private:
    // A seed of -1 asks for a new one each run; it is said so the run can be repeated.
    static long long chosen_seed(long long seed, const char* source) {
        if (seed != -1) {
            return seed;
        }
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const long long drawn =
            1 + std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() % 2147483646;
        std::fprintf(stderr, "pucksim: %s: drew seed %lld; PUCKSIM_SEED=%lld repeats this run\n",
                     source, drawn, drawn);
        return drawn;
    }

    std::size_t index_of(const Robot& robot) const {
        return static_cast<std::size_t>(&robot - world_.robots.data());
    }

    // Obstacles at the heights of the robot's body, as the robot stands; the others
    // pass over or under it.
    bool in_the_way(const Obstacle& obstacle) const { return blocks_body(obstacle, baseHeight_); }

    // Enki only ever steps with something that can be pushed, so without one the fixed
    // obstacles need no body there (making one costs Enki thousands of samples).
    bool anything_pushable() const {
        return std::any_of(world_.obstacles.begin(), world_.obstacles.end(),
                           [&](const Obstacle& o) { return in_the_way(o) && o.mass > 0.0; });
    }

    std::size_t body_count() const {
        std::size_t count = world_.robots.size();
        for (const Obstacle& obstacle : world_.obstacles) {
            if (in_the_way(obstacle)) {
                count += obstacle.mass > 0.0 ? 1 : enkiHoldsFixed_ ? obstacle.parts.size() : 0;
            }
        }
        return count;
    }

    void build() {
        const Frame frame = world_.frame;
        enkiHoldsFixed_ = anything_pushable();
        const std::size_t count = body_count();
        bodies_ = std::make_unique<Body[]>(count);
        enki_.takeObjectOwnership = false;
        enki_.setRandomSeed(static_cast<unsigned long>(seed_));
        std::size_t next = 0;
        for (std::size_t i = 0; i < world_.robots.size(); ++i) {
            const Robot& r = world_.robots[i];
            Body& body = bodies_[next++];
            // The robots that no controller drives stay where they are, as obstacles.
            body.setCylindric(bodyRadius * cm, bodyHeight * cm, i == self_ ? 0.152 : -1.0);
            PlanePoint at = to_plane(r.translation, frame);
            double heading = r.heading;
            if (i == self_ && start_) {
                // A start from the environment stands in for the world's own pose.
                const auto& [a, b, h] = *start_;
                at = to_plane(FloorPoint{a, b}, frame);
                heading = h;
            }
            place(body, at, heading);
            if (i != self_) {
                reach_.emplace_back(at.u * cm, at.v * cm, bodyRadius * cm, 0.0, 0.0, true, &body,
                                    false);
            }
        }
        for (const Obstacle& obstacle : world_.obstacles) {
            if (!in_the_way(obstacle)) {
                continue;
            }
            const double height = (obstacle.top - obstacle.bottom) * cm;
            if (obstacle.mass > 0.0) {
                add_movable(bodies_[next++], obstacle, height);
                continue;
            }
            for (const Outline& part : obstacle.parts) {
                const bool round = part.shape == Outline::Shape::circle;
                Body* body = enkiHoldsFixed_ ? &bodies_[next++] : nullptr;
                if (body != nullptr) {
                    body->driven = false;
                    if (round) {
                        body->setCylindric(part.halfLength * cm, height, -1.0);
                    } else {
                        body->setRectangular(2 * part.halfLength * cm, 2 * part.halfWidth * cm,
                                             height, -1.0);
                    }
                    place(*body, part.centre, part.yaw);
                }
                reach_.emplace_back(part.centre.u * cm, part.centre.v * cm, part.halfLength * cm,
                                    part.halfWidth * cm, part.yaw, round, body, false);
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            enki_.addObject(&bodies_[i]);
        }
    }

    // One body of all the obstacle's parts, round its area's centre.
    void add_movable(Body& body, const Obstacle& obstacle, double height) {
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
        reach_.emplace_back(0.0, 0.0, body.getRadius(), 0.0, 0.0, true, &body, true);
    }

    static bool same_bits(double a, double b) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    }

    // Only the obstacles the robot could reach this step take part in it. The others
    // cannot touch it, and fixed bodies never move each other, so leaving them out
    // changes nothing but the time Enki spends testing every pair. Enki handles its
    // objects in the order of their addresses, so a subset keeps the order of the whole.
    // A body that can be pushed takes part while it is within reach or still sliding,
    // and with it whatever it could reach in turn.
    void gather_near_obstacles(double travelCm) {
        const Body& body = me();
        const double needed = bodyRadius * cm + travelCm + clearanceMargin;
        for (Reach& r : reach_) {
            r.near = r.within(body.pos.x, body.pos.y, needed) || (r.movable && r.body->moving());
        }
        for (bool grew = true; grew;) {
            grew = false;
            for (const Reach& pusher : reach_) {
                if (!pusher.movable || !pusher.near) {
                    continue;
                }
                for (Reach& r : reach_) {
                    if (!r.near && r.within(pusher.body->pos.x, pusher.body->pos.y,
                                            pusher.a + travelCm + clearanceMargin)) {
                        r.near = true;
                        grew = true;
                    }
                }
            }
        }
        nearFixed_.clear();
        pushing_ = false;
        for (Reach& r : reach_) {
            if (r.near) {
                pushing_ = pushing_ || r.movable;
                nearFixed_.push_back(&r);
            }
            if (r.near != r.inWorld && r.body != nullptr) {
                if (r.near) {
                    enki_.objects.insert(r.body);
                } else {
                    enki_.objects.erase(r.body);
                }
                r.inWorld = r.near;
            }
        }
    }

    bool objects_at_rest() const {
        return std::none_of(reach_.begin(), reach_.end(),
                            [](const Reach& r) { return r.movable && r.body->moving(); });
    }

    // Both wheels held at zero by velocity, bit for bit as in the latest step, and that
    // step left the robot where it was.
    bool resting_as_before(int durationMs) const {
        const Device& left = *leftMotor_;
        const Device& right = *rightMotor_;
        return restDurationMs_ == durationMs && objects_at_rest() &&
               std::isinf(left.targetPosition) && std::isinf(right.targetPosition) &&
               left.targetVelocity == 0.0 && same_bits(left.targetVelocity, restLeft_) &&
               same_bits(right.targetVelocity, restRight_);
    }

    void note_rest(int durationMs, const Enki::Point& before, double angleBefore) {
        const Device& left = *leftMotor_;
        const Device& right = *rightMotor_;
        const Body& body = me();
        const bool still = std::isinf(left.targetPosition) && std::isinf(right.targetPosition) &&
                           left.targetVelocity == 0.0 && right.targetVelocity == 0.0 &&
                           same_bits(body.pos.x, before.x) && same_bits(body.pos.y, before.y) &&
                           same_bits(body.angle, angleBefore);
        restDurationMs_ = still ? durationMs : 0;
        restLeft_ = left.targetVelocity;
        restRight_ = right.targetVelocity;
    }

    static void place(Body& body, PlanePoint at, double heading) {
        body.pos = Enki::Point(at.u * cm, at.v * cm);
        body.angle = heading;
    }

    Body& me() { return bodies_[self_]; }
    const Body& me() const { return bodies_[self_]; }

    // The wheel's speed this basic step: velocity control, or the position controller.
    static double wheel_speed(const Device& m, double angle) {
        if (std::isinf(m.targetPosition)) {
            return m.targetVelocity;
        }
        const double limit = std::fabs(m.targetVelocity);
        return std::clamp(epuck::proportionalGain * (m.targetPosition - angle), -limit, limit);
    }

    // moves: false when the robot is known to stay where it is.
    void basic_step(double dt, bool moves) {
        const double left = wheel_speed(*leftMotor_, leftAngle_);
        const double right = wheel_speed(*rightMotor_, rightAngle_);
        Body& body = me();
        body.leftSpeed = left * wheelRadius * cm;
        body.rightSpeed = right * wheelRadius * cm;
        body.forward = wheelRadius * (left + right) / 2.0 * cm;
        body.turning = wheelRadius * (right - left) / axleLength;
        const int substeps = std::max(1, world_.basicTimeStepMs / 8);
        if (moves && pushing_) {
            enki_.step(dt, static_cast<unsigned>(substeps));
        } else if (moves && nearFixed_.empty()) {
            body.glide(dt);
        } else if (moves) {
            // Against fixed bodies alone, Enki would only test each pair, the fixed ones
            // against each other too, to move the robot out of what it entered.
            for (int i = 0; i < substeps; ++i) {
                body.glide(dt / substeps);
                for (const Reach* r : nearFixed_) {
                    r->push_out(body.pos, bodyRadius * cm);
                }
            }
        }
        // The wheels turn as commanded even when the body is held by a wall.
        leftAngle_ += left * dt;
        rightAngle_ += right * dt;
    }

    double heading() const { return std::remainder(me().angle, 2.0 * pi); }

    Vec3 position() const {
        return to_world({me().pos.x / cm, me().pos.y / cm}, baseHeight_, world_.frame);
    }

    static double quantised(double angle) {
        return std::round(angle / epuck::encoderResolution) * epuck::encoderResolution;
    }

    // The robot's place on the plane, in metres, and its heading's cosine and sine:
    // taken once per step for every sensor.
    struct Placement {
        double u, v, c, s;
    };

    Placement placement() const {
        const Body& body = me();
        return {body.pos.x / cm, body.pos.y / cm, std::cos(body.angle), std::sin(body.angle)};
    }

    // A point given in the robot's frame, in world coordinates.
    Vec3 on_robot(const Placement& p, const std::array<double, 3>& local) const {
        return to_world(
            {p.u + p.c * local[0] - p.s * local[1], p.v + p.s * local[0] + p.c * local[1]},
            baseHeight_ + local[2], world_.frame);
    }

    // North seen from the upright robot: along its forward axis, its left, its up.
    Vec3 north_in_robot(const Placement& p) const {
        const PlanePoint n = north_of(world_.frame);
        return {n.u * p.c + n.v * p.s, n.v * p.c - n.u * p.s, 0.0};
    }

    // The lights that are on, on the ground plane and in height, as the sensors see them.
    struct Lamp {
        double u, v, h;
        double ambient, intensity;
        Vec3 attenuation;
    };
    struct Sun {
        double u, v, h;  // the way towards it, of unit length
        double ambient, intensity;
    };

    void light_up() {
        const Frame frame = world_.frame;
        for (const PointLight& light : world_.pointLights) {
            if (light.on) {
                const PlanePoint at = to_plane(light.location, frame);
                lamps_.push_back({at.u, at.v, height_of(light.location, frame),
                                  light.ambientIntensity, light.intensity, light.attenuation});
            }
        }
        for (const DirectionalLight& light : world_.directionalLights) {
            if (light.on) {
                const auto& l = light.direction;
                const double length = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
                const Vec3 towards{-l[0] / length, -l[1] / length, -l[2] / length};
                const PlanePoint way = to_plane(towards, frame);
                suns_.push_back({way.u, way.v, height_of(towards, frame), light.ambientIntensity,
                                 light.intensity});
            }
        }
    }

    double irradiance(const Placement& p, std::size_t index) const {
        if (lamps_.empty() && suns_.empty()) {
            return 0.0;
        }
        const auto& at = epuck::lightSensors[index].translation;
        const auto& axis = lightAxes_[index];
        const double su = p.u + p.c * at[0] - p.s * at[1];
        const double sv = p.v + p.s * at[0] + p.c * at[1];
        const double sh = baseHeight_ + at[2];
        const double au = p.c * axis[0] - p.s * axis[1];
        const double av = p.s * axis[0] + p.c * axis[1];
        const double ah = axis[2];
        double sum = 0.0;
        for (const Lamp& lamp : lamps_) {
            const double du = lamp.u - su;
            const double dv = lamp.v - sv;
            const double dh = lamp.h - sh;
            const double distance = std::sqrt(du * du + dv * dv + dh * dh);
            const auto& a = lamp.attenuation;
            const double attenuation = a[0] + a[1] * distance + a[2] * distance * distance;
            // No light gives nothing, even at the lamp itself with no constant attenuation
            // (0/0); any other light there is infinitely bright.
            if (!(distance > 0.0)) {
                const double light = lamp.ambient + lamp.intensity;
                sum += light > 0.0 ? light / attenuation : 0.0;
                continue;
            }
            // (ambient + intensity max(0, cos)) / attenuation, cos = along / distance, in one
            // division.
            const double along = du * au + dv * av + dh * ah;
            const double light = lamp.ambient * distance + lamp.intensity * std::max(0.0, along);
            sum += light > 0.0 ? light / (distance * attenuation) : 0.0;
        }
        for (const Sun& sun : suns_) {
            const double cosine = sun.u * au + sun.v * av + sun.h * ah;
            sum += sun.ambient + sun.intensity * std::max(0.0, cosine);
        }
        return sum;
    }

    void read_sensors() {
        // One deviate per light sensor per step, enabled or not, so what a run reads does
        // not depend on which sensors it enabled; the light itself only where it is read.
        const Placement placed = placement();
        // The light first, then the noise: the sensors' sums do not wait on each other.
        double light[8];
        for (std::size_t i = 0; i < lightSensors_.size(); ++i) {
            light[i] = lightSensors_[i]->enabled() ? irradiance(placed, i) : 0.0;
        }
        for (std::size_t i = 0; i < lightSensors_.size(); ++i) {
            Device& sensor = *lightSensors_[i];
            if (!sensor.enabled()) {
                noise_.skip_gaussian();
                continue;
            }
            sensor.reading[0] = noise_.noisy(lookup_light(light[i]), lightNoise, 4095.0);
        }
        for (Device& device : robot_.all()) {
            if (!device.enabled()) {
                continue;
            }
            switch (device.kind) {
                case DeviceKind::position_sensor:
                    device.reading[0] =
                        quantised(&device == leftSensor_ ? leftAngle_ : rightAngle_);
                    break;
                case DeviceKind::gps:
                    device.reading = on_robot(placed, epuck::turretSlot);
                    break;
                case DeviceKind::compass:
                    device.reading = north_in_robot(placed);
                    break;
                case DeviceKind::light_sensor:
                case DeviceKind::motor:
                    break;
            }
        }
    }

    WorldDescription world_;
    std::size_t self_;
    DeviceRegistry robot_;
    long long seed_;
    Noise noise_;
    std::optional<std::array<double, 3>> start_;  // PUCKSIM_START
    std::array<std::array<double, 3>, 8> lightAxes_{};
    double baseHeight_ = 0.0;
    // The bodies outlive the world that points at them.
    std::unique_ptr<Body[]> bodies_;
    Enki::World enki_;
    std::vector<Reach> reach_;
    std::vector<const Reach*> nearFixed_;  // within reach this step, when none can move
    bool pushing_ = false;                 // something that can be pushed is within reach
    bool enkiHoldsFixed_ = false;          // fixed obstacles have bodies in Enki
    int restDurationMs_ = 0;               // of the latest step, when it left the robot at rest
    double restLeft_ = 0.0;
    double restRight_ = 0.0;
    std::unique_ptr<Track> track_;
    const Device* leftMotor_ = nullptr;
    const Device* rightMotor_ = nullptr;
    const Device* leftSensor_ = nullptr;
    std::array<Device*, 8> lightSensors_{};  // ls0 to ls7, in the registry
    std::vector<Lamp> lamps_;
    std::vector<Sun> suns_;
    double leftAngle_ = 0.0;
    double rightAngle_ = 0.0;
    long long timeMs_ = 0;
};

}  // namespace

std::unique_ptr<Backend> make_world_backend(const Settings& settings) {
    WorldDescription world =
        settings.worldPath ? load_world_file(*settings.worldPath) : default_world();
    return std::make_unique<WorldBackend>(std::move(world), settings);
}

std::unique_ptr<Backend> make_world_backend(WorldDescription world, const Settings& settings) {
    return std::make_unique<WorldBackend>(std::move(world), settings);
}

}  // namespace pucksim
