// What a sensor with a lookup table reads of what it measures: the table's output, with
// the table's noise drawn from the sensor's own generator, held to the table's outputs.
// Each device draws from a stream of its own, seeded by the run's seed and its tag, so
// what one sensor reads does not depend on which others are enabled.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "distance_model.hpp"
#include "light_model.hpp"

namespace pucksim {

// The generator of the device of `tag` in a run of `seed` (splitmix64 of both).
inline Noise device_noise(long long seed, unsigned tag) {
    std::uint64_t z = static_cast<std::uint64_t>(seed) * 0x9e3779b97f4a7c15ULL +
                      (static_cast<std::uint64_t>(tag) << 32) + 0x632be59bd9b4e019ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return Noise(z ^ (z >> 31));
}

inline double table_reading(std::span<const epuck::TableRow> table, double input, Noise& noise) {
    const TableValue v = look_up(table, input);
    double low = table.front().output;
    double high = low;
    for (const auto& row : table) {
        low = std::min(low, row.output);
        high = std::max(high, row.output);
    }
    const double g = noise.gaussian();
    return std::clamp(v.output * (1.0 + v.noise * g), low, high);
}

}  // namespace pucksim
