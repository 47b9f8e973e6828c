// A duration, a seed and a start read as PUCKSIM_DURATION, PUCKSIM_SEED and PUCKSIM_START
// read them, for what else takes one in their terms (the runner's --duration, --seed and
// --start, a sweep's --duration).
#pragma once

#include <array>
#include <string_view>

namespace pucksim {

// Milliseconds of simulated time, from 0 to 1e9 s. Throws InputError beginning with
// `shownAs` ("--duration ") and quoting the value.
long long parse_duration_ms(std::string_view value, std::string_view shownAs);
// A decimal whole number of 64 bits; throws InputError as above.
long long parse_seed(std::string_view value, std::string_view shownAs);
// "x,y,heading": three finite numbers, a point on the floor (metres) and a heading
// (radians); throws InputError as above.
std::array<double, 3> parse_start(std::string_view value, std::string_view shownAs);

}  // namespace pucksim
