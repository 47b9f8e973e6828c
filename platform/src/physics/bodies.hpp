// The bodies of a world on the 2D simulator Enki: the controlled robot, the robots parked
// as obstacles, walls and objects, and the contacts between them (bodies.cpp). Enki stays
// behind this header.
#pragma once

#include <memory>
#include <vector>

#include "pucksim/world.hpp"

namespace pucksim {

class Bodies {
  public:
    // Where the controlled robot starts, which may differ from its pose in the world
    // (PUCKSIM_START).
    struct Start {
        PlanePoint at;
        double heading;
    };

    // The robot `self` of `world` stands at `start`. `seed` seeds Enki's own generator.
    Bodies(const WorldDescription& world, std::size_t self, Start start, long long seed);
    ~Bodies();
    Bodies(const Bodies&) = delete;
    Bodies& operator=(const Bodies&) = delete;

    // Chooses what takes part in the coming control step of `count` basic steps of
    // `basicMs`, in which the robot's wheels turn at most at `wheelLimit` rad/s.
    void gather(double wheelLimit, int count, int basicMs);
    // Moves the robot for one basic step of `dt` seconds, its wheels at `left` and `right`
    // rad/s, and whatever it pushes.
    void drive(double left, double right, double dt);
    // Nothing that can be pushed is moving.
    bool objects_at_rest() const;

    // The robot's centre on the ground plane (metres) and the angle it faces, as the
    // physics holds it (not brought into (-pi, pi]).
    PlanePoint centre() const;
    double angle() const;
    // The robot's pose bit for bit, to tell whether a step moved it at all.
    struct Snapshot {
        double x, y, angle;
        bool same_as(const Snapshot& other) const;
    };
    Snapshot snapshot() const;

    // A body that can be pushed, where it now is: for the world's invariants.
    struct Pushed {
        const Obstacle* obstacle;
        PlanePoint centre;
        double angle;
    };
    std::vector<Pushed> pushed() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pucksim
