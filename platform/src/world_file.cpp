// World-file reading in two passes: a parser that turns the whole file into a generic
// tree of nodes and field values (so that everything it does not interpret is still
// checked for well-formedness, and DEF/USE work for any node), then a reader that
// takes the nodes and fields the physics world uses from that tree.
#include "world_file.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>

#include "input_error.hpp"

namespace pucksim {
namespace {

// Counted from 1, for messages. Columns count bytes, so a tab is one column and a two-byte UTF-8
// letter is two.
struct Position {
    int line = 1;
    int column = 1;
};

[[noreturn]] void fail(std::string_view fileName, Position at, const std::string& what) {
    std::ostringstream message;
    message << "world file '" << fileName << "', line " << at.line << ", column " << at.column
            << ": " << what;
    throw InputError(message.str());
}

enum class TokenKind {
    word,
    number,
    string,
    open_brace,
    close_brace,
    open_bracket,
    close_bracket,
    end
};

// text holds the spelling of a word or number as well, which the messages quote; number is set for
// a number token alone. The default kind is end, which is what the tokenizer pushes when the text
// runs out.
struct Token {
    TokenKind kind = TokenKind::end;
    std::string text;  // a string's text without quotes and escapes
    double number = 0.0;
    Position at;
};

std::string describe(const Token& token) {
    switch (token.kind) {
        case TokenKind::word:
            return "'" + token.text + "'";
        case TokenKind::number:
            return "the number " + token.text;
        case TokenKind::string:
            return "the string \"" + token.text + "\"";
        case TokenKind::open_brace:
            return "'{'";
        case TokenKind::close_brace:
            return "'}'";
        case TokenKind::open_bracket:
            return "'['";
        case TokenKind::close_bracket:
            return "']'";
        case TokenKind::end:
            break;
    }
    return "the end of the file";
}

// The cast matters: isalpha() on a negative char, as a UTF-8 byte can be, is undefined.
bool word_start(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// A '-' may stand inside a word, as in E-puck, but not begin one; there it belongs to a number.
bool word_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-';
}

// A sign counts only with a digit or a '.' after it, and a '.' only with a digit: '-.5' and '.5'
// start numbers, '-x' does not and ends as an unexpected character. Whether the whole spelling is
// a number is settled in number().
bool number_start(std::string_view text, std::size_t i) {
    const char c = text[i];
    if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
        return true;
    }
    if (c == '.' || c == '-' || c == '+') {
        return i + 1 < text.size() && (std::isdigit(static_cast<unsigned char>(text[i + 1])) != 0 ||
                                       (c != '.' && text[i + 1] == '.'));
    }
    return false;
}

// Turns the text into tokens in one pass. i_ and here_ name the same place, as offset and as line
// and column, and both move in advance() alone; changing i_ anywhere else would put later messages
// on the wrong position.
class Tokenizer {
  public:
    Tokenizer(std::string_view text, std::string_view fileName)
        : text_(text), fileName_(fileName) {}

    // The list ends with one token of kind end, even for a file with nothing after its header. The
    // parser needs it: its lookahead stops at the last token, and its loops leave on that kind.
    std::vector<Token> run() {
        header();
        std::vector<Token> tokens;
        while (true) {
            skip_blanks();
            Token token;
            token.at = here_;
            if (i_ >= text_.size()) {
                tokens.push_back(token);
                return tokens;
            }
            const char c = text_[i_];
            if (c == '{' || c == '}' || c == '[' || c == ']') {
                token.kind = c == '{'   ? TokenKind::open_brace
                             : c == '}' ? TokenKind::close_brace
                             : c == '[' ? TokenKind::open_bracket
                                        : TokenKind::close_bracket;
                token.text = std::string(1, c);
                advance();
            } else if (c == '"') {
                token.kind = TokenKind::string;
                token.text = string_literal();
            } else if (number_start(text_, i_)) {
                token.kind = TokenKind::number;
                token.number = number(token.text);
            } else if (word_start(c)) {
                token.kind = TokenKind::word;
                while (i_ < text_.size() && word_char(text_[i_])) {
                    token.text += text_[i_];
                    advance();
                }
            } else {
                fail(fileName_, here_,
                     std::string("unexpected character '") + printable(c) +
                         "'; expected a node, a field name or a value");
            }
            tokens.push_back(std::move(token));
        }
    }

  private:
    static std::string printable(char c) {
        if (std::isprint(static_cast<unsigned char>(c)) != 0) {
            return std::string(1, c);
        }
        char code[8];
        std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned char>(c));
        return code;
    }

    // Needs i_ inside the text, which callers check first. The line feed itself still belongs to
    // the line it ends; the next character is column 1 of the next line.
    void advance() {
        if (text_[i_] == '\n') {
            ++here_.line;
            here_.column = 1;
        } else {
            ++here_.column;
        }
        ++i_;
    }

    // Looks without moving: the header begins with '#', so skip_blanks() then passes over it as a
    // comment. Only the first ten characters are compared, so the version after them may be
    // another. An empty or shorter text is refused too, since substr() just returns less.
    void header() {
        constexpr std::string_view expected = "#VRML_SIM ";
        if (text_.substr(0, expected.size()) != expected) {
            fail(fileName_, here_,
                 "expected the header line '#VRML_SIM R2023b utf8' (a world file starts "
                 "with it)");
        }
    }

    // Commas are blanks, so '1, 2, 3' and '1 2 3' give the same tokens. A comment runs to the line
    // feed, which the next turn of the loop takes; a '#' within a string does not get here, as
    // string_literal() reads it.
    void skip_blanks() {
        while (i_ < text_.size()) {
            const char c = text_[i_];
            if (c == '#') {
                while (i_ < text_.size() && text_[i_] != '\n') {
                    advance();
                }
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',') {
                advance();
            } else {
                return;
            }
        }
    }

    std::string string_literal() {
        // Kept because an unclosed string is noticed at the end of the file, far from the quote
        // that opened it.
        const Position start = here_;
        advance();
        std::string value;
        while (true) {
            if (i_ >= text_.size()) {
                fail(fileName_, start, "a string that is never closed; expected '\"'");
            }
            const char c = text_[i_];
            if (c == '"') {
                advance();
                return value;
            }
            if (c == '\\' && i_ + 1 < text_.size()) {
                advance();
            }
            value += text_[i_];
            advance();
        }
    }

    // Takes the whole run that could belong to a number and then demands that it is one, so
    // '12abc', '1.2.3' or '1-2' is refused in one piece and not split into several tokens. Signs
    // are in the run for exponents such as 1e-3.
    double number(std::string& spelling) {
        const Position start = here_;
        std::size_t end = i_;
        while (end < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[end])) != 0 || text_[end] == '.' ||
                text_[end] == '-' || text_[end] == '+')) {
            ++end;
        }
        spelling = std::string(text_.substr(i_, end - i_));
        const char* first = spelling.c_str();
        // from_chars() takes no leading '+', so it is stepped over. Unlike strtod() it does not
        // depend on the locale's decimal sign, and it reports a value too large for a double, such
        // as 1e999, as an error.
        if (*first == '+') {
            ++first;
        }
        double value = 0.0;
        const auto [stop, error] =
            std::from_chars(first, spelling.c_str() + spelling.size(), value);
        if (error != std::errc() || stop != spelling.c_str() + spelling.size()) {
            fail(fileName_, start, "'" + spelling + "' is not a number; expected a number");
        }
        while (i_ < end) {
            advance();
        }
        return value;
    }

    std::string_view text_;
    std::string_view fileName_;
    std::size_t i_ = 0;
    Position here_;
};

// The generic tree.
struct Node;

// One value of a field, with its kind telling which member holds it: numbers for one number or a
// run of them, items for a list, node for a node. at is where the value starts, so that a message
// points at it and not at the field's name.
struct Value {
    enum class Kind { numbers, string, boolean, node, list } kind = Kind::numbers;
    Position at;
    std::vector<double> numbers;
    std::string text;
    bool boolean = false;
    std::shared_ptr<const Node> node;  // null for NULL
    std::vector<Value> items;
};

struct Field {
    std::string name;
    Position at;
    Value value;
};

// Shared and constant once parsed, because a DEF node and every USE of it are the same object in
// the tree. Fields keep the file's order, repeated ones included.
struct Node {
    std::string type;
    Position at;
    std::vector<Field> fields;

    const Field* field(std::string_view name) const {
        const Field* found = nullptr;
        for (const Field& f : fields) {
            if (f.name == name) {
                found = &f;  // the last one wins, as in the simulator
            }
        }
        return found;
    }
};

// The nodes at the top level of the file. None is null, as Parser::run() drops a NULL there; the
// reader dereferences them without a test.
struct ParsedFile {
    std::vector<std::shared_ptr<const Node>> nodes;
};

// Recursive descent over the tokens: node_statement() reads a node's fields through value() and
// item(), which call back to it for a node inside a field. next_ moves in take() alone, and
// messages describe the token that peek() shows. defs_ lives for the whole file, so a USE can
// refer to a DEF nested in an earlier node.
class Parser {
  public:
    Parser(std::vector<Token> tokens, std::string_view fileName)
        : tokens_(std::move(tokens)), fileName_(fileName) {}

    ParsedFile run() {
        ParsedFile file;
        while (peek().kind != TokenKind::end) {
            const Token& token = peek();
            if (is_word(token, "EXTERNPROTO") || is_word(token, "IMPORTABLE")) {
                externproto();
            } else if (is_word(token, "PROTO")) {
                skip_proto();
            } else {
                auto node = node_statement("a node such as 'WorldInfo { ... }'");
                if (node) {
                    file.nodes.push_back(std::move(node));
                }
            }
        }
        return file;
    }

  private:
    // Bounds the recursion, so that a file of endless braces ends in a message and not in a stack
    // overflow. value() and item() each add 1, so a node inside a node is 2 deeper: the top node
    // is at 0, and the 100th level below it, at 200, is the last accepted.
    static constexpr int maxDepth = 200;

    static bool is_word(const Token& token, std::string_view word) {
        return token.kind == TokenKind::word && token.text == word;
    }

    // Past the end it gives the end token again, so looking ahead needs no bounds test. It relies
    // on tokens_ not being empty, else size() - 1 would wrap around.
    const Token& peek(std::size_t ahead = 0) const {
        const std::size_t i = std::min(next_ + ahead, tokens_.size() - 1);
        return tokens_[i];
    }

    // Stays on the end token once there. The reference remains valid after the step, because
    // tokens_ is not changed while parsing.
    const Token& take() {
        const Token& token = tokens_[next_];
        if (next_ + 1 < tokens_.size()) {
            ++next_;
        }
        return token;
    }

    [[noreturn]] void expected(const std::string& what) const {
        fail(fileName_, peek().at, "expected " + what + ", found " + describe(peek()));
    }

    void expect(TokenKind kind, const std::string& what) {
        if (peek().kind != kind) {
            expected(what);
        }
        take();
    }

    void externproto() {
        if (is_word(peek(), "IMPORTABLE")) {
            take();
            if (!is_word(peek(), "EXTERNPROTO")) {
                expected("'EXTERNPROTO' after 'IMPORTABLE'");
            }
        }
        take();
        expect(TokenKind::string, "the quoted path or URL of a PROTO after 'EXTERNPROTO'");
    }

    // PROTO definitions are not interpreted: skip the name, interface and body.
    void skip_proto() {
        take();
        expect(TokenKind::word, "the name of the PROTO");
        skip_balanced(TokenKind::open_bracket, TokenKind::close_bracket,
                      "'[' opening its interface");
        skip_balanced(TokenKind::open_brace, TokenKind::close_brace, "'{' opening its body");
    }

    // Counts one pair of brackets and lets all other tokens pass: '{ a { } }' takes the depth to
    // 1, 2, 1 and 0. Brackets within strings or comments do not disturb it, as the tokenizer made
    // no bracket tokens of them.
    void skip_balanced(TokenKind open, TokenKind close, const std::string& what) {
        if (peek().kind != open) {
            expected(what);
        }
        const Position start = peek().at;
        int depth = 0;
        do {
            const Token& token = take();
            if (token.kind == TokenKind::end) {
                fail(fileName_, start, "this bracket is never closed");
            }
            depth += token.kind == open ? 1 : token.kind == close ? -1 : 0;
        } while (depth > 0);
    }

    // [DEF name] Type { fields } | USE name | NULL. Returns null for NULL.
    std::shared_ptr<const Node> node_statement(const std::string& what, int depth = 0) {
        if (depth > maxDepth) {
            fail(fileName_, peek().at, "nodes nested too deeply");
        }
        if (is_word(peek(), "NULL")) {
            take();
            return nullptr;
        }
        if (is_word(peek(), "USE")) {
            take();
            if (peek().kind != TokenKind::word) {
                expected("the name of a DEF node after 'USE'");
            }
            const Token& name = take();
            const auto found = defs_.find(name.text);
            if (found == defs_.end()) {
                fail(fileName_, name.at,
                     "USE " + name.text + ": no node was defined with DEF " + name.text +
                         " before; expected the name of an earlier DEF");
            }
            return found->second;
        }
        std::optional<std::string> defName;
        if (is_word(peek(), "DEF")) {
            take();
            if (peek().kind != TokenKind::word) {
                expected("a name after 'DEF'");
            }
            defName = take().text;
            if (peek().kind != TokenKind::word) {
                expected("a node type after 'DEF " + *defName + "'");
            }
        }
        if (peek().kind != TokenKind::word) {
            expected(what);
        }
        auto node = std::make_shared<Node>();
        node->at = peek().at;
        node->type = take().text;
        expect(TokenKind::open_brace, "'{' after the node type " + node->type);
        while (peek().kind != TokenKind::close_brace) {
            // The end of the file is not a word either, so a missing '}' is reported here and
            // cannot loop.
            if (peek().kind != TokenKind::word) {
                expected("a field name of " + node->type + " or '}'");
            }
            Field field;
            field.at = peek().at;
            field.name = take().text;
            field.value = value(node->type + "." + field.name, depth);
            node->fields.push_back(std::move(field));
        }
        take();
        // Entered after the closing brace, so a node cannot USE itself and the tree has no cycle,
        // which shared pointers would never free and a walk would never leave. A name defined
        // twice goes to the later node from here on; earlier uses keep the node they had.
        if (defName) {
            defs_[*defName] = node;
        }
        return node;
    }

    // A word alone is not enough: in 'name controller "x"' the value of name is missing, and since
    // no '{' follows 'controller' the message is about that value and not about a brace.
    bool node_ahead() const {
        const Token& token = peek();
        return is_word(token, "DEF") || is_word(token, "USE") || is_word(token, "NULL") ||
               (token.kind == TokenKind::word && peek(1).kind == TokenKind::open_brace);
    }

    // The brackets make the value a list even around one item, so '[ 1 2 3 ]' is a list holding
    // one run of three numbers, which is not the same kind as '1 2 3'. item() knows no '[', so a
    // list directly inside a list is refused.
    Value value(const std::string& fieldName, int depth) {
        Value result;
        result.at = peek().at;
        const Token& token = peek();
        if (token.kind == TokenKind::open_bracket) {
            take();
            result.kind = Value::Kind::list;
            while (peek().kind != TokenKind::close_bracket) {
                if (peek().kind == TokenKind::end) {
                    expected("']' closing the list of " + fieldName);
                }
                result.items.push_back(item(fieldName, depth + 1));
            }
            take();
        } else {
            result = item(fieldName, depth + 1);
        }
        return result;
    }

    // Numbers are taken as long as they follow each other, since nothing in the syntax says how
    // many a field wants; the reader checks the count. The next field name, a word, ends the run.
    Value item(const std::string& fieldName, int depth) {
        Value result;
        result.at = peek().at;
        const Token& token = peek();
        if (token.kind == TokenKind::number) {
            result.kind = Value::Kind::numbers;
            while (peek().kind == TokenKind::number) {
                result.numbers.push_back(take().number);
            }
        } else if (token.kind == TokenKind::string) {
            result.kind = Value::Kind::string;
            result.text = take().text;
        } else if (is_word(token, "TRUE") || is_word(token, "FALSE")) {
            result.kind = Value::Kind::boolean;
            result.boolean = take().text == "TRUE";
        } else if (node_ahead()) {
            result.kind = Value::Kind::node;
            result.node = node_statement("a node", depth + 1);
        } else {
            expected("a value of " + fieldName +
                     " (a number, a string, TRUE, FALSE, a node or [ ... ])");
        }
        return result;
    }

    std::vector<Token> tokens_;
    std::string_view fileName_;
    std::size_t next_ = 0;
    std::map<std::string, std::shared_ptr<const Node>> defs_;
};

// Takes the interpreted nodes out of the tree.
class Reader {
  public:
    explicit Reader(std::string_view fileName) : fileName_(fileName) {}

    // Goes through the top-level nodes in file order. A node of another type is passed over in
    // silence, and so is what stands inside it: a WoodenBox within a group node is not read.
    WorldDescription run(const ParsedFile& file) {
        WorldDescription world;
        world.fileName = std::string(fileName_);
        bool seenInfo = false;
        for (const auto& node : file.nodes) {
            if (node->type == "WorldInfo") {
                if (seenInfo) {
                    fail(fileName_, node->at, "a second WorldInfo; expected one at most");
                }
                seenInfo = true;
                world_info(*node, world);
            } else if (node->type == "RectangleArena") {
                world.arenas.push_back(arena(*node));
            } else if (node->type == "PointLight") {
                world.pointLights.push_back(point_light(*node));
            } else if (node->type == "DirectionalLight") {
                world.directionalLights.push_back(directional_light(*node));
            } else if (node->type == "WoodenBox") {
                world.boxes.push_back(box(*node));
            } else if (node->type == "E-puck") {
                world.robots.push_back(robot(*node, world.robots));
            }
        }
        if (world.robots.empty()) {
            fail(fileName_, Position{},
                 "the world has no robot; expected an E-puck node such as 'E-puck { controller "
                 "\"<extern>\" }'");
        }
        // A second round, since a WorldInfo that sets the frame may come after the objects it
        // applies to. By now the first round has checked each rotation of these types for four
        // numbers and a non-zero axis, which check_upright() uses untested.
        const Vec3 up = world.frame == Frame::enu ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
        for (const auto& node : file.nodes) {
            check_upright(*node, up);
        }
        return world;
    }

  private:
    // Ground-plane objects can only be turned about the world's up axis.
    void check_upright(const Node& node, const Vec3& up) const {
        static const std::vector<std::string_view> placed = {"RectangleArena", "WoodenBox",
                                                             "E-puck"};
        if (std::find(placed.begin(), placed.end(), node.type) == placed.end()) {
            return;
        }
        const Field* field = node.field("rotation");
        if (field == nullptr) {
            return;
        }
        const auto& r = field->value.numbers;
        const double length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        const double along = (r[0] * up[0] + r[1] * up[1] + r[2] * up[2]) / length;
        // Two measures, as each misses a case. A half turn about a ground axis has a sine of 0 but
        // a flip of 2; a tilt of 0.01 rad gives a flip of only 0.00005, yet a tilt of 0.01. max()
        // keeps rounding, which can take along just past 1, from giving the root of a negative
        // number.
        const double tilt = std::sin(r[3]) * std::sqrt(std::max(0.0, 1.0 - along * along));
        const double flip = (1.0 - std::cos(r[3])) * (1.0 - along * along);
        if (std::fabs(tilt) > 1e-3 || flip > 1e-3) {
            fail(fileName_, field->value.at,
                 node.type +
                     ".rotation tilts it off the ground; expected a rotation about the "
                     "up axis (" +
                     std::string(up[2] == 1 ? "0 0 1" : "0 1 0") + " ANGLE)");
        }
    }

    // Null means the field is absent and the caller's default holds; a field that is there with
    // another kind of value is an error, not a default.
    const Value* typed(const Node& node, std::string_view name, Value::Kind kind,
                       const char* what) const {
        const Field* field = node.field(name);
        if (field == nullptr) {
            return nullptr;
        }
        if (field->value.kind != kind) {
            fail(fileName_, field->value.at,
                 node.type + "." + std::string(name) + ": expected " + what);
        }
        return &field->value;
    }

    // Leaves out as it is when the field is absent, so callers pass in the default and get it
    // back. The array's size is the count demanded: a floorSize of 1 1 1 is refused for its three
    // numbers.
    template <std::size_t n>
    void numbers(const Node& node, std::string_view name, std::array<double, n>& out,
                 const char* what) const {
        const Value* value = typed(node, name, Value::Kind::numbers, what);
        if (value == nullptr) {
            return;
        }
        if (value->numbers.size() != n) {
            fail(fileName_, value->at,
                 node.type + "." + std::string(name) + ": expected " + what + ", found " +
                     std::to_string(value->numbers.size()) + " number" +
                     (value->numbers.size() == 1 ? "" : "s"));
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (!std::isfinite(value->numbers[i])) {
                fail(fileName_, value->at,
                     node.type + "." + std::string(name) + ": expected finite numbers");
            }
            out[i] = value->numbers[i];
        }
    }

    // The fallback must itself be at least low: on failure the field is looked up for its position
    // without a test for null, which holds only when the value came from the file. The test is
    // written with ! so that a NaN would fail as well.
    double number(const Node& node, std::string_view name, double fallback, double low,
                  const char* what) const {
        std::array<double, 1> out{fallback};
        numbers(node, name, out, what);
        if (!(out[0] >= low)) {
            fail(fileName_, node.field(name)->value.at,
                 node.type + "." + std::string(name) + ": expected " + what);
        }
        return out[0];
    }

    bool boolean(const Node& node, std::string_view name, bool fallback) const {
        const Value* value = typed(node, name, Value::Kind::boolean, "TRUE or FALSE");
        return value != nullptr ? value->boolean : fallback;
    }

    std::optional<std::string> text(const Node& node, std::string_view name) const {
        const Value* value = typed(node, name, Value::Kind::string, "a quoted string");
        return value != nullptr ? std::optional<std::string>(value->text) : std::nullopt;
    }

    Rotation rotation(const Node& node) const {
        std::array<double, 4> r{0.0, 0.0, 1.0, 0.0};
        numbers(node, "rotation", r, "4 numbers: an axis and an angle in radians");
        if (r[0] == 0.0 && r[1] == 0.0 && r[2] == 0.0) {
            fail(fileName_, node.field("rotation")->value.at,
                 node.type + ".rotation: expected an axis that is not 0 0 0");
        }
        return Rotation{{r[0], r[1], r[2]}, r[3]};
    }

    int whole(const Node& node, std::string_view name, int fallback, double low,
              const char* what) const {
        const double value = number(node, name, fallback, low, what);
        // The upper limit is tested before the cast, as converting a double outside int's range is
        // undefined; the lower one is the caller's low. So 32 passes, 32.5 and 3e9 do not.
        if (value != std::floor(value) || value > 2147483647.0) {
            fail(fileName_, node.field(name)->value.at,
                 node.type + "." + std::string(name) + ": expected " + what);
        }
        return static_cast<int>(value);
    }

    void world_info(const Node& node, WorldDescription& world) const {
        world.basicTimeStepMs =
            whole(node, "basicTimeStep", 32, 1, "a whole number of milliseconds, 1 or more");
        world.randomSeed = whole(node, "randomSeed", 0, -2147483648.0, "a whole number");
        if (const auto system = text(node, "coordinateSystem")) {
            if (*system == "ENU") {
                world.frame = Frame::enu;
            } else if (*system == "NUE") {
                world.frame = Frame::nue;
            } else {
                fail(fileName_, node.field("coordinateSystem")->value.at,
                     "WorldInfo.coordinateSystem \"" + *system + "\": expected \"ENU\" or \"NUE\"");
            }
        }
    }

    Arena arena(const Node& node) const {
        Arena arena;
        numbers(node, "translation", arena.translation, "3 numbers");
        arena.rotation = rotation(node);
        numbers(node, "floorSize", arena.floorSize, "2 numbers");
        if (!(arena.floorSize[0] > 0.0 && arena.floorSize[1] > 0.0)) {
            fail(fileName_, node.field("floorSize")->value.at,
                 "RectangleArena.floorSize: expected two sizes greater than 0");
        }
        arena.wallHeight = number(node, "wallHeight", arena.wallHeight, 0.0, "a height, 0 or more");
        arena.wallThickness =
            number(node, "wallThickness", arena.wallThickness, 0.0, "a thickness, 0 or more");
        return arena;
    }

    PointLight point_light(const Node& node) const {
        PointLight light;
        numbers(node, "location", light.location, "3 numbers");
        light.intensity =
            number(node, "intensity", light.intensity, 0.0, "an intensity, 0 or more");
        light.ambientIntensity = number(node, "ambientIntensity", light.ambientIntensity, 0.0,
                                        "an intensity, 0 or more");
        numbers(node, "attenuation", light.attenuation, "3 numbers");
        const auto& a = light.attenuation;
        if (a[0] < 0.0 || a[1] < 0.0 || a[2] < 0.0 || (a[0] == 0.0 && a[1] == 0.0 && a[2] == 0.0)) {
            fail(fileName_, node.field("attenuation")->value.at,
                 "PointLight.attenuation: expected three numbers, 0 or more, not all 0");
        }
        light.on = boolean(node, "on", light.on);
        return light;
    }

    DirectionalLight directional_light(const Node& node) const {
        DirectionalLight light;
        numbers(node, "direction", light.direction, "3 numbers");
        const auto& d = light.direction;
        if (d[0] == 0.0 && d[1] == 0.0 && d[2] == 0.0) {
            fail(fileName_, node.field("direction")->value.at,
                 "DirectionalLight.direction: expected a direction that is not 0 0 0");
        }
        light.intensity =
            number(node, "intensity", light.intensity, 0.0, "an intensity, 0 or more");
        light.ambientIntensity = number(node, "ambientIntensity", light.ambientIntensity, 0.0,
                                        "an intensity, 0 or more");
        light.on = boolean(node, "on", light.on);
        return light;
    }

    Box box(const Node& node) const {
        Box box;
        numbers(node, "translation", box.translation, "3 numbers");
        box.rotation = rotation(node);
        numbers(node, "size", box.size, "3 numbers");
        if (!(box.size[0] > 0.0 && box.size[1] > 0.0 && box.size[2] > 0.0)) {
            fail(fileName_, node.field("size")->value.at,
                 "WoodenBox.size: expected three sizes greater than 0");
        }
        return box;
    }

    Robot robot(const Node& node, const std::vector<Robot>& earlier) const {
        Robot robot;
        robot.line = node.at.line;
        numbers(node, "translation", robot.translation, "3 numbers");
        robot.rotation = rotation(node);
        if (auto name = text(node, "name")) {
            robot.name = std::move(*name);
        }
        // Like the simulator, a repeated name gets a number so each robot can be chosen.
        const std::string base = robot.name;
        // Three robots named e-puck become e-puck, e-puck(1) and e-puck(2). Each try is built from
        // base, so the numbers do not pile up, and a name such as e-puck(1) given in the file
        // itself is stepped over if an earlier robot has it.
        for (int n = 1; taken(earlier, robot.name); ++n) {
            robot.name = base + "(" + std::to_string(n) + ")";
        }
        if (auto controller = text(node, "controller")) {
            robot.controller = std::move(*controller);
        }
        if (auto version = text(node, "version")) {
            if (*version != "1" && *version != "2") {
                fail(fileName_, node.field("version")->value.at,
                     "E-puck.version \"" + *version + "\": expected \"1\" or \"2\"");
            }
            robot.version = *version == "2" ? 2 : 1;
        }
        // The motion here is always the 2D kinematic one, so the field changes nothing.
        boolean(node, "kinematic", false);
        if (const Value* slot =
                node.field("turretSlot") ? &node.field("turretSlot")->value : nullptr) {
            turret(*slot, robot);
        }
        return robot;
    }

    static bool taken(const std::vector<Robot>& robots, const std::string& name) {
        for (const Robot& r : robots) {
            if (r.name == name) {
                return true;
            }
        }
        return false;
    }

    // A single node is treated as a list of one. Two devices of the same type leave the later
    // one's name, and other device types are passed over.
    void turret(const Value& slot, Robot& robot) const {
        std::vector<const Value*> items;
        if (slot.kind == Value::Kind::list) {
            for (const Value& item : slot.items) {
                items.push_back(&item);
            }
        } else {
            items.push_back(&slot);
        }
        for (const Value* item : items) {
            if (item->kind != Value::Kind::node) {
                fail(fileName_, item->at, "E-puck.turretSlot: expected nodes such as GPS { }");
            }
            if (!item->node) {
                continue;
            }
            const Node& device = *item->node;
            if (device.type == "GPS") {
                robot.gpsName = text(device, "name").value_or("gps");
            } else if (device.type == "Compass") {
                robot.compassName = text(device, "name").value_or("compass");
            }
        }
    }

    std::string_view fileName_;
};

}  // namespace

std::string_view frame_name(Frame frame) {
    return frame == Frame::enu ? "ENU" : "NUE";
}

// Each stage finishes before the next begins, so an unexpected character at the end of the file is
// reported ahead of a missing brace at its start, and that ahead of a wrong field value. The tree
// and the result hold copies of the strings; text and fileName need to live only until the return.
WorldDescription parse_world_file(std::string_view text, std::string_view fileName) {
    Tokenizer tokenizer(text, fileName);
    Parser parser(tokenizer.run(), fileName);
    return Reader(fileName).run(parser.run());
}

WorldDescription load_world_file(const std::string& path) {
    // Binary, so that line ends reach the tokenizer unchanged on every platform; it takes a
    // carriage return as a blank. An empty file comes through as empty text and is refused for its
    // header.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw InputError("world file '" + path + "': cannot be read");
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        throw InputError("world file '" + path + "': cannot be read");
    }
    return parse_world_file(text.str(), path);
}

std::string_view default_world_text() {
    return R"(#VRML_SIM R2023b utf8
EXTERNPROTO "webots://projects/objects/backgrounds/protos/TexturedBackground.proto"
EXTERNPROTO "webots://projects/objects/floors/protos/RectangleArena.proto"
EXTERNPROTO "webots://projects/robots/gctronic/e-puck/protos/E-puck.proto"

WorldInfo {
  basicTimeStep 32
  coordinateSystem "ENU"
}
Viewpoint {
  orientation -0.5 0.5 0.7 2.0
  position 0 -1.2 1.6
}
TexturedBackground {
}
RectangleArena {
  floorSize 1 1
}
PointLight {
  location 0.3 0.15 0.03
  intensity 0.4
  attenuation 0.22 0 1
}
E-puck {
  translation 0 0 0
  controller "<extern>"
  turretSlot [
    GPS {
      name "gps"
    }
    Compass {
      name "comp1"
    }
  ]
}
)";
}

WorldDescription default_world() {
    return parse_world_file(default_world_text(), defaultWorldName);
}

// A name that was asked for must exist; there is no falling back to the controller then. Without
// one, the first robot with the controller is taken, else the first of all, which exists because
// the reader refuses a world without robots. The reference points into world, which must outlive
// it.
const Robot& choose_robot(const WorldDescription& world, const std::string* robotName,
                          std::string_view controllerName) {
    if (robotName != nullptr) {
        std::string names;
        for (const Robot& robot : world.robots) {
            if (robot.name == *robotName) {
                return robot;
            }
            names += (names.empty() ? "\"" : ", \"") + robot.name + "\"";
        }
        throw InputError("PUCKSIM_ROBOT='" + *robotName + "': world file '" + world.fileName +
                         "' has no robot of that name; expected one of " + names);
    }
    for (const Robot& robot : world.robots) {
        if (robot.controller == controllerName) {
            return robot;
        }
    }
    return world.robots.front();
}

// The angle of the robot's forward axis on the ground, in radians from -pi to pi, counterclockwise
// seen from above. A quarter turn about the up axis gives pi/2 in both frames: in ENU fx is 0 and
// fy 1, in NUE fx is 0 and fz -1, whose sign is changed. The axis must not be 0 0 0, as its length
// divides.
double heading_of(const Rotation& rotation, Frame frame) {
    const auto& a = rotation.axis;
    const double length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const double ux = a[0] / length;
    const double uy = a[1] / length;
    const double uz = a[2] / length;
    const double c = std::cos(rotation.angle);
    const double s = std::sin(rotation.angle);
    // The robot's forward axis, the rotation applied to +x (Rodrigues).
    const double fx = c + ux * ux * (1.0 - c);
    const double fy = uy * ux * (1.0 - c) + uz * s;
    const double fz = uz * ux * (1.0 - c) - uy * s;
    return frame == Frame::enu ? std::atan2(fy, fx) : std::atan2(-fz, fx);
}

}  // namespace pucksim
