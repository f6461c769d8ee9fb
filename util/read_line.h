// Line reader of the text file readers.
#pragma once
#include <cstdio>

// Returns the next line of `file` as a malloc'd NUL-terminated string of exactly the
// line's length (the caller frees it), or null when no characters remain. A line ends
// at LF, CR, CR LF, a NUL byte or the end of the file; the ending is consumed. The
// stream is read once, front to back, so it need not be seekable (pipes, FIFOs). A read
// error ends the line sequence.
char* read_line(FILE* file);
