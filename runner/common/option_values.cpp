/*
 * Option texts from the command line become checked values, and what is wrong with them becomes a
 * UsageError. Durations, seeds and starts are parsed by the pucksim library, whose InputError is
 * caught and thrown again with its message unchanged. Controllers are looked up among the
 * experiments, and whole numbers are parsed and range-checked here.
 */
#include "common/option_values.hpp"

#include <charconv>

#include "common/command_errors.hpp"
#include "common/text.hpp"
#include "pucksim/input_error.hpp"
#include "pucksim/nearest_name.hpp"
#include "pucksim/setting_values.hpp"

namespace runner {

std::string did_you_mean(std::string_view given, const std::vector<std::string>& names) {
    const std::vector<std::string_view> views(names.begin(), names.end());
    const auto nearest = pucksim::nearest_name(given, views);
    // The space at the end lets a caller put its next words straight after the hint; without a
    // near name nothing is added.
    return nearest ? "did you mean " + std::string(*nearest) + "? " : "";
}

std::string controller_names() {
    std::string names;
    for (const auto& e : experiments()) {
        names += (names.empty() ? "" : ", ") + std::string(e.controller);
    }
    return names;
}

std::string controller_needed(std::string_view command) {
    return std::string(command) + " needs a controller (one of " + controller_names() + ")";
}

const Experiment& controller_named(std::string_view controller) {
    const Experiment* experiment = find_experiment(controller);
    if (experiment == nullptr) {
        std::vector<std::string> names;
        for (const auto& e : experiments()) {
            names.emplace_back(e.controller);
        }
        throw UsageError("unknown controller " + excerpt(controller) + "; " +
                         did_you_mean(controller, names) + "expected one of " + controller_names());
    }
    return *experiment;
}

double duration_option(std::string_view text) {
    try {
        // The cast comes before the division so that the fraction is kept: 1500 ms gives 1.5 s.
        return static_cast<double>(pucksim::parse_duration_ms(text, "--duration ")) / 1000.0;
    } catch (const pucksim::InputError& error) {
        throw UsageError(error.what());
    }
}

long long seed_option(std::string_view text) {
    try {
        return pucksim::parse_seed(text, "--seed ");
    } catch (const pucksim::InputError& error) {
        throw UsageError(error.what());
    }
}

std::array<double, 3> start_option(std::string_view text) {
    try {
        return pucksim::parse_start(text, "--start=");
    } catch (const pucksim::InputError& error) {
        throw UsageError(error.what());
    }
}

std::uint64_t whole_option(std::string_view option, std::string_view text, std::uint64_t low,
                           std::uint64_t high, std::string_view counted) {
    // With counted "runs" and the range 1 to 8 this reads "expected a whole number of runs from 1
    // to 8".
    const std::string expected = "expected a whole number " +
                                 (counted.empty() ? "" : "of " + std::string(counted) + " ") +
                                 "from " + std::to_string(low) + " to " + std::to_string(high);
    const std::string said = std::string(option) + " " + excerpt(text) + ": ";
    // A minus sign before digits is a number, only not one of these.
    const std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Text that is no number ends here: "", "-", "12x" (the parse stops before the x) and "--5"
    // (an unsigned parse takes no sign). One too large for 64 bits is still a number and goes on
    // to the range check.
    if (digits.empty() || end != digits.data() + digits.size() ||
        (error != std::errc() && error != std::errc::result_out_of_range)) {
        throw UsageError(said + expected);
    }
    // On overflow from_chars leaves value at 0, which a low of 0 would let through, so error is
    // tested as well. "-5" has a digit text shorter than the whole and a value other than 0, so it
    // is out of range, while "-0" counts as 0.
    if (error != std::errc() || (digits.size() != text.size() && value != 0) || value < low ||
        value > high) {
        throw UsageError(said + "out of range; " + expected);
    }
    return value;
}

}  // namespace runner
