// What moves the robot between control steps: a replayed file or the physics world.
#pragma once

#include <string>
#include <vector>

#include "devices.hpp"

namespace pucksim {

// The robot's own fields, as wb_robot_get_* gives them.
struct RobotInfo {
    std::string name = "e-puck";
    std::string model{epuck::model_name(1)};
    std::string customData;
    bool supervisor = false;
    bool synchronization = true;
    std::vector<double> battery;  // present and largest energy (J), recharge (W); or empty
    int basicTimeStepMs = 32;
    std::string worldPath;    // the world file as given; empty without one
    std::string projectPath;  // the folder above the world's own, as the simulator has it
};

class Backend {
  public:
    virtual ~Backend() = default;

    // The robot this backend drives; the API binds tags to it at start.
    virtual DeviceRegistry& robot() = 0;
    virtual const RobotInfo& info() const = 0;
    // Advances the run by about durationMs, applies the motor commands in force and
    // stores fresh readings in every enabled sensor. Returns the milliseconds that
    // passed, or -1 when the run has ended (then nothing changes).
    virtual int step(int durationMs) = 0;
    // Called once when the controller releases the robot (flush a track file, say).
    virtual void finish() {}
    // Called once when the controller is done with the robot, by wb_robot_cleanup or as
    // it exits: `runOver` when its run had ended (a step returned -1 at the run's end).
    virtual void leave(bool /*runOver*/) {}
    // Whether other robots share its world, to hear its emitter.
    virtual bool shares_world() const { return false; }
};

}  // namespace pucksim
