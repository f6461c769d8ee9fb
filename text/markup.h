// Text markup: Greek letter names and sub- and superscripts rewritten in place
// into encoded text, the form draw_text understands.
//
// Encoded text is a NUL-terminated byte string; the first 0 byte always ends it.
// Two kinds of sequence carry their data in bytes that are never 0: each data
// byte holds 7 bits with bit 7 set (0x80 | bits), low 7 bits first.
//   glyph escape  2, 2 data bytes     draw glyph g (14 bits; 256..511 used)
//   style code    5, kind, 4 data     kind 2: size in 1/256 of the base style
//                                     (14 bits, 0..16383), then baseline shift
//                                     in 1/256 of the line height, up positive
//                                     (14-bit two's complement, -8192..8191);
//                                     kind 1: pen x in whole pixels (28-bit
//                                     two's complement)
// Readers ignore bit 7 of data bytes, so any non-zero byte is data. A sequence
// cut short by the terminator is dropped: the text ends where it starts. Every
// other byte is a glyph index (10 is a line break). Plain text is valid encoded
// text.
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
// Bytes of a glyph escape and of a style code, lead byte included.
constexpr size_t GLYPH_ESCAPE_BYTES = 3;
constexpr size_t STYLE_CODE_BYTES = 6;
// Ranges a style code can hold; sizes and shifts outside are saturated.
constexpr int MAX_STYLE_SIZE = 16383;
constexpr int MIN_STYLE_SHIFT = -8192;
constexpr int MAX_STYLE_SHIFT = 8191;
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
// and baseline shift (1/256 of the line height); both are first saturated to
// what a style code holds. A script's size is trunc(1792 s / (1792 + 3 s) + 0.5):
// 256 gives 179, 179 gives 138. Each unbraced script grows the text by 11 bytes,
// each braced group by 9 plus the growth of its contents.
void apply_scripts(char* text, size_t capacity, int levels, int16_t shift, uint16_t size);

// Address of the terminating NUL (the first 0 byte; data bytes are never 0).
// Null gives null.
const char* encoded_end(const char* text);
char* encoded_end(char* text);

// Writers and readers of the sequences (layout above). The writers saturate
// their values to the ranges a sequence holds; the readers take the data bytes
// that follow the lead byte (and the kind byte of a style code), which the
// caller has checked are all non-zero.
void write_glyph_escape(char* out, int glyph);           // 3 bytes; glyph 0..16383
void write_size_code(char* out, int size, int shift);    // 6 bytes
void write_pen_x_code(char* out, int pen_x);             // 6 bytes; pixels
int read_glyph_escape(const char* data);                 // 2 data bytes: 0..16383
void read_size_code(const char* data, int* size, int* shift);  // 4 data bytes
int read_pen_x_code(const char* data);                   // 4 data bytes: pixels

// Bytes (lead byte included) of the sequence at text when it is complete before
// the terminator: 3 or 6 for a sequence, 1 for any other non-zero byte; 0 at the
// terminator or when the sequence is cut short by it. Reads no byte past the
// first 0.
size_t complete_sequence_length(const char* text);
