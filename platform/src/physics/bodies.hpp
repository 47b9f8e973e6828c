// The bodies of a world in the plane: the controlled robot, the other robots, parked,
// walls and objects, the contacts between them and the friction of the floor (bodies.cpp).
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

    // The robot `self` of `world` stands at `start`; `world` outlives the bodies.
    Bodies(const WorldDescription& world, std::size_t self, Start start);
    ~Bodies();
    Bodies(const Bodies&) = delete;
    Bodies& operator=(const Bodies&) = delete;

    // Chooses what takes part in the coming control step of `count` basic steps of
    // `basicMs`, in which the robot's wheels turn at most at `wheelLimit` rad/s.
    void gather(double wheelLimit, int count, int basicMs);
    // Moves the robot for one basic step of `dt` seconds, its wheels turning at `left` and
    // `right` rad/s as far as their grip on the floor lets them, and whatever it pushes.
    void drive(double left, double right, double dt);
    // Nothing that can be pushed is moving, and the wheels have stopped on the floor.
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

    // A body that can be pushed, where it now is: for the world's invariants and the
    // distance sensors. An obstacle, or a parked robot (then `obstacle` is null).
    struct Pushed {
        const Obstacle* obstacle;
        PlanePoint centre;
        double angle;
        const Robot* robot = nullptr;
    };
    std::vector<Pushed> pushed() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pucksim
