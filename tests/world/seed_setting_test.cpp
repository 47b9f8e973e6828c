#include <gtest/gtest.h>

#include <map>
#include <string>

#include "input_error.hpp"
#include "settings.hpp"

namespace {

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
    for (const char* bad : {"1.5", "seven", "12 ", "99999999999999999999", "+"}) {
        try {
            with_seed(bad);
            ADD_FAILURE() << bad;
        } catch (const pucksim::InputError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "PUCKSIM_SEED='" + std::string(bad) + "': expected a whole number");
        }
    }
}

}  // namespace
