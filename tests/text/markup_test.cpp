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

// Style code 5, 2, then size and shift as 14-bit fields, each in two data bytes
// of 7 bits with bit 7 set, low bits first.
Bytes code(int size, int shift) {
    unsigned s = unsigned(shift) & 0x3FFF;
    return {5, 2, (unsigned char)(0x80 | (size & 127)), (unsigned char)(0x80 | (size >> 7)),
            (unsigned char)(0x80 | (s & 127)), (unsigned char)(0x80 | (s >> 7))};
}

// Glyph escape 2, then the glyph in two data bytes as above.
Bytes escape(int glyph) {
    return {2, (unsigned char)(0x80 | (glyph & 127)), (unsigned char)(0x80 | (glyph >> 7))};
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
        // Worked by hand: 179 = 0x33 + 1 x 128, 38 = 0x26, 256 = 0 + 2 x 128.
        {"x^2", {'x', 5, 2, 0xB3, 0x81, 0xA6, 0x80, '2', 5, 2, 0x80, 0x82, 0x80, 0x80}},
        // -115 as 14 bits is 16269 = 0x0D + 127 x 128.
        {"x_2", {'x', 5, 2, 0xB3, 0x81, 0x8D, 0xFF, '2', 5, 2, 0x80, 0x82, 0x80, 0x80}},
        {"x_{ab}", join({{'x'}, code(179, -115), {'a', 'b'}, code(256, 0)})},
        {"m^3s", join({{'m'}, code(179, 38), {'3'}, code(256, 0), {'s'}})},
        {"B_infty", join({{'B'}, code(179, -115), {'i', 'n', 'f', 't', 'y'}, code(256, 0)})},
        {"x^12y", join({{'x'}, code(179, 38), {'1', '2'}, code(256, 0), {'y'}})},
        {"a^-", join({{'a'}, code(179, 38), {'-'}, code(256, 0)})},
        // Two scripts at the same level; the scripted bytes are not scanned again.
        {"x^2^3", join({{'x'}, code(179, 38), {'2'}, code(256, 0), code(179, 38), {'3'}, code(256, 0)})},
        // A script of Greek escapes takes the whole run of escapes.
        {"x^alphabeta", join({{'x'}, code(179, 38), escape(256), escape(257), code(256, 0)})},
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
        {"alpha", {2, 0x80, 0x82}},               // 256 = 0 + 2 x 128, worked by hand
        {"Alpha", escape(280)},
        {"ALPHA", escape(280)},
        {"omega", escape(279)},
        {"Omega", escape(303)},
        {"theta", escape(263)},                   // whole, not t + "eta"
        {"spin", join({{'s'}, escape(271), {'n'}})},  // names are found inside words
        {"Beta decay", join({escape(281), {' ', 'd', 'e', 'c', 'a', 'y'}})},
        {"varphi", escape(307)},
        {"vardelta", escape(304)},
        {"mu", escape(267)},
        {"omicron", escape(270)},
    };
    for (const Case& c : cases) EXPECT_EQ(marked(c.text), c.expected) << c.text;
    EXPECT_EQ(marked("mu").size(), 3u);       // two letters grow by one byte
    EXPECT_EQ(marked("omicron").size(), 3u);  // seven letters shrink by four
}

TEST(Markup, PlainTextIsLeftUnchanged) {
    const char* text = "Rin = 0.25 m {x} 42% done! (J, Z)";
    EXPECT_EQ(marked(text), Bytes(text, text + std::strlen(text)));
}

TEST(Markup, EncodedEndIsTheFirstZeroByte) {
    const char alpha_x[] = {2, char(0x80), char(0x82), 'x', 0};
    EXPECT_EQ(encoded_end(alpha_x), alpha_x + 4);
    const char sized[] = {'a', 5, 2, char(0x80), char(0x82), char(0x80), char(0x80), 'b', 0};
    EXPECT_EQ(encoded_end(sized), sized + 8);
    const char cut[] = {'a', 2, 0};  // escape cut off by the terminator
    EXPECT_EQ(encoded_end(cut), cut + 2);
    // A 0 where data would be is the terminator, never data.
    const char zero_data[] = {'a', 5, 2, 0, 1, 0, 0, 'b', 0};
    EXPECT_EQ(encoded_end(zero_data), zero_data + 3);
    EXPECT_EQ(encoded_end(""), encoded_end("") + 0);
    EXPECT_EQ(encoded_end(static_cast<const char*>(nullptr)), nullptr);
}

// Every value a sequence can hold comes back from its bytes, none of which is 0;
// values outside the ranges are saturated.
TEST(Markup, SequenceFieldsRoundTripWithoutZeroBytes) {
    auto no_zero = [](const char* bytes, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (bytes[i] == 0) return false;
        return true;
    };
    struct SizeCase { int size, shift, size_back, shift_back; } size_cases[] = {
        {256, 0, 256, 0}, {179, 38, 179, 38}, {179, -115, 179, -115}, {0, 0, 0, 0},
        {MAX_STYLE_SIZE, MAX_STYLE_SHIFT, MAX_STYLE_SIZE, MAX_STYLE_SHIFT},
        {1, MIN_STYLE_SHIFT, 1, MIN_STYLE_SHIFT}, {127, -1, 127, -1}, {128, 127, 128, 127},
        {20000, 30000, MAX_STYLE_SIZE, MAX_STYLE_SHIFT}, {-5, -30000, 0, MIN_STYLE_SHIFT},
    };
    for (const SizeCase& c : size_cases) {
        char out[STYLE_CODE_BYTES + 1] = {};
        write_size_code(out, c.size, c.shift);
        EXPECT_TRUE(no_zero(out, STYLE_CODE_BYTES)) << c.size << " " << c.shift;
        EXPECT_EQ(complete_sequence_length(out), STYLE_CODE_BYTES);
        int size = -1, shift = -1;
        read_size_code(out + 2, &size, &shift);
        EXPECT_EQ(size, c.size_back) << c.size;
        EXPECT_EQ(shift, c.shift_back) << c.shift;
    }
    const int pen_limit = (1 << 27) - 1;
    struct PenCase { int x, back; } pen_cases[] = {
        {0, 0}, {1, 1}, {-1, -1}, {1151, 1151}, {-40000, -40000}, {pen_limit, pen_limit},
        {-pen_limit - 1, -pen_limit - 1}, {INT32_MAX, pen_limit}, {INT32_MIN, -pen_limit - 1},
    };
    for (const PenCase& c : pen_cases) {
        char out[STYLE_CODE_BYTES + 1] = {};
        write_pen_x_code(out, c.x);
        EXPECT_TRUE(no_zero(out, STYLE_CODE_BYTES)) << c.x;
        EXPECT_EQ(out[1], char(STYLE_KIND_PEN_X));
        EXPECT_EQ(read_pen_x_code(out + 2), c.back) << c.x;
    }
    struct GlyphCase { int g, back; } glyph_cases[] = {
        {0, 0}, {127, 127}, {128, 128}, {256, 256}, {308, 308}, {511, 511}, {16383, 16383}, {-3, 0}, {99999, 16383},
    };
    for (const GlyphCase& c : glyph_cases) {
        char out[GLYPH_ESCAPE_BYTES + 1] = {};
        write_glyph_escape(out, c.g);
        EXPECT_TRUE(no_zero(out, GLYPH_ESCAPE_BYTES)) << c.g;
        EXPECT_EQ(complete_sequence_length(out), GLYPH_ESCAPE_BYTES);
        EXPECT_EQ(read_glyph_escape(out + 1), c.back) << c.g;
    }
    // Data bytes are read without their top bit: any non-zero byte is data.
    const char loose[] = {0x01, 0x05};
    EXPECT_EQ(read_glyph_escape(loose), 1 + 5 * 128);
}

// Where the terminator falls inside a sequence, the sequence is not complete.
TEST(Markup, CompleteSequenceLengthStopsAtTheTerminator) {
    struct Case { const char* text; size_t n; } cases[] = {
        {"", 0}, {"a", 1}, {"\n", 1}, {"\x01", 1}, {"\x02", 0}, {"\x02\x80", 0}, {"\x02\x80\x82", 3},
        {"\x05", 0}, {"\x05\x02\x80\x82\x80", 0}, {"\x05\x02\x80\x82\x80\x80", 6},
        {"\x05\x02\x80\x82\x80\x80z", 6},
    };
    for (const Case& c : cases) EXPECT_EQ(complete_sequence_length(c.text), c.n) << std::strlen(c.text);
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
    EXPECT_EQ(marked("pi alpha", -1, 9), join({{'p', 'i', ' '}, escape(256)}));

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
