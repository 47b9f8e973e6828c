// Any text as a --set (its first line) and a --vary (the rest): a setting taken is made
// on a small world, which must then mean what the option says: read by the platform's
// own reader, the world is the one before with the one field of the one node set to the
// value as that reader reads it on its own, and every other node and field as they were.
// Setting it again means the same world. Each value a --vary gives is taken or refused the
// same way. A text refused is a RunnerError (a UsageError is one); anything else, a crash,
// a hang or memory without bound is a finding.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_errors.hpp"
#include "common/world_edit.hpp"
#include "pucksim/input_error.hpp"
#include "world_syntax.hpp"

namespace {

constexpr std::string_view header = "#VRML_SIM R2023b utf8\n";

// Comments, strings and nesting where an edit that miscounts would land.
constexpr std::string_view world = R"(#VRML_SIM R2023b utf8
# a comment { with a brace } and "a quote
WorldInfo { basicTimeStep 32 title "a { title # not a comment" }
DEF LIGHT PointLight { location 0.5 0 0.03 intensity 1 # on
}
DEF BOT E-puck { translation 0 0 0 rotation 0 0 1 0 controller "x" }
RectangleArena { floorSize 1 1 }
Solid { name "box" children [ Shape { geometry Box { size 0.1 0.1 0.1 } } ] }
)";

void require(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

bool same(const pucksim::Value& a, const pucksim::Value& b);

bool same(const pucksim::NodeRef& a, const pucksim::NodeRef& b) {
    if (!a || !b) {
        return !a && !b;
    }
    if (a->type != b->type || a->fields.size() != b->fields.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a->fields.size(); ++i) {
        if (a->fields[i].name != b->fields[i].name ||
            !same(a->fields[i].value, b->fields[i].value)) {
            return false;
        }
    }
    return true;
}

bool same(const pucksim::Value& a, const pucksim::Value& b) {
    if (a.data.index() != b.data.index()) {
        return false;
    }
    if (const auto* node = std::get_if<pucksim::NodeRef>(&a.data)) {
        return same(*node, std::get<pucksim::NodeRef>(b.data));
    }
    if (const auto* list = std::get_if<pucksim::ValueList>(&a.data)) {
        const auto& other = std::get<pucksim::ValueList>(b.data);
        if (list->size() != other.size()) {
            return false;
        }
        for (std::size_t i = 0; i < list->size(); ++i) {
            if (!same((*list)[i], other[i])) {
                return false;
            }
        }
        return true;
    }
    if (const auto* numbers = std::get_if<std::vector<double>>(&a.data)) {
        const auto& other = std::get<std::vector<double>>(b.data);
        if (numbers->size() != other.size()) {
            return false;
        }
        for (std::size_t i = 0; i < numbers->size(); ++i) {
            // NaN is a value the syntax reads: the same text reads the same bits.
            if (!((*numbers)[i] == other[i] ||
                  ((*numbers)[i] != (*numbers)[i] && other[i] != other[i]))) {
                return false;
            }
        }
        return true;
    }
    if (const auto* text = std::get_if<std::string>(&a.data)) {
        return *text == std::get<std::string>(b.data);
    }
    return std::get<bool>(a.data) == std::get<bool>(b.data);
}

std::optional<pucksim::SyntaxTree> parsed(std::string_view text) {
    try {
        return pucksim::parse_world_syntax(text, "fuzz.wbt");
    } catch (const pucksim::InputError&) {
        return std::nullopt;
    }
}

// The value as the reader reads it on its own, in a node of no other field.
std::optional<pucksim::Value> read_alone(const runner::FieldSetting& setting) {
    const auto tree =
        parsed(std::string(header) + "Probe { " + setting.field + " " + setting.value + " }\n");
    if (!tree || tree->nodes.size() != 1 || !tree->nodes[0] || tree->nodes[0]->fields.size() != 1) {
        return std::nullopt;
    }
    return tree->nodes[0]->fields[0].value;
}

// The last field of that name, as the reader takes it.
const pucksim::Field* last_field(const pucksim::Node& node, const std::string& name) {
    const pucksim::Field* found = nullptr;
    for (const pucksim::Field& f : node.fields) {
        if (f.name == name) {
            found = &f;
        }
    }
    return found;
}

int changes(const pucksim::NodeRef& a, const pucksim::NodeRef& b,
            const runner::FieldSetting& setting, const std::optional<pucksim::Value>& alone);

// The nodes set in `b` beneath a value that is otherwise `a`, which must be of its kind.
int value_changes(const pucksim::Value& a, const pucksim::Value& b,
                  const runner::FieldSetting& setting, const std::optional<pucksim::Value>& alone) {
    require(a.data.index() == b.data.index());
    if (const auto* node = std::get_if<pucksim::NodeRef>(&a.data)) {
        return changes(*node, std::get<pucksim::NodeRef>(b.data), setting, alone);
    }
    if (const auto* list = std::get_if<pucksim::ValueList>(&a.data)) {
        const auto& other = std::get<pucksim::ValueList>(b.data);
        require(list->size() == other.size());
        int n = 0;
        for (std::size_t i = 0; i < list->size(); ++i) {
            n += value_changes((*list)[i], other[i], setting, alone);
        }
        return n;
    }
    require(same(a, b));
    return 0;
}

// How many nodes of `b`, at any depth, have the setting made where `a` had not: the one
// set holds the field, of `alone` where the value reads alone, and every other field as
// before; every other node is as before.
int changes(const pucksim::NodeRef& a, const pucksim::NodeRef& b,
            const runner::FieldSetting& setting, const std::optional<pucksim::Value>& alone) {
    if (!a || !b) {
        require(!a && !b);
        return 0;
    }
    require(a->type == b->type);
    const pucksim::Field* was = last_field(*a, setting.field);
    const pucksim::Field* set = last_field(*b, setting.field);
    if (set != nullptr && (was == nullptr || !same(was->value, set->value))) {
        if (alone) {
            require(same(set->value, *alone));
        }
        std::vector<const pucksim::Field*> rest;
        for (const pucksim::Field& f : b->fields) {
            if (f.name != setting.field) {
                rest.push_back(&f);
            }
        }
        std::size_t kept = 0;
        for (const pucksim::Field& f : a->fields) {
            if (f.name != setting.field) {
                require(kept < rest.size() && f.name == rest[kept]->name &&
                        same(f.value, rest[kept]->value));
                ++kept;
            }
        }
        require(kept == rest.size());
        return 1;
    }
    require(a->fields.size() == b->fields.size());
    int n = 0;
    for (std::size_t i = 0; i < a->fields.size(); ++i) {
        require(a->fields[i].name == b->fields[i].name);
        n += value_changes(a->fields[i].value, b->fields[i].value, setting, alone);
    }
    return n;
}

// `after` is `before` with `setting` made on one node, at the top or nested.
void require_one_change(const pucksim::SyntaxTree& before, const pucksim::SyntaxTree& after,
                        const runner::FieldSetting& setting,
                        const std::optional<pucksim::Value>& alone) {
    require(before.nodes.size() == after.nodes.size());
    int changed = 0;
    for (std::size_t i = 0; i < before.nodes.size(); ++i) {
        changed += changes(before.nodes[i], after.nodes[i], setting, alone);
    }
    require(changed <= 1);
}

void try_setting(const pucksim::SyntaxTree& before, const runner::FieldSetting& setting) {
    std::string edited;
    try {
        edited = runner::set_field(world, "fuzz.wbt", setting, "--set");
    } catch (const runner::RunnerError&) {
        return;
    }
    const auto after = parsed(edited);
    if (!after) {
        return;  // the reader refuses the world: said when it loads, not run as another
    }
    require_one_change(before, *after, setting, read_alone(setting));
    std::string again;
    try {
        again = runner::set_field(edited, "fuzz.wbt", setting, "--set");
    } catch (const runner::RunnerError&) {
        __builtin_trap();
    }
    const auto twice = parsed(again);
    require(twice && twice->nodes.size() == after->nodes.size());
    for (std::size_t i = 0; i < twice->nodes.size(); ++i) {
        require(same(twice->nodes[i], after->nodes[i]));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const pucksim::SyntaxTree before = *parsed(world);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t line = text.find('\n');
    const std::string set(text.substr(0, line));
    std::optional<runner::FieldSetting> setting;
    try {
        setting = runner::field_setting("--set", set);
    } catch (const runner::RunnerError&) {
    }
    if (setting) {
        try_setting(before, *setting);
    }
    if (line == std::string_view::npos) {
        return 0;
    }
    // The rest as a --vary of the same node and field.
    const std::string vary(text.substr(line + 1));
    const std::size_t equals = vary.find('=');
    if (equals == std::string::npos) {
        return 0;
    }
    std::optional<runner::FieldSetting> varied;
    try {
        varied = runner::field_setting("--vary", vary.substr(0, equals) + "=0");
    } catch (const runner::RunnerError&) {
        return 0;
    }
    std::vector<std::string> values;
    try {
        values = runner::varied_values("--vary", vary.substr(equals + 1));
    } catch (const runner::RunnerError&) {
        return 0;
    }
    for (std::size_t i = 0; i < values.size() && i < 8; ++i) {
        varied->value = values[i];
        try_setting(before, *varied);
    }
    return 0;
}
