// The robot's distance sensors in the world (proximity.cpp): the proximity sensors and
// version 2's time-of-flight sensor cast their rays into the solids, the ground sensors
// look down at the floor.
#pragma once

#include <span>
#include <vector>

#include "devices.hpp"
#include "distance_model.hpp"
#include "light_model.hpp"
#include "pucksim/world.hpp"

namespace pucksim {

// A solid that can be pushed, where it now is: its centre and the angle it has turned. A
// parked robot that is pushed has no obstacle.
struct MovedSolid {
    const Obstacle* obstacle;
    PlanePoint centre;
    double angle;
    const Robot* robot = nullptr;
};

class DistanceSensors {
  public:
    DistanceSensors(const WorldDescription& world, std::size_t self, double baseHeight,
                    DeviceRegistry& robot, long long seed);

    // Fresh readings of the due sensors of a robot placed so, what can be pushed as
    // `moved` has it.
    void read(const Placement& placed, std::span<const MovedSolid> moved);
    bool any_due() const;
    // What the rays meet, with what can be pushed placed as `moved` has it; the camera
    // sees the same.
    std::span<const Prism> placed_prisms(std::span<const MovedSolid> moved) {
        move(moved);
        return prisms_;
    }

  private:
    struct Sensor {
        Device* device;
        Vec3 origin;            // in the robot's frame
        std::vector<Ray> rays;  // directions in the robot's frame
        RayKind kind;
        double range;
        bool looksDown;
        Noise noise;
    };
    struct MovableSolid {
        const Obstacle* obstacle;
        std::size_t first;  // its prisms in prisms_
        PlanePoint centre;  // where it started, and its angle then
        double angle;
    };

    double measure(Sensor& sensor, const Placement& placed, std::vector<Ray>& turned);
    void move(std::span<const MovedSolid> moved);

    const WorldDescription& world_;
    double baseHeight_;
    std::vector<Sensor> sensors_;
    std::vector<Prism> prisms_;  // what infra-red rays meet
    std::vector<Prism> start_;   // the movable ones' prisms where they started
    std::vector<MovableSolid> movable_;
    std::vector<std::pair<const Robot*, std::size_t>> robotPrisms_;  // the other robots
    std::vector<Ray> turned_;  // scratch: a sensor's rays in world axes
    Surface robotSurface_;
};

}  // namespace pucksim
