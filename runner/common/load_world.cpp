/*
 * Passes on the platform's InputError as a RunnerError with the same text; other exceptions go
 * through unchanged.
 */
#include "load_world.hpp"

#include "pucksim/input_error.hpp"
#include "runner_error.hpp"

namespace runner {

pucksim::WorldDescription load_world(const std::filesystem::path& path) {
    try {
        return pucksim::load_world_file(path.string());
    } catch (const pucksim::InputError& error) {
        throw RunnerError(error.what());
    }
}

}  // namespace runner
