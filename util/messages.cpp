#include "util/messages.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

void to_stderr(MessageLevel level, const char* text) {
    std::fprintf(stderr, "%s%s\n", level == MESSAGE_WARNING ? "[WARNING] " : "", text);
    std::fflush(stderr);
}

std::atomic<MessageSink> installed{to_stderr};

}  // namespace

MessageSink message_set_sink(MessageSink sink) { return installed.exchange(sink ? sink : to_stderr); }

void message(MessageLevel level, const char* text) {
    if (text) installed.load()(level, text);
}

void messagef(MessageLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? size_t(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    message(level, text.c_str());
}
