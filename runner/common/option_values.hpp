// The values of the commands' options, read into what they mean or refused with one
// UsageError that names the option, quotes the value and says what was expected, in the
// same words for the same mistake whichever command takes the option.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/experiments.hpp"
#include "pucksim/message_text.hpp"

namespace runner {

// `text` in quotes for a message, as the platform's messages quote it.
using pucksim::excerpt;

// "did you mean vehicle_divisive? ": the one of `names` a slip of the keyboard away from
// `given`, as a message offers it; empty when none is that near.
std::string did_you_mean(std::string_view given, const std::vector<std::string>& names);

// The experiment of `controller`; unknown, a UsageError that offers the nearest and lists
// them all.
const Experiment& controller_named(std::string_view controller);
// "a, b, ..., h": every controller, in the order of `list`.
std::string controller_names();
// "run needs a controller (one of a, b, ..., h)": a `command` given none.
std::string controller_needed(std::string_view command);

// --duration in seconds and --seed, read as PUCKSIM_DURATION and PUCKSIM_SEED are, with
// their limits and messages; --start as PUCKSIM_START (x, the floor's second axis,
// heading), its messages naming --start.
double duration_option(std::string_view text);
long long seed_option(std::string_view text);
std::array<double, 3> start_option(std::string_view text);

// A whole number from `low` to `high`: "--jobs '0': out of range; expected a whole number
// of jobs from 1 to 1024". `counted` ("jobs") may be empty.
std::uint64_t whole_option(std::string_view option, std::string_view text, std::uint64_t low,
                           std::uint64_t high, std::string_view counted);

}  // namespace runner
