// Any text given to the world-file parser is either a world or an InputError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pucksim/input_error.hpp"
#include "pucksim/world.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        pucksim::parse_world_file(std::string_view(reinterpret_cast<const char*>(data), size),
                                  "fuzz.wbt");
    } catch (const pucksim::InputError&) {
    }
    return 0;
}
