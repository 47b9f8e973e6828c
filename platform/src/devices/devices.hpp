// The simulated e-puck's devices as the controller API sees them.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pucksim/epuck.hpp"

namespace pucksim {

std::string_view kind_name(DeviceKind kind);
// Number of values one reading of a device of this kind holds (GPS and compass: 3).
int component_count(DeviceKind kind);

inline constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

struct Device {
    std::string name;
    DeviceKind kind;
    int samplingPeriodMs = 0;  // 0: disabled
    // Latest reading; NaN until the first step after the sensor was enabled.
    std::array<double, 3> reading{notANumber, notANumber, notANumber};
    // Motors: the commands in force. A motor starts in position control holding its
    // wheel where it is, at a velocity of its limit until one is set; velocity is
    // already held to the limit.
    double targetPosition = 0.0;
    double targetVelocity = 0.0;
    double maxVelocity = 0.0;  // rad/s

    bool enabled() const { return samplingPeriodMs > 0; }
};

// The devices of one robot, addressed by tag. Tags are 1-based indices, so 0 stays
// invalid, and they follow a fixed order, so a run is the same every time.
class DeviceRegistry {
  public:
    using Tag = std::uint16_t;

    Device& add(std::string name, DeviceKind kind);
    // 0 when there is no device of that name.
    Tag find(std::string_view name) const;
    Device* get(Tag tag);
    const Device* get(Tag tag) const;
    std::vector<Device>& all() { return devices_; }
    const std::vector<Device>& all() const { return devices_; }

  private:
    std::vector<Device> devices_;
};

// An e-puck's devices (epuck::ownDevices), and the GPS and compass of its turret when it
// has them (empty name: none). The model's version sets the motors' limit. The defaults
// are the turret of the shipped worlds, which a replay's robot has.
DeviceRegistry make_epuck(std::string_view gpsName = "gps", std::string_view compassName = "comp1",
                          int version = 1);

}  // namespace pucksim
