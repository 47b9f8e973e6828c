/*
 * Turns the text of a world into a tree of nodes, or into a flat list of tokens with their places
 * in the bytes. The Tokenizer reads one token at each request; the TreeBuilder queues the few it
 * looks ahead at and descends from node to field to value and back to node. The header is checked
 * when the first token is asked for, so the version is known only after that. A USE shares the
 * node of the latest DEF before it, and a running count of items limits the whole. A malformed
 * text ends at its first fault in fail(), as an InputError with line and column.
 */
#include "world_syntax.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <sstream>

#include "input_text.hpp"
#include "pucksim/input_error.hpp"
#include "pucksim/world_tokens.hpp"
#include "stop_signal.hpp"

namespace pucksim {

// Throws on every call, so callers do not handle a return from it.
void fail(std::string_view fileName, Position at, const std::string& what) {
    std::ostringstream message;
    message << "world file '" << fileName << "', line " << at.line << ", column " << at.column
            << ": " << what;
    throw InputError(message.str());
}

namespace {

// The kinds the public tokens have, so that each token is handed out as it is read.
using TokenKind = WorldToken::Kind;

// The default kind is `end`, which is what read_token hands back untouched when the text is used
// up. `number` means something only for a token of kind number.
struct Token {
    TokenKind kind = TokenKind::end;
    std::string text;  // a string's text without quotes and escapes
    double number = 0.0;
    Position at;
    std::size_t begin = 0;  // its bytes in the text as given, byte-order mark and all
    std::size_t end = 0;
};

// A name longer than this is no node type, field or DEF name, and is refused before it
// can fill a message.
constexpr std::size_t longestWord = 128;

// Nine bytes are enough: "infinity" has eight, so the ninth tells a longer word from it, and a
// huge word is not lowered whole.
bool non_finite_word(std::string_view word) {
    std::string lower;
    for (const char c : word.substr(0, 9)) {
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower == "inf" || lower == "infinity" || lower == "nan";
}

std::string describe(const Token& token) {
    switch (token.kind) {
        case TokenKind::word:
            return excerpt(token.text);
        case TokenKind::number:
            return "the number " + excerpt(token.text);
        case TokenKind::string:
            return "the string " + excerpt(token.text);
        case TokenKind::openBrace:
            return "'{'";
        case TokenKind::closeBrace:
            return "'}'";
        case TokenKind::openBracket:
            return "'['";
        case TokenKind::closeBracket:
            return "']'";
        case TokenKind::end:
            break;
    }
    return "the end of the file";
}

bool word_start(char c) {
    // The cast matters: isalpha is undefined for a negative char, which a byte above 127 may be.
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool word_char(char c) {
    // The hyphen belongs to a word but cannot start one, so "E-puck" is a single name.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-';
}

// Tells from two characters whether a number begins: "-.5", ".5" and "+3" do, while "-x" does not
// and ends as an unexpected character. `i` must lie within the text.
bool number_start(std::string_view text, std::size_t i) {
    const char c = text[i];
    if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
        return true;
    }
    if (c == '.' || c == '-' || c == '+') {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        // A signed inf or nan is read as a number, to be refused as one.
        return std::isdigit(static_cast<unsigned char>(next)) != 0 ||
               (c != '.' && (next == '.' || std::strchr("iInN", next) != nullptr));
    }
    return false;
}

// Holds views of the text and of the file name, so both must outlive it.
class Tokenizer {
  public:
    // A byte-order mark before the header is skipped: editors write one, and show none.
    // A value alone has no header line.
    Tokenizer(std::string_view text, std::string_view fileName, bool header = true)
        : text_(text.starts_with(byteOrderMark) ? text.substr(byteOrderMark.size()) : text),
          fileName_(fileName),
          skipped_(text.size() - text_.size()),
          headerRead_(!header) {}

    // The version word of the header line.
    const std::string& version() const { return version_; }

    // The tokens one by one, as the parser asks for them, so that no more than the tree
    // is held; after the last, the end token again and again.
    Token next() {
        // Asked at each token, so that a stop signal also ends the reading of a long text.
        stop_if_asked();
        if (!headerRead_) {
            header();
            headerRead_ = true;
        }
        skip_blanks();
        Token token = read_token();
        // Taken right after the token, before any blanks that follow. With a byte-order mark of
        // three bytes, a token at byte 0 of text_ begins at 3 in the text as given.
        token.end = skipped_ + i_;
        return token;
    }

  private:
    Token read_token() {
        Token token;
        token.at = here_;
        token.begin = skipped_ + i_;
        // Nothing is advanced here, which is why further calls give the end token again.
        if (i_ >= text_.size()) {
            return token;
        }
        const char c = text_[i_];
        if (c == '{' || c == '}' || c == '[' || c == ']') {
            token.kind = c == '{'   ? TokenKind::openBrace
                         : c == '}' ? TokenKind::closeBrace
                         : c == '[' ? TokenKind::openBracket
                                    : TokenKind::closeBracket;
            token.text = std::string(1, c);
            advance();
        } else if (c == '"') {
            token.kind = TokenKind::string;
            token.text = string_literal();
        } else if (number_start(text_, i_)) {
            token.kind = TokenKind::number;
            // number() also writes the spelling into token.text, for messages and for
            // world_tokens.
            token.number = number(token.text);
        } else if (word_start(c)) {
            token.kind = TokenKind::word;
            std::size_t end = i_;
            while (end < text_.size() && word_char(text_[end])) {
                ++end;
            }
            token.text = std::string(text_.substr(i_, end - i_));
            // Checked before anything is advanced, so the message points at the start of the name.
            if (token.text.size() > longestWord) {
                fail(fileName_, here_,
                     "the name " + excerpt(token.text) + " is longer than the limit of " +
                         std::to_string(longestWord) + " bytes for a name");
            }
            while (i_ < end) {
                advance();
            }
        } else if (text_.substr(i_).starts_with(byteOrderMark)) {
            fail(fileName_, here_,
                 "a byte-order mark (\\xef\\xbb\\xbf) within the file; expected one at "
                 "most, before the header line");
        } else {
            fail(fileName_, here_,
                 std::string("unexpected character '") + printable(std::string_view(&c, 1)) +
                     "'; expected a node, a field name or a value");
        }
        return token;
    }

    // The one place that moves i_ and here_, which keeps offset and position in step. The column
    // counts bytes, so a letter of two bytes in UTF-8 moves it by two. There must be a byte left
    // to pass.
    void advance() {
        if (text_[i_] == '\n') {
            ++here_.line;
            here_.column = 1;
        } else {
            ++here_.column;
        }
        ++i_;
    }

    // Checks the header without passing it: i_ stays at 0, and skip_blanks then drops the line as
    // a comment, since it starts with '#'.
    void header() {
        constexpr std::string_view expected = "#VRML_SIM ";
        if (text_.substr(0, expected.size()) != expected) {
            fail(fileName_, here_,
                 "expected the header line '#VRML_SIM R2023b utf8' (a world file starts "
                 "with it)");
        }
        // In "#VRML_SIM R2023b utf8" the blank is found at 16, and 16 - 10 gives the six bytes
        // "R2023b". With no blank, `end` is npos and substr cuts the count to what is left. The
        // word after the version is not checked.
        const std::size_t end = text_.find_first_of(" \t\r\n", expected.size());
        version_ = std::string(text_.substr(expected.size(), end - expected.size()));
    }

    // Commas are blanks too, so "1, 2" and "1 2" give the same tokens. A '#' in a string never
    // gets here, as string_literal takes the string whole.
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
        // Kept for the error: an unclosed string is reported at its opening quote, not at the end
        // of the file where it is noticed.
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

    double number(std::string& spelling) {
        const Position start = here_;
        std::size_t end = i_;
        // Takes letters and signs along as well, so that "1e-5" stays whole, and "12abc" is judged
        // as one spelling instead of being split into a number and a name.
        while (end < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[end])) != 0 || text_[end] == '.' ||
                text_[end] == '-' || text_[end] == '+')) {
            ++end;
        }
        spelling = std::string(text_.substr(i_, end - i_));
        const ParsedNumber parsed = parse_number(spelling);
        if (parsed.status == ParsedNumber::not_a_number) {
            fail(fileName_, start, excerpt(spelling) + " is not a number; expected a number");
        }
        if (parsed.status == ParsedNumber::out_of_range) {
            fail(fileName_, start,
                 "the number " + excerpt(spelling) +
                     " is out of range, beyond the largest double; expected a finite number");
        }
        // Catches the signed inf and nan that number_start lets through.
        if (!std::isfinite(parsed.value)) {
            fail(fileName_, start,
                 excerpt(spelling) + " is not a finite number; expected a finite number");
        }
        const double value = parsed.value;
        while (i_ < end) {
            advance();
        }
        return value;
    }

    // Must stay declared before skipped_, whose initialiser reads text_.size(): members are
    // initialised in the order of their declaration.
    std::string_view text_;
    std::string_view fileName_;
    std::size_t skipped_ = 0;  // the byte-order mark's bytes before text_
    std::size_t i_ = 0;
    Position here_;
    std::string version_;
    // Starts as true for a value alone, so that no header is asked of it.
    bool headerRead_ = false;
};

// The tokens as a tree of nodes, every node checked as it is built.
class TreeBuilder {
  public:
    TreeBuilder(Tokenizer& tokens, std::string_view fileName)
        : tokens_(tokens), fileName_(fileName) {}

    SyntaxTree run() {
        SyntaxTree file;
        // The first peek also has the header checked, so an empty file fails there and does not
        // give an empty tree.
        while (peek().kind != TokenKind::end) {
            const Token& token = peek();
            if (is_word(token, "EXTERNPROTO") || is_word(token, "IMPORTABLE")) {
                file.externProtos.push_back(externproto());
            } else if (is_word(token, "PROTO")) {
                skip_proto();
            } else {
                auto node = node_statement("a node such as 'WorldInfo { ... }'");
                // A NULL at the top level is dropped. A USE there adds the same node a second
                // time.
                if (node) {
                    file.nodes.push_back(std::move(node));
                }
            }
        }
        return file;
    }

  private:
    // Bounds the recursion. The depth grows by two for each node within a node, once in value()
    // and once in item(), so 101 nodes may stand one inside another and the next is refused.
    static constexpr int maxDepth = 200;
    // Each node and value takes some hundred bytes, so this bounds what a world of many
    // small items (`A{}` after `A{}`) takes, far above any world of e-pucks; numbers in a
    // row are one value, so a mesh's long lists are not held to it.
    static constexpr std::size_t mostItems = 250'000;

    void count_item(Position at, std::size_t count = 1) {
        // The limit itself is still allowed. A weight is a part of an earlier total, so neither
        // term exceeds the limit and the sum cannot overflow.
        items_ += count;
        if (items_ > mostItems) {
            fail(fileName_, at,
                 "more than " + std::to_string(mostItems) +
                     " nodes and values in the world, beyond the limit that bounds the memory "
                     "a world takes");
        }
    }

    static bool is_word(const Token& token, std::string_view word) {
        return token.kind == TokenKind::word && token.text == word;
    }

    // A reference that stays good until that token is taken.
    const Token& peek(std::size_t ahead = 0) {
        // Reads no further than asked. Beyond the end of the text it queues more end tokens, so
        // looking one ahead is possible there too.
        while (ahead_.size() <= ahead) {
            ahead_.push_back(tokens_.next());
        }
        return ahead_[ahead];
    }

    // The token is moved out and its place in the queue goes, so a reference from an earlier
    // peek() to it must not be used afterwards.
    Token take() {
        peek();
        Token token = std::move(ahead_.front());
        ahead_.pop_front();
        return token;
    }

    // Reports the next token without taking it, so it must be called while the offending token
    // still waits.
    [[noreturn]] void expected(const std::string& what) {
        fail(fileName_, peek().at, "expected " + what + ", found " + describe(peek()));
    }

    void expect(TokenKind kind, const std::string& what) {
        if (peek().kind != kind) {
            expected(what);
        }
        take();
    }

    // Called with EXTERNPROTO or IMPORTABLE waiting. The declaration's position is that of the
    // quoted path, not of the keyword.
    ProtoDeclaration externproto() {
        if (is_word(peek(), "IMPORTABLE")) {
            take();
            if (!is_word(peek(), "EXTERNPROTO")) {
                expected("'EXTERNPROTO' after 'IMPORTABLE'");
            }
        }
        take();
        if (peek().kind != TokenKind::string) {
            expected("the quoted path or URL of a PROTO after 'EXTERNPROTO'");
        }
        const Token url = take();
        return {url.text, url.at};
    }

    // PROTO definitions are not interpreted: skip the name, interface and body.
    void skip_proto() {
        take();
        expect(TokenKind::word, "the name of the PROTO");
        skip_balanced(TokenKind::openBracket, TokenKind::closeBracket, "'[' opening its interface");
        skip_balanced(TokenKind::openBrace, TokenKind::closeBrace, "'{' opening its body");
    }

    // Counts one kind of bracket and ignores the other: "[ a [ b ] c ]" goes 1, 2, 1, 0 and stops.
    // Brackets in strings and comments do not count, since the tokenizer has already dealt with
    // those.
    void skip_balanced(TokenKind open, TokenKind close, const std::string& what) {
        if (peek().kind != open) {
            expected(what);
        }
        const Position start = peek().at;
        int depth = 0;
        do {
            const Token& token = take();
            // The end token repeats for ever, so without this test an unclosed bracket would never
            // end the loop.
            if (token.kind == TokenKind::end) {
                fail(fileName_, start, "this bracket is never closed");
            }
            depth += token.kind == open ? 1 : token.kind == close ? -1 : 0;
        } while (depth > 0);
    }

    // [DEF name] Type { fields } | USE name | NULL. Returns null for NULL.
    std::shared_ptr<const Node> node_statement(const std::string& what, int depth = 0) {
        // Comes first, so a NULL or a USE too deep is refused as well.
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
            // The reference prolongs the life of the token that take() returns, so the name stays
            // usable below.
            const Token& name = take();
            const auto found = defs_.find(name.text);
            if (found == defs_.end()) {
                fail(fileName_, name.at,
                     "USE " + name.text + ": no node was defined with DEF " + name.text +
                         " before; expected the name of an earlier DEF");
            }
            // A USE is read as a copy of its node, so it counts as all that node holds:
            // DEFs of USEs nested ten to a level would otherwise grow unseen.
            count_item(name.at, found->second.weight);
            return found->second.node;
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
        // What items_ grows by from here to the closing brace is the node's weight.
        const std::size_t before = items_;
        count_item(peek().at);
        auto node = std::make_shared<Node>();
        // The place of the type's name, also where a DEF stands before it.
        node->at = peek().at;
        node->type = take().text;
        expect(TokenKind::openBrace, "'{' after the node type " + node->type);
        // Ends at the end of the file too: the end token is no word, so expected() throws.
        while (peek().kind != TokenKind::closeBrace) {
            if (peek().kind != TokenKind::word) {
                expected("a field name of " + node->type + " or '}'");
            }
            Field field;
            field.at = peek().at;
            field.name = take().text;
            field.value = value(node->type + "." + field.name, depth);
            // A field given twice is kept twice, in the order of the file.
            node->fields.push_back(std::move(field));
        }
        take();
        if (defName) {
            // Entered only once the node is closed, so a USE within it cannot mean the node itself
            // and the tree has no cycles. A later DEF of the name replaces the entry, while
            // earlier USEs keep their node. In `DEF A X { f Y { } }` the two nodes give a weight
            // of 2, and each USE A adds 2 more.
            defs_[*defName] = {node, items_ - before};
        }
        return node;
    }

    // A type name is told from a stray word by the brace after it, which is why a second token is
    // looked at.
    bool node_ahead() {
        const Token& token = peek();
        return is_word(token, "DEF") || is_word(token, "USE") || is_word(token, "NULL") ||
               (token.kind == TokenKind::word && peek(1).kind == TokenKind::openBrace);
    }

    // A field's value, bracketed or not. Numbers in a row are one item: `[ 1 2 3 ]` is a list of
    // one item with three numbers, `[ "a" "b" ]` a list of two, and `[ ]` an empty list. A list
    // within a list is refused, as item() takes no bracket.
    Value value(const std::string& fieldName, int depth) {
        Value result;
        result.at = peek().at;
        const Token& token = peek();
        if (token.kind == TokenKind::openBracket) {
            take();
            ValueList items;
            while (peek().kind != TokenKind::closeBracket) {
                if (peek().kind == TokenKind::end) {
                    expected("']' closing the list of " + fieldName);
                }
                items.push_back(item(fieldName, depth + 1));
            }
            take();
            result.data = std::move(items);
        } else {
            result = item(fieldName, depth + 1);
        }
        return result;
    }

    Value item(const std::string& fieldName, int depth) {
        Value result;
        result.at = peek().at;
        if (!node_ahead()) {
            count_item(result.at);  // a node counts itself
        }
        const Token& token = peek();
        if (token.kind == TokenKind::number) {
            std::vector<double> numbers;
            // Goes on to the first token that is no number, so how many numbers a field should
            // have is not checked here.
            while (peek().kind == TokenKind::number) {
                numbers.push_back(take().number);
            }
            // Without this, the nan of `1 nan 2` would be taken for the name of the next field,
            // and the error would speak of that.
            if (peek().kind == TokenKind::word && non_finite_word(peek().text)) {
                fail(fileName_, peek().at,
                     excerpt(peek().text) + " is not a finite number; expected a finite number");
            }
            result.data = std::move(numbers);
        } else if (token.kind == TokenKind::string) {
            result.data = std::string(take().text);
        } else if (is_word(token, "TRUE") || is_word(token, "FALSE")) {
            result.data = take().text == "TRUE";
        } else if (node_ahead()) {
            // NULL leaves a null pointer as the value, which whoever reads the tree has to test
            // for.
            result.data = node_statement("a node", depth + 1);
        } else if (token.kind == TokenKind::word && non_finite_word(token.text)) {
            fail(fileName_, token.at,
                 excerpt(token.text) + " is not a finite number; expected a value of " + fieldName +
                     " (a finite number, a string, TRUE, FALSE, a node or [ ... ])");
        } else {
            expected("a value of " + fieldName +
                     " (a number, a string, TRUE, FALSE, a node or [ ... ])");
        }
        return result;
    }

    Tokenizer& tokens_;
    // A deque, because adding at its back leaves references to its elements valid: node_ahead()
    // still uses the first token after peek(1) may have queued a second. A vector could move them.
    std::deque<Token> ahead_;
    std::string_view fileName_;
    // Runs over the whole file and is never lowered.
    std::size_t items_ = 0;
    // A DEF node, and the items it holds with its USEs read as copies.
    struct Defined {
        std::shared_ptr<const Node> node;
        std::size_t weight = 0;
    };
    std::map<std::string, Defined> defs_;
};

}  // namespace

SyntaxTree parse_world_syntax(std::string_view text, std::string_view fileName) {
    Tokenizer tokenizer(text, fileName);
    SyntaxTree tree = TreeBuilder(tokenizer, fileName).run();
    // Only after run(): the version is empty until the first token has been asked for.
    tree.version = tokenizer.version();
    return tree;
}

// The list closes with the end token, so it is never empty. Blanks and comments give no token and
// show only as gaps between one token's end and the next one's begin.
std::vector<WorldToken> world_tokens(std::string_view text, std::string_view fileName,
                                     WorldText kind) {
    Tokenizer tokenizer(text, fileName, kind == WorldText::file);
    std::vector<WorldToken> tokens;
    while (true) {
        Token token = tokenizer.next();
        // Only the text is moved out; the kind is still good for the test below.
        tokens.push_back({token.kind, std::move(token.text), token.begin, token.end, token.at.line,
                          token.at.column});
        if (token.kind == TokenKind::end) {
            return tokens;
        }
    }
}

}  // namespace pucksim
