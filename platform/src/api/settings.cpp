/*
 * Turns the PUCKSIM_ environment variables into the Settings of a run. read_settings fetches each
 * one through the Getenv it is given and hands the duration, seed and start to parsers that also
 * take the name to show in their messages. A variable that is unset or empty leaves its setting as
 * it was; a malformed one throws InputError, so the caller gets either complete settings or none.
 * ignored_in_replay then works on the finished settings and names those that a replay has no use
 * for.
 */
#include "settings.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <string_view>

#include "input_text.hpp"
#include "pucksim/input_error.hpp"
#include "pucksim/world.hpp"

namespace pucksim {
namespace {

// Far beyond any experiment, and small enough that every step count and millisecond
// time of a run stays exact.
constexpr double longestDurationSeconds = 1e9;

// An empty variable counts as unset, so PUCKSIM_SEED= with nothing after it is not a parsing
// error. The value is copied, as the environment's own text may change later.
std::optional<std::string> text(const Getenv& getenv, const char* name) {
    const char* value = getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

}  // namespace

// shownAs is put straight before the quoted value, so it carries its own separator, as in
// "PUCKSIM_DURATION=".
long long parse_duration_ms(std::string_view value, std::string_view shownAs) {
    static const std::string expected =
        "simulated seconds from 0 to " +
        std::to_string(static_cast<long long>(longestDurationSeconds));
    const auto seconds = parse_number(value);
    // NaN is caught here because both range comparisons below are false for it, and it would go on
    // to llround, which has no defined result for it.
    if (seconds.status == ParsedNumber::not_a_number || std::isnan(seconds.value)) {
        throw InputError(std::string(shownAs) + excerpt(value) + ": expected a number of " +
                         expected);
    }
    // An infinite value is above the limit and ends here as well, so the rounding below gets at
    // most 1e12 ms.
    if (seconds.status == ParsedNumber::out_of_range || seconds.value < 0.0 ||
        seconds.value > longestDurationSeconds) {
        throw InputError(std::string(shownAs) + excerpt(value) + ": out of range; expected " +
                         expected);
    }
    // Rounded to the nearest millisecond: 0.0016 s becomes 2 ms, and 0.0004 s becomes 0.
    return std::llround(seconds.value * 1000.0);
}

long long parse_seed(std::string_view value, std::string_view shownAs) {
    long long result = 0;
    // from_chars takes neither a leading space nor a plus sign, so " 5" and "+5" are refused
    // below, while "-5" is a seed.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), result);
    // The range message is for text that is digits to its end; digits too many with a letter after
    // them fall to the next test and are called not a whole number.
    if (error == std::errc::result_out_of_range && end == value.data() + value.size()) {
        throw InputError(std::string(shownAs) + excerpt(value) +
                         ": out of range; expected a whole number from " +
                         std::to_string(std::numeric_limits<long long>::min()) + " to " +
                         std::to_string(std::numeric_limits<long long>::max()));
    }
    // Both tests are needed: "12abc" parses as 12 without an error, and just the end pointer shows
    // that text is left over.
    if (error != std::errc() || end != value.data() + value.size()) {
        throw InputError(std::string(shownAs) + excerpt(value) + ": expected a whole number");
    }
    return result;
}

// Three numbers, checked as the world file's own fields are: each a finite number.
std::array<double, 3> parse_start(std::string_view value, std::string_view shownAs) {
    const std::string quoted = std::string(shownAs) + excerpt(value) + ": ";
    const char* what =
        "expected x,y,heading: a point on the floor in metres and a heading in radians";
    std::array<double, 3> result{};
    std::size_t count = 0;
    std::string_view rest = value;
    // One item each time round. Without a comma, find gives npos and substr takes all that is
    // left, so the last item is parsed before the loop ends. A comma at the very end leaves an
    // empty item that is parsed too.
    while (true) {
        const std::size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        while (!item.empty() && item.front() == ' ') {
            item.remove_prefix(1);
        }
        while (!item.empty() && item.back() == ' ') {
            item.remove_suffix(1);
        }
        const auto number = parse_number(item);
        if (number.status == ParsedNumber::not_a_number) {
            throw InputError(quoted + excerpt(item) + " is not a number; " + what);
        }
        if (number.status == ParsedNumber::out_of_range || !std::isfinite(number.value)) {
            throw InputError(quoted + "expected finite numbers");
        }
        // Numbers past the third are counted but not stored: that keeps the writes inside the
        // array and lets the message below say how many were found.
        if (count < result.size()) {
            result[count] = number.value;
        }
        ++count;
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    if (count != result.size()) {
        throw InputError(quoted + what + ", found " + std::to_string(count) + " number" +
                         (count == 1 ? "" : "s"));
    }
    // Bounded as a world file's places are.
    if (std::fabs(result[0]) > farthestPlace || std::fabs(result[1]) > farthestPlace) {
        throw InputError(quoted + "out of reach; expected a point within " +
                         std::to_string(static_cast<long>(farthestPlace)) + " m of the origin");
    }
    // Any heading is one turn's: reduced once here, nothing later spins through 1e20 rad.
    result[2] = std::remainder(result[2], 2 * std::numbers::pi);
    // The heading returned lies between -pi and pi, whichever whole turn is nearest being taken
    // off: 4 rad comes back as about -2.283.
    return result;
}

// The name passed in is used when PUCKSIM_CONTROLLER is unset or empty. The first bad value
// throws, so the variables after it are not looked at.
Settings read_settings(const Getenv& getenv, std::string controllerName) {
    Settings settings;
    settings.replayPath = text(getenv, "PUCKSIM_REPLAY");
    settings.recordPath = text(getenv, "PUCKSIM_RECORD");
    settings.worldPath = text(getenv, "PUCKSIM_WORLD");
    settings.worldSource = text(getenv, "PUCKSIM_WORLD_SOURCE");
    settings.trackPath = text(getenv, "PUCKSIM_TRACK");
    settings.devicesPath = text(getenv, "PUCKSIM_DEVICES");
    settings.framesPath = text(getenv, "PUCKSIM_FRAMES");
    settings.robotName = text(getenv, "PUCKSIM_ROBOT");
    settings.lockstep = text(getenv, "PUCKSIM_LOCKSTEP");
    if (const auto duration = text(getenv, "PUCKSIM_DURATION")) {
        settings.durationMs = parse_duration_ms(*duration, "PUCKSIM_DURATION=");
    }
    if (const auto realtime = text(getenv, "PUCKSIM_REALTIME")) {
        // Nothing but 0 and 1 is taken: "true" or "yes" throws, where a guess could run in the
        // wrong mode unnoticed.
        if (*realtime != "0" && *realtime != "1") {
            throw InputError("PUCKSIM_REALTIME=" + excerpt(*realtime) + ": expected 1 or 0");
        }
        settings.realtime = *realtime == "1";
    }
    if (const auto strict = text(getenv, "PUCKSIM_STRICT")) {
        if (*strict != "0" && *strict != "1") {
            throw InputError("PUCKSIM_STRICT=" + excerpt(*strict) + ": expected 1 or 0");
        }
        settings.strict = *strict == "1";
    }
    if (const auto value = text(getenv, "PUCKSIM_SEED")) {
        settings.seed = parse_seed(*value, "PUCKSIM_SEED=");
    }
    if (const auto value = text(getenv, "PUCKSIM_START")) {
        settings.start = parse_start(*value, "PUCKSIM_START=");
        // The text is kept as typed beside the parsed numbers, whose heading may have been
        // reduced.
        settings.startText = *value;
    }
    // A controller run by an interpreter is named by its script, not by the interpreter.
    settings.controllerName =
        text(getenv, "PUCKSIM_CONTROLLER").value_or(std::move(controllerName));
    return settings;
}

// Empty when there is no replay or nothing to report. With a replay, a world and a seed set, the
// text begins "PUCKSIM_WORLD, PUCKSIM_SEED ignored".
std::string ignored_in_replay(const Settings& settings) {
    if (!settings.replayPath) {
        return {};
    }
    std::string names;
    // Most entries ask whether the variable was given, so a seed of 0 is listed. Strict is tested
    // by its value: PUCKSIM_STRICT=0 asks for nothing and is left out. A new setting that a replay
    // does not use needs a row here to be reported.
    const std::pair<const char*, bool> physicsOnly[] = {
        {"PUCKSIM_WORLD", settings.worldPath.has_value()},
        {"PUCKSIM_TRACK", settings.trackPath.has_value()},
        {"PUCKSIM_DEVICES", settings.devicesPath.has_value()},
        {"PUCKSIM_ROBOT", settings.robotName.has_value()},
        {"PUCKSIM_SEED", settings.seed.has_value()},
        {"PUCKSIM_START", settings.start.has_value()},
        {"PUCKSIM_STRICT", settings.strict},
        {"PUCKSIM_LOCKSTEP", settings.lockstep.has_value()},
    };
    for (const auto& [name, set] : physicsOnly) {
        if (set) {
            names += (names.empty() ? "" : ", ") + std::string(name);
        }
    }
    if (names.empty()) {
        return {};
    }
    return names + " ignored: a replay (PUCKSIM_REPLAY) runs no physics world";
}

}  // namespace pucksim
