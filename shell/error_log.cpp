// Fatal errors: the time-stamped log line, the message box and the exit.
#include "shell/error_log.h"

#include <locale.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "shell/platform.h"
#include "shell/window.h"

static const char* const LOG_FILE = "graphics_error.log";
static FatalHook fatal_hook = nullptr;

FatalHook set_fatal_hook(FatalHook hook) {
    FatalHook previous = fatal_hook;
    fatal_hook = hook;
    return previous;
}

char* format_timestamp(char* buffer) {
    char date[100] = "", clock_time[100] = "";
    time_t now = time(nullptr);
    struct tm local{};
    localtime_r(&now, &local);
    // The month abbreviation follows the user's locale without changing the
    // program's own (numbers keep their C formatting).
    locale_t user = newlocale(LC_TIME_MASK, "", locale_t(0));
    if (user) {
        strftime_l(date, sizeof date, "%Y-%b-%d", &local, user);
        freelocale(user);
    } else {
        strftime(date, sizeof date, "%Y-%b-%d", &local);
    }
    strftime(clock_time, sizeof clock_time, "%H:%M:%S", &local);
    std::snprintf(buffer, TIMESTAMP_SIZE, "%s %s", date, clock_time);
    return buffer;
}

void log_error(const char* message) {
    if (!message) message = "(null)";
    FILE* f = std::fopen(LOG_FILE, "a");
    if (!f) return;
    char stamp[TIMESTAMP_SIZE];
    std::fprintf(f, "%s %s\n", format_timestamp(stamp), message);
    std::fclose(f);
}

void fatal_error(const char* message) {
    if (!message) message = "(null)";
    // A failure while already giving up (say, inside the message box) only exits.
    static bool giving_up = false;
    if (giving_up) std::_Exit(1);
    giving_up = true;
    if (fatal_hook) fatal_hook();
    log_error(message);
    std::fprintf(stderr, "Oh sod it: %s\n", message);
    std::fflush(stderr);
    platform_message_box("Oh sod it", message);
    release_graphics();
    std::exit(1);
}
