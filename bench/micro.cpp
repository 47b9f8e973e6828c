// Micro-benchmarks of the parts of a control step: the network of each wiring, a light
// sensor read through the API, the proximity sensors' rays among fifty solids, one control
// step of physics in each shipped world and among boxes that are pushed or stop the robot,
// a camera frame and a control step with and without it, and parsing each shipped world file.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "camera_view.hpp"
#include "common/experiments.hpp"
#include "common/installed_files.hpp"
#include "distance_model.hpp"
#include "network.h"
#include "network_parameters.h"
#include "proximity.hpp"
#include "pucksim/controller.h"
#include "pucksim/world.hpp"
#include "settings.hpp"
#include "world_backend.hpp"

namespace {

std::string world_path(const std::string& name) {
    return (runner::data_dir() / "worlds" / (name + ".wbt")).string();
}

void network_step(benchmark::State& state, const NetworkParameters& parameters, Wiring wiring) {
    Network network;
    float in = 500.0F;
    for (auto _ : state) {
        advance_network(network, parameters, wiring, in, 1000.0F - in);
        in = in < 1000.0F ? in + 0.25F : 500.0F;
        benchmark::DoNotOptimize(network);
    }
}
BENCHMARK_CAPTURE(network_step, divisive, divisiveParameters, Wiring::divisive);
BENCHMARK_CAPTURE(network_step, subtractive, subtractiveParameters, Wiring::subtractive);
BENCHMARK_CAPTURE(network_step, twoLayer, twoLayerParameters, Wiring::twoLayer);

// What a controller pays per wb_light_sensor_get_value, in the world of PUCKSIM_WORLD
// (bench/run gives the light survey's): the library reads it when it is loaded.
void light_sensor_reading(benchmark::State& state) {
    static const WbDeviceTag sensor = [] {
        wb_robot_init();
        const WbDeviceTag tag = wb_robot_get_device("ls7");
        wb_light_sensor_enable(tag, 32);
        wb_robot_step(32);
        return tag;
    }();
    for (auto _ : state) {
        benchmark::DoNotOptimize(wb_light_sensor_get_value(sensor));
    }
}
BENCHMARK(light_sensor_reading);

// One 32 ms control step of the world: physics, then every sensor read out. The wheels
// turn slightly unequally, so the robot circles and meets the walls now and then.
void physics_step(benchmark::State& state, const char* world) {
    pucksim::Settings settings;
    settings.worldPath = world_path(world);
    settings.controllerName = world;
    const std::unique_ptr<pucksim::Backend> backend = pucksim::make_world_backend(settings);
    for (pucksim::Device& device : backend->robot().all()) {
        // The camera has benchmarks of its own, below.
        device.samplingPeriodMs = device.kind == pucksim::DeviceKind::camera ? 0 : 32;
        device.targetPosition = INFINITY;
        device.targetVelocity = device.name == pucksim::epuck::leftMotorName ? 6.0 : 5.0;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(backend->step(32));
    }
}

const char* const findRedWorld = PUCKSIM_EXAMPLES_DIR "/find_red/worlds/find_red.wbt";

// One 52 x 39 frame of the camera, from the start of the red box's example world.
void camera_frame(benchmark::State& state) {
    const pucksim::WorldDescription world = pucksim::load_world_file(findRedWorld);
    pucksim::DeviceRegistry robot = pucksim::make_epuck();
    pucksim::Device& camera = *robot.get(robot.find("camera"));
    pucksim::DistanceSensors sensors(world, 0, 0.0, robot, 0);
    pucksim::CameraView view(world, world.robots[0].camera, 0.0);
    const auto prisms = sensors.placed_prisms({});
    pucksim::Noise noise(1);
    const auto start = pucksim::to_plane(world.robots[0].translation, world.frame);
    double heading = 0.0;
    for (auto _ : state) {
        view.render(camera, {start.u, start.v, std::cos(heading), std::sin(heading)}, prisms,
                    noise);
        heading += 0.1;
        benchmark::DoNotOptimize(camera.image.data());
    }
}
BENCHMARK(camera_frame);

// One 32 ms control step of the red box's example world, every sensor read out, without the
// camera (0) and with it (1): what a frame adds to a run's step.
void camera_step(benchmark::State& state) {
    pucksim::Settings settings;
    settings.worldPath = findRedWorld;
    const std::unique_ptr<pucksim::Backend> backend = pucksim::make_world_backend(settings);
    for (pucksim::Device& device : backend->robot().all()) {
        const bool camera = device.kind == pucksim::DeviceKind::camera;
        device.samplingPeriodMs = camera && state.range(0) == 0 ? 0 : 32;
        device.targetPosition = INFINITY;
        device.targetVelocity = device.name == pucksim::epuck::leftMotorName ? 6.0 : 5.0;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(backend->step(32));
    }
}
BENCHMARK(camera_step)->Arg(0)->Arg(1);

// One 32 ms control step of a robot driving among boxes in a 1 m arena, their mass `kg`
// each: light ones it pushes about, heavy ones that stop it. The world starts again (not
// timed) every 10 s of simulated time, so each run measures the same steps.
void push_step(benchmark::State& state, const char* kg) {
    std::string text = "#VRML_SIM R2023b utf8\nWorldInfo { }\nRectangleArena { floorSize 1 1 }\n";
    const double places[][2] = {{0.1, 0.0}, {0.25, 0.12}, {-0.2, 0.25}, {0.0, -0.3}, {0.3, -0.25}};
    for (const auto& [x, y] : places) {
        text += "WoodenBox { translation " + std::to_string(x) + " " + std::to_string(y) +
                " 0.05 size 0.08 0.08 0.1 mass " + kg + " }\n";
    }
    text += "E-puck { translation -0.25 0 0 controller \"push\" }\n";
    const pucksim::WorldDescription world = pucksim::parse_world_file(text, "push.wbt");
    pucksim::Settings settings;
    settings.controllerName = "push";
    std::unique_ptr<pucksim::Backend> backend;
    int steps = 0;
    for (auto _ : state) {
        if (steps % 312 == 0) {
            state.PauseTiming();
            backend = pucksim::make_world_backend(world, settings);
            for (pucksim::Device& device : backend->robot().all()) {
                device.samplingPeriodMs = 32;
                device.targetPosition = INFINITY;
                device.targetVelocity = device.name == pucksim::epuck::leftMotorName ? 6.0 : 5.0;
            }
            state.ResumeTiming();
        }
        ++steps;
        benchmark::DoNotOptimize(backend->step(32));
    }
}
BENCHMARK_CAPTURE(push_step, light, "0.05");
BENCHMARK_CAPTURE(push_step, heavy, "5");

// The eight proximity sensors' distances, with `numberOfRays` rays each, in a 1 m arena of
// four walls holding 46 boxes and cylinders, the robot among them.
void proximity_distances(benchmark::State& state) {
    using pucksim::Outline;
    const pucksim::Surface surface{};
    std::vector<pucksim::Prism> prisms{
        {{Outline::Shape::rectangle, {0.5, 0}, 0.01, 0.5, 0}, 0, 0.1, &surface},
        {{Outline::Shape::rectangle, {-0.5, 0}, 0.01, 0.5, 0}, 0, 0.1, &surface},
        {{Outline::Shape::rectangle, {0, 0.5}, 0.5, 0.01, 0}, 0, 0.1, &surface},
        {{Outline::Shape::rectangle, {0, -0.5}, 0.5, 0.01, 0}, 0, 0.1, &surface},
    };
    for (int i = 0; i < 46; ++i) {
        const double u = -0.45 + 0.9 * std::fmod(0.618034 * i, 1.0);
        const double v = -0.45 + 0.9 * std::fmod(0.381966 * i + 0.1, 1.0);
        const Outline::Shape shape =
            i % 3 == 0 ? Outline::Shape::circle : Outline::Shape::rectangle;
        prisms.push_back({{shape, {u, v}, 0.03, 0.02, 0.4 * i}, 0, 0.05, &surface});
    }
    // And one just ahead, in ps0's and ps7's reach.
    prisms.push_back({{Outline::Shape::rectangle, {0.08, 0}, 0.01, 0.05, 0.2}, 0, 0.05, &surface});
    const auto& sensors = pucksim::epuck::proximitySensors;
    std::vector<std::vector<pucksim::Ray>> rays;
    for (const auto& sensor : sensors) {
        rays.push_back(pucksim::ray_layout(static_cast<int>(state.range(0)),
                                           pucksim::epuck::proximityAperture));
        for (pucksim::Ray& ray : rays.back()) {
            ray.direction = pucksim::epuck::rotate(
                sensor.rotation, pucksim::epuck::rotate(sensor.inner, ray.direction));
        }
    }
    const double range = pucksim::epuck::proximityTable.back().input;
    for (auto _ : state) {
        for (std::size_t i = 0; i < sensors.size(); ++i) {
            benchmark::DoNotOptimize(pucksim::measured_distance(
                prisms, sensors[i].translation, rays[i], pucksim::RayKind::infraRed, range));
        }
    }
}
BENCHMARK(proximity_distances)->Arg(1)->Arg(5)->Arg(10);

void parse_world(benchmark::State& state, const char* world) {
    const std::string path = world_path(world);
    for (auto _ : state) {
        benchmark::DoNotOptimize(pucksim::load_world_file(path));
    }
}

const bool registered = [] {
    // The names view string literals: null-terminated, and they outlive the benchmarks.
    for (const auto& e : runner::experiments()) {
        benchmark::RegisterBenchmark(("physics_step/" + std::string(e.controller)).c_str(),
                                     physics_step, e.controller.data());
    }
    for (const auto& e : runner::experiments()) {
        benchmark::RegisterBenchmark(("parse_world/" + std::string(e.controller)).c_str(),
                                     parse_world, e.controller.data());
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
