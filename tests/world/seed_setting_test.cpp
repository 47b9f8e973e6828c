/*
 * Checks how the text of PUCKSIM_SEED becomes an optional seed: signed 64-bit whole numbers are
 * kept, empty text leaves it unset, and malformed or oversized text raises an InputError with an
 * exact message.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "pucksim/input_error.hpp"
#include "settings.hpp"

namespace {

// Looks names up in a one-entry map, null for others, instead of the process environment; the map
// outlives the call, so the returned pointers stay valid during it.
pucksim::Settings with_seed(const char* value) {
    const std::map<std::string, std::string> values = {{"PUCKSIM_SEED", value}};
    return pucksim::read_settings(
        [&](const char* name) -> const char* {
            const auto found = values.find(name);
            return found == values.end() ? nullptr : found->second.c_str();
        },
        "x");
}

TEST(SeedSetting, IsAWholeNumberOrUnset) {
    EXPECT_EQ(with_seed("42").seed, 42);
    EXPECT_EQ(with_seed("-7").seed, -7);
    EXPECT_FALSE(with_seed("").seed);  // empty is unset, as for every variable
    // Written as a subtraction because 9223372036854775808 alone does not fit a long long.
    EXPECT_EQ(with_seed("-9223372036854775808").seed, -9223372036854775807LL - 1);
    // Form outranks range: 9223372036854775808x is past the maximum, yet its trailing x gets the
    // whole-number message.
    const struct {
        const char* value;
        const char* message;
    } cases[] = {
        {"1.5", "PUCKSIM_SEED='1.5': expected a whole number"},
        {"seven", "PUCKSIM_SEED='seven': expected a whole number"},
        {"12 ", "PUCKSIM_SEED='12 ': expected a whole number"},
        {"+", "PUCKSIM_SEED='+': expected a whole number"},
        {"0x10", "PUCKSIM_SEED='0x10': expected a whole number"},
        {"99999999999999999999",
         "PUCKSIM_SEED='99999999999999999999': out of range; expected a whole number from "
         "-9223372036854775808 to 9223372036854775807"},
        {"9223372036854775808x", "PUCKSIM_SEED='9223372036854775808x': expected a whole number"},
    };
    for (const auto& c : cases) {
        try {
            with_seed(c.value);
            // Reached only if nothing was thrown; without it an accepted bad value would pass.
            ADD_FAILURE() << c.value;
        } catch (const pucksim::InputError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

}  // namespace
