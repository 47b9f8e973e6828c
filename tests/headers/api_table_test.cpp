// The C headers against the table of the library's calls (platform/src/api/calls.def): the
// compiler holds every row's result and parameter types to the header's declaration, and the
// text of both says that neither declares a call the other lacks.
#include <gtest/gtest.h>
#include <webots/accelerometer.h>
#include <webots/camera.h>
#include <webots/compass.h>
#include <webots/device.h>
#include <webots/distance_sensor.h>
#include <webots/emitter.h>
#include <webots/gps.h>
#include <webots/gyro.h>
#include <webots/keyboard.h>
#include <webots/led.h>
#include <webots/light_sensor.h>
#include <webots/motor.h>
#include <webots/position_sensor.h>
#include <webots/receiver.h>
#include <webots/robot.h>
#include <webots/speaker.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <type_traits>

#include "run_program.hpp"

namespace {

using namespace testing_support;

// Each row of calls.def expands to one assertion. `params` arrives with its own parentheses, so
// `result(*) params` spells a pointer-to-function type; `args` is not used. The type comparison
// ignores parameter names, which only the text comparison below sees.
#define PUCKSIM_CALL(result, name, params, args)                     \
    static_assert(std::is_same_v<decltype(&name), result(*) params>, \
                  #name ": the header's declaration differs from calls.def");
// These rows have no `args`, so an empty pair fills the fourth place.
#define PUCKSIM_OWN(result, name, params) PUCKSIM_CALL(result, name, params, ())
#include "../../platform/src/api/calls.def"
#undef PUCKSIM_CALL
#undef PUCKSIM_OWN

// A key is its code under WB_KEYBOARD_KEY, the modifiers above it.
constexpr int specialKeys[] = {
    WB_KEYBOARD_END,         WB_KEYBOARD_HOME,      WB_KEYBOARD_LEFT,
    WB_KEYBOARD_UP,          WB_KEYBOARD_RIGHT,     WB_KEYBOARD_DOWN,
    WB_KEYBOARD_PAGEUP,      WB_KEYBOARD_PAGEDOWN,  WB_KEYBOARD_NUMPAD_HOME,
    WB_KEYBOARD_NUMPAD_LEFT, WB_KEYBOARD_NUMPAD_UP, WB_KEYBOARD_NUMPAD_RIGHT,
    WB_KEYBOARD_NUMPAD_DOWN, WB_KEYBOARD_NUMPAD_END};
constexpr bool keysFit() {
    for (int key : specialKeys) {
        // The first test fails a key with a bit outside the mask, the second one up to 127, which
        // also rules out zero and negatives.
        if ((key & WB_KEYBOARD_KEY) != key || key <= 0x7f) {
            return false;
        }
    }
    return true;
}
static_assert(keysFit(), "a special key outside WB_KEYBOARD_KEY or among ASCII codes");
// Masking with WB_KEYBOARD_KEY must give back the bare key whatever modifiers are OR-ed in.
static_assert(((WB_KEYBOARD_SHIFT | WB_KEYBOARD_CONTROL | WB_KEYBOARD_ALT) & WB_KEYBOARD_KEY) == 0,
              "a modifier inside WB_KEYBOARD_KEY");
static_assert((WB_KEYBOARD_SHIFT & WB_KEYBOARD_CONTROL) == 0 &&
                  (WB_KEYBOARD_SHIFT & WB_KEYBOARD_ALT) == 0 &&
                  (WB_KEYBOARD_CONTROL & WB_KEYBOARD_ALT) == 0,
              "two modifiers share a bit");

// Events are OR-ed: each a bit of its own.
constexpr int events[] = {WB_EVENT_MOUSE_CLICK,     WB_EVENT_MOUSE_MOVE,    WB_EVENT_KEYBOARD,
                          WB_EVENT_JOYSTICK_BUTTON, WB_EVENT_JOYSTICK_AXIS, WB_EVENT_JOYSTICK_POV};
constexpr bool eventsAreBits() {
    int seen = 0;
    for (int event : events) {
        // `event & (event - 1)` clears the lowest set bit: 4 & 3 is 0 and passes, 6 & 5 is 4 and
        // fails. Zero would pass that test, hence the check before it; `seen` catches two events
        // sharing a bit.
        if (event <= 0 || (event & (event - 1)) != 0 || (seen & event) != 0) {
            return false;
        }
        seen |= event;
    }
    return true;
}
static_assert(eventsAreBits(), "an event that is not a bit of its own");

// Brings both sources to one spacing so that they compare as strings. Commas lose their spaces in
// the second step and get one back in the third: "char *wb_f( int a , int b )" becomes
// "char*wb_f(int a, int b)".
std::string squeeze(std::string text) {
    text = std::regex_replace(text, std::regex(R"(\s+)"), " ");
    text = std::regex_replace(text, std::regex(R"(\s*([(),*])\s*)"), "$1");
    return std::regex_replace(text, std::regex(","), ", ");
}

// Every row of calls.def as "result name(parameters)".
std::map<std::string, std::string> table_rows() {
    std::string text = read_file(source_dir() / "platform/src/api/calls.def");
    // Comments go first, so that a row mentioned in one is not counted.
    text = std::regex_replace(text, std::regex("//[^\n]*"), "");
    std::map<std::string, std::string> rows;
    // The result runs to the first comma and the parameters to the first closing parenthesis, so
    // neither may contain that character. A row may span lines.
    const std::regex row(R"(PUCKSIM_(?:CALL|OWN)\(\s*([^,]+?),\s*(wb_\w+),\s*(\([^)]*\)))");
    for (std::sregex_iterator it(text.begin(), text.end(), row), end; it != end; ++it) {
        rows[(*it)[2]] = squeeze((*it)[1].str() + " " + (*it)[2].str() + (*it)[3].str());
    }
    return rows;
}

// Every function the C headers declare, and the header that does.
struct Declaration {
    std::string text;
    std::string header;
};
std::map<std::string, Declaration> header_declarations() {
    std::map<std::string, Declaration> found;
    // The result type takes letters, digits, underscores and spaces but no newline, so the line
    // above is not drawn into it. The closing semicolon is required.
    const std::regex declaration(R"(([A-Za-z_][\w ]*\*?)\s*\b(wb_\w+)\s*(\([^)]*\))\s*;)");
    for (const auto& entry :
         std::filesystem::directory_iterator(source_dir() / "platform/include/webots")) {
        if (entry.path().extension() != ".h") {
            continue;
        }
        std::string text = read_file(entry.path());
        // `[\s\S]` crosses lines, and the lazy `*?` stops at the first comment end, keeping the
        // declarations between two comments.
        text = std::regex_replace(text, std::regex(R"(/\*[\s\S]*?\*/)"), "");
        for (std::sregex_iterator it(text.begin(), text.end(), declaration), end; it != end; ++it) {
            const std::string name = (*it)[2];
            // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void.
            EXPECT_EQ(found.count(name), 0u) << name << " declared twice";
            found[name] = {squeeze((*it)[1].str() + " " + name + (*it)[3].str()),
                           entry.path().filename().string()};
        }
    }
    return found;
}

TEST(ApiTable, TheHeadersDeclareEveryRowOfTheTableAndNothingElse) {
    const auto rows = table_rows();
    const auto declared = header_declarations();
    // Without this, two empty maps would pass both loops.
    ASSERT_GT(rows.size(), 100u) << "calls.def not read";
    for (const auto& [name, row] : rows) {
        const auto it = declared.find(name);
        if (it == declared.end()) {
            ADD_FAILURE() << name << " is in calls.def but in no header";
        } else {
            // Parameter names count here too, as the whole text is compared.
            EXPECT_EQ(it->second.text, row) << "in " << it->second.header;
        }
    }
    // The other direction needs names only: the texts of shared names were compared above.
    for (const auto& [name, declaration] : declared) {
        EXPECT_EQ(rows.count(name), 1u)
            << name << " is declared in " << declaration.header << " but not in calls.def";
    }
}

// A call lives in the header of its device: wb_motor_* in motor.h, wb_device_* in device.h.
TEST(ApiTable, EachCallIsInItsDevicesHeader) {
    for (const auto& [name, declaration] : header_declarations()) {
        const std::string stem = declaration.header.substr(0, declaration.header.size() - 2);
        // `rfind` from position 0 can match only at the start, so 0 means the name has the prefix.
        // For distance_sensor.h the stem is "distance_sensor" and the prefix
        // "wb_distance_sensor_".
        EXPECT_EQ(name.rfind("wb_" + stem + "_", 0), 0u) << name << " in " << declaration.header;
    }
}

}  // namespace
