// The one way to give up: log file "graphics_error.log", message box, exit.
#pragma once

// Bytes a time stamp buffer needs.
constexpr int TIMESTAMP_SIZE = 202;

// Writes the current local date and time as "yyyy-Mon-dd HH:mm:ss" (month by
// the locale's abbreviation) into buffer (TIMESTAMP_SIZE bytes); returns buffer.
char* format_timestamp(char* buffer);

// Appends "<time stamp> <message>\n" to "graphics_error.log" in the current
// directory; skipped silently when the file cannot be opened. Null is "(null)".
void log_error(const char* message);

// log_error, message to standard error, a modal message box captioned
// "Oh sod it" (skipped when no display can show it), then ends the process with
// exit status 1 after releasing the window. Never returns. The fatal hook, when
// one is set, runs first; a fatal error inside it only exits (status 1).
[[noreturn]] void fatal_error(const char* message);

// Sets the function fatal_error calls before anything else (the program's last
// chance to keep its work), or none with null. Returns the previous one.
using FatalHook = void (*)();
FatalHook set_fatal_hook(FatalHook hook);
