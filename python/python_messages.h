// Where the core's library messages (util/messages.h: the particle loader's progress,
// unknown particle codes, skipped lines) go while the module runs.
//
// The module installs its own sink at import. The sink only queues the text (it may be
// called on any thread, without the interpreter lock); each module function that can
// cause messages writes the queue to Python's sys.stderr before it returns, so they land
// where a notebook or a script shows errors. Modes:
//   "stderr" (default)  information and warnings, one line each ("[WARNING] " before a
//                       warning, as coiltool prints them); progress counters, which
//                       only make sense on a live terminal, are dropped
//   "quiet"             nothing
#pragma once
#include <string>

// Installs the queueing sink (once, at import).
void install_python_message_sink();

// Sets the mode ("stderr" or "quiet"; ValueError otherwise) and returns the previous one.
std::string set_message_mode(const std::string& mode);

// Writes the queued messages to sys.stderr and empties the queue. Needs the interpreter
// lock; never throws (a failing sys.stderr loses the messages).
void flush_python_messages() noexcept;

// Flushes the queued messages when it goes out of scope (with the lock held): put one
// at the start of every function that can cause messages.
struct MessageFlushOnExit {
    MessageFlushOnExit() = default;
    MessageFlushOnExit(const MessageFlushOnExit&) = delete;
    MessageFlushOnExit& operator=(const MessageFlushOnExit&) = delete;
    ~MessageFlushOnExit() { flush_python_messages(); }
};
