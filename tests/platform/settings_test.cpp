#include "settings.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "input_error.hpp"

namespace {

using pucksim::InputError;
using pucksim::read_settings;

pucksim::Getenv environment(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const char* name) -> const char* {
        const auto found = values.find(name);
        return found == values.end() ? nullptr : found->second.c_str();
    };
}

TEST(Settings, DefaultsWhenNothingIsSet) {
    const auto settings = read_settings(environment({}), "line_counts");
    EXPECT_FALSE(settings.replayPath);
    EXPECT_FALSE(settings.durationMs);
    EXPECT_FALSE(settings.realtime);
    EXPECT_EQ(settings.controllerName, "line_counts");
}

TEST(Settings, ReadsEveryVariable) {
    const auto settings = read_settings(environment({{"PUCKSIM_REPLAY", "r.csv"},
                                                     {"PUCKSIM_RECORD", "calls.txt"},
                                                     {"PUCKSIM_WORLD", "w.wbt"},
                                                     {"PUCKSIM_TRACK", "t.csv"},
                                                     {"PUCKSIM_ROBOT", "e-puck(1)"},
                                                     {"PUCKSIM_DURATION", "3600"},
                                                     {"PUCKSIM_REALTIME", "1"}}),
                                        "x");
    EXPECT_EQ(settings.replayPath, "r.csv");
    EXPECT_EQ(settings.recordPath, "calls.txt");
    EXPECT_EQ(settings.worldPath, "w.wbt");
    EXPECT_EQ(settings.trackPath, "t.csv");
    EXPECT_EQ(settings.robotName, "e-puck(1)");
    EXPECT_EQ(settings.durationMs, 3'600'000);
    EXPECT_TRUE(settings.realtime);
}

TEST(Settings, DurationsAreSecondsInMilliseconds) {
    const struct {
        const char* text;
        long long ms;
    } cases[] = {{"0", 0}, {"0.5", 500}, {"60", 60'000}, {"1e1", 10'000}, {"0.0324", 32}};
    for (const auto& c : cases) {
        EXPECT_EQ(read_settings(environment({{"PUCKSIM_DURATION", c.text}}), "x").durationMs, c.ms)
            << c.text;
    }
}

TEST(Settings, RejectsMalformedValuesByName) {
    const struct {
        const char* name;
        const char* value;
        const char* message;
    } cases[] = {
        {"PUCKSIM_DURATION", "ten",
         "PUCKSIM_DURATION='ten': expected a number of simulated "
         "seconds, 0 or more"},
        {"PUCKSIM_DURATION", "-1", "PUCKSIM_DURATION='-1'"},
        {"PUCKSIM_DURATION", "5s", "PUCKSIM_DURATION='5s'"},
        {"PUCKSIM_DURATION", "inf", "PUCKSIM_DURATION='inf'"},
        {"PUCKSIM_DURATION", "nan", "PUCKSIM_DURATION='nan'"},
        {"PUCKSIM_REALTIME", "yes", "PUCKSIM_REALTIME='yes': expected 1 or 0"},
    };
    for (const auto& c : cases) {
        try {
            read_settings(environment({{c.name, c.value}}), "x");
            ADD_FAILURE() << c.name << "=" << c.value;
        } catch (const InputError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

}  // namespace
