// Saving a file so that a failed save never destroys the file it replaces.
#pragma once
#include <cstdio>
#include <functional>
#include <string>

// Writes `path` with `write` (false when a write failed). A regular file is written
// beside its target under the name "<target>.saving", flushed to the disk and renamed
// over the target only when complete; the new file keeps the mode of the one it
// replaces. A symbolic link is saved through (its final target is replaced, so the link
// stays a link). A device or FIFO (/dev/null, a pipe) is written directly, since it
// cannot be replaced; a directory is refused. Returns false with "<what failed>:
// <system reason>" in *reason (if given), and then no "<target>.saving" is left behind.
bool save_file(const std::string& path, const std::function<bool(FILE*)>& write, std::string* reason = nullptr);
