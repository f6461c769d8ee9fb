// Text markup: Greek names to glyph escapes, scripts to style-code brackets,
// the byte sequences they produce, and the bounds that keep malformed or
// oversized input inside its buffer.
#include "text/markup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The encoded bytes of a marked-up copy of `text` (terminator excluded), in a
// buffer of `capacity` bytes.
std::vector<unsigned char> marked(const char* text, int levels = -1, size_t capacity = 256) {
    std::vector<char> buffer(capacity, '\x7f');
    std::strncpy(buffer.data(), text, capacity - 1);
    buffer[capacity - 1] = 0;
    markup_text(buffer.data(), capacity, levels);
    const char* start = buffer.data();
    return std::vector<unsigned char>(start, encoded_end(start));
}

using Bytes = std::vector<unsigned char>;

// Style code 5, 2, size, shift, little-endian.
Bytes code(int size, int shift) {
    return {5, 2, (unsigned char)(size & 255), (unsigned char)(size >> 8), (unsigned char)(shift & 255),
            (unsigned char)((shift >> 8) & 255)};
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(Markup, ScriptsBecomeStyleCodeBrackets) {
    struct Case {
        const char* text;
        Bytes expected;
    } cases[] = {
        {"x^2", {'x', 5, 2, 179, 0, 38, 0, '2', 5, 2, 0, 1, 0, 0}},
        {"x_{ab}", join({{'x'}, code(179, -115), {'a', 'b'}, code(256, 0)})},
        {"m^3s", join({{'m'}, code(179, 38), {'3'}, code(256, 0), {'s'}})},
        {"B_infty", join({{'B'}, code(179, -115), {'i', 'n', 'f', 't', 'y'}, code(256, 0)})},
        {"x^12y", join({{'x'}, code(179, 38), {'1', '2'}, code(256, 0), {'y'}})},
        {"a^-", join({{'a'}, code(179, 38), {'-'}, code(256, 0)})},
        // Two scripts at the same level; the scripted bytes are not scanned again.
        {"x^2^3", join({{'x'}, code(179, 38), {'2'}, code(256, 0), code(179, 38), {'3'}, code(256, 0)})},
        // A script of Greek escapes takes the whole run of escapes.
        {"x^alphabeta", join({{'x'}, code(179, 38), {2, 1, 0, 2, 1, 1}, code(256, 0)})},
    };
    for (const Case& c : cases) EXPECT_EQ(marked(c.text), c.expected) << c.text;
}

TEST(Markup, NestedGroupsFollowTheLevels) {
    // Unlimited: the inner superscript is at size 138, shift +71, and returns to 179, +38.
    EXPECT_EQ(marked("x^{a^b}"),
              join({{'x'}, code(179, 38), {'a'}, code(138, 71), {'b'}, code(179, 38), code(256, 0)}));
    // Inside a subscript group the inner superscript is raised from the lowered
    // baseline: trunc(-115 + 0.3 x 179 - 0.5 x (179 - 138)) = trunc(-81.8) = -81.
    EXPECT_EQ(marked("x_{a^b}"),
              join({{'x'}, code(179, -115), {'a'}, code(138, -81), {'b'}, code(179, -115), code(256, 0)}));
    // Level 1: the group's contents stay plain text.
    EXPECT_EQ(marked("x^{a^b}", 1), join({{'x'}, code(179, 38), {'a', '^', 'b'}, code(256, 0)}));
    // Level 0: nothing is processed.
    EXPECT_EQ(marked("x^{a^b}", 0), Bytes({'x', '^', '{', 'a', '^', 'b', '}'}));
}

TEST(Markup, GreekNamesBecomeGlyphEscapes) {
    struct Case {
        const char* text;
        Bytes expected;
    } cases[] = {
        {"alpha", {2, 1, 0}},
        {"Alpha", {2, 1, 24}},
        {"ALPHA", {2, 1, 24}},
        {"omega", {2, 1, 23}},
        {"Omega", {2, 1, 47}},
        {"theta", {2, 1, 7}},                     // whole, not t + "eta"
        {"spin", {'s', 2, 1, 15, 'n'}},           // names are found inside words
        {"Beta decay", {2, 1, 25, ' ', 'd', 'e', 'c', 'a', 'y'}},
        {"varphi", {2, 1, 51}},                   // 307
        {"vardelta", {2, 1, 48}},                 // 304
        {"mu", {2, 1, 11}},
        {"omicron", {2, 1, 14}},
    };
    for (const Case& c : cases) EXPECT_EQ(marked(c.text), c.expected) << c.text;
    EXPECT_EQ(marked("mu").size(), 3u);       // two letters grow by one byte
    EXPECT_EQ(marked("omicron").size(), 3u);  // seven letters shrink by four
}

TEST(Markup, PlainTextIsLeftUnchanged) {
    const char* text = "Rin = 0.25 m {x} 42% done! (J, Z)";
    EXPECT_EQ(marked(text), Bytes(text, text + std::strlen(text)));
}

TEST(Markup, EncodedEndStepsOverSequences) {
    const char alpha_x[] = {2, 1, 0, 'x', 0};
    EXPECT_EQ(encoded_end(alpha_x), alpha_x + 4);
    const char sized[] = {'a', 5, 2, 0, 1, 0, 0, 'b', 0};
    EXPECT_EQ(encoded_end(sized), sized + 8);
    const char cut[] = {'a', 2, 0};  // escape cut off by the terminator
    EXPECT_EQ(encoded_end(cut), cut + 2);
    EXPECT_EQ(encoded_end(""), encoded_end("") + 0);
}

// Markup at the end of the text, unclosed groups and full buffers stay inside
// the buffer (AddressSanitizer checks every access: the buffers are exact-size).
TEST(Markup, MalformedAndOversizedInputStaysInItsBuffer) {
    EXPECT_EQ(marked("x^"), Bytes({'x', '^'}));
    EXPECT_EQ(marked("x_"), Bytes({'x', '_'}));
    // An unclosed group stays plain; scripts after it are still found.
    EXPECT_EQ(marked("x^{ab"), Bytes({'x', '^', '{', 'a', 'b'}));
    EXPECT_EQ(marked("{x^2"), join({{'{', 'x'}, code(179, 38), {'2'}, code(256, 0)}));

    // Exactly enough room for one script (3 + 11 + 1 bytes), not for two.
    EXPECT_EQ(marked("x^2", -1, 15).size(), 14u);
    EXPECT_EQ(marked("x^2", -1, 14), Bytes({'x', '^', '2'}));
    EXPECT_EQ(marked("a^2b^3", -1, 18), join({{'a'}, code(179, 38), {'2'}, code(256, 0), {'b', '^', '3'}}));
    // A two-letter name that cannot grow stays as letters; a long one still shrinks.
    EXPECT_EQ(marked("mu", -1, 3), Bytes({'m', 'u'}));
    EXPECT_EQ(marked("pi alpha", -1, 9), Bytes({'p', 'i', ' ', 2, 1, 0}));

    // A group with many scripts grows far beyond twice its length: it must still fit.
    std::string many = "x^{";
    for (int i = 0; i < 60; ++i) many += "a^b";
    many += "}";
    Bytes big = marked(many.c_str(), -1, 4096);
    EXPECT_EQ(big.size(), many.size() + 9 + 60 * 11);
    // With room for the group's codes and 17 of its scripts, 17 are processed.
    Bytes bounded = marked(many.c_str(), -1, many.size() + 200);
    EXPECT_EQ(bounded.size(), many.size() + 9 + 17 * 11);

    // Text without a terminator inside the buffer is cut at its last byte.
    std::vector<char> unterminated(8, 'a');
    markup_text(unterminated.data(), unterminated.size(), -1);
    EXPECT_EQ(std::strlen(unterminated.data()), 7u);
    // An escape cut short by the end of the buffer is dropped.
    char cut[4] = {'a', 'b', 2, 1};
    markup_text(cut, sizeof cut, -1);
    EXPECT_STREQ(cut, "ab");

    // Deep nesting is bounded: no stack exhaustion, and the result is complete encoded text.
    std::string deep = "x";
    for (int i = 0; i < 5000; ++i) deep += "^{";
    deep += "y";
    for (int i = 0; i < 5000; ++i) deep += "}";
    std::vector<char> buffer(deep.begin(), deep.end());
    buffer.resize(deep.size() + 100000, 0);
    markup_text(buffer.data(), buffer.size(), -1);
    EXPECT_LT(size_t(encoded_end(buffer.data()) - buffer.data()), buffer.size());
}

}  // namespace
