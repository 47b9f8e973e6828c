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
#include <filesystem>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <tuple>

#include "bodies.hpp"
#include "camera_view.hpp"
#include "inertial.hpp"
#include "input_text.hpp"
#include "invariants.hpp"
#include "light_model.hpp"
#include "motors.hpp"
#include "proximity.hpp"
#include "pucksim/epuck.hpp"
#include "pucksim/input_error.hpp"
#include "pucksim/portable.hpp"
#include "sensor_noise.hpp"
#include "shared_world.hpp"
#include "stop_signal.hpp"
#include "track.hpp"
#include "warnings.hpp"
#include "wgs84.hpp"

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

// The robot's own fields, and where its world lies: the project is the folder that holds
// the world's folder, as the simulator's layout has it.
RobotInfo info_of(const WorldDescription& world, const Robot& robot, const Settings& settings) {
    RobotInfo info;
    info.name = robot.name;
    info.model = epuck::model_name(robot.version);
    info.customData = robot.customData;
    info.supervisor = robot.supervisor;
    info.synchronization = robot.synchronization;
    info.battery = robot.battery;
    info.basicTimeStepMs = world.basicTimeStepMs;
    if (settings.worldPath) {
        info.worldPath = *settings.worldPath;
        const std::filesystem::path folder =
            std::filesystem::absolute(settings.worldSource.value_or(*settings.worldPath))
                .parent_path();
        info.projectPath = folder.parent_path().string();
    }
    return info;
}

class EnkiWorld final : public WorldBackend {
  public:
    // With `shared`, the world `world` points to is one of several robots, each with its
    // own EnkiWorld (shared_world.hpp), the robots `driven` marks moving in it.
    EnkiWorld(WorldDescription world, const Settings& settings, std::size_t self,
              std::shared_ptr<const WorldDescription> shared = nullptr,
              const std::vector<bool>& driven = {}, std::optional<long long> runSeed = {})
        : shared_(std::move(shared)),
          world_(shared_ ? *shared_ : ownWorld_),
          ownWorld_(shared_ ? WorldDescription{} : std::move(world)),
          self_(self),
          robot_(make_epuck({.gpsName = me().gpsName,
                             .compassName = me().compassName,
                             .gpsFirst = me().gpsFirst,
                             .groundSensors = me().groundSensors,
                             .version = me().version,
                             .distanceSensorRays = me().distanceSensorRays,
                             .camera = me().camera,
                             .emitterChannel = me().emitterChannel,
                             .receiverChannel = me().receiverChannel,
                             .radios = me().radios})),
          seed_(settings.seed ? chosen_seed(*settings.seed, "PUCKSIM_SEED=-1")
                              : chosen_seed(world_.randomSeed, "randomSeed -1")),
          baseHeight_(height_of(me().translation, world_.frame)),
          bodies_(world_, self_, start_of(me(), settings, world_.frame), driven),
          light_(world_, baseHeight_, static_cast<std::uint64_t>(seed_)),
          wheels_(robot_),
          distances_(world_, self_, baseHeight_, robot_, seed_),
          inertia_(world_.gravity),
          info_(info_of(world_, me(), settings)),
          cameraView_(world_, me().camera, baseHeight_) {
        if (!shared_) {
            for (const std::string& warning : world_.warnings) {
                warn(Warning::worldFile, {warning}, [&] { return warning; });
            }
        }
        if (settings.trackPath) {
            // A robot of several names the run's seed, which repeats it, not its own.
            track_ =
                std::make_unique<Track>(*settings.trackPath, world_, me(), runSeed.value_or(seed_));
            track_->row(0.0, position(), heading());
        }
        for (std::size_t i = 0; i < lightSensors_.size(); ++i) {
            lightSensors_[i] = robot_.get(robot_.find(epuck::lightSensors[i].name));
        }
        if (world_.gpsWgs84) {
            map_.emplace(world_.gpsReference);
            for (Device& device : robot_.all()) {
                device.wgs84 = device.kind == DeviceKind::gps;
            }
        }
        for (std::size_t tag = 1; tag <= robot_.all().size(); ++tag) {
            noises_.push_back(device_noise(seed_, static_cast<unsigned>(tag)));
        }
        if (settings.framesPath) {
            framesTrack_ = std::make_unique<Track>(*settings.framesPath, "PUCKSIM_FRAMES",
                                                   std::string(framesHeader));
        }
        if (settings.devicesPath) {
            devicesTrack_ =
                std::make_unique<Track>(*settings.devicesPath, "PUCKSIM_DEVICES", devices_header());
            devices_row(0.0);
        }
        if constexpr (validateEveryStep) {
            held_ = !validate();
        }
    }

    DeviceRegistry& robot() override { return robot_; }
    const RobotInfo& info() const override { return info_; }

    int step(int durationMs) override {
        int count = begin_step(durationMs);
        // A stop signal ends a long step at its next basic step, with the time passed.
        int done = 0;
        for (; done < count && (done == 0 || stopSignal == 0); ++done) {
            basic_step(world_.basicTimeStepMs / 1000.0, !resting_);
        }
        count = done;
        return end_step(count);
    }

    // A control step in three parts, as a world of several robots takes it: how many
    // basic steps it takes, each of them, and the readings at its end.
    int begin_step(int durationMs) {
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
        durationMs_ = durationMs;
        // Another robot may come at one at rest.
        resting_ = !shared_ && resting_as_before(durationMs);
        if (!resting_ && !shared_) {
            bodies_.gather(wheels_.limit(), count, basic);
        }
        before_ = bodies_.snapshot();
        return count;
    }

    // One basic step of a shared world, the others' poses and the objects' motions given.
    void shared_basic_step() {
        const int basic = world_.basicTimeStepMs;
        // Whatever comes within reach this basic step: the others move too.
        bodies_.gather(wheels_.limit() + 2 * epuck::max_velocity(2), 1, basic);
        basic_step(basic / 1000.0, true);
    }

    int end_step(int count) {
        const int basic = world_.basicTimeStepMs;
        note_rest(durationMs_, before_);
        timeMs_ += static_cast<long long>(count) * basic;
        mark_due(static_cast<long long>(count) * basic);
        read_sensors();
        if (track_) {
            track_->row(static_cast<double>(timeMs_) / 1000.0, position(), heading());
        }
        if (devicesTrack_) {
            devices_row(static_cast<double>(timeMs_) / 1000.0);
        }
        if constexpr (validateEveryStep) {
            // Several robots' bodies are only kept alike between basic steps.
            if (!shared_) {
                check_invariants();
            }
        }
        return count * basic;
    }

    Bodies& bodies() { return bodies_; }
    long long time_ms() const { return timeMs_; }

    void finish() override {
        if (track_) {
            track_->close();
        }
        if (devicesTrack_) {
            devicesTrack_->close();
        }
        if (framesTrack_) {
            framesTrack_->close();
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
        const auto speeds = wheels_.speeds(dt);
        const PlanePoint from = bodies_.centre();
        const double turned = bodies_.angle();
        if (moves) {
            bodies_.drive(speeds.first, speeds.second, dt);
        }
        wheels_.turn(speeds, dt);
        inertia_.note(from, turned, bodies_.centre(), bodies_.angle(), dt);
    }

    // A sensor is read at the end of the step that brings the time since its last reading
    // to its sampling period.
    void mark_due(long long passedMs) {
        for (Device& device : robot_.all()) {
            device.due = false;
            if (!device.enabled() || !is_sensor(device.kind)) {
                continue;
            }
            device.sinceReadingMs += passedMs;
            if (device.sinceReadingMs >= device.samplingPeriodMs) {
                device.due = true;
                device.read = true;
                device.sinceReadingMs %= device.samplingPeriodMs;
            }
        }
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

    // The world's gpsReference is added only where it is set, so that a -0 stays -0. A
    // WGS84 GPS gives latitude, longitude and altitude, each axis taken as its frame names
    // it (EUN: x east, z north).
    Vec3 gps_position(const Placement& p) const {
        Vec3 at = on_robot(p, epuck::turretSlot);
        if (map_) {
            const auto [east, north, up] = world_.frame == Frame::enu   ? at
                                           : world_.frame == Frame::nue ? Vec3{at[2], at[0], at[1]}
                                                                        : Vec3{at[0], at[2], at[1]};
            const wgs84::Geodetic g = map_->at(east, north, up);
            return {g.latitude, g.longitude, g.altitude};
        }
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

    // The GPS's speed in world axes over the last basic step.
    Vec3 gps_speed() const {
        const PlanePoint v = inertia_.velocity_at(bodies_.angle(), epuck::turretSlot);
        return to_world(v, 0.0, world_.frame);
    }

    // Each component of a reading through the device's table, with its own noise.
    Vec3 through_table(const Device& device, const Vec3& value) {
        Noise& noise = noises_[static_cast<std::size_t>(&device - robot_.all().data())];
        return {table_reading(device.table, value[0], noise),
                table_reading(device.table, value[1], noise),
                table_reading(device.table, value[2], noise)};
    }

    std::vector<MovedSolid> moved_solids() const {
        std::vector<MovedSolid> moved;
        for (const Bodies::Pushed& p : bodies_.pushed()) {
            moved.push_back({p.obstacle, p.centre, p.angle, p.robot});
        }
        return moved;
    }

    void read_sensors() {
        const Placement placed = placement();
        light_.read(placed, lightSensors_);
        if (distances_.any_due()) {
            distances_.read(placed, moved_solids());
        }
        if (Device* camera = robot_.get(robot_.find("camera")); camera != nullptr && camera->due) {
            const bool drawn =
                cameraView_.render(*camera, placed, distances_.placed_prisms(moved_solids()),
                                   noises_[static_cast<std::size_t>(camera - robot_.all().data())]);
            if (framesTrack_ && drawn) {
                framesTrack_->row(frames_row(static_cast<double>(timeMs_) / 1000.0, *camera));
            }
        }
        for (Device& device : robot_.all()) {
            if (!device.due) {
                continue;
            }
            switch (device.kind) {
                case DeviceKind::position_sensor:
                    device.reading[0] = wheels_.reading(device);
                    break;
                case DeviceKind::gps:
                    device.reading = gps_position(placed);
                    device.speed = gps_speed();
                    break;
                case DeviceKind::compass:
                    device.reading = north_in_robot(placed);
                    break;
                case DeviceKind::accelerometer:
                    device.reading = through_table(device, inertia_.acceleration(bodies_.angle()));
                    break;
                case DeviceKind::gyro:
                    device.reading = through_table(device, inertia_.turn_rate());
                    break;
                default:
                    break;
            }
        }
    }

    // The devices' file: every distance sensor's reading (empty while it is not enabled)
    // and every LED's value, a row per step.
    std::string devices_header() const {
        std::string header = "t";
        for (const Device& d : robot_.all()) {
            if (d.kind == DeviceKind::distance_sensor || d.kind == DeviceKind::led) {
                header += "," + d.name;
            }
        }
        return header + "\n";
    }

    void devices_row(double seconds) {
        std::string line;
        char number[32];
        std::snprintf(number, sizeof number, "%.9g", seconds);
        line += number;
        for (const Device& d : robot_.all()) {
            if (d.kind == DeviceKind::distance_sensor) {
                line += ',';
                if (d.enabled() && !std::isnan(d.reading[0])) {
                    std::snprintf(number, sizeof number, "%.6g", d.reading[0]);
                    line += number;
                }
            } else if (d.kind == DeviceKind::led) {
                line += ',' + std::to_string(d.ledValue);
            }
        }
        line += '\n';
        devicesTrack_->row(line);
    }

    std::shared_ptr<const WorldDescription> shared_;
    const WorldDescription& world_;
    WorldDescription ownWorld_;
    std::size_t self_;
    DeviceRegistry robot_;
    long long seed_;
    double baseHeight_;
    Bodies bodies_;
    LightModel light_;
    Wheels wheels_;  // holds the registry's motors, which stay in place
    DistanceSensors distances_;
    Inertia inertia_;
    RobotInfo info_;
    CameraView cameraView_;
    std::optional<wgs84::Map> map_;  // of a WGS84 GPS
    std::vector<Noise> noises_;      // each device's own, by tag
    std::unique_ptr<Track> devicesTrack_;
    std::unique_ptr<Track> framesTrack_;  // the camera's frames, when asked for
    std::array<Device*, epuck::lightSensors.size()> lightSensors_{};  // in the registry
    std::unique_ptr<Track> track_;
    mutable std::optional<Invariants> invariants_;  // made when first asked for
    bool held_ = false;                             // the invariants have all held once
    int restDurationMs_ = 0;  // of the latest step, when it left the robot at rest
    double restLeft_ = 0.0;
    double restRight_ = 0.0;
    long long timeMs_ = 0;
    int durationMs_ = 0;  // of the step under way
    bool resting_ = false;
    Bodies::Snapshot before_{};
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
        settings.worldPath ? load_world_file(*settings.worldPath, settings.worldSource.value_or(""))
                           : default_world();
    if (settings.strict) {
        refuse_not_modelled(world, "PUCKSIM_STRICT=1");
    }
    refuse_blocked_start(world, settings);
    return make_world_backend(std::move(world), settings);
}

std::unique_ptr<WorldBackend> make_world_backend(WorldDescription world, const Settings& settings) {
    const std::size_t self = index_of(world, settings);
    return std::make_unique<EnkiWorld>(std::move(world), settings, self);
}

struct SharedWorld::Impl {
    std::shared_ptr<const WorldDescription> world;
    std::vector<std::unique_ptr<EnkiWorld>> robots;
    std::vector<std::size_t> indices;
};

SharedWorld::SharedWorld(WorldDescription world, const Settings& settings,
                         std::vector<Member> members)
    : impl_(std::make_unique<Impl>()) {
    for (const std::string& warning : world.warnings) {
        warn(Warning::worldFile, {warning}, [&] { return warning; });
    }
    std::vector<bool> driven(world.robots.size(), false);
    for (const Member& m : members) {
        driven.at(m.robot) = true;
    }
    const long long seed = settings.seed ? chosen_seed(*settings.seed, "PUCKSIM_SEED=-1")
                                         : chosen_seed(world.randomSeed, "randomSeed -1");
    impl_->world = std::make_shared<const WorldDescription>(std::move(world));
    for (std::size_t i = 0; i < members.size(); ++i) {
        Settings own = settings;
        own.trackPath = members[i].trackPath;
        own.devicesPath = members[i].devicesPath;
        own.start = members[i].start;
        // The first keeps the run's seed, so its noise is that of a run of its own.
        own.seed = seed + 7919 * static_cast<long long>(i);
        impl_->robots.push_back(std::make_unique<EnkiWorld>(
            WorldDescription{}, own, members[i].robot, impl_->world, driven, seed));
        impl_->indices.push_back(members[i].robot);
    }
}

SharedWorld::~SharedWorld() = default;

std::size_t SharedWorld::size() const {
    return impl_->robots.size();
}

const WorldDescription& SharedWorld::world() const {
    return *impl_->world;
}

const Robot& SharedWorld::robot(std::size_t member) const {
    return impl_->world->robots[impl_->indices[member]];
}

DeviceRegistry& SharedWorld::devices(std::size_t member) {
    return impl_->robots[member]->robot();
}

int SharedWorld::begin(std::size_t member, int durationMs) {
    return impl_->robots[member]->begin_step(durationMs);
}

void SharedWorld::basic_step(const std::vector<bool>& moving) {
    auto& all = impl_->robots;
    bool led = false;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!moving[i]) {
            continue;
        }
        Bodies& mine = all[i]->bodies();
        for (std::size_t j = 0; j < all.size(); ++j) {
            if (j != i) {
                mine.place_robot(&robot(j), all[j]->bodies().snapshot());
            }
        }
        mine.set_leads(!led);
        all[i]->shared_basic_step();
        led = true;
        // Whom it pushed, and what it moved, for the others.
        for (std::size_t j = 0; j < all.size(); ++j) {
            if (j == i) {
                continue;
            }
            Bodies& theirs = all[j]->bodies();
            if (const Bodies::Snapshot now = mine.robot_pose(&robot(j));
                !now.same_as(theirs.snapshot())) {
                theirs.place_self(now);
            }
        }
        const auto motions = mine.motions();
        if (!motions.empty()) {
            for (std::size_t j = 0; j < all.size(); ++j) {
                if (j != i) {
                    all[j]->bodies().set_motions(motions);
                }
            }
        }
    }
}

int SharedWorld::end(std::size_t member, int count) {
    return impl_->robots[member]->end_step(count);
}

PlanePoint SharedWorld::centre(std::size_t member) const {
    return impl_->robots[member]->bodies().centre();
}

double SharedWorld::angle(std::size_t member) const {
    return impl_->robots[member]->bodies().angle();
}

namespace {

// Whether the segment from a to b meets the outline.
bool meets(const Outline& part, PlanePoint a, PlanePoint b) {
    const double c = std::cos(part.yaw);
    const double s = std::sin(part.yaw);
    const auto local = [&](PlanePoint p) {
        const double dx = p.u - part.centre.u;
        const double dy = p.v - part.centre.v;
        return PlanePoint{c * dx + s * dy, -s * dx + c * dy};
    };
    const PlanePoint p = local(a);
    const PlanePoint q = local(b);
    const double du = q.u - p.u;
    const double dv = q.v - p.v;
    if (part.shape == Outline::Shape::circle) {
        const double length2 = du * du + dv * dv;
        const double t =
            length2 > 0.0 ? std::clamp(-(p.u * du + p.v * dv) / length2, 0.0, 1.0) : 0.0;
        const double x = p.u + t * du;
        const double y = p.v + t * dv;
        return x * x + y * y < part.halfLength * part.halfLength;
    }
    // The segment clipped to the rectangle, one pair of sides at a time.
    double low = 0.0;
    double high = 1.0;
    for (const auto& [start, change, half] :
         {std::tuple{p.u, du, part.halfLength}, std::tuple{p.v, dv, part.halfWidth}}) {
        if (change == 0.0) {
            if (std::fabs(start) > half) {
                return false;
            }
            continue;
        }
        double t0 = (-half - start) / change;
        double t1 = (half - start) / change;
        if (t0 > t1) {
            std::swap(t0, t1);
        }
        low = std::max(low, t0);
        high = std::min(high, t1);
        if (low > high) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool SharedWorld::clear_between(PlanePoint a, PlanePoint b) const {
    const auto pushed = impl_->robots.front()->bodies().pushed();
    for (const Obstacle& obstacle : impl_->world->obstacles) {
        for (const Outline& part : obstacle.parts) {
            Outline now = part;
            for (const Bodies::Pushed& p : pushed) {
                if (p.obstacle == &obstacle && obstacle.parts.size() == 1) {
                    now.centre = p.centre;
                    now.yaw = p.angle;
                }
            }
            if (meets(now, a, b)) {
                return false;
            }
        }
    }
    return true;
}

void SharedWorld::finish(std::size_t member) {
    impl_->robots[member]->finish();
}

}  // namespace pucksim
