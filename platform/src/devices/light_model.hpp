// The light the e-puck's sensors get, and the noise of their readings (light_model.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "devices.hpp"
#include "pucksim/epuck.hpp"
#include "pucksim/light_field.hpp"
#include "pucksim/world.hpp"

namespace pucksim {

// Where the robot stands for its sensors: its place on the ground plane in metres and its
// heading's cosine and sine, taken once per step.
struct Placement {
    double u, v, c, s;
};

// Normal deviates from the world's own generator (Box-Muller), the same on any machine.
class Noise {
  public:
    explicit Noise(std::uint64_t seed) : engine_(seed) {}

    // Moves the generator on as one deviate's two draws would, without them; the draws are
    // only made when a deviate is next asked for, so a run that reads no light never makes
    // them.
    void skip_gaussian() { skipped_ += 2; }

    // value (1 + share g) held to [0, high], g the next deviate.
    double noisy(double value, double share, double high);
    // The next deviate.
    double gaussian();

  private:
    double uniform() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

    // Makes the draws that were skipped, so the next ones are where they would have been.
    void catch_up() {
        if (skipped_ != 0) {
            engine_.discard(skipped_);
            skipped_ = 0;
        }
    }

    std::mt19937_64 engine_;
    unsigned long long skipped_ = 0;
};

// The lights of a world as the robot's light sensors see them.
class LightModel {
  public:
    // `baseHeight`: the up coordinate of the robot's base, where it stands.
    LightModel(const WorldDescription& world, double baseHeight, std::uint64_t seed);

    // Fresh readings of the enabled sensors among `sensors` (ls0 to ls7) of a robot placed
    // so. One deviate per sensor per step, enabled or not, so what a run reads does not
    // depend on which sensors it enabled; the light itself only where it is read.
    void read(const Placement& placed,
              const std::array<Device*, epuck::lightSensors.size()>& sensors);

    // The irradiance at light sensor `index` of a robot placed so.
    double irradiance(const Placement& p, std::size_t index) const;

  private:
    LightField field_;
    std::array<std::array<double, 3>, epuck::lightSensors.size()> axes_{};
    double baseHeight_;
    Noise noise_;
};

}  // namespace pucksim
