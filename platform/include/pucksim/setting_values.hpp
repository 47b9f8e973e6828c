// A duration and a seed read as PUCKSIM_DURATION and PUCKSIM_SEED read them, for what
// else takes one in their terms (the runner's --duration and --seed).
#pragma once

#include <string_view>

namespace pucksim {

// Milliseconds of simulated time, from 0 to 1e9 s. Throws InputError beginning with
// `shownAs` ("--duration ") and quoting the value.
long long parse_duration_ms(std::string_view value, std::string_view shownAs);
// A decimal whole number of 64 bits; throws InputError as above.
long long parse_seed(std::string_view value, std::string_view shownAs);

}  // namespace pucksim
