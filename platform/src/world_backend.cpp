#include "world_backend.hpp"

#include "input_error.hpp"

namespace pucksim {

std::unique_ptr<Backend> make_world_backend(const Settings&) {
    throw InputError(
        "this build has no physics world yet: set PUCKSIM_REPLAY to a replay file of sensor "
        "readings to run a controller");
}

}  // namespace pucksim
