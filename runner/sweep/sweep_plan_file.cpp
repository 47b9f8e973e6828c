/*
 * Turns a sweep's plan into lines of "key value" text and back, and says in words how two plans
 * differ. plan_file_of gathers the facts from a live SweepPlan and plan_text writes them;
 * read_plan_text takes the text apart again, handing each line to read_line. plan_made_by then
 * rebuilds the SweepPlan from the arguments that were read, in the directory they were given in.
 * Writer and reader share the escaping and the keys, so a change to one needs the same change to
 * the other.
 */
#include "sweep/sweep_plan_file.hpp"

#include <filesystem>
#include <vector>

#include "common/command_errors.hpp"
#include "common/command_text.hpp"
#include "common/installed_files.hpp"
#include "sweep/build_identity.hpp"

namespace runner {
namespace {

// The leading # makes read_plan_text skip this line, and the line break at its end keeps the first
// key off it.
constexpr std::string_view heading =
    "# pucksim sweep plan: what makes the sweep, so that its parts can be joined and resumed\n";

// A value on one line: backslashes and line breaks written as \\, \n and \r.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        out += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
    }
    return out;
}

std::string unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string shard_text(const Shard& shard) {
    return std::to_string(shard.index) + "/" + std::to_string(shard.count);
}

// Takes digits alone: no sign, no space, no empty text, and no leading zero except "0" itself. The
// bound is tested before multiplying, so value * 10 + 9 cannot overflow.
std::size_t whole_count(std::string_view text) {
    std::size_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9' || value > (SIZE_MAX - 9) / 10) {
            throw std::invalid_argument("not a count");
        }
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    if (text.empty() || (text.size() > 1 && text[0] == '0')) {
        throw std::invalid_argument("not a count");
    }
    return value;
}

// Adds one line's fact to the plan. Lines of argument and world add up in the order read, while a
// repeated line of another key replaces the earlier value. Its std::invalid_argument gets the
// plan's name and line number in read_plan_text.
void read_line(PlanFile& plan, const std::string& key, const std::string& value) {
    if (key == "directory") {
        plan.directory = value;
    } else if (key == "runner") {
        plan.build = value;
    } else if (key == "argument") {
        plan.arguments.push_back(value);
    } else if (key == "world") {
        // Split at the first space, with the digest in front, so a file name may hold spaces:
        // "ab12 my world.wbt" gives the file "my world.wbt" and the digest "ab12".
        const auto space = value.find(' ');
        if (space == std::string::npos) {
            throw std::invalid_argument("expected 'world DIGEST FILE'");
        }
        plan.worlds.emplace_back(value.substr(space + 1), value.substr(0, space));
    } else if (key == "runs") {
        plan.runs = whole_count(value);
    } else if (key == "shard") {
        // A bad shard is rethrown as the kind read_plan_text catches, so that it is reported by
        // line like any other.
        try {
            const auto [i, n] = parse_shard(value);
            plan.shard = {i, n};
        } catch (const UsageError&) {
            throw std::invalid_argument("expected 'shard I/N'");
        }
    } else {
        throw std::invalid_argument("unexpected '" + key + "'");
    }
}

}  // namespace

// Records the current directory, so call it while still in the one the plan's arguments were given
// in.
PlanFile plan_file_of(const SweepPlan& plan, const Shard& shard) {
    PlanFile file;
    file.directory = std::filesystem::current_path().string();
    std::vector<std::filesystem::path> controllers;
    for (const Experiment* experiment : plan.experiments()) {
        // A controller's own program, or a script's file.
        controllers.push_back(controller_argv(*experiment).back());
    }
    file.build = build_identity(controllers);
    file.arguments = plan.arguments();
    for (const auto& world : plan.files()) {
        file.worlds.emplace_back(world.shown, world.digest);
    }
    file.runs = plan.size();
    file.shard = shard;
    return file;
}

std::string plan_text(const PlanFile& plan) {
    std::string text(heading);
    text += "directory " + escaped(plan.directory) + "\n";
    text += "runner " + escaped(plan.build) + "\n";
    for (const auto& argument : plan.arguments) {
        text += "argument " + escaped(argument) + "\n";
    }
    for (const auto& [shown, digest] : plan.worlds) {
        text += "world " + escaped(digest) + " " + escaped(shown) + "\n";
    }
    text += "runs " + std::to_string(plan.runs) + "\n";
    text += "shard " + shard_text(plan.shard) + "\n";
    return text;
}

PlanFile read_plan_text(std::string_view text, const std::string& name) {
    PlanFile plan;
    int number = 0;
    bool runs = false;
    bool shard = false;
    for (std::size_t at = 0; at < text.size();) {
        // Without a final line break find() gives npos, and min() ends the line at the end of the
        // text.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const auto space = line.find(' ');
        // A line without a space is all key and has an empty value, so "runs" alone is refused by
        // whole_count.
        const std::string key(line.substr(0, space));
        try {
            read_line(plan, key,
                      space == std::string::npos ? "" : unescaped(line.substr(space + 1)));
        } catch (const std::invalid_argument& error) {
            throw RunnerError("sweep plan '" + name + "', line " + std::to_string(number) + ": " +
                              error.what());
        }
        // Flags are kept because a count of 0 is a value that can be read, and would not show
        // whether its line was there.
        runs = runs || key == "runs";
        shard = shard || key == "shard";
    }
    if (!runs || !shard || plan.arguments.empty() || plan.build.empty()) {
        throw RunnerError("sweep plan '" + name +
                          "': incomplete; expected the plan a sweep writes");
    }
    return plan;
}

// A plan they do not make (edited by hand, or its worlds changed since) is the plan file's
// fault, not the command's.
SweepPlan plan_made_by(const PlanFile& read, const std::string& name, const PlanReading& reading) {
    namespace fs = std::filesystem;
    // The working directory belongs to the whole process, so no other thread should resolve
    // relative paths during this call. The arguments are read before the move; the plan is built
    // after it, so that relative world paths are found from the recorded directory.
    const fs::path here = fs::current_path();
    try {
        const SweepRequest request = reading(read.arguments);
        fs::current_path(read.directory);
        SweepPlan plan(request);
        fs::current_path(here);
        return plan;
    } catch (const std::exception& error) {
        // The form taking an error code does not throw, so failing to go back cannot hide the
        // error being reported.
        std::error_code ignored;
        fs::current_path(here, ignored);
        throw RunnerError("sweep plan '" + name + "': " + error.what());
    }
}

// Gives the first difference found, or empty text when there is none. Options come first, since a
// change in them can change the worlds and runs too.
std::string plan_difference(const PlanFile& was, const PlanFile& now, bool shardToo,
                            const std::string& wasSide, const std::string& nowSide) {
    if (was.arguments != now.arguments) {
        return "the options: '" + shell_words(was.arguments) + "' " + wasSide + ", '" +
               shell_words(now.arguments) + "' " + nowSide;
    }
    if (was.directory != now.directory) {
        return "the directory it was started in: '" + was.directory + "' " + wasSide + ", '" +
               now.directory + "' " + nowSide;
    }
    // Compares name and digest over the length both lists share; a difference in length is left to
    // the next check.
    for (std::size_t i = 0; i < std::min(was.worlds.size(), now.worlds.size()); ++i) {
        if (was.worlds[i] != now.worlds[i]) {
            return "the world file '" + now.worlds[i].first + "': " + was.worlds[i].second + " " +
                   wasSide + ", " + now.worlds[i].second + " " + nowSide;
        }
    }
    if (was.worlds.size() != now.worlds.size() || was.runs != now.runs) {
        return "the runs: " + std::to_string(was.runs) + " " + wasSide + ", " +
               std::to_string(now.runs) + " " + nowSide;
    }
    if (was.build != now.build) {
        return "the runner: " + was.build + " " + wasSide + ", " + now.build + " " + nowSide;
    }
    // Shards 1/4 and 2/4 of one sweep differ here alone, so without shardToo they count as the
    // same plan.
    if (shardToo && (was.shard.index != now.shard.index || was.shard.count != now.shard.count)) {
        return "the shard: " + shard_text(was.shard) + " " + wasSide + ", " +
               shard_text(now.shard) + " " + nowSide;
    }
    return {};
}

}  // namespace runner
