// What moves the robot between control steps: a replayed file or the physics world.
#pragma once

#include "devices.hpp"

namespace pucksim {

class Backend {
  public:
    virtual ~Backend() = default;

    // The robot this backend drives; the API binds tags to it at start.
    virtual DeviceRegistry& robot() = 0;
    // Advances the run by about durationMs, applies the motor commands in force and
    // stores fresh readings in every enabled sensor. Returns the milliseconds that
    // passed, or -1 when the run has ended (then nothing changes).
    virtual int step(int durationMs) = 0;
    // Called once when the controller releases the robot (flush a track file, say).
    virtual void finish() {}
};

}  // namespace pucksim
