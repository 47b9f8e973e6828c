// Any text given to the replay parser is either a replay or an InputError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "devices.hpp"
#include "pucksim/input_error.hpp"
#include "replay.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const pucksim::DeviceRegistry robot = pucksim::make_epuck();
    try {
        const auto replay = pucksim::parse_replay(
            std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.csv", robot);
        if (replay.values.size() != replay.rows * replay.columns.size()) {
            __builtin_trap();
        }
    } catch (const pucksim::InputError&) {
    }
    return 0;
}
