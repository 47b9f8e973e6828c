// A world of several robots that each have a controller: one EnkiWorld per robot
// (world_backend.cpp), stepped together a basic step at a time. Each robot's bodies hold
// the others as bodies that move; before a robot drives, they are placed where the others
// now are, and after it, a robot it pushed and the objects it moved are handed on to the
// rest. The robots drive in the world's order within a basic step.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devices.hpp"
#include "pucksim/world.hpp"
#include "settings.hpp"

namespace pucksim {

class SharedWorld {
  public:
    struct Member {
        std::size_t robot;  // its index in the world
        std::optional<std::string> trackPath;
        std::optional<std::string> devicesPath;
        std::optional<std::array<double, 3>> start;
    };

    // `settings` gives the seed and the world's path; each member its own files. Each
    // robot's noise is seeded from the seed and its place among the members.
    SharedWorld(WorldDescription world, const Settings& settings, std::vector<Member> members);
    ~SharedWorld();
    SharedWorld(const SharedWorld&) = delete;
    SharedWorld& operator=(const SharedWorld&) = delete;

    std::size_t size() const;
    const WorldDescription& world() const;
    const Robot& robot(std::size_t member) const;
    DeviceRegistry& devices(std::size_t member);

    // Begins a member's control step of durationMs: the basic steps it takes.
    int begin(std::size_t member, int durationMs);
    // One basic step of the members `moving` marks; the others stand.
    void basic_step(const std::vector<bool>& moving);
    // Ends a member's control step of `count` basic steps: its sensors read, its track's
    // row written; the milliseconds that passed.
    int end(std::size_t member, int count);
    // Where a member is: its centre on the ground plane and the angle it faces.
    PlanePoint centre(std::size_t member) const;
    double angle(std::size_t member) const;
    // Whether the segment between two points of the ground plane meets no solid: the
    // objects as they now stand (one of several parts where the world put it), the robots
    // not counted.
    bool clear_between(PlanePoint a, PlanePoint b) const;
    // Its track and devices file closed.
    void finish(std::size_t member);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pucksim
