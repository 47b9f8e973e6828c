/*
 * Replaces the nodes of a parsed world whose types are PROTOs found on disk with the nodes those
 * PROTOs' bodies hold. run() sends each top-level node through process(), which rebuilds its
 * fields first, finds its PROTO with resolve() and load(), and hands an instance to expand().
 * expand() binds the field values and processes the body: one parsed in advance, or one a
 * JavaScript program writes for the instance. PROTO files are cut up by a small lexer and
 * rewritten in place as world text, so that the world's parser reads them. A fault in a file is
 * thrown, while a template's leaves its node out with a warning.
 */
#include "protos.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "input_text.hpp"
#include "known_nodes.hpp"
#include "pucksim/input_error.hpp"
#include "pucksim/portable.hpp"
#include "pucksim/world.hpp"
#include "stop_signal.hpp"
#include "template_engine.hpp"

namespace pucksim {
namespace {

namespace fs = std::filesystem;

// What an IS becomes in a body's text before it is parsed: a string that starts with a
// byte no world file writes, followed by the field's name.
constexpr char isMark = '\x01';
// The header that synthesized texts start with, so that the world's parser reads them.
constexpr std::string_view header = "#VRML_SIM R2023b utf8";

// ---------------------------------------------------------------------------------------
// The lexemes of a PROTO file, as far as finding its parts needs: words, strings and
// brackets, comments skipped, everything else in runs.

enum class Lex { word, string, open_bracket, close_bracket, open_brace, close_brace, other };

// A lexeme is the half-open range [begin, end) of the text it was read from, a string's quotes
// included. It owns no text, so lexeme_text() and string_value() must be given that same text.
struct Lexeme {
    Lex kind = Lex::other;
    std::size_t begin = 0;
    std::size_t end = 0;
    Position at;
    bool closed = true;  // a string's closing quote is there
};

// A comma separates values just as a space does: '1, 2' and '1 2' give the same lexemes.
bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',';
}

// The cast matters, because std::isalpha is undefined for a negative char, which a byte of UTF-8
// text can be.
bool word_start(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Digits and '-' may continue a word but not start one: 'E-puck' is one word, while '-1' becomes a
// run of kind other.
bool word_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-';
}

// Reads forward over a view that its user must keep alive, holding an offset together with its
// line and column. When it starts in mid-text, 'at' has to be the position of 'from', or the
// positions it reports are shifted.
class Lexer {
  public:
    Lexer(std::string_view text, std::size_t from = 0, Position at = {})
        : text_(text), i_(from), here_(at) {}

    // Gives the next lexeme, or false at the end of the text. On false 'out' is left as it was,
    // and parse_file() relies on that: its message then points at the last lexeme read.
    bool next(Lexeme& out) {
        while (i_ < text_.size() && (blank(text_[i_]) || text_[i_] == '#')) {
            if (text_[i_] == '#') {
                // The comment's line end is left to the outer loop, which skips it as a blank. A
                // PROTO file's header line starts with '#' and is passed over here too.
                while (i_ < text_.size() && text_[i_] != '\n') {
                    advance();
                }
            } else {
                advance();
            }
        }
        if (i_ >= text_.size()) {
            return false;
        }
        out = Lexeme{};
        out.begin = i_;
        out.at = here_;
        const char c = text_[i_];
        if (c == '[' || c == ']' || c == '{' || c == '}') {
            out.kind = c == '['   ? Lex::open_bracket
                       : c == ']' ? Lex::close_bracket
                       : c == '{' ? Lex::open_brace
                                  : Lex::close_brace;
            advance();
        } else if (c == '"') {
            out.kind = Lex::string;
            advance();
            while (i_ < text_.size() && text_[i_] != '"') {
                // A backslash takes the byte after it along, so that an escaped quote does not end
                // the string. As the last byte of the text it has none to take.
                if (text_[i_] == '\\' && i_ + 1 < text_.size()) {
                    advance();
                }
                advance();
            }
            out.closed = i_ < text_.size();
            if (out.closed) {
                advance();
            }
        } else if (word_start(c)) {
            out.kind = Lex::word;
            while (i_ < text_.size() && word_char(text_[i_])) {
                advance();
            }
        } else {
            // What is neither bracket, string nor word: '-1.5e3' is one such run, and so is the
            // '.5' in 'a.5', where the word ends at the point.
            out.kind = Lex::other;
            while (i_ < text_.size() && !blank(text_[i_]) &&
                   std::strchr("[]{}\"#", text_[i_]) == nullptr) {
                advance();
            }
        }
        out.end = i_;
        return true;
    }

  private:
    // The offset moves here alone, so that line and column stay in step with it. Columns count
    // bytes, and a '\r' before a line end is just one more column.
    void advance() {
        if (text_[i_] == '\n') {
            ++here_.line;
            here_.column = 1;
        } else {
            ++here_.column;
        }
        ++i_;
    }

    std::string_view text_;
    std::size_t i_;
    Position here_;
};

std::string_view lexeme_text(std::string_view text, const Lexeme& l) {
    return text.substr(l.begin, l.end - l.begin);
}

// A string lexeme's text without its quotes and escapes.
std::string string_value(std::string_view text, const Lexeme& l) {
    // An escape means no more than the byte it protects: '\"' gives a quote and '\n' gives the
    // letter n. An unclosed string has no last quote to drop, so its end is taken as it is.
    std::string value;
    const std::size_t end = l.closed ? l.end - 1 : l.end;
    for (std::size_t i = l.begin + 1; i < end; ++i) {
        if (text[i] == '\\' && i + 1 < end) {
            ++i;
        }
        value += text[i];
    }
    return value;
}

// The text with every byte but line ends blanked, so that what is copied back in stands
// at its own line and column.
std::string blanked(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c != '\n') {
            c = ' ';
        }
    }
    return out;
}

// Copies a range to the same offsets of out, which must have kept the text's offsets up to there.
// As many bytes go in as come out, so lexeme offsets taken earlier still hold.
void keep(std::string& out, std::string_view text, std::size_t begin, std::size_t end) {
    out.replace(begin, end - begin, text.substr(begin, end - begin));
}

// Each `IS name` in [begin, end) becomes the marker string of its name, at its place.
void mark_is_fields(std::string& out, std::string_view text, std::size_t begin, std::size_t end,
                    Position at) {
    // The view is cut at its end but not at its start, so that the lexer's offsets are those of
    // the whole text.
    Lexer lexer(text.substr(0, end), begin, at);
    Lexeme l;
    Lexeme is;
    bool pendingIs = false;
    while (lexer.next(l)) {
        // The word right after an IS is the field's name, even if that word is IS again. 'IS size'
        // takes 7 bytes, and so does its marker: two quotes, the mark byte and 'size'. With a
        // single separator the marker thus fits exactly, and with more it is padded.
        if (pendingIs && l.kind == Lex::word) {
            std::string marker =
                "\"" + std::string(1, isMark) + std::string(lexeme_text(text, l)) + "\"";
            const std::string_view span = text.substr(is.begin, l.end - is.begin);
            // The span's line ends stay, so that the lines after it keep their numbers.
            marker.append(static_cast<std::size_t>(std::count(span.begin(), span.end(), '\n')),
                          '\n');
            // Only "IS", line ends and the name: one line end fewer, rather than a text
            // that no longer has its offsets.
            marker.resize(span.size(), ' ');
            out.replace(is.begin, span.size(), marker);
            pendingIs = false;
            continue;
        }
        // The lexeme is remembered too, not just that it is an IS, since the marker has to start
        // where the IS starts.
        pendingIs = l.kind == Lex::word && lexeme_text(text, l) == "IS";
        is = l;
    }
}

// ---------------------------------------------------------------------------------------
// Field types of an interface.

struct FieldType {
    std::string_view name;
    enum Base { boolean, number, whole, text, node } base;
    int arity;              // numbers in one value
    std::string_view keys;  // of a value of several numbers, as templates see it
    // An MF type's value may be a list, one bare value, or one run of numbers that holds several
    // values.
    bool multiple;
    const char* what;  // one value, for messages
};

// Where the arity is above 1 there are as many keys as numbers, because json_single() writes one
// number for each key. A PROTO's fields keep pointers into this table, which lives as long as the
// program.
constexpr FieldType fieldTypes[] = {
    {"SFBool", FieldType::boolean, 1, "", false, "TRUE or FALSE"},
    {"SFInt32", FieldType::whole, 1, "", false, "a whole number"},
    {"SFFloat", FieldType::number, 1, "", false, "a number"},
    {"SFString", FieldType::text, 1, "", false, "a quoted string"},
    {"SFVec2f", FieldType::number, 2, "xy", false, "2 numbers"},
    {"SFVec3f", FieldType::number, 3, "xyz", false, "3 numbers"},
    {"SFColor", FieldType::number, 3, "rgb", false, "3 numbers"},
    {"SFRotation", FieldType::number, 4, "xyza", false, "4 numbers"},
    {"SFNode", FieldType::node, 1, "", false, "a node or NULL"},
    {"MFBool", FieldType::boolean, 1, "", true, "TRUE or FALSE"},
    {"MFInt32", FieldType::whole, 1, "", true, "whole numbers"},
    {"MFFloat", FieldType::number, 1, "", true, "numbers"},
    {"MFString", FieldType::text, 1, "", true, "quoted strings"},
    {"MFVec2f", FieldType::number, 2, "xy", true, "numbers 2 by 2"},
    {"MFVec3f", FieldType::number, 3, "xyz", true, "numbers 3 by 3"},
    {"MFColor", FieldType::number, 3, "rgb", true, "numbers 3 by 3"},
    {"MFRotation", FieldType::number, 4, "xyza", true, "numbers 4 by 4"},
    {"MFNode", FieldType::node, 1, "", true, "nodes"},
};

// Null for a name that is not in the table, which parse_file() turns into a message listing the
// types.
const FieldType* field_type(std::string_view name) {
    for (const FieldType& type : fieldTypes) {
        if (type.name == name) {
            return &type;
        }
    }
    return nullptr;
}

// parse_file() treats these words alike: each opens a declaration made of a type, a name and a
// default.
constexpr std::string_view fieldKeywords[] = {"field", "vrmlField", "hiddenField",
                                              "deprecatedField", "unconnectedField"};

// Tests one value, or one item of an MF type's list. Booleans, strings and nodes are settled by
// the kind of data alone, while numbers are also counted.
bool single_fits(const FieldType& type, const Value& value) {
    switch (type.base) {
        case FieldType::boolean:
            return std::holds_alternative<bool>(value.data);
        case FieldType::text:
            return std::holds_alternative<std::string>(value.data);
        case FieldType::node:
            // An empty reference passes as well, because NULL is a value of a node field.
            return std::holds_alternative<NodeRef>(value.data);
        case FieldType::number:
        case FieldType::whole:
            break;
    }
    const auto* numbers = std::get_if<std::vector<double>>(&value.data);
    if (numbers == nullptr) {
        return false;
    }
    // Numbers are held as doubles however they were written, so 2.0 passes as whole and 2.5 does
    // not.
    if (type.base == FieldType::whole && std::any_of(numbers->begin(), numbers->end(),
                                                     [](double x) { return x != std::floor(x); })) {
        return false;
    }
    // In a list, numbers in a row are one run, however many values they hold.
    return type.multiple ? numbers->size() % static_cast<std::size_t>(type.arity) == 0
                         : numbers->size() == static_cast<std::size_t>(type.arity);
}

// An MF type takes a list whose items each fit, and so an empty list as well, or a value without
// brackets. For MFVec3f the run '1 2 3 4 5 6' fits, as 6 is a multiple of 3, and a run of 5 does
// not.
bool fits(const FieldType& type, const Value& value) {
    if (!type.multiple) {
        return single_fits(type, value);
    }
    if (const auto* items = std::get_if<ValueList>(&value.data)) {
        return std::all_of(items->begin(), items->end(),
                           [&](const Value& item) { return single_fits(type, item); });
    }
    return single_fits(type, value);
}

// For SFVec3f this gives '3 numbers (SFVec3f)'.
std::string expected_text(const FieldType& type) {
    return std::string(type.what) + " (" + std::string(type.name) + ")";
}

// ---------------------------------------------------------------------------------------
// Values as the JavaScript of a template sees them: fields.NAME.value.

void json_string(std::string& out, std::string_view text) {
    // The literal must stay on one line, because program() counts on what it writes here adding no
    // line ends. Bytes from 0x80 up pass through, so UTF-8 text is kept, except for the two
    // separators below.
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7f) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", c);
            out += code;
        } else if (c == 0xe2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
                   (text[i + 2] == '\xa8' || text[i + 2] == '\xa9')) {
            // Line separators end a line in older engines' string literals.
            out += text[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

void json_number(std::string& out, double x) {
    char digits[32];
    const auto result = portable::to_chars(digits, digits + sizeof digits, x);
    // to_chars writes no closing null, so the text ends where its result points.
    out.append(digits, result.ptr);
}

// Declared ahead because nodes hold values and values hold nodes.
void json_generic(std::string& out, const Value& value);

// Each field is wrapped in an object with a value, so that a template reads a nested node's field
// the way it reads one of its own PROTO: fields.NAME.value. A NULL node becomes null, and a
// template can test for it.
void json_node(std::string& out, const NodeRef& node) {
    if (!node) {
        out += "null";
        return;
    }
    out += "{\"node_name\":";
    json_string(out, node->type);
    out += ",\"fields\":{";
    bool first = true;
    for (const Field& field : node->fields) {
        out += first ? "" : ",";
        first = false;
        json_string(out, field.name);
        out += ":{\"value\":";
        json_generic(out, field.value);
        out += "}";
    }
    out += "}}";
}

// A field of a node that is not a PROTO's has no declared type: its numbers are read by
// their count.
void json_generic(std::string& out, const Value& value) {
    if (const auto* numbers = std::get_if<std::vector<double>>(&value.data)) {
        // Indexed by the count of numbers: 2 gives x and y, 3 gives x, y and z, and 4 adds a. The
        // entries for 0 and 1 just fill their places. A colour in such a node is three numbers
        // like others, so it is written with x, y and z, not r, g and b.
        static constexpr std::string_view keys[] = {"", "", "xy", "xyz", "xyza"};
        if (numbers->size() == 1) {
            json_number(out, numbers->front());
        } else if (numbers->size() <= 4) {
            out += "{";
            for (std::size_t i = 0; i < numbers->size(); ++i) {
                out += (i == 0 ? "\"" : ",\"") + std::string(1, keys[numbers->size()][i]) + "\":";
                json_number(out, (*numbers)[i]);
            }
            out += "}";
        } else {
            // Five numbers or more match no single value of the table, so they are written as a
            // plain array.
            out += "[";
            for (std::size_t i = 0; i < numbers->size(); ++i) {
                out += i == 0 ? "" : ",";
                json_number(out, (*numbers)[i]);
            }
            out += "]";
        }
    } else if (const auto* text = std::get_if<std::string>(&value.data)) {
        json_string(out, *text);
    } else if (const auto* flag = std::get_if<bool>(&value.data)) {
        out += *flag ? "true" : "false";
    } else if (const auto* node = std::get_if<NodeRef>(&value.data)) {
        json_node(out, *node);
    } else if (const auto* items = std::get_if<ValueList>(&value.data)) {
        out += "[";
        for (std::size_t i = 0; i < items->size(); ++i) {
            out += i == 0 ? "" : ",";
            json_generic(out, (*items)[i]);
        }
        out += "]";
    }
}

// One value of a type: a number, {x, y, z}, {r, g, b}, {x, y, z, a}, a string, a boolean
// or a node; `numbers` from `from` on.
void json_single(std::string& out, const FieldType& type, const Value& value,
                 std::size_t from = 0) {
    if (const auto* numbers = std::get_if<std::vector<double>>(&value.data)) {
        if (type.arity == 1) {
            json_number(out, (*numbers)[from]);
            return;
        }
        out += "{";
        // With three keys and from = 3, this writes the numbers at 3, 4 and 5: the second value of
        // a run.
        for (std::size_t i = 0; i < type.keys.size(); ++i) {
            out += (i == 0 ? "\"" : ",\"") + std::string(1, type.keys[i]) + "\":";
            json_number(out, (*numbers)[from + i]);
        }
        out += "}";
        return;
    }
    if (const auto* node = std::get_if<NodeRef>(&value.data)) {
        json_node(out, *node);
        return;
    }
    json_generic(out, value);
}

// An MF field is an array to the template however it was written: a bare value becomes an array of
// one item, and a run is split by the arity. For MFVec3f, '1 2 3 4 5 6' has count 2 and is written
// from 0 and from 3, which gives [{"x":1,"y":2,"z":3},{"x":4,"y":5,"z":6}].
void json_typed(std::string& out, const FieldType& type, const Value& value) {
    if (!type.multiple) {
        json_single(out, type, value);
        return;
    }
    std::vector<const Value*> items;
    if (const auto* list = std::get_if<ValueList>(&value.data)) {
        for (const Value& item : *list) {
            items.push_back(&item);
        }
    } else {
        items.push_back(&value);
    }
    out += "[";
    bool first = true;
    for (const Value* item : items) {
        const auto* numbers = std::get_if<std::vector<double>>(&item->data);
        // Just numbers come in runs; a string, a boolean or a node is one value.
        const std::size_t count =
            numbers != nullptr ? numbers->size() / static_cast<std::size_t>(type.arity) : 1;
        for (std::size_t i = 0; i < count; ++i) {
            out += first ? "" : ",";
            first = false;
            json_single(out, type, *item, i * static_cast<std::size_t>(type.arity));
        }
    }
    out += "]";
}

// ---------------------------------------------------------------------------------------

// Where a file's relative paths start, and where undeclared PROTOs are looked for.
struct Scope {
    // The folder is where the paths of EXTERNPROTO declarations start, while the searched folders
    // are tried in order for a type that no declaration names. A Scope's address is part of
    // resolve()'s key, so it must not move once nodes have been resolved in it.
    fs::path folder;
    struct Declared {
        std::string url;
        Position at;
    };
    std::map<std::string, Declared, std::less<>> declared;  // by node type
    std::vector<fs::path> searched;
};

// A '://' anywhere makes it a URL, and other text is taken as a file path.
bool is_url(std::string_view url) {
    return url.find("://") != std::string_view::npos;
}

// '../protos/Box.proto' gives 'Box'. Without a slash find_last_of returns npos, and npos + 1 wraps
// round to 0, so that the whole text is taken.
std::string stem_of(std::string_view url) {
    std::string_view name = url.substr(url.find_last_of('/') + 1);
    if (name.ends_with(".proto")) {
        name.remove_suffix(6);
    }
    return std::string(name);
}

struct InterfaceField {
    std::string name;
    const FieldType* type = nullptr;
    // Kept as parsed, the PROTO nodes in it not expanded: expand() processes it anew for each
    // instance that leaves the field out.
    Value fallback;  // its default
};

// One PROTO file, parsed once and shared by its instances. Expansion takes it as const and copies
// the body's nodes for each instance, so one instance's values do not show up in another.
struct ProtoFile {
    std::string path;  // as messages show it
    std::string name;
    std::string text;
    std::vector<InterfaceField> fields;
    Scope scope;
    // A plain body is held in 'body', and a JavaScript one is the text from templateFrom on. For a
    // Lua one the kind alone is noted, since body_of() fails its instances before it needs more.
    enum class Body { plain, javascript, lua } kind = Body::plain;
    NodeRef body;                  // a plain one's, parsed
    std::size_t templateFrom = 0;  // a template's text: from here to the end of the file
    Position templateAt;

    const InterfaceField* field(std::string_view wanted) const {
        for (const InterfaceField& f : fields) {
            if (f.name == wanted) {
                return &f;
            }
        }
        return nullptr;
    }
};

[[noreturn]] void proto_fail(const std::string& path, Position at, const std::string& what) {
    throw InputError("PROTO file '" + path + "', line " + std::to_string(at.line) + ", column " +
                     std::to_string(at.column) + ": " + what);
}

// Parses a synthesized text of a PROTO file, its messages naming the PROTO file.
SyntaxTree parse_proto_text(const std::string& text, const std::string& path) {
    try {
        return parse_world_syntax(text, path);
    } catch (const InputError& error) {
        // The parser's message opens with the words for a world file, which are exchanged here.
        // Its line and column need no change, because the synthesized texts keep those of the
        // PROTO file.
        const std::string said = error.what();
        const std::string prefix = "world file '";
        throw InputError(said.starts_with(prefix) ? "PROTO file '" + said.substr(prefix.size())
                                                  : said);
    }
}

// A failure of a template, or of what it writes: its node is left out, with a warning.
struct TemplateFailure {
    // Thrown by refuse(), program() and body_of(), and caught in expand() around the body of the
    // template concerned. It is not an InputError, which passes that handler and ends the
    // expansion.
    std::string what;
};

// The template outputs of every read of this process, by the program that made them.
struct TemplateCache {
    // Held while runs and bytes are looked at or changed, but not while a template runs, so that
    // one read does not wait for another's script.
    std::mutex mutex;
    std::unordered_map<std::string, TemplateRun> runs;
    // The lengths of the keys and output texts held in runs, compared with mostCachedBytes before
    // an insert.
    std::size_t bytes = 0;
};

// A static of a function is built at its first use, and C++ has one thread build it while others
// that arrive wait.
TemplateCache& template_cache() {
    static TemplateCache cache;
    return cache;
}

// 64 shifted by 20 bits is 64 * 1048576 = 67108864 bytes.
constexpr std::size_t mostCachedBytes = std::size_t{64} << 20;

// Failure shows in 'why' and not in the text returned: an empty file gives an empty text too, but
// with 'why' cleared. The caller therefore has to test 'why'.
std::string read_proto_file(const fs::path& path, std::string& why) {
    // O_NONBLOCK keeps open from waiting for a writer when the path is a FIFO, which fstat then
    // turns away as no regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = std::strerror(errno);
        return "";
    }
    // Closes the descriptor on whichever return is taken below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        why = "not a regular file";
        return "";
    }
    // Tested before the text is allocated, so that a file beyond the limit costs no memory.
    if (static_cast<unsigned long long>(status.st_size) > largestWorldFile) {
        why = std::to_string(status.st_size) + " bytes, beyond the limit of " +
              std::to_string(largestWorldFile) + " bytes for a world or PROTO file";
        return "";
    }
    std::string text(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        // read may give fewer bytes than asked for, so it goes on from where it stopped. A 0
        // before the full size means that the file got shorter, and bytes added to it after fstat
        // are not read.
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            why = n < 0 ? std::strerror(errno) : "it shrank while it was read";
            return "";
        }
        got += static_cast<std::size_t>(n);
    }
    why.clear();
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------

struct ProtoExpansion::State {
    // A reference, not a copy: the parsed tree must outlive this object, because tree() may hand
    // it back and copiesOfWorld points at its nodes.
    const SyntaxTree& parsed;
    std::string worldFile;
    ProtoWarning warn;
    Scope worldScope;
    // Holds unless a WorldInfo gives a coordinateSystem. Templates read it as
    // context.coordinate_system.
    std::string frame = "ENU";
    SyntaxTree expanded;
    // Stays false while process() returns the top-level nodes as they went in, and tree() then
    // gives the parsed tree.
    bool treeChanged = false;
    // A sum over the whole world rather than for one PROTO, raised and tested in count().
    std::size_t expandedItems = 0;
    // Raised by expand() for each instance, and given to templates as the context's id.
    int instances = 0;
    std::map<std::string, std::unique_ptr<ProtoFile>> files;  // by path; null: unreadable
    // The answers of resolve(), nulls included, so that a type without a PROTO is looked for on
    // disk once in each scope.
    std::map<std::pair<const Scope*, std::string>, const ProtoFile*> resolved;
    std::vector<std::pair<NodeRef, const Node*>> copiesOfWorld;  // copy, original
    TemplateEngine engine;
    std::set<std::string> warned;

    // The PROTOs being expanded, outermost first.
    struct Link {
        // A link lives on the stack of the expand() call it stands for and points at the link of
        // the call around it. A chain is therefore valid just while those calls run, and must not
        // be stored.
        const ProtoFile* proto;
        const Link* outer;
    };

    // Where nodes are taken from as they are processed.
    struct Source {
        // Belongs to the file the nodes are written in, not to the place where they end up, so
        // that a PROTO's body finds the PROTOs its own file declares.
        const Scope* scope = nullptr;
        // The instance's values of its PROTO's fields, for IS; null in the world itself.
        const std::map<std::string, Value, std::less<>>* bindings = nullptr;
        const ProtoFile* proto = nullptr;  // whose body or default this is
        std::optional<Position> at;        // of the instance: what a PROTO makes stands there
        const Link* chain = nullptr;
        int depth = 0;
        bool templated = false;  // written by a template: its faults are the template's
    };

    State(const SyntaxTree& tree, std::string_view file, ProtoWarning w)
        : parsed(tree), worldFile(file), warn(std::move(w)) {}

    void run();
    // What is not modelled is given for each instance, for the reader to count; anything
    // else once, however many instances give it.
    void say(int line, const std::string& node, const std::string& meaning) {
        // A warning without a node is known by its meaning alone, so the line reported is that of
        // the first place that gave it.
        if (!node.empty() || warned.insert(meaning).second) {
            warn(line, node, meaning);
        }
    }
    const ProtoFile* resolve(const Scope& scope, const std::string& type, int line);
    const ProtoFile* load(const fs::path& path, const std::string& type, int line,
                          const std::string& declaration);
    std::unique_ptr<ProtoFile> parse_file(const std::string& path, std::string text,
                                          const fs::path& folder);
    NodeRef process(const NodeRef& in, const Source& source);
    Value process_value(const Value& value, const Source& source, bool& changed);
    NodeRef expand(const ProtoFile& proto, const NodeRef& instance, const Node& original,
                   const Source& source);
    NodeRef body_of(const ProtoFile& proto, const Source& inner,
                    const std::map<std::string, Value, std::less<>>& bindings);
    std::string program(const ProtoFile& proto,
                        const std::map<std::string, Value, std::less<>>& bindings) const;
    void count(Position at, std::size_t n);
    [[noreturn]] void refuse(const Source& source, Position at, const std::string& what) const;
    std::string chain_text(const Link* chain, const ProtoFile* last) const;
};

// process() calls this for each copy it makes, with 1 for the node and 1 for each field: a node of
// 3 fields adds 4. A limit on depth would not do, since PROTOs that each hold two of the next one
// double at every level, and ten such levels already make 1024 nodes at the innermost.
void ProtoExpansion::State::count(Position at, std::size_t n) {
    expandedItems += n;
    if (expandedItems > mostExpandedItems) {
        fail(worldFile, at,
             "the PROTOs of the world expand to more than " + std::to_string(mostExpandedItems) +
                 " nodes and values, beyond the limit that bounds the memory a world takes");
    }
}

// A fault of the text being processed: a template's is warned about, a file's refused.
void ProtoExpansion::State::refuse(const Source& source, Position at,
                                   const std::string& what) const {
    // Tested first, because the source of a template's output has its proto set as well.
    if (source.templated) {
        throw TemplateFailure{what};
    }
    if (source.proto != nullptr) {
        proto_fail(source.proto->path, at, what);
    }
    fail(worldFile, at, what);
}

// Links lead from the innermost PROTO outwards, so they are gathered and then reversed. The last
// one has no link yet and is added at the end, as in 'A (A.proto) -> B (B.proto) -> A (A.proto)'.
std::string ProtoExpansion::State::chain_text(const Link* chain, const ProtoFile* last) const {
    std::vector<const ProtoFile*> protos;
    for (const Link* link = chain; link != nullptr; link = link->outer) {
        protos.push_back(link->proto);
    }
    std::reverse(protos.begin(), protos.end());
    protos.push_back(last);
    std::string text;
    for (const ProtoFile* p : protos) {
        text += (text.empty() ? "" : " -> ") + p->name + " (" + p->path + ")";
    }
    return text;
}

void ProtoExpansion::State::run() {
    const fs::path worldFolder = fs::path(worldFile).parent_path();
    worldScope.folder = worldFolder;
    for (const ProtoDeclaration& d : parsed.externProtos) {
        // Keyed by the file's name, since that is how nodes name their type. Of two declarations
        // with the same file name, the later one holds.
        worldScope.declared[stem_of(d.url)] = {d.url, d.at};
    }
    // The simulator's project layout: PROJECT/worlds/W.wbt beside PROJECT/protos.
    worldScope.searched.push_back(worldFolder / ".." / "protos");
    // With an error_code, is_directory answers false for a folder that is missing or out of reach,
    // where it could otherwise throw.
    std::error_code error;
    const bool localDeclared =
        std::any_of(parsed.externProtos.begin(), parsed.externProtos.end(),
                    [](const ProtoDeclaration& d) { return !is_url(d.url); });
    if (!localDeclared && !fs::is_directory(worldScope.searched.front(), error)) {
        return;  // nothing of the world's own: the tree is read as parsed
    }
    // Done before a node is expanded, because program() puts the frame into the context of each
    // template, and the WorldInfo may stand after nodes that need it. If several give one, the
    // last holds.
    for (const auto& node : parsed.nodes) {
        if (node->type == "WorldInfo") {
            for (const Field& f : node->fields) {
                if (const auto* system = std::get_if<std::string>(&f.value.data);
                    system != nullptr && f.name == "coordinateSystem") {
                    frame = *system;
                }
            }
        }
    }
    expanded.version = parsed.version;
    expanded.externProtos = parsed.externProtos;
    Source world;
    world.scope = &worldScope;
    for (const auto& node : parsed.nodes) {
        // A pointer other than the one that went in means a rebuilt node. Null means an instance
        // whose template failed, which is left out of the expanded tree.
        const NodeRef out = process(node, world);
        treeChanged = treeChanged || out != node;
        if (out) {
            expanded.nodes.push_back(out);
        }
    }
}

const ProtoFile* ProtoExpansion::State::resolve(const Scope& scope, const std::string& type,
                                                int line) {
    // The robot is the simulated e-puck, whatever PROTO file a project keeps for it.
    if (type == "E-puck") {
        return nullptr;
    }
    // The same type may mean different PROTOs in different files, so the scope is part of the key.
    // Its address can serve, because scopes sit in this State or in ProtoFiles held by unique_ptr
    // and stay put as the maps grow.
    const auto key = std::make_pair(&scope, type);
    if (const auto found = resolved.find(key); found != resolved.end()) {
        return found->second;
    }
    const ProtoFile* proto = nullptr;
    // A declaration settles the matter. For a URL the answer is null without a look in the
    // folders, and the node keeps its type. A path is joined to the folder of the file that
    // declares it, and an absolute path replaces that folder.
    if (const auto declared = scope.declared.find(type); declared != scope.declared.end()) {
        const std::string& url = declared->second.url;
        if (!is_url(url)) {
            // The warning this text ends up in is given for a line of the world, so a
            // declaration's own line is added just when the declaration stands in the world as
            // well.
            const std::string where =
                &scope == &worldScope ? " (line " + std::to_string(declared->second.at.line) + ")"
                                      : "";
            proto = load(scope.folder / url, type, line, "EXTERNPROTO \"" + url + "\"" + where);
        }
    } else {
        for (const fs::path& folder : scope.searched) {
            std::error_code error;
            // The first folder that has the file wins, and later ones are not looked at.
            const fs::path candidate = folder / (type + ".proto");
            if (fs::is_regular_file(candidate, error)) {
                proto = load(candidate, type, line, "");
                break;
            }
        }
    }
    resolved[key] = proto;
    return proto;
}

const ProtoFile* ProtoExpansion::State::load(const fs::path& path, const std::string& type,
                                             int line, const std::string& declaration) {
    // Normalizing makes 'worlds/../protos/Box.proto' and 'protos/Box.proto' one entry. It works on
    // the text alone and ignores symbolic links, so the file itself is opened by the path as
    // given.
    const std::string shown = path.lexically_normal().string();
    if (const auto found = files.find(shown); found != files.end()) {
        return found->second.get();
    }
    std::string why;
    std::string text = read_proto_file(path, why);
    if (!why.empty()) {
        // The null entry gives later nodes of this file the same answer without a second read or a
        // second warning.
        files[shown] = nullptr;
        say(line, "",
            (declaration.empty() ? "the PROTO file '" + shown + "'"
                                 : declaration + ": its file '" + shown + "'") +
                " cannot be read (" + why + "); its " + type + " nodes are not read");
        return nullptr;
    }
    // PROTOs that this file names are not loaded along with it, but when process() meets a node of
    // theirs. Files that name each other therefore load without a loop, and expand() deals with
    // one that really holds itself.
    auto proto = parse_file(shown, std::move(text), path.parent_path());
    if (proto->name != type) {
        proto_fail(shown, {1, 1},
                   "it defines the PROTO " + proto->name + "; expected " + type +
                       ", as its file is named");
    }
    return (files[shown] = std::move(proto)).get();
}

std::unique_ptr<ProtoFile> ProtoExpansion::State::parse_file(const std::string& path,
                                                             std::string text,
                                                             const fs::path& folder) {
    auto proto = std::make_unique<ProtoFile>();
    proto->path = path;
    // A byte order mark would stand before the '#' that the header check expects as the first
    // byte.
    if (text.starts_with(byteOrderMark)) {
        text.erase(0, byteOrderMark.size());
    }
    proto->text = std::move(text);
    // Taken after the text has moved into the ProtoFile, because the lexer and all offsets below
    // refer to these bytes, and moving a string can move its bytes.
    const std::string_view t = proto->text;
    if (!t.starts_with("#VRML_SIM ")) {
        proto_fail(path, {1, 1},
                   "expected the header line '#VRML_SIM R2023b utf8' (a PROTO file starts "
                   "with it)");
    }
    proto->scope.folder = folder;
    proto->scope.searched = {folder};
    // The file's own folder stands first, so a PROTO beside it wins over one of the same name in
    // the world's protos folder.
    proto->scope.searched.insert(proto->scope.searched.end(), worldScope.searched.begin(),
                                 worldScope.searched.end());

    Lexer lexer(t);
    Lexeme l;
    const auto expect = [&](Lex kind, const char* what) {
        if (!lexer.next(l) || l.kind != kind) {
            proto_fail(path, l.at, std::string("expected ") + what);
        }
    };
    // EXTERNPROTO declarations, then the PROTO statement.
    Lexeme protoWord;
    while (true) {
        if (!lexer.next(l)) {
            proto_fail(path, l.at, "no PROTO statement; expected 'PROTO Name [ ... ] { ... }'");
        }
        // Lexemes that are not words give an empty text, which matches no keyword and so reaches
        // the message below.
        const std::string_view word = l.kind == Lex::word ? lexeme_text(t, l) : "";
        // Skipped as a word that changes nothing for the EXTERNPROTO after it.
        if (word == "IMPORTABLE") {
            continue;
        }
        if (word == "EXTERNPROTO") {
            expect(Lex::string, "the quoted path or URL of a PROTO after 'EXTERNPROTO'");
            const std::string url = string_value(t, l);
            proto->scope.declared[stem_of(url)] = {url, l.at};
            continue;
        }
        if (word != "PROTO") {
            proto_fail(path, l.at,
                       "expected 'PROTO' or 'EXTERNPROTO', found " + excerpt(lexeme_text(t, l)));
        }
        // Its place is needed again when the body's text is made, where the start of a node is
        // written over it.
        protoWord = l;
        break;
    }
    expect(Lex::word, "the name of the PROTO");
    const Lexeme nameWord = l;
    proto->name = std::string(lexeme_text(t, l));
    expect(Lex::open_bracket, "'[' opening its interface");
    const Lexeme open = l;

    // The interface as a node of the PROTO's name whose fields are the defaults: the
    // keywords, types and value restrictions blanked.
    std::string interface = blanked(t);
    // With its blanks closed up, 'PROTO Box [ field SFFloat{1, 2} size 1 ]' turns into 'Box { size
    // 1 }', a node the world's parser can read. In the real text each part stays in its own
    // column.
    keep(interface, t, nameWord.begin, nameWord.end);
    interface[open.begin] = '{';
    std::vector<std::pair<std::string, const FieldType*>> declared;
    // The '[' has been read already. Brackets and braces share this count, so that the ']' of a
    // default such as '[ 1 2 ]' does not end the interface.
    int depth = 1;
    Lexeme close;
    while (true) {
        if (!lexer.next(l)) {
            proto_fail(path, open.at, "its interface's '[' is never closed");
        }
        // Refused here, because a string without an end swallows the rest of the file, and the
        // message would otherwise blame the interface's '['.
        if (l.kind == Lex::string && !l.closed) {
            proto_fail(path, l.at, "a string that is never closed; expected '\"'");
        }
        // Keywords count at depth 1 alone: deeper down, inside a default node, the same word is
        // part of the value and has to be kept.
        const bool keyword = depth == 1 && l.kind == Lex::word &&
                             std::find(std::begin(fieldKeywords), std::end(fieldKeywords),
                                       lexeme_text(t, l)) != std::end(fieldKeywords);
        if (keyword) {
            Lexeme typeWord;
            if (!lexer.next(typeWord) || typeWord.kind != Lex::word) {
                proto_fail(path, typeWord.at,
                           "expected a field type such as SFVec3f after '" +
                               std::string(lexeme_text(t, l)) + "'");
            }
            const FieldType* type = field_type(lexeme_text(t, typeWord));
            if (type == nullptr) {
                proto_fail(path, typeWord.at,
                           "unknown field type " + excerpt(lexeme_text(t, typeWord)) +
                               "; expected SFBool, SFInt32, SFFloat, SFString, SFVec2f, SFVec3f, "
                               "SFColor, SFRotation, SFNode or their MF lists");
            }
            Lexeme name;
            if (!lexer.next(name)) {
                proto_fail(path, typeWord.at, "expected a field name");
            }
            if (name.kind == Lex::open_brace) {  // the values it may take: not checked here
                for (int inner = 1; inner > 0;) {
                    // 'name' serves to read past the restriction. Nothing is kept on the way, so
                    // the restriction stays blank in the interface's text.
                    if (!lexer.next(name)) {
                        proto_fail(path, typeWord.at, "its '{' is never closed");
                    }
                    inner += name.kind == Lex::open_brace    ? 1
                             : name.kind == Lex::close_brace ? -1
                                                             : 0;
                }
                // If the text ends here, 'name' still is the '}', and the test below refuses it.
                lexer.next(name);
            }
            if (name.kind != Lex::word) {
                proto_fail(path, name.at, "expected the name of the field");
            }
            declared.emplace_back(std::string(lexeme_text(t, name)), type);
            keep(interface, t, name.begin, name.end);
            continue;
        }
        if (l.kind == Lex::open_bracket || l.kind == Lex::open_brace) {
            ++depth;
        } else if (l.kind == Lex::close_bracket || l.kind == Lex::close_brace) {
            --depth;
        }
        if (depth == 0) {
            if (l.kind != Lex::close_bracket) {
                proto_fail(path, l.at, "expected ']' closing its interface");
            }
            close = l;
            break;
        }
        // What gets here belongs to the defaults, their inner brackets included. Comments and
        // commas are no lexemes and stay blank.
        keep(interface, t, l.begin, l.end);
    }
    interface[close.begin] = '}';
    // Done last, because the header can differ in length from the line it replaces, which shifts
    // the offsets after it but not the line numbers. The first line is a comment, so nothing that
    // was kept is lost.
    interface.replace(0, interface.find('\n'), header);
    const SyntaxTree defaults = parse_proto_text(interface, path);
    // Parsed fields are matched to the declarations by their order. The equal counts let the loop
    // below use one index for both, and it then compares the names as well.
    if (defaults.nodes.size() != 1 || defaults.nodes.front()->fields.size() != declared.size()) {
        proto_fail(path, open.at, "expected each field of its interface to have a default value");
    }
    for (std::size_t i = 0; i < declared.size(); ++i) {
        const Field& f = defaults.nodes.front()->fields[i];
        if (f.name != declared[i].first) {
            proto_fail(path, f.at, "expected each field of its interface to have a default value");
        }
        if (proto->field(f.name) != nullptr) {
            proto_fail(path, f.at, "the field " + f.name + " is declared twice");
        }
        // Defaults are checked here once for the file, so expand() binds them without another
        // check.
        if (!fits(*declared[i].second, f.value)) {
            proto_fail(
                path, f.value.at,
                proto->name + "." + f.name + ": expected " + expected_text(*declared[i].second));
        }
        proto->fields.push_back({f.name, declared[i].second, f.value});
    }

    // The body: a template's text is evaluated for each instance; a plain one is parsed now.
    const std::size_t after = close.end;
    // The sign is looked for in the raw text, comments and strings included, and before '%{', so a
    // file with both counts as JavaScript. The lexer is kept away from such a body, whose braces
    // need not balance until the template has run.
    if (t.find("%<", after) != std::string_view::npos) {
        proto->kind = ProtoFile::Body::javascript;
        proto->templateFrom = after;
        // The ']' is one byte, so what follows it starts one column further on the same line.
        proto->templateAt = {close.at.line, close.at.column + 1};
        return proto;
    }
    if (t.find("%{", after) != std::string_view::npos) {
        proto->kind = ProtoFile::Body::lua;
        return proto;
    }
    expect(Lex::open_brace, "'{' opening its body");
    const Lexeme bodyOpen = l;
    depth = 1;
    // Finds the '}' that matches the body's '{' and leaves it in l. What stands after it in the
    // file is not read.
    while (depth > 0) {
        if (!lexer.next(l)) {
            proto_fail(path, bodyOpen.at, "its body's '{' is never closed");
        }
        if (l.kind == Lex::string && !l.closed) {
            proto_fail(path, l.at, "a string that is never closed; expected '\"'");
        }
        depth += l.kind == Lex::open_brace ? 1 : l.kind == Lex::close_brace ? -1 : 0;
    }
    // The body's nodes as a list of a node that the PROTO keyword's place holds.
    std::string body = blanked(t);
    // The interface stays blank here, since it was dealt with above; the body alone is copied
    // back.
    keep(body, t, bodyOpen.begin, l.end);
    // Comes after keep(), which would otherwise write the IS fields back over their markers.
    mark_is_fields(body, t, bodyOpen.begin, l.end, bodyOpen.at);
    body[bodyOpen.begin] = '[';
    body[l.begin] = ']';
    // Three bytes go over the first three of PROTO, and its other two are blank, so no column
    // moves. The body '{ Solid { } }' is now the list '[ Solid { } ]' of a field f, and the text
    // reads 'B{f [ Solid { } ]}'.
    body.replace(protoWord.begin, 3, "B{f");
    body += "}";
    body.replace(0, body.find('\n'), header);
    const SyntaxTree parsedBody = parse_proto_text(body, path);
    const auto& items = std::get<ValueList>(parsedBody.nodes.front()->fields.front().value.data);
    if (items.empty() || !std::holds_alternative<NodeRef>(items.front().data) ||
        !std::get<NodeRef>(items.front().data)) {
        proto_fail(path, bodyOpen.at, "its body holds no node; expected one such as Solid { }");
    }
    // The list's first node is the PROTO's body, and further ones are not used.
    proto->body = std::get<NodeRef>(items.front().data);
    return proto;
}

// Gives the value as it stands after expansion: a marker yields its bound value, nodes go through
// process(), lists are taken item by item and the rest is copied. 'changed' is set here but never
// cleared, so one flag can gather the answer for all fields of a node.
Value ProtoExpansion::State::process_value(const Value& value, const Source& source,
                                           bool& changed) {
    if (const auto* text = std::get_if<std::string>(&value.data);
        text != nullptr && source.bindings != nullptr && !text->empty() && (*text)[0] == isMark) {
        const std::string name = text->substr(1);
        const auto bound = source.bindings->find(name);
        if (bound == source.bindings->end()) {
            refuse(source, value.at,
                   "IS " + name + ": the PROTO " + source.proto->name + " has no field " + name);
        }
        // The bound value was expanded where it was given, in that text's scope, so it is not
        // processed again and keeps its own position.
        changed = true;
        return bound->second;
    }
    Value out;
    out.at = source.at ? *source.at : value.at;
    // What a PROTO makes takes the instance's position, and that alone counts as a change.
    changed = changed || source.at.has_value();
    if (const auto* node = std::get_if<NodeRef>(&value.data); node != nullptr && *node) {
        NodeRef processed = process(*node, source);
        changed = changed || processed != *node;
        out.data = std::move(processed);
    } else if (const auto* list = std::get_if<ValueList>(&value.data)) {
        ValueList items;
        for (const Value& item : *list) {
            Value processed = process_value(item, source, changed);
            // An item that was a node and comes back null is one whose template failed, and the
            // list closes up over it. A NULL written in the list stays. In a field that holds a
            // single node, the failed one becomes NULL instead.
            const auto* made = std::get_if<NodeRef>(&processed.data);
            if (made != nullptr && !*made && std::holds_alternative<NodeRef>(item.data) &&
                std::get<NodeRef>(item.data)) {
                continue;  // a node left out
            }
            items.push_back(std::move(processed));
        }
        out.data = std::move(items);
    } else {
        out.data = value.data;
    }
    return out;
}

// Fields come before the node itself, so a node given to a PROTO's field is expanded in the scope
// and chain of the text that wrote it. 'Box { children [ Box { } ] }' in the world is therefore no
// Box that holds itself. A node that nothing changes comes back as the same pointer, shared with
// the tree it came from.
NodeRef ProtoExpansion::State::process(const NodeRef& in, const Source& source) {
    stop_if_asked();
    const Node& node = *in;
    const int line = source.at ? source.at->line : node.at.line;
    const ProtoFile* proto = resolve(*source.scope, node.type, line);
    // An instance is replaced, and a node made by a PROTO takes the instance's position: both are
    // changes whatever the fields hold. A body's nodes are thus copied for each instance.
    bool changed = proto != nullptr || source.at.has_value();
    std::vector<Field> fields;
    fields.reserve(node.fields.size());
    for (const Field& f : node.fields) {
        fields.push_back(
            {f.name, source.at ? *source.at : f.at, process_value(f.value, source, changed)});
    }
    // The rebuilt fields are dropped here, since without a change they equal the node's own.
    if (!changed) {
        return in;
    }
    auto copy = std::make_shared<Node>();
    copy->type = node.type;
    copy->at = source.at ? *source.at : node.at;
    copy->fields = std::move(fields);
    count(copy->at, 1 + copy->fields.size());
    // Recorded for the world's own nodes alone, so that the destructor can carry what was noted on
    // a copy back to the node it was made from.
    if (source.proto == nullptr) {
        copiesOfWorld.emplace_back(copy, &node);
    }
    if (proto == nullptr) {
        return copy;
    }
    // The copy holds the processed values and the node those that were written; expand() needs
    // both.
    return expand(*proto, copy, node, source);
}

NodeRef ProtoExpansion::State::expand(const ProtoFile& proto, const NodeRef& instance,
                                      const Node& original, const Source& source) {
    // Compared by address, which works because a file is loaded into one ProtoFile. If A holds B
    // and B holds A, the third step finds A on the chain.
    for (const Link* link = source.chain; link != nullptr; link = link->outer) {
        if (link->proto == &proto) {
            fail(worldFile, instance->at,
                 "the PROTO " + proto.name + " holds itself: " + chain_text(source.chain, &proto) +
                     "; expected PROTOs that do not include themselves");
        }
    }
    // The world's own nodes have depth 0, so a chain may be deepestProtoNesting PROTOs long, and
    // the next one is refused.
    if (source.depth >= deepestProtoNesting) {
        fail(worldFile, instance->at,
             "PROTOs nested more than " + std::to_string(deepestProtoNesting) +
                 " deep: " + chain_text(source.chain, &proto));
    }
    ++instances;
    const Link link{&proto, source.chain};
    // Has no bindings, since the defaults processed with it stand outside the body. The source
    // used for the body adds them.
    Source inner;
    inner.scope = &proto.scope;
    inner.proto = &proto;
    // This is a place in the world even for an instance inside another PROTO, because process()
    // gave the copy the outer instance's position.
    inner.at = instance->at;
    inner.chain = &link;
    inner.depth = source.depth + 1;

    // The instance's values, in its own place's terms; a name the PROTO lacks is said.
    std::map<std::string, Value, std::less<>> bindings;
    // Goes over the fields as written rather than as processed, because their values still have
    // the positions at which they stand in their own file, which the message needs.
    for (const Field& given : original.fields) {
        const InterfaceField* declared = proto.field(given.name);
        const auto* text = std::get_if<std::string>(&given.value.data);
        const bool bound = text != nullptr && !text->empty() && (*text)[0] == isMark;
        if (declared == nullptr) {
            std::string names;
            std::vector<std::string_view> known;
            for (const InterfaceField& f : proto.fields) {
                names += (names.empty() ? "" : ", ") + f.name;
                known.push_back(f.name);
            }
            const auto nearest = nearest_name(given.name, known);
            say(instance->at.line, proto.name + "." + given.name,
                "is not a field of its PROTO (" + proto.path + ", whose fields are " +
                    (names.empty() ? "none" : names) + ")" +
                    (nearest ? "; did you mean " + std::string(*nearest) + "? It" : ": it") +
                    " is ignored");
            continue;
        }
        // A value an outer PROTO gives through IS was checked against that one's field.
        if (!bound && !fits(*declared->type, given.value)) {
            // Given 'source' and not 'inner', as the fault lies in the text that wrote the
            // instance, and the message has to name that file.
            refuse(source, given.value.at,
                   proto.name + "." + given.name + ": expected " + expected_text(*declared->type));
        }
    }
    // Goes over the PROTO's fields so that each has a binding afterwards: program() reads them
    // with at(), which throws for a missing one.
    for (const InterfaceField& f : proto.fields) {
        if (const Field* given = instance->field(f.name)) {
            bindings[f.name] = given->value;
        } else {
            bool ignored = false;
            // A default is expanded in the PROTO's own scope but stands at the instance's place.
            // The flag is not needed, as the result is bound whether it changed or not.
            bindings[f.name] = process_value(f.fallback, inner, ignored);
        }
    }

    if (proto.kind == ProtoFile::Body::plain) {
        // 'templated' stays false: faults in this body are those of its file, even when a template
        // wrote the instance.
        return process(proto.body, {.scope = &proto.scope,
                                    .bindings = &bindings,
                                    .proto = &proto,
                                    .at = instance->at,
                                    .chain = &link,
                                    .depth = inner.depth});
    }
    // A template inside this one's body has its own expand() with its own handler, so its failure
    // takes out the inner node and leaves this one standing.
    try {
        return body_of(proto, inner, bindings);
    } catch (const TemplateFailure& failure) {
        say(instance->at.line, proto.name,
            "is not modelled: " + failure.what + "; the node is left out, as if it were not there");
        return nullptr;
    }
}

// The JavaScript that writes the body: the template's text as statements that add it to
// the output, its code as it is, each on the line it has in the file, so that the
// engine's line numbers are the file's.
std::string ProtoExpansion::State::program(
    const ProtoFile& proto, const std::map<std::string, Value, std::less<>>& bindings) const {
    std::string code = "const fields = {";
    bool first = true;
    for (const InterfaceField& f : proto.fields) {
        code += first ? "" : ",";
        first = false;
        json_string(code, f.name);
        code += ":{\"value\":";
        // The value is the instance's, with the PROTO nodes in it expanded, while defaultValue is
        // the default as the interface has it.
        json_typed(code, *f.type, bindings.at(f.name));
        code += ",\"defaultValue\":";
        json_typed(code, *f.type, f.fallback);
        code += "}";
    }
    code += "}; const context = {";
    const auto absolute = [](const fs::path& p) {
        std::error_code error;
        // Should this fail, the path is used as it was given, so the template still gets a text.
        const fs::path a = fs::absolute(p, error);
        return (error ? p : a).lexically_normal().string();
    };
    const std::string_view templ = std::string_view(proto.text).substr(proto.templateFrom);
    std::error_code error;
    fs::path temporary = fs::temp_directory_path(error);
    if (error) {
        temporary = "/tmp";
    }
    const std::pair<const char*, std::string> entries[] = {
        {"world", absolute(worldFile)},
        {"proto", absolute(proto.path)},
        {"project_path", absolute(fs::path(worldFile).parent_path() / "..")},
        {"temporary_files_path", absolute(temporary) + "/"},
        {"os", "linux"},
        {"coordinate_system", frame},
    };
    first = true;
    for (const auto& [key, value] : entries) {
        code += first ? "" : ",";
        first = false;
        json_string(code, key);
        code += ":";
        json_string(code, value);
    }
    // The node's own number: only where the template reads the context, so that other
    // instances of the same fields share one evaluation.
    if (templ.find("context") != std::string_view::npos) {
        // The number differs between the instances of one read but comes out the same when an
        // unchanged world is read again, so the cache can still serve the later read.
        code += ",\"id\":" + std::to_string(instances);
    }
    code += "}; let __pucksimOut = '';";
    code.append(static_cast<std::size_t>(std::max(0, proto.templateAt.line - 1)), '\n');
    std::size_t i = 0;
    while (i < templ.size()) {
        const std::size_t open = templ.find("%<", i);
        // Without another '%<', open is npos: substr then stops at the end of the text, and the
        // loop ends after this last literal.
        const std::string_view literal = templ.substr(i, open - i);
        if (!literal.empty()) {
            // The literal's line ends go out as code, since those inside the string are escaped. A
            // literal with two of them moves the code after it down two lines, as in the file.
            code.append(static_cast<std::size_t>(std::count(literal.begin(), literal.end(), '\n')),
                        '\n');
            code += " __pucksimOut += ";
            json_string(code, literal);
            code += ";";
        }
        if (open == std::string_view::npos) {
            break;
        }
        const std::size_t close = templ.find(">%", open + 2);
        if (close == std::string_view::npos) {
            const int line =
                proto.templateAt.line +
                static_cast<int>(std::count(templ.begin(), templ.begin() + open, '\n'));
            throw TemplateFailure{"its template (" + proto.path + ", line " + std::to_string(line) +
                                  ") has a '%<' never closed by '>%'"};
        }
        // The search for '>%' began at open + 2, so close is at least that and the index lies
        // inside the text.
        if (templ[open + 2] == '=') {
            std::string_view expression = templ.substr(open + 3, close - open - 3);
            // '%<= size.x; >%' has to become String(( size.x)), because a semicolon within the
            // parentheses would be a syntax error.
            while (!expression.empty() && (blank(expression.back()) || expression.back() == ';')) {
                expression.remove_suffix(1);
            }
            code += " __pucksimOut += String((" + std::string(expression) + "));";
        } else {
            // Code goes in with its own line ends, so the line count carries on without padding.
            code += " " + std::string(templ.substr(open + 2, close - open - 2));
        }
        i = close + 2;
    }
    // The variable as last statement gives the program its value. The line end before it closes a
    // line comment that the last piece of code may end in.
    code += "\n__pucksimOut;\n";
    return code;
}

NodeRef ProtoExpansion::State::body_of(const ProtoFile& proto, const Source& inner,
                                       const std::map<std::string, Value, std::less<>>& bindings) {
    if (proto.kind == ProtoFile::Body::lua) {
        throw TemplateFailure{"its PROTO (" + proto.path +
                              ") has a Lua template (%{ ... }%), which is not evaluated"};
    }
    const std::string code = program(proto, bindings);
    // The program holds the field values and the context, so equal keys mean equal input. A path
    // cannot hold a null byte, which keeps the two parts apart.
    const std::string key = proto.path + '\0' + code;
    TemplateRun result;
    TemplateCache& cache = template_cache();
    bool cached = false;
    {
        // The run is copied while the lock is held, because another thread may clear the map right
        // after.
        const std::lock_guard lock(cache.mutex);
        if (const auto found = cache.runs.find(key); found != cache.runs.end()) {
            result = found->second;
            cached = true;
        }
    }
    if (!cached) {
        result = engine.run(code, proto.path, largestWorldFile, longestTemplateMs);
        // A failed run is kept like a good one. Without an engine nothing is kept, so that a later
        // read tries again.
        if (result.status != TemplateRun::no_engine) {
            const std::lock_guard lock(cache.mutex);
            // A full cache is emptied as a whole, which needs no record of what was used last. An
            // entry lost this way costs one more evaluation.
            if (cache.bytes + key.size() + result.text.size() > mostCachedBytes) {
                cache.runs.clear();
                cache.bytes = 0;
            }
            cache.bytes += key.size() + result.text.size();
            cache.runs.emplace(key, result);
        }
    }
    // Said after a cache hit too, so that a read gives the same warnings whether the template ran
    // now or earlier.
    for (const std::string& message : result.said) {
        say(inner.at->line, "", proto.name + "'s template (" + proto.path + ") says: " + message);
    }
    if (result.status == TemplateRun::no_engine) {
        throw TemplateFailure{"its PROTO (" + proto.path + ") has a JavaScript template, and " +
                              result.text};
    }
    if (result.status == TemplateRun::failed) {
        throw TemplateFailure{"its template (" + proto.path +
                              (result.line > 0 ? ", line " + std::to_string(result.line) : "") +
                              ") fails: " + result.text};
    }
    // What it wrote: '{' node '}', read as the list of a node, as a plain body is.
    const std::string& out = result.text;
    Lexer lexer(out);
    Lexeme l;
    if (!lexer.next(l) || l.kind != Lex::open_brace) {
        throw TemplateFailure{"its template (" + proto.path +
                              ") writes no body; expected '{' and a node such as Solid { }"};
    }
    const Lexeme open = l;
    // Leaves l at the '}' that matches the first '{'. What the template writes after it is cut off
    // below.
    for (int depth = 1; depth > 0;) {
        if (!lexer.next(l)) {
            throw TemplateFailure{"its template (" + proto.path +
                                  ") writes a body whose '{' is never closed"};
        }
        depth += l.kind == Lex::open_brace ? 1 : l.kind == Lex::close_brace ? -1 : 0;
    }
    // Taken from the output's start and not from its '{', so that offsets in 'text' and 'out'
    // agree, as mark_is_fields() needs.
    std::string text(out.substr(0, l.end));
    mark_is_fields(text, out, open.begin, l.end, open.at);
    text[open.begin] = '[';
    text[l.begin] = ']';
    const std::string shown = proto.path + " as its template writes it";
    SyntaxTree written;
    try {
        // An output '{ Solid { } }' is parsed as 'B{f[ Solid { } ]}'.
        written = parse_world_syntax(std::string(header) + "\nB{f" + text + "}", shown);
    } catch (const InputError& error) {
        // Line 2 of the text parsed is the output's first.
        std::string said = error.what();
        int line = 0;
        int column = 0;
        const std::string prefix = "world file '" + shown + "', line ";
        if (said.starts_with(prefix) &&
            std::sscanf(said.c_str() + prefix.size(), "%d, column %d", &line, &column) == 2) {
            // The search starts behind the prefix, so that a ': ' in the path is not taken for the
            // start of the message.
            said = said.substr(said.find(": ", prefix.size()) + 2);
        }
        throw TemplateFailure{
            "its template (" + proto.path + ") writes a body that cannot be read" +
            (line > 1 ? " (line " + std::to_string(line - 1) + " of what it writes)" : "") + ": " +
            said};
    }
    const auto& items = std::get<ValueList>(written.nodes.front()->fields.front().value.data);
    if (items.empty() || !std::holds_alternative<NodeRef>(items.front().data) ||
        !std::get<NodeRef>(items.front().data)) {
        throw TemplateFailure{"its template (" + proto.path +
                              ") writes a body without a node; expected one such as Solid { }"};
    }
    // The nodes are expanded like those of a plain body, in the PROTO's scope and with its
    // bindings, but 'templated' makes refuse() throw a TemplateFailure for a fault in them.
    Source source = inner;
    source.bindings = &bindings;
    source.templated = true;
    return process(std::get<NodeRef>(items.front().data), source);
}

// The whole expansion happens here, so an InputError leaves the constructor, and tree() just picks
// a result.
ProtoExpansion::ProtoExpansion(const SyntaxTree& parsed, std::string_view worldFile,
                               ProtoWarning warn)
    : state_(std::make_unique<State>(parsed, worldFile, std::move(warn))) {
    state_->run();
}

// Entries added to 'asked' on a copy would vanish with it, so they are appended to the node it was
// made from. The parsed tree must still exist at this point, and its own 'asked' lists are
// complete just after this has run.
ProtoExpansion::~ProtoExpansion() {
    if (noteFieldsAsked) {
        for (const auto& [copy, original] : state_->copiesOfWorld) {
            original->asked.insert(original->asked.end(), copy->asked.begin(), copy->asked.end());
        }
    }
}

// Refers to a tree of this object or to the one given to the constructor, so both have to stay
// alive while the result is used.
const SyntaxTree& ProtoExpansion::tree() const {
    return state_->treeChanged ? state_->expanded : state_->parsed;
}

}  // namespace pucksim
