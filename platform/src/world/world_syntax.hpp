// The world-file syntax: tokens, then a generic tree of nodes and field values. Every
// node is checked for well-formedness, whether or not anything reads it, and DEF/USE
// work for any node; what the tree means is the reader's business.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pucksim {

struct Position {
    int line = 1;
    int column = 1;
};

// Throws InputError: "world file 'NAME', line L, column C: WHAT".
[[noreturn]] void fail(std::string_view fileName, Position at, const std::string& what);

struct Node;
struct Value;

using NodeRef = std::shared_ptr<const Node>;  // null for NULL
using ValueList = std::vector<Value>;         // [ ... ]

// A field's value: one or more numbers, a string, TRUE or FALSE, a node, or a list.
struct Value {
    Position at;
    std::variant<std::vector<double>, std::string, bool, NodeRef, ValueList> data;
};

struct Field {
    std::string name;
    Position at;
    Value value;
    mutable bool asked = false;  // the reader asked for it: a field it knows
};

// Set while fields_read() reads a world: then each node notes the names asked of it.
inline thread_local bool noteFieldsAsked = false;

struct Node {
    std::string type;
    Position at;
    std::vector<Field> fields;
    mutable std::vector<std::string> asked;  // while noteFieldsAsked
    mutable bool read = false;               // a reader asked it for a field

    const Field* field(std::string_view name) const {
        if (noteFieldsAsked) {
            asked.emplace_back(name);
        }
        read = true;
        const Field* found = nullptr;
        for (const Field& f : fields) {
            if (f.name == name) {
                f.asked = true;
                found = &f;  // the last one wins, as in the simulator
            }
        }
        return found;
    }
};

// An EXTERNPROTO: the file or URL of the PROTO a node type is made from, as written.
struct ProtoDeclaration {
    std::string url;
    Position at;
};

struct SyntaxTree {
    std::string version;  // of the header line, "R2023b" say
    std::vector<std::shared_ptr<const Node>> nodes;
    std::vector<ProtoDeclaration> externProtos;
};

// Parses the whole text; throws InputError naming the file, line and column.
SyntaxTree parse_world_syntax(std::string_view text, std::string_view fileName);

}  // namespace pucksim
