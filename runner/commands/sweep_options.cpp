/*
 * Turns the words that define a sweep's runs into a SweepRequest, in two stages. Parsing only
 * stores text in a PlanOptions; request_of then reads that text, checks it and throws a UsageError
 * at the first mistake. A merge takes the same two stages over a shard's recorded arguments, on a
 * CLI11 app of its own, so an option added to one stage has to be handled in the other to count in
 * either place.
 */
#include "commands/sweep_options.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "commands/commands.hpp"
#include "common/command_errors.hpp"
#include "common/option_values.hpp"

namespace runner {

// CLI11 writes through references into `options`, which therefore has to outlive the parse. The
// controller is not marked as required here; request_of refuses an empty one.
void add_plan_options(CLI::App& app, PlanOptions& options) {
    app.add_option("controller", options.controller,
                   "the controller (see: list), or several of one kind apart by commas, each "
                   "run from the same starts")
        ->type_name("CONTROLLER[,CONTROLLER...]");
    // A vector option would otherwise take every plain word after it: in `--world a.wbt NAME` the
    // controller's name would become a second world. With one value per --world, repeating the
    // option adds to the list.
    app.add_option("--world", options.worlds,
                   "a world file instead of the shipped one; repeat for several")
        ->allow_extra_args(false)
        ->type_name("FILE")
        ->check(nameGiven);
    app.add_option("--seeds", options.seeds,
                   "seeds of the sensor noise, each run with all (default: the world's)")
        ->type_name("A..B");
    app.add_option("--starts", options.starts,
                   "starting poses drawn over the free floor, 1 to " + std::to_string(mostStarts) +
                       " (default: the world's pose)")
        ->type_name("N");
    const std::pair<const char*, std::optional<std::string>*> ranges[] = {
        {"x", &options.x}, {"y", &options.y}, {"z", &options.z}, {"heading", &options.heading}};
    // What CLI11 keeps is the field inside `options`, not this local table, so the table may go
    // when the function returns.
    for (const auto& [axis, value] : ranges) {
        // Compared as a string_view because `==` on two char pointers would compare addresses.
        const bool angle = std::string_view(axis) == "heading";
        app.add_option(std::string("--") + axis, *value,
                       std::string("draw the starts' ") + axis + (angle ? " (rad)" : " (m)") +
                           " from A to B")
            ->type_name("A..B");
    }
    app.add_option("--draw-seed", options.drawSeed, "seed of the starts' draw (default 1)")
        ->type_name("S");
    app.add_option("--duration", options.duration,
                   "simulated seconds per run, 0 to 1000000000 (default 60)")
        ->type_name("SECONDS");
    app.add_option("--vary", options.vary,
                   "a field of a node of the world (its DEF name, or its type if it occurs "
                   "once) set to each value in turn, in the world file's syntax, or to N "
                   "numbers from A to B; repeat for several")
        ->allow_extra_args(false)
        ->type_name("NODE.FIELD=V1,V2,...|NODE.FIELD=A..B:N");
    app.add_option("--reach", options.reach,
                   "add a column 'reached': 1 for a run that came within R m of a light "
                   "(its closest_m), 0 for one that did not")
        ->type_name("R");
    app.add_option("--robot", options.robot,
                   "in a world of several robots, the one the controller runs and the starts "
                   "are drawn for (default: the first that names the controller)")
        ->type_name("NAME");
    app.add_flag("--strict", options.strict,
                 "refuse a world that holds what is not modelled, instead of warning about it");
}

namespace {

// The order matters: varied_values needs the text after the `=`, which field_setting leaves in
// target.value. Once split, the list lives in `values` and the text is cleared, so the target says
// which field is set and no longer to what.
Variation variation_of(const std::string& given) {
    const std::string shown = "--vary " + excerpt(given);
    Variation variation{given, field_setting("--vary", given), {}};
    variation.values = varied_values(shown, variation.target.value);
    variation.target.value.clear();
    return variation;
}

}  // namespace

// An option that was not given leaves its field of the request at SweepRequest's own default.
SweepRequest request_of(const PlanOptions& options) {
    if (options.controller.empty()) {
        throw UsageError("sweep needs a controller (one of " + controller_names() + ")");
    }
    SweepRequest request;
    // The `<=` is what catches a trailing comma. "a,b" gives "a" at 0 and "b" at 2, then stops at
    // 4; "a," gives "a" at 0, then goes round once more at 2, its size, where the empty name is
    // refused.
    for (std::size_t at = 0; at <= options.controller.size();) {
        const std::size_t comma =
            std::min(options.controller.find(',', at), options.controller.size());
        request.controllers.push_back(options.controller.substr(at, comma - at));
        if (request.controllers.back().empty()) {
            throw UsageError("controllers " + excerpt(options.controller) +
                             ": expected names apart by single commas");
        }
        at = comma + 1;
    }
    request.worlds = options.worlds;
    request.robot = options.robot;
    request.strict = options.strict;
    if (options.seeds) {
        request.seeds = parse_seeds(*options.seeds);
        request.seedsText = *options.seeds;
    }
    if (options.starts) {
        request.starts =
            static_cast<int>(whole_option("--starts", *options.starts, 1, mostStarts, "starts"));
        request.startsText = *options.starts;
    }
    const std::pair<const char*, const std::optional<std::string>*> texts[] = {
        {"--x", &options.x},
        {"--y", &options.y},
        {"--z", &options.z},
        {"--heading", &options.heading}};
    // Runs in step with `texts`: index 3 is --heading in one and request.heading in the other, so
    // an axis has to be added to both at the same place.
    std::optional<Range>* ranges[] = {&request.x, &request.y, &request.z, &request.heading};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        if (*texts[i].second) {
            *ranges[i] = parse_range(texts[i].first, **texts[i].second);
        }
    }
    // Any 64-bit unsigned value will do as a seed, 0 included.
    if (options.drawSeed) {
        request.drawSeed = whole_option("--draw-seed", *options.drawSeed, 0,
                                        std::numeric_limits<std::uint64_t>::max(), "");
    }
    if (options.duration) {
        request.duration = duration_option(*options.duration);
    }
    if (options.reach) {
        const std::string& text = *options.reach;
        double reach = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), reach);
        // The whole text has to be the number: "0.5m" stops at the m and is refused, as is "+0.5",
        // since from_chars takes no plus sign. Written as `!(reach > 0)` so that "nan", which
        // from_chars accepts, fails too; `reach <= 0` would let it through.
        if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
            !(reach > 0) || reach > mostReach) {
            throw UsageError("--reach " + excerpt(text) +
                             ": expected a distance in metres above 0 and at most " +
                             number_text(mostReach));
        }
        request.reach = reach;
    }
    for (const auto& given : options.vary) {
        request.vary.push_back(variation_of(given));
        // Compares the newest entry with those before it, by column and not by the text given, so
        // one field with two different lists of values is still caught. The first entry has
        // nothing to be compared with.
        for (std::size_t i = 0; i + 1 < request.vary.size(); ++i) {
            if (request.vary[i].column() == request.vary.back().column()) {
                throw UsageError("--vary " + excerpt(given) + ": " + request.vary.back().column() +
                                 " is varied twice; give all its values in one --vary");
            }
        }
    }
    return request;
}

SweepRequest request_of_arguments(const std::vector<std::string>& arguments) {
    PlanOptions options;
    CLI::App app;
    add_plan_options(app, options);
    // CLI11's parse of a vector takes the words from its back, so they go in last first. They are
    // arguments alone, with no program name, and a word that is not a plan option, such as --jobs,
    // makes the parse throw.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    app.parse(reversed);
    return request_of(options);
}

}  // namespace runner
