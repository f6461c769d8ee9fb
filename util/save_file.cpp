#include "util/save_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The file a save to `path` replaces: the final target of a symbolic link (also of one
// whose target does not exist yet), else the path itself.
std::string save_target(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; hops++) {
        struct stat info;
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        char link[4096];
        ssize_t n = readlink(current.c_str(), link, sizeof link - 1);
        if (n <= 0) return current;
        link[n] = 0;
        if (link[0] == '/') {
            current = link;
        } else {
            size_t slash = current.rfind('/');
            current = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + link;
        }
    }
    return current;
}

}  // namespace

bool save_file(const std::string& path, const std::function<bool(FILE*)>& write, std::string* reason) {
    auto fail = [&](const char* what, int err) {
        if (reason) *reason = std::string(what) + ": " + std::strerror(err);
        return false;
    };
    const std::string target = save_target(path);
    // A device or FIFO (/dev/stdout, a pipe) is written as it is: replacing it by a
    // renamed file would turn it into a plain file.
    struct stat target_info;
    const bool exists = stat(target.c_str(), &target_info) == 0;
    if (exists && !S_ISREG(target_info.st_mode)) {
        if (S_ISDIR(target_info.st_mode)) return fail("cannot write the file", EISDIR);
        FILE* direct = std::fopen(target.c_str(), "w");
        if (!direct) return fail("cannot open the file", errno);
        bool ok = write(direct) && std::fflush(direct) == 0;
        int err = errno;
        if (std::fclose(direct) != 0 && ok) {
            ok = false;
            err = errno;
        }
        return ok ? true : fail("cannot write the file", err ? err : EIO);
    }
    const std::string temp = target + ".saving";
    FILE* file = std::fopen(temp.c_str(), "w");
    if (!file) return fail("cannot create the file", errno);
    // The new file keeps the permissions of the one it replaces.
    if (exists) fchmod(fileno(file), target_info.st_mode & 07777);
    bool ok = write(file) && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    int err = errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        std::remove(temp.c_str());
        return fail("cannot write the file", err ? err : EIO);
    }
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        err = errno;
        std::remove(temp.c_str());
        return fail("cannot replace the file", err);
    }
    return true;
}
