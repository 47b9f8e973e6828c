// The world's tokens handed out with the bytes each takes: what an editor of the text
// replaces is what the reader read there.
#include "pucksim/world_tokens.hpp"

#include <gtest/gtest.h>

#include <string>

#include "pucksim/input_error.hpp"

namespace {

using pucksim::WorldText;
using pucksim::WorldToken;
using Kind = WorldToken::Kind;

// Each token as "kind:spelling@line:column", its spelling the bytes it takes in the text.
std::string shown(std::string_view text, WorldText kind = WorldText::file) {
    std::string out;
    for (const auto& t : pucksim::world_tokens(text, "w.wbt", kind)) {
        const char* names[] = {"word", "number", "string", "{", "}", "[", "]", "end"};
        out += std::string(out.empty() ? "" : " ") + names[static_cast<int>(t.kind)] + ":" +
               std::string(text.substr(t.begin, t.end - t.begin)) + "@" + std::to_string(t.line) +
               ":" + std::to_string(t.column);
    }
    return out;
}

TEST(WorldTokens, EachTakesTheBytesTheReaderReadsAsIt) {
    const struct {
        const char* text;
        WorldText kind;
        const char* tokens;
    } cases[] = {
        {"#VRML_SIM R2023b utf8\nA { x 1 }", WorldText::file,
         "word:A@2:1 {:{@2:3 word:x@2:5 number:1@2:7 }:}@2:9 end:@2:10"},
        // The byte-order mark counts in the offsets, not in the columns.
        {"\xef\xbb\xbf#VRML_SIM R2023b utf8\nB{}", WorldText::file,
         "word:B@2:1 {:{@2:2 }:}@2:3 end:@2:4"},
        // Commas and comments apart; a string's escaped quote inside it; a signed number.
        {"[ -1.5e-3, +2 ] # note\n\"a \\\" b\" my-name", WorldText::value,
         "[:[@1:1 number:-1.5e-3@1:3 number:+2@1:12 ]:]@1:15 string:\"a \\\" b\"@2:1 "
         "word:my-name@2:10 end:@2:17"},
        {"", WorldText::value, "end:@1:1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown(c.text, c.kind), c.tokens) << c.text;
    }
}

TEST(WorldTokens, WhatTheReaderRefusesIsRefusedHereWithItsPlace) {
    const struct {
        const char* text;
        WorldText kind;
        const char* said;
    } cases[] = {
        {"A { }", WorldText::file, "line 1, column 1: expected the header line"},
        {"x \"open", WorldText::value, "line 1, column 3: a string that is never closed"},
        {"1 -inf", WorldText::value, "line 1, column 3: '-inf' is not a finite number"},
        {"a\n  $", WorldText::value, "line 2, column 3: unexpected character '$'"},
    };
    for (const auto& c : cases) {
        try {
            pucksim::world_tokens(c.text, "w.wbt", c.kind);
            ADD_FAILURE() << c.text << ": taken";
        } catch (const pucksim::InputError& error) {
            EXPECT_NE(std::string(error.what()).find(c.said), std::string::npos) << error.what();
        }
    }
}

}  // namespace
