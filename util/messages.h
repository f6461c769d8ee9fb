// The message sink: how library code (file loaders, species lookup) reports progress,
// warnings and failures without knowing where they go. The program installs a sink at
// start-up: the designer shows messages on its console, coiltool writes them to
// standard error. Without a sink, messages go to standard error.
#pragma once

enum MessageLevel {
    MESSAGE_INFO,      // a new line of information
    MESSAGE_PROGRESS,  // replaces the last line (a counter that updates in place)
    MESSAGE_WARNING,   // something the user should confirm or know about; the caller goes on
};

// A sink receives each message with its level; text is never null.
using MessageSink = void (*)(MessageLevel level, const char* text);

// Installs `sink` (null: back to standard error) and returns the one it replaces.
MessageSink message_set_sink(MessageSink sink);
// Passes text (null is ignored) to the installed sink.
void message(MessageLevel level, const char* text);
// The same with printf formatting.
void messagef(MessageLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
