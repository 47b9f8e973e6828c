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

    // The robot `self` of `world` stands at `start`; `world` outlives the bodies. The
    // robots `driven` marks (by index, none by default) have controllers of their own:
    // they are bodies of their own here, placed by place_robot before each basic step.
    Bodies(const WorldDescription& world, std::size_t self, Start start,
           const std::vector<bool>& driven = {});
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

    // In a world of several driven robots, each has bodies of its own and they are kept
    // alike between the basic steps (shared_world.cpp): where another robot now stands,
    // and this one when another pushed it.
    void place_robot(const Robot* robot, const Snapshot& pose);
    void place_self(const Snapshot& pose);
    // Where another robot now is here, as it was placed or pushed since.
    Snapshot robot_pose(const Robot* robot) const;
    // A pushed object's whole state, to hand on to the other robots' bodies.
    struct Motion {
        const Obstacle* obstacle;
        double x, y, angle, vx, vy, spin;
    };
    std::vector<Motion> motions() const;
    void set_motions(const std::vector<Motion>& motions);
    // Bodies that do not lead leave the objects' sliding to the bodies that do, so that
    // an object slides once per basic step however many robots drive.
    void set_leads(bool leads);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pucksim
