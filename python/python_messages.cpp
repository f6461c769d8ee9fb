#include "python/python_messages.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include <pybind11/pybind11.h>

#include "util/messages.h"

namespace py = pybind11;

namespace {

// The module's state for messages: the mode and the queue of lines not yet written.
// The sink is a plain function, so both live here, shared by every thread.
std::atomic<bool> quiet{false};
std::mutex queue_mutex;
std::vector<std::string> queue;

// Bounds the queue so that a file with millions of bad records cannot exhaust memory.
constexpr size_t MAX_QUEUED_MESSAGES = 1000;

void queue_message(MessageLevel level, const char* text) {
    if (quiet.load() || level == MESSAGE_PROGRESS) return;
    std::lock_guard lock(queue_mutex);
    if (queue.size() < MAX_QUEUED_MESSAGES)
        queue.push_back(std::string(level == MESSAGE_WARNING ? "[WARNING] " : "") + text);
    else if (queue.size() == MAX_QUEUED_MESSAGES)
        queue.push_back("[WARNING] further messages dropped");
}

}  // namespace

void install_python_message_sink() { message_set_sink(queue_message); }

std::string set_message_mode(const std::string& mode) {
    if (mode != "stderr" && mode != "quiet")
        throw py::value_error("unknown message mode \"" + mode + "\" (known: stderr, quiet)");
    const bool was_quiet = quiet.exchange(mode == "quiet");
    return was_quiet ? "quiet" : "stderr";
}

void flush_python_messages() noexcept {
    std::vector<std::string> lines;
    {
        std::lock_guard lock(queue_mutex);
        lines.swap(queue);
    }
    if (lines.empty()) return;
    // Written with any Python error of the caller set aside and put back afterwards.
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    try {
        py::object err = py::module_::import("sys").attr("stderr");
        if (!err.is_none()) {
            for (std::string& line : lines) {
                // Paths in messages need not be UTF-8: undecodable bytes are escaped.
                line += "\n";
                PyObject* text = PyUnicode_DecodeUTF8(line.data(), Py_ssize_t(line.size()), "backslashreplace");
                if (!text) throw py::error_already_set();
                err.attr("write")(py::reinterpret_steal<py::str>(text));
            }
            err.attr("flush")();
        }
    } catch (...) {
        PyErr_Clear();
    }
    PyErr_Restore(type, value, traceback);
}
