// What a world holds that the reader does not model, each kind named once with its line and
// what it means for the run: a node of a type that is not read, a field of a node that is
// read but not that field (misspelt, or documented and not modelled), a device of a slot
// that is not simulated. What changes nothing in a 2D run passes in silence (known_nodes.cpp).
#include <algorithm>
#include <cstdio>
#include <vector>

#include "known_nodes.hpp"
#include "node_reader.hpp"
#include "pucksim/input_error.hpp"

namespace pucksim {

std::string not_modelled_text(const NotModelled& what) {
    std::string where = "line " + std::to_string(what.line);
    if (what.count > 1) {
        where += ", and " + std::to_string(what.count - 1) + " more";
    }
    return what.node + " (" + where + ") " + what.meaning;
}

void refuse_not_modelled(const WorldDescription& world, std::string_view by) {
    if (world.notModelled.empty()) {
        return;
    }
    int n = 0;
    for (const NotModelled& what : world.notModelled) {
        n += what.count;
    }
    std::string text = "world file '" + world.fileName + "' holds " + std::to_string(n) +
                       (n == 1 ? " thing" : " things") + " pucksim does not model, and " +
                       std::string(by) + " refuses such a world:";
    for (const NotModelled& what : world.notModelled) {
        text += "\n  " + not_modelled_text(what);
    }
    throw InputError(text);
}

namespace {

// A field's value as a world writes it, for the values that change nothing: TRUE, default.
std::string value_text(const Value& value) {
    if (const auto* b = std::get_if<bool>(&value.data)) {
        return *b ? "TRUE" : "FALSE";
    }
    if (const auto* s = std::get_if<std::string>(&value.data)) {
        return *s;
    }
    if (const auto* numbers = std::get_if<std::vector<double>>(&value.data)) {
        std::string text;
        for (const double x : *numbers) {
            text += (text.empty() ? "" : " ") + number_text(x);
        }
        return text;
    }
    return {};
}

// The nodes a field's value holds: one, a list of them, or none.
template <class Visit>
void each_node(const Value& value, Visit&& visit) {
    if (const auto* node = std::get_if<NodeRef>(&value.data); node != nullptr && *node) {
        visit(**node);
    } else if (const auto* list = std::get_if<ValueList>(&value.data)) {
        for (const Value& item : *list) {
            if (const auto* n = std::get_if<NodeRef>(&item.data); n != nullptr && *n) {
                visit(**n);
            }
        }
    }
}

// Every node of the tree once, however many USEs stand for it, in the order of the file.
std::vector<const Node*> all_nodes(const SyntaxTree& tree) {
    std::vector<const Node*> order;
    std::unordered_set<const Node*> seen;
    std::vector<const Node*> stack;
    for (auto it = tree.nodes.rbegin(); it != tree.nodes.rend(); ++it) {
        stack.push_back(it->get());
    }
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        if (!seen.insert(node).second) {
            continue;
        }
        order.push_back(node);
        std::vector<const Node*> inside;
        for (const Field& field : node->fields) {
            each_node(field.value, [&](const Node& n) { inside.push_back(&n); });
        }
        stack.insert(stack.end(), inside.rbegin(), inside.rend());
    }
    return order;
}

}  // namespace

// A node of a type no reader takes, met where nodes are looked for: named unless it is
// decorative, and its fields not looked at either way.
void NodeReader::not_modelled_node(const Node& node) {
    // The world's settings are read before its nodes.
    if (node.type == "WorldInfo" || !passedNodes_.insert(&node).second ||
        decorative_node(node.type)) {
        return;
    }
    not_modelled(node.type, node.at.line,
                 node.field("controller") != nullptr
                     ? "is not modelled: a robot of a kind pucksim does not know; it does not "
                       "move, and robots pass through it"
                     : "is not modelled: robots pass through it");
}

void NodeReader::not_modelled(const std::string& what, int line, const std::string& meaning) {
    const auto [at, added] =
        notModelledAt_.try_emplace(what + '\n' + meaning, world_.notModelled.size());
    if (added) {
        world_.notModelled.push_back({what, line, 1, meaning});
    } else {
        ++world_.notModelled[at->second].count;
    }
}

// What a reader has warned about in its own words, listed with the rest.
void NodeReader::listed(const std::string& what, int line, const std::string& meaning) {
    not_modelled(what, line, meaning);
    warned_.insert(what + '\n' + meaning);
}

// The fields the reader never asked of the nodes it read, each of them named unless it is
// decorative; a field the node's type does not have gets the nearest name it has.
void NodeReader::check_fields(const SyntaxTree& tree) {
    struct Unknown {
        const Node* node;
        const Field* field;
    };
    std::vector<Unknown> unknown;
    const std::vector<const Node*> nodes = all_nodes(tree);
    for (const Node* node : nodes) {
        if (!node->read || passedNodes_.contains(node)) {
            continue;
        }
        // A robot that cannot be simulated is a solid, its other fields its own.
        if (node->type == "Robot") {
            continue;
        }
        const auto known = known_fields(node->type);
        for (const Field& field : node->fields) {
            if (const std::string_view slot = slot_meaning(node->type, field.name);
                !slot.empty() && field.asked) {
                each_node(field.value, [&](const Node& device) {
                    if (!device.read && !decorative_node(device.type)) {
                        not_modelled(device.type, device.at.line,
                                     "in " + node->type + "." + field.name +
                                         " is not modelled: " + std::string(slot));
                    }
                });
            }
            if (field.asked || decorative_field(field.name)) {
                continue;
            }
            const auto documented =
                std::find_if(known.begin(), known.end(),
                             [&](const KnownField& k) { return k.name == field.name; });
            if (documented == known.end()) {
                unknown.push_back({node, &field});
            } else if (!documented->meaning.empty() &&
                       (documented->harmless.empty() ||
                        value_text(field.value) != documented->harmless)) {
                not_modelled(node->type + "." + field.name, field.at.line,
                             "is not modelled: " + std::string(documented->meaning));
            }
        }
    }
    if (unknown.empty()) {
        return;
    }
    // The names the reader asks of each node, besides the documented ones: read once more,
    // noting them, only for a world that has a field to suggest a name for.
    try {
        struct Noting {
            Noting() { noteFieldsAsked = true; }
            ~Noting() { noteFieldsAsked = false; }
        } noting;
        NodeReader(fileName_, resourceFile_).run(tree);
    } catch (const InputError&) {
        // Read once already: the documented names suffice.
    }
    for (const Unknown& u : unknown) {
        const auto known = known_fields(u.node->type);
        std::vector<std::string_view> names;
        for (const KnownField& k : known) {
            names.push_back(k.name);
        }
        names.insert(names.end(), u.node->asked.begin(), u.node->asked.end());
        const auto nearest = nearest_name(u.field->name, names);
        const std::string hint =
            nearest ? "; did you mean " + std::string(*nearest) + "? It" : ": it";
        not_modelled(u.node->type + "." + u.field->name, u.field->at.line,
                     (known.empty() ? "is not read" : "is not a field of " + u.node->type) + hint +
                         " is ignored");
    }
}

// Each kind named once, in the order of the file, among the warnings.
void NodeReader::name_not_modelled() {
    std::stable_sort(world_.notModelled.begin(), world_.notModelled.end(),
                     [](const NotModelled& a, const NotModelled& b) { return a.line < b.line; });
    for (const NotModelled& what : world_.notModelled) {
        if (warned_.contains(what.node + '\n' + what.meaning)) {
            continue;
        }
        warn(what.line,
             what.node +
                 (what.count > 1 ? " (and " + std::to_string(what.count - 1) + " more)" : "") +
                 " " + what.meaning);
    }
}

}  // namespace pucksim
