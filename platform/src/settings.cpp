/*
 * Collects a run's options from environment variables, read through the getter passed in. An unset
 * or empty variable leaves its setting as Settings defines it. Paths and the robot name are taken
 * as they are, while the duration, realtime and seed values are checked, and a bad one throws
 * InputError quoting the variable and its value.
 */
#include "settings.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

#include "input_error.hpp"

namespace pucksim {
namespace {

std::optional<std::string> text(const Getenv& getenv, const char* name) {
    const char* value = getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

long long duration_ms(std::string_view value) {
    double seconds = 0.0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    // The whole text must be a number, so "10s" fails. from_chars() also accepts "inf" and "nan",
    // which isfinite() turns away. The upper limit of 1e9 seconds gives 1e12 milliseconds, well
    // within long long.
    if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(seconds) ||
        seconds < 0.0 || seconds > 1e9) {
        throw InputError("PUCKSIM_DURATION='" + std::string(value) +
                         "': expected a number of simulated seconds, 0 or more");
    }
    // Rounds to the nearest millisecond: 1.2346 becomes 1235, and 0.0004 becomes 0.
    return std::llround(seconds * 1000.0);
}

long long seed(std::string_view value) {
    long long result = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), result);
    // Negative numbers pass; "1.5" stops at the point and is refused, as is a value too large for
    // long long.
    if (error != std::errc() || end != value.data() + value.size()) {
        throw InputError("PUCKSIM_SEED='" + std::string(value) + "': expected a whole number");
    }
    return result;
}

}  // namespace

Settings read_settings(const Getenv& getenv, std::string controllerName) {
    Settings settings;
    settings.replayPath = text(getenv, "PUCKSIM_REPLAY");
    settings.recordPath = text(getenv, "PUCKSIM_RECORD");
    settings.worldPath = text(getenv, "PUCKSIM_WORLD");
    settings.trackPath = text(getenv, "PUCKSIM_TRACK");
    settings.robotName = text(getenv, "PUCKSIM_ROBOT");
    if (const auto duration = text(getenv, "PUCKSIM_DURATION")) {
        settings.durationMs = duration_ms(*duration);
    }
    if (const auto realtime = text(getenv, "PUCKSIM_REALTIME")) {
        if (*realtime != "0" && *realtime != "1") {
            throw InputError("PUCKSIM_REALTIME='" + *realtime + "': expected 1 or 0");
        }
        settings.realtime = *realtime == "1";
    }
    if (const auto value = text(getenv, "PUCKSIM_SEED")) {
        settings.seed = seed(*value);
    }
    settings.controllerName = std::move(controllerName);
    return settings;
}

}  // namespace pucksim
