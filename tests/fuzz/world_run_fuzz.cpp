// Any world the parser accepts runs, from its own start or one drawn from the input: a few
// hundred steps of physics with wheel speeds drawn from the input keep every pose and
// reading finite, and end in bounded time whatever the start's heading. Where nothing can be
// pushed, the robot's own contacts keep it clear of fixed obstacles too, from the first step it is
// clear (a world may start it inside one). What a pushed object does is Enki's: a world
// may start one overlapping the robot or a wall, and Enki's way out of that is its own.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "devices.hpp"
#include "pucksim/input_error.hpp"
#include "pucksim/setting_values.hpp"
#include "pucksim/world.hpp"
#include "settings.hpp"
#include "world_backend.hpp"

namespace {

// Speeds from the input's own bytes, so that a finding replays as it was found.
struct Draw {
    std::uint64_t state;
    double next(double low, double high) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return low + (high - low) * static_cast<double>(state >> 11) * 0x1p-53;
    }
};

using Invariant = pucksim::BrokenInvariant::Invariant;

void require(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    pucksim::WorldDescription world;
    try {
        world = pucksim::parse_world_file(text, "fuzz.wbt");
    } catch (const pucksim::InputError&) {
        return 0;
    }
    // The pose is read through the turret's devices: every robot gets them.
    for (pucksim::Robot& robot : world.robots) {
        robot.gpsName = "gps";
        robot.compassName = "comp1";
    }
    const bool pushing = std::any_of(world.obstacles.begin(), world.obstacles.end(),
                                     [](const pucksim::Obstacle& o) { return o.mass > 0.0; });
    pucksim::Settings settings;
    settings.controllerName = "fuzz";
    settings.seed = 1;
    Draw draw{std::hash<std::string_view>{}(text)};
    // Now and then a start as PUCKSIM_START gives one, through its own reader: mostly near
    // the origin, sometimes at the edge of reach, with any heading, 1e20 rad among them.
    if (draw.next(0, 1) < 0.25) {
        const double reach = draw.next(0, 1) < 0.9 ? 1.0 : pucksim::farthestPlace;
        const double turns = draw.next(0, 1) < 0.8 ? 4.0 : 1e20;
        char start[128];
        std::snprintf(start, sizeof start, "%.17g,%.17g,%.17g", draw.next(-reach, reach),
                      draw.next(-reach, reach), draw.next(-turns, turns));
        settings.start = pucksim::parse_start(start, "PUCKSIM_START=");
    }
    std::unique_ptr<pucksim::WorldBackend> backend;
    try {
        backend = pucksim::make_world_backend(std::move(world), settings);
    } catch (const pucksim::InputError&) {
        return 0;  // a robot meant that cannot be simulated
    }
    bool clear = !backend->validate();
    auto& devices = backend->robot().all();
    for (pucksim::Device& device : devices) {
        device.samplingPeriodMs = 32;
    }
    for (int step = 0; step < 300; ++step) {
        if (step % 30 == 0) {
            for (pucksim::Device& device : devices) {
                if (device.kind == pucksim::DeviceKind::motor) {
                    // Mostly velocity control, now and then towards a position.
                    device.targetPosition = draw.next(0, 1) < 0.8 ? INFINITY : draw.next(-50, 50);
                    device.targetVelocity = draw.next(0, device.maxVelocity);
                    if (std::isinf(device.targetPosition) && draw.next(0, 1) < 0.5) {
                        device.targetVelocity = -device.targetVelocity;
                    }
                }
            }
        }
        require(backend->step(32) > 0);
        const auto broken = backend->validate();
        require(!broken || (broken->invariant == Invariant::clear && (pushing || !clear)));
        clear = clear || !broken;
    }
    return 0;
}
