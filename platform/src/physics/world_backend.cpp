// The physics world: the e-puck of a world file, stepped. A control step is a whole number
// of the world's basic steps; in each the motors set the wheels' speeds (motors.hpp) and
// the bodies move by them (bodies.hpp); after the last every enabled sensor is read, the
// light sensors through the light model (light_model.hpp).
//
// Rest. Once a step with both wheels held at zero has left the robot where it was, the
// same step again, with the same commands to the bit and nothing sliding, leaves it there
// too, and the physics need not run at all.
#include "world_backend.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <tuple>

#include "bodies.hpp"
#include "input_error.hpp"
#include "input_text.hpp"
#include "invariants.hpp"
#include "light_model.hpp"
#include "motors.hpp"
#include "pucksim/epuck.hpp"
#include "pucksim/portable.hpp"
#include "stop_signal.hpp"
#include "track.hpp"
#include "warnings.hpp"

namespace pucksim {
namespace {

// Built with PUCKSIM_VALIDATE (the sanitized build), every step ends by checking the
// world's invariants, from the first time they all hold: a world may start its robot
// inside an obstacle, and the physics may not get it out (from the obstacle's very centre,
// say).
#ifdef PUCKSIM_VALIDATE
constexpr bool validateEveryStep = true;
#else
constexpr bool validateEveryStep = false;
#endif

bool same_bits(double a, double b) {
    return portable::bit_cast<std::uint64_t>(a) == portable::bit_cast<std::uint64_t>(b);
}

// A seed of -1 asks for a new one each run; it is said so the run can be repeated.
long long chosen_seed(long long seed, const char* source) {
    if (seed != -1) {
        return seed;
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const long long drawn =
        1 + std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() % 2147483646;
    warn(Warning::drawnSeed, {}, [&] {
        return std::string(source) + ": drew seed " + std::to_string(drawn) +
               "; PUCKSIM_SEED=" + std::to_string(drawn) + " repeats this run";
    });
    return drawn;
}

// Where the robot starts: as the world places it, or at PUCKSIM_START.
Bodies::Start start_of(const Robot& robot, const Settings& settings, Frame frame) {
    if (!settings.start) {
        return {to_plane(robot.translation, frame), robot.heading};
    }
    const auto& [a, b, h] = *settings.start;
    return {to_plane(FloorPoint{a, b}, frame), h};
}

class EnkiWorld final : public WorldBackend {
  public:
    EnkiWorld(WorldDescription world, const Settings& settings, std::size_t self)
        : world_(std::move(world)),
          self_(self),
          robot_(make_epuck({.gpsName = me().gpsName,
                               .compassName = me().compassName,
                               .gpsFirst = me().gpsFirst,
                               .groundSensors = me().groundSensors,
                               .version = me().version,
                               .distanceSensorRays = me().distanceSensorRays})),
          seed_(settings.seed ? chosen_seed(*settings.seed, "PUCKSIM_SEED=-1")
                              : chosen_seed(world_.randomSeed, "randomSeed -1")),
          baseHeight_(height_of(me().translation, world_.frame)),
          bodies_(world_, self_, start_of(me(), settings, world_.frame), seed_),
          light_(world_, baseHeight_, static_cast<std::uint64_t>(seed_)),
          wheels_(robot_) {
        for (const std::string& warning : world_.warnings) {
            warn(Warning::worldFile, {warning}, [&] { return warning; });
        }
        if (settings.trackPath) {
            track_ = std::make_unique<Track>(*settings.trackPath, world_, me());
            track_->row(0.0, position(), heading());
        }
        for (std::size_t i = 0; i < lightSensors_.size(); ++i) {
            lightSensors_[i] = robot_.get(robot_.find(epuck::lightSensors[i].name));
        }
        if constexpr (validateEveryStep) {
            held_ = !validate();
        }
    }

    DeviceRegistry& robot() override { return robot_; }

    int step(int durationMs) override {
        const int basic = world_.basicTimeStepMs;
        int count = (durationMs + basic / 2) / basic;
        if (durationMs % basic != 0) {
            count = std::max(count, 1);
            warn(Warning::stepDuration, {{}, durationMs}, [&] {
                return "wb_robot_step(" + std::to_string(durationMs) +
                       "): the duration is not a multiple of the world's basicTimeStep of " +
                       std::to_string(basic) + " ms; stepping " + std::to_string(count * basic) +
                       " ms instead";
            });
        }
        const bool resting = resting_as_before(durationMs);
        if (!resting) {
            bodies_.gather(wheels_.limit(), count, basic);
        }
        const Bodies::Snapshot before = bodies_.snapshot();
        // A stop signal ends a long step at its next basic step, with the time passed.
        int done = 0;
        for (; done < count && (done == 0 || stopSignal == 0); ++done) {
            basic_step(basic / 1000.0, !resting);
        }
        count = done;
        note_rest(durationMs, before);
        timeMs_ += static_cast<long long>(count) * basic;
        read_sensors();
        if (track_) {
            track_->row(static_cast<double>(timeMs_) / 1000.0, position(), heading());
        }
        if constexpr (validateEveryStep) {
            check_invariants();
        }
        return count * basic;
    }

    void finish() override {
        if (track_) {
            track_->close();
        }
    }

    std::optional<BrokenInvariant> validate() const override {
        if (!invariants_) {
            invariants_.emplace(world_, self_);
        }
        return invariants_->validate(bodies_.centre(), bodies_.angle(), bodies_.pushed(), robot_);
    }

  private:
    const Robot& me() const { return world_.robots[self_]; }

    // moves: false when the robot is known to stay where it is.
    void basic_step(double dt, bool moves) {
        const auto speeds = wheels_.speeds();
        if (moves) {
            bodies_.drive(speeds.first, speeds.second, dt);
        }
        wheels_.turn(speeds, dt);
    }

    bool resting_as_before(int durationMs) const {
        const auto [left, right] = wheels_.velocities();
        return restDurationMs_ == durationMs && bodies_.objects_at_rest() &&
               wheels_.held_at_zero() && same_bits(left, restLeft_) && same_bits(right, restRight_);
    }

    void note_rest(int durationMs, const Bodies::Snapshot& before) {
        const bool still = wheels_.held_at_zero() && before.same_as(bodies_.snapshot());
        restDurationMs_ = still ? durationMs : 0;
        std::tie(restLeft_, restRight_) = wheels_.velocities();
    }

    void check_invariants() {
        const auto broken = validate();
        if (held_ && broken) {
            say("at " + std::to_string(timeMs_) +
                " ms the world broke an invariant: " + broken->what);
            std::abort();
        }
        held_ = held_ || !broken;
    }

    double heading() const { return std::remainder(bodies_.angle(), 2.0 * std::numbers::pi); }

    Vec3 position() const { return to_world(bodies_.centre(), baseHeight_, world_.frame); }

    Placement placement() const {
        const PlanePoint at = bodies_.centre();
        const double angle = bodies_.angle();
        return {at.u, at.v, std::cos(angle), std::sin(angle)};
    }

    // A point given in the robot's frame, in world coordinates.
    Vec3 on_robot(const Placement& p, const std::array<double, 3>& local) const {
        return to_world(
            {p.u + p.c * local[0] - p.s * local[1], p.v + p.s * local[0] + p.c * local[1]},
            baseHeight_ + local[2], world_.frame);
    }

    // The world's gpsReference is added only where it is set, so that a -0 stays -0.
    Vec3 gps_position(const Placement& p) const {
        Vec3 at = on_robot(p, epuck::turretSlot);
        if (const Vec3& r = world_.gpsReference; r != Vec3{0.0, 0.0, 0.0}) {
            at = {at[0] + r[0], at[1] + r[1], at[2] + r[2]};
        }
        return at;
    }

    // North seen from the upright robot: along its forward axis, its left, its up.
    Vec3 north_in_robot(const Placement& p) const {
        const PlanePoint n = north_of(world_.frame);
        return {n.u * p.c + n.v * p.s, n.v * p.c - n.u * p.s, 0.0};
    }

    void read_sensors() {
        const Placement placed = placement();
        light_.read(placed, lightSensors_);
        for (Device& device : robot_.all()) {
            if (!device.enabled()) {
                continue;
            }
            switch (device.kind) {
                case DeviceKind::position_sensor:
                    device.reading[0] = wheels_.reading(device);
                    break;
                case DeviceKind::gps:
                    device.reading = gps_position(placed);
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
    double baseHeight_;
    Bodies bodies_;
    LightModel light_;
    Wheels wheels_;  // holds the registry's motors, which stay in place
    std::array<Device*, epuck::lightSensors.size()> lightSensors_{};  // in the registry
    std::unique_ptr<Track> track_;
    mutable std::optional<Invariants> invariants_;  // made when first asked for
    bool held_ = false;                             // the invariants have all held once
    int restDurationMs_ = 0;  // of the latest step, when it left the robot at rest
    double restLeft_ = 0.0;
    double restRight_ = 0.0;
    long long timeMs_ = 0;
};

std::size_t index_of(const WorldDescription& world, const Settings& settings) {
    const Robot& robot = choose_robot(world, settings.robotName, settings.controllerName);
    return static_cast<std::size_t>(&robot - world.robots.data());
}

// A start given where the body cannot stand would be pushed out by the physics unsaid; the
// world's own start is the world's to choose, and its reader warns about it.
void refuse_blocked_start(const WorldDescription& world, const Settings& settings) {
    if (!settings.start) {
        return;
    }
    const Robot& self = choose_robot(world, settings.robotName, settings.controllerName);
    const auto& start = *settings.start;
    const std::string why = refused_start(world, self, {start[0], start[1]}, world.fileName);
    if (!why.empty()) {
        throw InputError("PUCKSIM_START=" + excerpt(settings.startText) + ": " + why);
    }
}

}  // namespace

std::unique_ptr<WorldBackend> make_world_backend(const Settings& settings) {
    WorldDescription world =
        settings.worldPath ? load_world_file(*settings.worldPath) : default_world();
    refuse_blocked_start(world, settings);
    return make_world_backend(std::move(world), settings);
}

std::unique_ptr<WorldBackend> make_world_backend(WorldDescription world, const Settings& settings) {
    const std::size_t self = index_of(world, settings);
    return std::make_unique<EnkiWorld>(std::move(world), settings, self);
}

}  // namespace pucksim
