// The physics world: the e-puck of a world file on the 2D simulator Enki.
//
// Enki works in a plane, in centimetres. The world's ground plane maps onto it so that
// Enki's angle is the heading about the world's up axis: ENU (x, y) -> (x, y), NUE
// (x, z) -> (x, -z), since y x (-z) points up there too.
//
// Kinematics. With wheel speeds wl, wr (rad/s), radius R and axle L, the body moves at
// v = R (wl + wr) / 2 and turns at w = R (wr - wl) / L. Over a substep dt it travels the
// arc of that circle exactly: the chord v dt sin(w dt / 2) / (w dt / 2) along the mean
// heading. Enki's own wheel model moves along the heading of the start of each substep
// and takes the speeds a control step late, so the body overrides it and lets Enki do
// what it is good at: collisions with walls, boxes and other robots.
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
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "input_error.hpp"
#include "pucksim/epuck.hpp"
#include "track.hpp"
#include "world_file.hpp"

namespace pucksim {
namespace {

using epuck::axleLength;
using epuck::bodyHeight;
using epuck::bodyRadius;
using epuck::wheelRadius;
constexpr double lightNoise = 0.01;  // of the value
constexpr double cm = 100.0;
constexpr double pi = 3.141592653589793;
constexpr double clearanceMargin = 1.0;  // cm beyond a step's travel

struct PlanePoint {
    double u;
    double v;
};

PlanePoint to_plane(const Vec3& p, Frame frame) {
    return frame == Frame::enu ? PlanePoint{p[0], p[1]} : PlanePoint{p[0], -p[2]};
}

double height_of(const Vec3& p, Frame frame) {
    return frame == Frame::enu ? p[2] : p[1];
}

Vec3 to_world(PlanePoint p, double height, Frame frame) {
    return frame == Frame::enu ? Vec3{p.u, p.v, height} : Vec3{p.u, height, -p.v};
}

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

    void controlStep(double) override {}

    void applyForces(double dt) override {
        const double half = turning * dt / 2.0;
        const double chord = std::fabs(half) < 1e-12 ? forward : forward * std::sin(half) / half;
        speed = Enki::Vector(chord * std::cos(angle + half), chord * std::sin(angle + half));
        angSpeed = turning;
    }
};

// Normal deviates from the world's own generator (Box-Muller), the same on any machine.
class Noise {
  public:
    explicit Noise(std::uint64_t seed) : engine_(seed) {}

    double gaussian() {
        if (skipped_ != 0) {
            engine_.discard(skipped_);
            skipped_ = 0;
        }
        const double u1 = 1.0 - uniform();  // in (0, 1], so the log is finite
        const double u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * pi * u2);
    }

    // Moves the generator on as gaussian() would, without the arithmetic; the draws
    // are only made when a deviate is next asked for, so a run that reads no light
    // never makes them.
    void skip_gaussian() { skipped_ += 2; }

  private:
    double uniform() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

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
struct Obstacle {
    double u, v;
    double a, b;
    double yaw;
    bool round;
    Enki::PhysicalObject* body;
    bool inWorld;

    double distance_to(double x, double y) const {
        const double dx = x - u;
        const double dy = y - v;
        if (round) {
            return std::sqrt(dx * dx + dy * dy) - a;
        }
        const double c = std::cos(yaw);
        const double s = std::sin(yaw);
        const double along = std::max(std::fabs(c * dx + s * dy) - a, 0.0);
        const double across = std::max(std::fabs(-s * dx + c * dy) - b, 0.0);
        return std::sqrt(along * along + across * across);
    }
};

class WorldBackend final : public Backend {
  public:
    WorldBackend(WorldDescription world, const Settings& settings)
        : world_(std::move(world)),
          self_(index_of(choose_robot(world_, settings.robotName ? &*settings.robotName : nullptr,
                                      settings.controllerName))),
          robot_(make_epuck(world_.robots[self_].gpsName, world_.robots[self_].compassName,
                            world_.robots[self_].version)),
          seed_(settings.seed ? chosen_seed(*settings.seed, "PUCKSIM_SEED=-1")
                              : chosen_seed(world_.randomSeed, "randomSeed -1")),
          noise_(static_cast<std::uint64_t>(seed_)) {
        const Robot& me = world_.robots[self_];
        baseHeight_ = height_of(me.translation, world_.frame);
        for (std::size_t i = 0; i < lightAxes_.size(); ++i) {
            lightAxes_[i] = epuck::sensor_axis(epuck::lightSensors[i]);
        }
        build();
        if (settings.trackPath) {
            track_ = std::make_unique<Track>(*settings.trackPath, world_, me);
            track_->row(0.0, position(), heading());
        }
        leftMotor_ = robot_.find(leftMotorName);
        rightMotor_ = robot_.find(rightMotorName);
        leftSensor_ = robot_.find(leftSensorName);
        rightSensor_ = robot_.find(rightSensorName);
    }

    DeviceRegistry& robot() override { return robot_; }

    int step(int durationMs) override {
        const int basic = world_.basicTimeStepMs;
        int count = (durationMs + basic / 2) / basic;
        if (durationMs % basic != 0) {
            count = std::max(count, 1);
            if (warned_.insert(durationMs).second) {
                std::fprintf(stderr,
                             "pucksim: wb_robot_step(%d): the duration is not a multiple of the "
                             "world's basicTimeStep of %d ms; stepping %d ms instead\n",
                             durationMs, basic, count * basic);
            }
        }
        // Once a step at rest has left the pose as it was, the same step again leaves
        // it so too, and Enki need not run at all.
        const bool resting = resting_as_before(durationMs);
        if (!resting) {
            gather_near_obstacles(robot_.get(leftMotor_)->maxVelocity * wheelRadius * cm * count *
                                  basic / 1000.0);
        }
        const Enki::Point before = me().pos;
        const double angleBefore = me().angle;
        for (int i = 0; i < count; ++i) {
            basic_step(basic / 1000.0, !resting);
        }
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

    void build() {
        const Frame frame = world_.frame;
        std::size_t walls = 0;
        for (const Arena& arena : world_.arenas) {
            walls += arena.wallHeight > 0.0 ? 4 : 0;
        }
        bodyCount_ = world_.robots.size() + world_.boxes.size() + walls;
        bodies_ = std::make_unique<Body[]>(bodyCount_);
        enki_.takeObjectOwnership = false;
        enki_.setRandomSeed(static_cast<unsigned long>(seed_));
        std::size_t next = 0;
        for (std::size_t i = 0; i < world_.robots.size(); ++i) {
            const Robot& r = world_.robots[i];
            Body& body = bodies_[next++];
            // The robots that no controller drives stay where they are, as obstacles.
            body.setCylindric(bodyRadius * cm, bodyHeight * cm, i == self_ ? 0.152 : -1.0);
            const PlanePoint at = to_plane(r.translation, frame);
            place(body, at, heading_of(r.rotation, frame));
            if (i != self_) {
                obstacles_.push_back(
                    {at.u * cm, at.v * cm, bodyRadius * cm, 0.0, 0.0, true, &body, true});
            }
        }
        for (const Box& box : world_.boxes) {
            Body& body = bodies_[next++];
            const double across = frame == Frame::enu ? box.size[1] : box.size[2];
            const double high = frame == Frame::enu ? box.size[2] : box.size[1];
            body.setRectangular(box.size[0] * cm, across * cm, high * cm, -1.0);
            const PlanePoint at = to_plane(box.translation, frame);
            const double yaw = heading_of(box.rotation, frame);
            place(body, at, yaw);
            obstacles_.push_back({at.u * cm, at.v * cm, box.size[0] * cm / 2, across * cm / 2, yaw,
                                  false, &body, true});
        }
        for (const Arena& arena : world_.arenas) {
            if (arena.wallHeight > 0.0) {
                add_walls(arena, next);
            }
        }
        for (std::size_t i = 0; i < bodyCount_; ++i) {
            enki_.addObject(&bodies_[i]);
        }
    }

    static bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

    // Only the obstacles the robot could reach this step take part in it. The others
    // cannot touch it, and fixed bodies never move each other, so leaving them out
    // changes nothing but the time Enki spends testing every pair. Enki handles its
    // objects in the order of their addresses, so a subset keeps the order of the whole.
    void gather_near_obstacles(double travelCm) {
        const Body& body = me();
        const double needed = bodyRadius * cm + travelCm + clearanceMargin;
        for (Obstacle& obstacle : obstacles_) {
            const bool near = !(obstacle.distance_to(body.pos.x, body.pos.y) > needed);
            if (near != obstacle.inWorld) {
                if (near) {
                    enki_.objects.insert(obstacle.body);
                } else {
                    enki_.objects.erase(obstacle.body);
                }
                obstacle.inWorld = near;
            }
        }
    }

    // Both wheels held at zero by velocity, bit for bit as in the latest step, and that
    // step left the robot where it was.
    bool resting_as_before(int durationMs) const {
        const Device& left = *robot_.get(leftMotor_);
        const Device& right = *robot_.get(rightMotor_);
        return restDurationMs_ == durationMs && std::isinf(left.targetPosition) &&
               std::isinf(right.targetPosition) && left.targetVelocity == 0.0 &&
               same_bits(left.targetVelocity, restLeft_) &&
               same_bits(right.targetVelocity, restRight_);
    }

    void note_rest(int durationMs, const Enki::Point& before, double angleBefore) {
        const Device& left = *robot_.get(leftMotor_);
        const Device& right = *robot_.get(rightMotor_);
        const Body& body = me();
        const bool still = std::isinf(left.targetPosition) && std::isinf(right.targetPosition) &&
                           left.targetVelocity == 0.0 && right.targetVelocity == 0.0 &&
                           same_bits(body.pos.x, before.x) && same_bits(body.pos.y, before.y) &&
                           same_bits(body.angle, angleBefore);
        restDurationMs_ = still ? durationMs : 0;
        restLeft_ = left.targetVelocity;
        restRight_ = right.targetVelocity;
    }

    // Four walls outside the floor, as the arena has them.
    void add_walls(const Arena& arena, std::size_t& next) {
        const Frame frame = world_.frame;
        const PlanePoint centre = to_plane(arena.translation, frame);
        const double yaw = heading_of(arena.rotation, frame);
        const double a = arena.floorSize[0];
        const double b = arena.floorSize[1];
        // A wall thinner than a step's travel could be passed through.
        const double t = std::max(arena.wallThickness, 0.01);
        const struct {
            double x, y, length, width;
        } walls[4] = {{(a + t) / 2, 0, t, b + 2 * t},
                      {-(a + t) / 2, 0, t, b + 2 * t},
                      {0, (b + t) / 2, a, t},
                      {0, -(b + t) / 2, a, t}};
        for (const auto& w : walls) {
            Body& body = bodies_[next++];
            body.setRectangular(w.length * cm, w.width * cm, arena.wallHeight * cm, -1.0);
            const double c = std::cos(yaw);
            const double s = std::sin(yaw);
            const PlanePoint at{centre.u + c * w.x - s * w.y, centre.v + s * w.x + c * w.y};
            place(body, at, yaw);
            obstacles_.push_back({at.u * cm, at.v * cm, w.length * cm / 2, w.width * cm / 2, yaw,
                                  false, &body, true});
        }
    }

    static void place(Body& body, PlanePoint at, double heading) {
        body.pos = Enki::Point(at.u * cm, at.v * cm);
        body.angle = heading;
    }

    Body& me() { return bodies_[self_]; }
    const Body& me() const { return bodies_[self_]; }

    // The wheel's speed this basic step: velocity control, or the position controller.
    double wheel_speed(DeviceRegistry::Tag motor, double angle) const {
        const Device& m = *robot_.get(motor);
        if (std::isinf(m.targetPosition)) {
            return m.targetVelocity;
        }
        const double limit = std::fabs(m.targetVelocity);
        return std::clamp(epuck::proportionalGain * (m.targetPosition - angle), -limit, limit);
    }

    // moves: false when the robot is known to stay where it is.
    void basic_step(double dt, bool moves) {
        const double left = wheel_speed(leftMotor_, leftAngle_);
        const double right = wheel_speed(rightMotor_, rightAngle_);
        Body& body = me();
        body.leftSpeed = left * wheelRadius * cm;
        body.rightSpeed = right * wheelRadius * cm;
        body.forward = wheelRadius * (left + right) / 2.0 * cm;
        body.turning = wheelRadius * (right - left) / axleLength;
        const unsigned substeps = static_cast<unsigned>(std::max(1, world_.basicTimeStepMs / 8));
        if (moves) {
            enki_.step(dt, substeps);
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

    // A direction given in the robot's frame, in world coordinates.
    Vec3 turned(const Placement& p, const std::array<double, 3>& local) const {
        return to_world({p.c * local[0] - p.s * local[1], p.s * local[0] + p.c * local[1]},
                        local[2], world_.frame);
    }

    // A point given in the robot's frame, in world coordinates.
    Vec3 on_robot(const Placement& p, const std::array<double, 3>& local) const {
        return to_world(
            {p.u + p.c * local[0] - p.s * local[1], p.v + p.s * local[0] + p.c * local[1]},
            baseHeight_ + local[2], world_.frame);
    }

    Vec3 north_in_robot() const {
        const double h = heading();
        // ENU: north is +y; NUE: north is +x. Both seen from the turned robot.
        return world_.frame == Frame::enu ? Vec3{std::sin(h), std::cos(h), 0.0}
                                          : Vec3{std::cos(h), 0.0, std::sin(h)};
    }

    double irradiance(const Placement& placed, std::size_t index) const {
        const Vec3 sensor = on_robot(placed, epuck::lightSensors[index].translation);
        const Vec3 direction = turned(placed, lightAxes_[index]);
        double sum = 0.0;
        for (const PointLight& light : world_.pointLights) {
            if (!light.on) {
                continue;
            }
            const Vec3 d{light.location[0] - sensor[0], light.location[1] - sensor[1],
                         light.location[2] - sensor[2]};
            const double distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            const double cosine =
                distance > 0.0
                    ? (d[0] * direction[0] + d[1] * direction[1] + d[2] * direction[2]) / distance
                    : 1.0;
            const auto& a = light.attenuation;
            const double attenuation = a[0] + a[1] * distance + a[2] * distance * distance;
            sum += (light.ambientIntensity + light.intensity * std::max(0.0, cosine)) / attenuation;
        }
        for (const DirectionalLight& light : world_.directionalLights) {
            if (!light.on) {
                continue;
            }
            const auto& l = light.direction;
            const double length = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
            const double cosine =
                -(l[0] * direction[0] + l[1] * direction[1] + l[2] * direction[2]) / length;
            sum += light.ambientIntensity + light.intensity * std::max(0.0, cosine);
        }
        return sum;
    }

    void read_sensors() {
        // One deviate per light sensor per step, enabled or not, so what a run reads does
        // not depend on which sensors it enabled; the light itself only where it is read.
        bool wanted[8] = {};
        for (const Device& device : robot_.all()) {
            if (device.kind == DeviceKind::light_sensor && device.enabled()) {
                wanted[device.name[2] - '0'] = true;
            }
        }
        const Placement placed = placement();
        double light[8] = {};
        for (int i = 0; i < 8; ++i) {
            if (!wanted[i]) {
                noise_.skip_gaussian();
                continue;
            }
            const double value = lookup_light(irradiance(placed, static_cast<std::size_t>(i)));
            light[i] = std::clamp(value * (1.0 + lightNoise * noise_.gaussian()), 0.0, 4095.0);
        }
        const Vec3 gps = on_robot(placed, epuck::turretSlot);
        const Vec3 north = north_in_robot();
        for (Device& device : robot_.all()) {
            if (!device.enabled()) {
                continue;
            }
            switch (device.kind) {
                case DeviceKind::light_sensor:
                    device.reading[0] = light[device.name[2] - '0'];
                    break;
                case DeviceKind::position_sensor:
                    device.reading[0] =
                        quantised(device.name == leftSensorName ? leftAngle_ : rightAngle_);
                    break;
                case DeviceKind::gps:
                    device.reading = gps;
                    break;
                case DeviceKind::compass:
                    device.reading = north;
                    break;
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
    std::array<std::array<double, 3>, 8> lightAxes_{};
    double baseHeight_ = 0.0;
    // The bodies outlive the world that points at them.
    std::unique_ptr<Body[]> bodies_;
    std::size_t bodyCount_ = 0;
    Enki::World enki_;
    std::vector<Obstacle> obstacles_;
    int restDurationMs_ = 0;  // of the latest step, when it left the robot at rest
    double restLeft_ = 0.0;
    double restRight_ = 0.0;
    std::unique_ptr<Track> track_;
    DeviceRegistry::Tag leftMotor_ = 0;
    DeviceRegistry::Tag rightMotor_ = 0;
    DeviceRegistry::Tag leftSensor_ = 0;
    DeviceRegistry::Tag rightSensor_ = 0;
    double leftAngle_ = 0.0;
    double rightAngle_ = 0.0;
    long long timeMs_ = 0;
    std::set<int> warned_;
};

}  // namespace

std::unique_ptr<Backend> make_world_backend(const Settings& settings) {
    WorldDescription world =
        settings.worldPath ? load_world_file(*settings.worldPath) : default_world();
    return std::make_unique<WorldBackend>(std::move(world), settings);
}

}  // namespace pucksim
