/*
 * Keeps one count per kind of warning and a set of the kinds and subjects already met, both behind
 * one lock. count_warning feeds them and answers whether the caller should speak, while
 * warning_counts reads the totals back for the closing line. Text is written after the lock is
 * released.
 */
#include "warnings.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>
#include <set>
#include <tuple>

namespace pucksim {
namespace {

// Found by the enumerator's value, so the order must be that of Warning. A name left out at the
// end becomes an empty view and fails the assertion below; two names swapped do not.
constexpr std::array<std::string_view, warningKinds> names{
    "world file read with a difference",
    "settings unused by a replay",
    "seed drawn",
    "replay file changed",
    "step of no time",
    "step duration",
    "velocity above the limit",
    "NaN command",
    "call before wb_robot_init",
    "call repeated",
    "unknown device name",
    "no device of the tag",
    "device of another kind",
    "sensor not enabled",
    "negative sampling period",
    "call of what is not simulated",
    "argument out of range",
};

static_assert(std::none_of(names.begin(), names.end(),
                           [](std::string_view n) { return n.empty(); }),
              "every kind of warning has a name");

// A warning said: its kind and subject. Looked up by a view of the subject's name, which
// is copied only when the warning is new.
struct Said {
    std::size_t kind;
    std::string name;
    long long number;
};

struct Key {
    std::size_t kind;
    std::string_view name;
    long long number;
};

// Compares Said with Key through tuples of views, so a lookup builds no string.
struct Order {
    using is_transparent = void;
    static std::tuple<std::size_t, std::string_view, long long> view(const auto& k) {
        return {k.kind, k.name, k.number};
    }
    bool operator()(const auto& a, const auto& b) const { return view(a) < view(b); }
};

struct Channel {
    std::array<long long, warningKinds> counts{};
    std::set<Said, Order> said;
    // The runner's world hosts, on threads of their own, may warn at once.
    std::mutex lock;
};

// Never destroyed: warnings may come from a controller's exit path.
Channel& channel() {
    static auto* state = new Channel;
    return *state;
}

}  // namespace

std::string_view warning_name(Warning kind) {
    return names[static_cast<std::size_t>(kind)];
}

// Counting, looking up and inserting share one hold of the lock: of two threads bringing the same
// new subject, one gets true.
bool count_warning(Warning kind, Subject subject) {
    Channel& c = channel();
    std::lock_guard hold(c.lock);
    const auto index = static_cast<std::size_t>(kind);
    ++c.counts[index];
    if (c.said.contains(Key{index, subject.name, subject.number})) {
        return false;
    }
    c.said.insert(Said{index, std::string(subject.name), subject.number});
    return true;
}

void say(std::string_view text) {
    // The length is passed because a string_view need not end in a null.
    std::fprintf(stderr, "pucksim: %.*s\n", static_cast<int>(text.size()), text.data());
}

std::string warning_counts() {
    std::string text;
    Channel& c = channel();
    // The mutex is not recursive, so a caller must not already hold it.
    std::lock_guard hold(c.lock);
    for (std::size_t i = 0; i < warningKinds; ++i) {
        if (c.counts[i] > 0) {
            text += (text.empty() ? "" : ", ") + std::string(names[i]) + " x" +
                    std::to_string(c.counts[i]);
        }
    }
    return text;
}

void say_warning_counts() {
    if (const std::string counts = warning_counts(); !counts.empty()) {
        say("warnings: " + counts);
    }
}

}  // namespace pucksim
