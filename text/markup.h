// Text markup: Greek letter names and sub- and superscripts rewritten in place
// into encoded text, the form draw_text understands.
//
// Encoded text is a NUL-terminated byte string with two kinds of sequence:
//   glyph escape  2, high, low        draw glyph high * 256 + low (256..511)
//   style code    5, kind, 4 bytes    kind 2: size in 1/256 of the base style
//                                     (uint16) then baseline shift in 1/256 of
//                                     the line height, up positive (int16),
//                                     both little-endian; kind 1: pen x (float)
// A 0 byte inside a sequence is data, not the end. Every other byte is a glyph
// index (10 is a line break). Plain text is valid encoded text.
//
// Names become glyph escapes ("alpha" 256 .. "omega" 279; a first letter in
// upper case gives the capitals 280..303; "varomega" 308, "varphi" 307,
// "vartheta" 306, "varzeta" 305, "vardelta" 304), found anywhere, also inside
// words. x^2, x_2, x^abc, x^{...} become scripts: the script is bracketed by a
// style code that shrinks and shifts it and one that restores the enclosing style.
//
// Every function below is given the buffer's capacity in bytes and never writes
// or reads past it. A Greek name whose escape would not fit stays as letters; a
// script that would not fit stays plain text and ends the script pass, leaving
// the rest of the string as it is. A '^' or '_' at the end of the
// text, or before a '{' without its '}', stays plain text. Text whose terminator
// is missing within the capacity, or whose last sequence is cut short, is first
// cut before that sequence (or at the last byte of the buffer).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr char GLYPH_ESCAPE = 2;
constexpr char STYLE_CODE = 5;
constexpr int STYLE_KIND_PEN_X = 1;
constexpr int STYLE_KIND_SIZE = 2;
constexpr uint16_t FULL_SIZE = 256;  // style code size of the base style
// Braced groups nested deeper than this are not processed further (their
// contents stay plain); the script size is far below a pixel by then.
constexpr int MAX_SCRIPT_DEPTH = 32;

// replace_greek_names, then apply_scripts(levels, shift 0, size 256). levels
// limits how deep braced groups are processed: 0 nothing, 1 the string but not
// the insides of its groups, ...; negative is unlimited. Returns text.
char* markup_text(char* text, size_t capacity, int levels);
template <size_t N>
char* markup_text(char (&buffer)[N], int levels) {
    return markup_text(buffer, N, levels);
}

// Greek letter names become glyph escapes, in place. A two-letter name grows the
// text by one byte and is left as it is when that byte does not fit.
void replace_greek_names(char* text, size_t capacity);

// Scripts become style-code brackets, in place, for the enclosing size (1/256)
// and baseline shift (1/256 of the line height). A script's size is
// trunc(1792 s / (1792 + 3 s) + 0.5): 256 gives 179, 179 gives 138. Each
// unbraced script grows the text by 11 bytes, each braced group by 9 plus the
// growth of its contents.
void apply_scripts(char* text, size_t capacity, int levels, int16_t shift, uint16_t size);

// Address of the terminating NUL, stepping over glyph escapes (3 bytes) and style
// codes (6 bytes). A sequence whose second byte is NUL is cut off: that NUL ends
// the text. The text must otherwise be complete encoded text.
const char* encoded_end(const char* text);
char* encoded_end(char* text);
