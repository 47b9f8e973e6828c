/*
 * Changes one field of a world's text by splicing bytes, so that everything outside the edit stays
 * as it was written. A setting is first split into node, field and value by field_setting;
 * set_field then tokenizes the world, lets NodeFinder record where nodes and values lie, picks the
 * node meant and replaces the value or adds the field. The offsets belong to the text they were
 * read from, so each call parses anew. varied_values stands apart: it expands a list or a range
 * into the single values a setting can take.
 */
#include "common/world_edit.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "common/command_errors.hpp"
#include "common/option_values.hpp"
#include "pucksim/input_error.hpp"
#include "pucksim/portable.hpp"
#include "pucksim/world.hpp"
#include "pucksim/world_tokens.hpp"

namespace runner {
namespace {

using Token = pucksim::WorldToken;
using Kind = pucksim::WorldToken::Kind;

// The platform's own tokens of a world's text (or of a value alone), so that an edit falls
// where the reader reads; throws InputError where the reader refuses the text.
std::vector<Token> tokens_of(std::string_view text, pucksim::WorldText kind) {
    return pucksim::world_tokens(text, "", kind);
}

// Whether `name` is one word of the world's syntax, as the reader tells words apart.
bool one_word(const std::string& name) {
    try {
        const auto tokens = tokens_of(name, pucksim::WorldText::value);
        // Two tokens are the word and the end marker. The offsets must span the whole name, so one
        // with blanks or a comment around its word is refused too.
        return tokens.size() == 2 && tokens[0].kind == Kind::word && tokens[0].begin == 0 &&
               tokens[0].end == name.size();
    } catch (const std::exception&) {
        return false;
    }
}

// Byte offsets into the parsed text, from the value's first token to one past its last; blanks and
// comments around the value lie outside and survive a replacement.
struct FieldAt {
    std::string name;
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0;
};

struct NodeAt {
    std::string type;
    std::string def;
    int line = 0;
    std::size_t typeBegin = 0;  // offset of its type
    std::size_t open = 0;       // offset of its '{'
    std::vector<FieldAt> fields;
};

// The fields the platform's reader asks of `node` when it reads `text`: those a value set
// for changes the run.
std::vector<std::string> fields_read_of(std::string_view text, const std::string& fileName,
                                        const NodeAt& node) {
    // The column counts bytes from 1: a type at offset 12 after a newline at offset 9 is at column
    // 12 - 10 + 1 = 3. Offset 0 is set apart because 0 - 1 would wrap round and make rfind search
    // the whole text.
    const std::size_t lineStart =
        node.typeBegin == 0 ? std::string_view::npos : text.rfind('\n', node.typeBegin - 1);
    const int column = static_cast<int>(
        node.typeBegin - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1);
    std::vector<pucksim::FieldsRead> all;
    try {
        all = pucksim::fields_read(text, fileName);
    } catch (const pucksim::InputError& error) {
        throw RunnerError(error.what());
    }
    // Line, column and type together pick out the node, since several may share a line. No match
    // gives an empty list, which set_field reports as a field that is not read.
    for (auto& read : all) {
        if (read.line == node.line && read.column == column && read.type == node.type) {
            return std::move(read.names);
        }
    }
    return {};
}

// The nodes of the file, at any depth, outside PROTO bodies, as the reader's grammar has
// them: [DEF name] Type { field value ... } | USE name | NULL.
class NodeFinder {
  public:
    // The tokens must not be empty and must finish with the end token: peek takes the last one as
    // its limit, and the loops stop on it.
    explicit NodeFinder(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    std::vector<NodeAt> all() {
        while (peek().kind != Kind::end) {
            // IMPORTABLE is dropped alone, and the next round handles the declaration after it. A
            // PROTO is passed over as keyword, name, bracketed interface and braced body, so no
            // setting can name a node inside it.
            if (word("IMPORTABLE")) {
                take();
            } else if (word("EXTERNPROTO")) {
                take();
                take();
            } else if (word("PROTO")) {
                take();
                take();
                skip_balanced();
                skip_balanced();
            } else {
                node();
            }
        }
        return std::move(nodes_);
    }

    // Whether the tokens are one value of a field, and nothing more.
    bool one_value() {
        // An empty value is turned away before parsing. Afterwards every token must be used up:
        // \"1 2 3\" is one value, while \"1 TRUE\" leaves TRUE over and is not.
        if (peek().kind == Kind::end) {
            return false;
        }
        value();
        return peek().kind == Kind::end;
    }

  private:
    const Token& peek(std::size_t ahead = 0) const {
        // Looking past the end gives the end token again, and take never moves beyond it, so a
        // loop that consumes tokens must test for the end itself or it would spin on truncated
        // text.
        return tokens_[std::min(at_ + ahead, tokens_.size() - 1)];
    }
    const Token& take() {
        const Token& token = peek();
        at_ = std::min(at_ + 1, tokens_.size() - 1);
        return token;
    }
    bool word(std::string_view text, std::size_t ahead = 0) const {
        return peek(ahead).kind == Kind::word && peek(ahead).text == text;
    }
    // Callers catch this as std::exception and put their own message in its place, so its text
    // does not reach the user.
    [[noreturn]] static void malformed() { throw std::invalid_argument("not a world's syntax"); }

    void skip_balanced() {
        const Kind open = peek().kind;
        const Kind close = open == Kind::openBrace ? Kind::closeBrace : Kind::closeBracket;
        if (open != Kind::openBrace && open != Kind::openBracket) {
            malformed();
        }
        // Only the kind of bracket it began with is counted; the other kind passes as ordinary
        // tokens. The first token taken is the opening one, which brings the depth to 1 before the
        // loop's first test.
        int depth = 0;
        do {
            const Token& token = take();
            if (token.kind == Kind::end) {
                malformed();
            }
            depth += token.kind == open ? 1 : token.kind == close ? -1 : 0;
        } while (depth > 0);
    }

    void node() {
        if (word("NULL")) {
            take();
            return;
        }
        // A USE is consumed but not recorded, as it has no fields of its own in the text; the node
        // to edit is the one that carries the DEF.
        if (word("USE")) {
            take();
            take();
            return;
        }
        NodeAt found;
        if (word("DEF")) {
            take();
            found.def = take().text;
        }
        if (peek().kind != Kind::word || peek(1).kind != Kind::openBrace) {
            malformed();
        }
        found.line = peek().line;
        found.typeBegin = peek().begin;
        found.type = take().text;
        found.open = take().begin;
        // An index and not a reference: value() may come back into node() for a nested node, and
        // its push_back can move the vector's elements. Pushing before the fields are read also
        // puts a node ahead of those nested in it.
        const std::size_t index = nodes_.size();
        nodes_.push_back(found);
        while (peek().kind == Kind::word) {
            // Braced initializers run left to right, so the name is taken before peek() looks at
            // the value's first token. The end is filled in once value() has moved past the last
            // one.
            FieldAt field{take().text, peek().begin, 0};
            value();
            field.valueEnd = tokens_[at_ - 1].end;
            nodes_[index].fields.push_back(field);
        }
        if (take().kind != Kind::closeBrace) {
            malformed();
        }
    }

    // A word alone is not enough, since it may be the next field's name; only a brace after it, or
    // one of the three keywords, makes it a node.
    bool node_ahead() const {
        return word("DEF") || word("USE") || word("NULL") ||
               (peek().kind == Kind::word && peek(1).kind == Kind::openBrace);
    }

    void value() {
        // A bracketed list may be empty and may mix kinds of item; whether the field takes such a
        // value is not checked here.
        if (peek().kind == Kind::openBracket) {
            take();
            while (peek().kind != Kind::closeBracket) {
                if (peek().kind == Kind::end) {
                    malformed();
                }
                item();
            }
            take();
        } else {
            item();
        }
    }

    void item() {
        // Adjacent numbers form one item, so the three of \"translation 0 0 0.1\" are replaced
        // together. How many a field needs is not checked.
        if (peek().kind == Kind::number) {
            while (peek().kind == Kind::number) {
                take();
            }
        } else if (peek().kind == Kind::string || word("TRUE") || word("FALSE")) {
            take();
        } else if (node_ahead()) {
            node();
        } else {
            malformed();
        }
    }

    std::vector<Token> tokens_;
    std::size_t at_ = 0;
    std::vector<NodeAt> nodes_;
};

std::string listed(std::vector<std::string> names) {
    // Sorting comes first because unique removes only neighbouring duplicates, and node types or
    // fields often repeat.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::string text;
    for (const auto& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text.empty() ? "none" : text;
}

// The one node the setting names: by its DEF name, else the one node of that type.
const NodeAt& node_named(const std::vector<NodeAt>& nodes, const FieldSetting& setting,
                         const std::string& where, const std::string& shown) {
    // A DEF name wins over a type even when nodes of that type come earlier, so type matches are
    // only collected until the loop ends. Nodes without a DEF cannot match, as field_setting
    // refuses an empty name. The result points into `nodes`, which must outlive it.
    std::vector<const NodeAt*> found;
    for (const auto& node : nodes) {
        if (node.def == setting.node) {
            return node;
        }
        if (node.type == setting.node) {
            found.push_back(&node);
        }
    }
    if (found.size() == 1) {
        return *found.front();
    }
    if (found.empty()) {
        std::vector<std::string> defs;
        std::vector<std::string> types;
        for (const auto& node : nodes) {
            types.push_back(node.type);
            if (!node.def.empty()) {
                defs.push_back(node.def);
            }
        }
        throw UsageError(shown + ": no node " + excerpt(setting.node) + " in " + where +
                         ", neither a DEF name (it has " + listed(defs) +
                         ") nor a node type (it has " + listed(types) + ")");
    }
    std::string lines;
    for (const NodeAt* node : found) {
        lines += (lines.empty() ? "" : ", ") + std::to_string(node->line);
    }
    throw UsageError(shown + ": " + std::to_string(found.size()) + " " + setting.node +
                     " nodes in " + where + " (lines " + lines +
                     "); give the one meant a DEF name and name it by that");
}

}  // namespace

FieldSetting field_setting(const std::string& option, const std::string& text) {
    const auto equals = text.find('=');
    // The point is sought only before the first '=', so one in the value does not count:
    // \"BODY.mass=0.5\" has its point at 4 and '=' at 9, giving BODY, mass and 0.5. Any later '='
    // stays in the value.
    const auto dot = text.substr(0, equals).find('.');
    const std::string expected =
        option + " " + excerpt(text) +
        ": expected NODE.FIELD=VALUE: a DEF name or node type, one of its fields, and a value "
        "in the world file's syntax";
    if (equals == std::string::npos || dot == std::string::npos || dot == 0 || dot + 1 == equals) {
        throw UsageError(expected);
    }
    FieldSetting setting{text.substr(0, dot), text.substr(dot + 1, equals - dot - 1),
                         text.substr(equals + 1)};
    // Both names must be single words: the field's name may be written into the world as it
    // stands, where blanks or braces would change the structure. The value is left for set_field
    // to check.
    for (const auto& name : {setting.node, setting.field}) {
        if (!one_word(name)) {
            throw UsageError(expected);
        }
    }
    return setting;
}

std::string set_field(std::string_view text, const std::string& fileName,
                      const FieldSetting& setting, const std::string& shown) {
    const std::string where = "world file '" + fileName + "'";
    std::vector<NodeAt> nodes;
    try {
        nodes = NodeFinder(tokens_of(text, pucksim::WorldText::file)).all();
    } catch (const std::exception&) {
        throw UsageError(shown + ": " + where + " is not one its reader takes");
    }
    const NodeAt& node = node_named(nodes, setting, where, shown);
    const FieldAt* present = nullptr;
    std::vector<std::string> names;
    for (const auto& field : node.fields) {
        present = field.name == setting.field ? &field : present;  // the last one counts
        names.push_back(field.name);
    }
    // A field the node holds will do; only another is asked of the reader (a whole read of
    // the world, for each value a sweep varies).
    const std::vector<std::string> read =
        present != nullptr ? std::vector<std::string>{} : fields_read_of(text, fileName, node);
    // Fields written in the node and fields the reader asks for go into one list for the message;
    // listed() drops those found in both.
    names.insert(names.end(), read.begin(), read.end());
    if (present == nullptr && std::find(read.begin(), read.end(), setting.field) == read.end()) {
        throw UsageError(shown + ": the " + node.type + " (line " + std::to_string(node.line) +
                         " of " + where + ") has no field " + excerpt(setting.field) +
                         " that is read here; its fields: " + listed(names));
    }
    // A '#' outside a string begins a comment: set into the file, it would hide what
    // follows it on that line, and the run would be of another world than the one asked for.
    bool quoted = false;
    for (std::size_t i = 0; i < setting.value.size(); ++i) {
        const char c = setting.value[i];
        if (quoted && c == '\\') {
            ++i;  // as the reader skips what a backslash escapes
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == '#' && !quoted) {
            throw UsageError(shown + ": " + excerpt(setting.value) +
                             ": a '#' outside a string begins a comment in the world file's "
                             "syntax; give the value alone");
        }
    }
    // Stays false when the tokenizer or the parser throws, so unreadable text and surplus tokens
    // get the same message. Without this check a value such as \"1 } Solid {\" could close the
    // node and open another.
    bool one = false;
    try {
        one = NodeFinder(tokens_of(setting.value, pucksim::WorldText::value)).one_value();
    } catch (const std::exception&) {
    }
    if (!one) {
        throw UsageError(shown + ": " + excerpt(setting.value) +
                         " is not one value in the world file's syntax; expected numbers, a "
                         "string in quotes, TRUE, FALSE, a node or [ ... ]");
    }
    std::string edited(text);
    if (present != nullptr) {
        // The offsets were taken from `text`, and `edited` is still an exact copy of it here, so
        // they fit; after this single edit they no longer would.
        edited.replace(present->valueBegin, present->valueEnd - present->valueBegin, setting.value);
    } else {
        edited.insert(node.open + 1, " " + setting.field + " " + setting.value);
    }
    return edited;
}

std::vector<std::string> varied_values(const std::string& shown, const std::string& text) {
    constexpr int mostValues = 1000;
    double low = 0;
    double high = 0;
    int count = 0;
    const auto dots = text.find("..");
    const auto colon = text.rfind(':');
    // A range needs \"..\" with the last ':' somewhere after it; all else is read as a list.
    // \"0..1:5\" gives 0, 0.25, 0.5, 0.75 and 1.
    if (dots != std::string::npos && colon != std::string::npos && colon > dots) {
        const char* end = text.data() + text.size();
        const auto a = pucksim::portable::from_chars(text.data(), text.data() + dots, low);
        const auto b =
            pucksim::portable::from_chars(text.data() + dots + 2, text.data() + colon, high);
        const auto n = std::from_chars(text.data() + colon + 1, end, count);
        // Each number must fill its part to the last character, so trailing text is refused, and
        // infinities and NaN are too. At least 2 values keeps the divisor count - 1 below from
        // being 0.
        if (a.ec != std::errc() || a.ptr != text.data() + dots || b.ec != std::errc() ||
            b.ptr != text.data() + colon || n.ec != std::errc() || n.ptr != end ||
            !std::isfinite(low) || !std::isfinite(high) || count < 2 || count > mostValues) {
            throw UsageError(shown + ": expected A..B:N, N numbers from A to B with N from 2 to " +
                             std::to_string(mostValues));
        }
        std::vector<std::string> values;
        for (int i = 0; i < count; ++i) {
            // The last value is `high` itself, not the sum, which rounding could leave just beside
            // it. A falling range works the same way: \"1..0:3\" gives 1, 0.5, 0. Twelve
            // significant digits trim binary rounding tails and fit the buffer.
            const double t = static_cast<double>(i) / (count - 1);
            char number[32];
            std::snprintf(number, sizeof number, "%.12g",
                          i + 1 == count ? high : low + (high - low) * t);
            values.emplace_back(number);
        }
        return values;
    }
    // One empty value to begin with, so text without a comma yields a single value. Commas split
    // only outside quotes and brackets: \"[1, 2],3\" gives \"[1, 2]\" and \"3\".
    std::vector<std::string> values(1);
    char quote = 0;
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote == 0 && depth == 0 && c == ',') {
            values.emplace_back();
            continue;
        }
        if (c == '"' && (i == 0 || text[i - 1] != '\\')) {
            quote = quote == 0 ? c : 0;
        } else if (quote == 0) {
            // Both kinds of bracket share one depth, and those inside a string do not count.
            depth += (c == '[' || c == '{') ? 1 : (c == ']' || c == '}') ? -1 : 0;
        }
        values.back() += c;
    }
    for (auto& value : values) {
        const auto first = value.find_first_not_of(' ');
        // Only spaces at the ends are trimmed. A value of nothing else becomes empty and is
        // refused, as are the gaps in \"1,,2\" and \"1,\".
        value = first == std::string::npos
                    ? ""
                    : value.substr(first, value.find_last_not_of(' ') + 1 - first);
        if (value.empty()) {
            throw UsageError(shown + ": an empty value; expected VALUE,VALUE,... or A..B:N");
        }
    }
    if (values.size() > mostValues) {
        throw UsageError(shown + ": more than " + std::to_string(mostValues) + " values");
    }
    return values;
}

}  // namespace runner
