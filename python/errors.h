// The module's failures as Python exceptions: files that cannot be read or written
// become the OSError subclass of their errno, with coiltool's message.
#pragma once
#include <stdexcept>
#include <string>

#include <pybind11/pybind11.h>

// A file that cannot be opened, read or written. Raised in Python as FileNotFoundError
// (ENOENT), IsADirectoryError (EISDIR), PermissionError (EACCES, EPERM) or else OSError,
// with what() (coiltool's message, naming the file) as its text.
struct FileError : std::runtime_error {
    int error_number;
    FileError(int error_number, const std::string& message) : std::runtime_error(message), error_number(error_number) {}
};

// Installs the translation of FileError into the Python exceptions above.
void register_error_translators();

// Throws FileError "cannot open <what><path>: <reason>" (coiltool's words) unless `path`
// opens for reading and is not a directory.
void require_readable_file(const std::string& path, const char* what);

// The file-system path a Python argument names: a str, bytes or os.PathLike object.
// TypeError for anything else (through os.fspath), ValueError for an empty path or one
// holding a zero byte.
std::string path_argument(pybind11::handle path);
