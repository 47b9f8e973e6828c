// The simulated e-puck's devices as the controller API sees them.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pucksim/epuck.hpp"
#include "pucksim/world.hpp"

namespace pucksim {

std::string_view kind_name(DeviceKind kind);
// Number of values one reading of a device of this kind holds (GPS, compass,
// accelerometer and gyro: 3).
int component_count(DeviceKind kind);
// Whether a device of this kind is enabled and read (sensors), rather than commanded.
bool is_sensor(DeviceKind kind);
// "a motor", "an LED": the kind's name with its article.
std::string article(std::string_view kindName);

inline constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// What a DistanceSensor is: its rays' kind as the model's `type` field names it.
enum class SensorType { generic, infraRed, sonar, laser };

// A message of an emitter: its bytes, and how the receiver that got it heard it.
struct Packet {
    std::vector<unsigned char> data;
    int channel = 0;
    double range = -1.0;
    double strength = 0.0;
    std::array<double, 3> direction{0.0, 0.0, 0.0};
};

struct Device {
    std::string name;
    DeviceKind kind;
    std::string model;         // the node's `model` field; "" when it has none
    int samplingPeriodMs = 0;  // 0: disabled
    // Milliseconds since the last reading (or the sensor was enabled); a reading is taken
    // at the end of the step that brings it to the sampling period.
    long long sinceReadingMs = 0;
    bool due = false;   // read at the end of the step under way
    bool read = false;  // a reading has been taken since it was enabled
    // Latest reading; NaN until the first sampling period after the sensor was enabled.
    std::array<double, 3> reading{notANumber, notANumber, notANumber};
    // Motors: the commands in force. A motor starts in position control holding its
    // wheel where it is, at a velocity of its limit until one is set; velocity is
    // already held to the limit.
    double targetPosition = 0.0;
    double targetVelocity = 0.0;
    double maxVelocity = 0.0;    // rad/s
    double acceleration = -1.0;  // rad/s^2; -1: unlimited
    double maxTorque = 10.0;     // N m, the model's default
    double availableTorque = 10.0;
    double minPosition = 0.0;  // soft limits, off while both are 0
    double maxPosition = 0.0;
    std::array<double, 3> pid{epuck::proportionalGain, 0.0, 0.0};
    bool pidReset = false;     // new gains: the error's integral and last value start again
    int feedbackPeriodMs = 0;  // torque feedback, 0: disabled
    // Sensors with a lookup table: its rows, and the same flat for the API to hand out.
    std::span<const epuck::TableRow> table;
    std::vector<double> flatTable;
    // Distance sensors.
    SensorType sensorType = SensorType::generic;
    double aperture = 0.0;
    int rays = 1;
    // GPS: the speed vector over the last basic step, in world axes.
    std::array<double, 3> speed{notANumber, notANumber, notANumber};
    bool wgs84 = false;  // GPS: it reads latitude, longitude and altitude
    // LEDs: the value last set, and what the value means.
    int ledValue = 0;
    int colorCount = 1;  // entries of its colour list; 0 for an RGB LED
    bool gradual = false;
    // Cameras: the image's sides, the field of view (set between the model's Zoom limits),
    // the near plane, and the latest frame, 4 bytes a pixel (blue, green, red, alpha) row by
    // row from the top left; empty until the first frame.
    int width = 0;
    int height = 0;
    double fov = 0.0;
    double nearPlane = 0.0;
    double exposure = 1.0;  // kept and returned; it changes nothing here
    std::vector<unsigned char> image;
    // The device's place in the model's list of its kind (ps3: 3), to find its pose.
    int index = 0;
    // Emitters and receivers: the channel (-1 all of them) and, of an emitter, the range
    // (-1 unbounded) and the packets sent in the step under way; of a receiver, the
    // packets that arrived, the head first.
    int channel = 1;
    double range = -1.0;
    std::vector<Packet> packets;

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

// What an e-puck carries besides its own devices.
struct EpuckOptions {
    std::string_view gpsName = "gps";        // empty: no GPS in the turret slot
    std::string_view compassName = "comp1";  // empty: no compass
    bool gpsFirst = true;                    // their order in the slot
    bool groundSensors = false;              // E-puckGroundSensors in its groundSensorsSlot
    int version = 1;
    int distanceSensorRays = 1;
    CameraFields camera{};
    int emitterChannel = 1;
    int receiverChannel = 1;
    // Emitters and receivers of the turret slot, after its GPS and compass.
    std::vector<SlotRadio> radios{};
};

// An e-puck's devices (epuck::own_devices), then those of its slots. The model's version
// sets the motors' limit, the time-of-flight sensor and the RGB LEDs. The defaults are the
// turret of the shipped worlds, which a replay's robot has.
DeviceRegistry make_epuck(const EpuckOptions& options = {});

}  // namespace pucksim
