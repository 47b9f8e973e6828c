/*
 * Keeps the world's solids as one list of prisms, obstacle parts first and other robots after
 * them, and measures each due distance sensor against it. read() first brings the moved solids up
 * to date, then takes a distance per sensor, from the floor's surface or from cast rays, and
 * passes it through the sensor's table with noise. The prisms point at surfaces inside the world
 * given to the constructor, so that world must stay in place while they are used.
 */
#include "proximity.hpp"

#include <cmath>
#include <numbers>

#include "pucksim/epuck.hpp"
#include "sensor_noise.hpp"

namespace pucksim {
namespace {

// The e-puck's body as another robot's rays meet it: its cylinder, of white plastic.
constexpr Surface epuckBody{{0.9, 0.9, 0.9}, 0.0, 0.0};

// A sensor's rays laid out in its own frame and turned into the robot's.
std::vector<Ray> rays_of(const Device& device, const std::array<double, 4>& rotation,
                         const std::array<double, 4>& inner) {
    std::vector<Ray> rays = ray_layout(device.rays, device.aperture);
    for (Ray& ray : rays) {
        // The inner rotation applies first, then the outer one; swapping them would aim the rays
        // elsewhere.
        ray.direction = epuck::rotate(rotation, epuck::rotate(inner, ray.direction));
    }
    return rays;
}

// Where a solid that can be pushed is placed by the physics: a single part round its own
// centre, several round their area's centre.
std::pair<PlanePoint, double> pivot_of(const Obstacle& obstacle) {
    if (obstacle.parts.size() == 1) {
        return {obstacle.parts.front().centre, obstacle.parts.front().yaw};
    }
    double area = 0.0;
    PlanePoint centre;
    for (const Outline& part : obstacle.parts) {
        // A circle keeps its radius in halfLength. Weighting by area, a part of area 2 at u = 0
        // and one of area 1 at u = 3 give a centre at u = 1.
        const double a = part.shape == Outline::Shape::circle
                             ? std::numbers::pi * part.halfLength * part.halfLength
                             : 4 * part.halfLength * part.halfWidth;
        area += a;
        centre.u += a * part.centre.u;
        centre.v += a * part.centre.v;
    }
    return {{centre.u / area, centre.v / area}, 0.0};
}

}  // namespace

DistanceSensors::DistanceSensors(const WorldDescription& world, std::size_t self, double baseHeight,
                                 DeviceRegistry& robot, long long seed)
    : world_(world), baseHeight_(baseHeight), robotSurface_(epuckBody) {
    for (const Obstacle& obstacle : world.obstacles) {
        // Infra-red passes through what is wholly transparent.
        if (obstacle.surface.transparency >= 1.0) {
            continue;
        }
        // An obstacle's parts lie next to each other from this index on, which is how move() finds
        // part k at first + k.
        const std::size_t first = prisms_.size();
        for (const Outline& part : obstacle.parts) {
            prisms_.push_back({part, obstacle.bottom, obstacle.top, &obstacle.surface});
        }
        if (obstacle.mass > 0.0) {
            const auto [centre, angle] = pivot_of(obstacle);
            movable_.push_back({&obstacle, first, centre, angle});
        }
    }
    // The obstacles' starting places, copied before the robots are appended, so obstacle indices
    // agree in both lists. move() works from this copy each time, and rounding does not build up
    // over a run.
    start_ = prisms_;
    for (std::size_t i = 0; i < world.robots.size(); ++i) {
        // The robot's own cylinder is left out: a ray starting inside a prism hits it at distance
        // 0.
        if (i == self) {
            continue;
        }
        const Robot& other = world.robots[i];
        const double base = height_of(other.translation, world.frame);
        robotPrisms_.emplace_back(&other, prisms_.size());
        prisms_.push_back({{Outline::Shape::circle, to_plane(other.translation, world.frame),
                            epuck::bodyRadius, epuck::bodyRadius, 0.0},
                           base + 0.0025,
                           base + 0.0475,
                           &robotSurface_});
    }
    for (std::size_t tag = 1; tag <= robot.all().size(); ++tag) {
        Device& d = *robot.get(static_cast<DeviceRegistry::Tag>(tag));
        if (d.kind != DeviceKind::distance_sensor) {
            continue;
        }
        const RayKind kind =
            d.sensorType == SensorType::infraRed ? RayKind::infraRed : RayKind::generic;
        // One generator per sensor, seeded with its tag, so a sensor that is skipped does not
        // shift the noise of the others.
        Noise noise = device_noise(seed, static_cast<unsigned>(tag));
        // The table must have at least one row; the input of its last row is the farthest distance
        // measured.
        const double range = d.table.back().input;
        if (d.name.starts_with("gs")) {
            const auto& g = epuck::groundSensors[static_cast<std::size_t>(d.index)];
            // A ground sensor's single downward ray is a placeholder: measure() answers from the
            // floor before it gets to the rays.
            sensors_.push_back({&d, g.translation, {{{0, 0, -1}, 1.0}}, kind, range, true, noise});
        } else {
            // Apart from the time-of-flight sensor, the device's index picks the geometry, so it
            // must be a valid position in proximitySensors.
            const auto& s = d.name == epuck::timeOfFlight.name
                                ? epuck::timeOfFlight
                                : epuck::proximitySensors[static_cast<std::size_t>(d.index)];
            sensors_.push_back(
                {&d, s.translation, rays_of(d, s.rotation, s.inner), kind, range, false, noise});
        }
    }
}

bool DistanceSensors::any_due() const {
    for (const Sensor& s : sensors_) {
        if (s.device->due) {
            return true;
        }
    }
    return false;
}

// Places only the solids listed; one that is left out keeps the place it had after the previous
// call.
void DistanceSensors::move(std::span<const MovedSolid> moved) {
    for (const MovedSolid& now : moved) {
        for (const auto& [robot, prism] : robotPrisms_) {
            if (robot == now.robot) {
                // The centre is enough for a robot, since its footprint is a circle and looks the
                // same at any heading.
                prisms_[prism].outline.centre = now.centre;
            }
        }
        for (const MovableSolid& m : movable_) {
            if (m.obstacle != now.obstacle) {
                continue;
            }
            // The turn since the start, not since the last step. Each part swings about the pivot
            // by it: a part 1 m along u from the pivot, after a quarter turn, lies 1 m along v
            // from the pivot's new place.
            const double turn = now.angle - m.angle;
            const double c = std::cos(turn);
            const double s = std::sin(turn);
            for (std::size_t k = 0; k < m.obstacle->parts.size(); ++k) {
                const Prism& was = start_[m.first + k];
                Prism& is = prisms_[m.first + k];
                const double du = was.outline.centre.u - m.centre.u;
                const double dv = was.outline.centre.v - m.centre.v;
                is.outline.centre = {now.centre.u + c * du - s * dv,
                                     now.centre.v + s * du + c * dv};
                is.outline.yaw = was.outline.yaw + turn;
            }
        }
    }
}

// The distance a sensor measures: a ground sensor the floor's, by its surface; the others
// their rays'.
double DistanceSensors::measure(Sensor& sensor, const Placement& p, std::vector<Ray>& turned) {
    // The sensor's offset is turned by the robot's heading and added to its place; the height
    // needs no turning.
    const Vec3& o = sensor.origin;
    const Vec3 origin{p.u + p.c * o[0] - p.s * o[1], p.v + p.s * o[0] + p.c * o[1],
                      baseHeight_ + o[2]};
    if (sensor.looksDown) {
        const auto floor = floor_surface_at(world_, {origin[0], origin[1]});
        if (!floor || floor->transparency >= 1.0) {
            return sensor.range;
        }
        // The sensor's height above the base stands for the distance to the floor. A factor of 1
        // leaves it as it is, while a black floor's 0.2 makes it five times as far, up to the
        // range.
        return std::min(o[2] / infra_red_factor(*floor), sensor.range);
    }
    // The caller's buffer is emptied and refilled, which spares an allocation for each sensor.
    turned.clear();
    for (const Ray& ray : sensor.rays) {
        const Vec3& d = ray.direction;
        turned.push_back({{p.c * d[0] - p.s * d[1], p.s * d[0] + p.c * d[1], d[2]}, ray.weight});
    }
    return measured_distance(prisms_, origin, turned, sensor.kind, sensor.range);
}

void DistanceSensors::read(const Placement& placed, std::span<const MovedSolid> moved) {
    // Before any measurement, so that all sensors read in this call see the solids in the same
    // places.
    move(moved);
    for (Sensor& sensor : sensors_) {
        if (!sensor.device->due) {
            continue;
        }
        const double distance = measure(sensor, placed, turned_);
        sensor.device->reading[0] = table_reading(sensor.device->table, distance, sensor.noise);
    }
}

}  // namespace pucksim
