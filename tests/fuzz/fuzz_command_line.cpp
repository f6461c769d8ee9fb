// Fuzz harness: coiltool's whole command line. The input is the arguments, one per
// line, up to a line "--"; what follows it is the contents of a file that the argument
// "@" names (a coil, goal, particle or shard file). Each input runs coiltool in a forked
// child with its output discarded; a child killed by a signal (a crash, a sanitizer
// report with abort_on_error) fails the harness, one that has used 25 s of CPU or is
// still running after 120 s is killed and reported as a hang (CPU time rather than wall
// time alone, so that a machine busy with other work does not turn a slow but finishing
// run into a hang), one holding more than 2 GB of memory is killed and reported.
//
// Under libFuzzer the child's coverage would stay in the child's copy of the counters;
// the counters are therefore shared with the children first (shared_coverage.cpp), so
// that the parent sees what each command line reached.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>

int coiltool_main(int argc, char** argv);

#if defined(__clang__)
#if __has_feature(coverage_sanitizer)
#define COIL_SHARED_COVERAGE 1
#endif
#endif

namespace {
constexpr int LIMIT_CPU_SECONDS = 25;
constexpr int LIMIT_WALL_SECONDS = 120;
constexpr long long LIMIT_RESIDENT_BYTES = 2048LL << 20;

// The resident memory of a process (bytes), 0 when it cannot be read.
long long resident_bytes(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/statm", int(pid));
    FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    long long pages_total = 0, pages_resident = 0;
    const int got = std::fscanf(f, "%lld %lld", &pages_total, &pages_resident);
    std::fclose(f);
    return got == 2 ? pages_resident * sysconf(_SC_PAGESIZE) : 0;
}

}  // namespace

#ifdef COIL_SHARED_COVERAGE
void share_coverage_counters();  // shared_coverage.cpp

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    share_coverage_counters();
    return 0;
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string contents;
    std::vector<std::string> args = {"coiltool"};
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string arg = text.substr(start, end - start);
        start = end + 1;
        if (arg == "--") {
            contents = start < text.size() ? text.substr(start) : "";
            break;
        }
        if (args.size() < 64) args.push_back(arg);
    }
    char file[] = "/tmp/coiltool_fuzz_XXXXXX";
    const int fd = mkstemp(file);
    if (fd < 0) return 0;
    if (write(fd, contents.data(), contents.size()) != ssize_t(contents.size())) {
        close(fd);
        unlink(file);
        return 0;
    }
    close(fd);
    for (std::string& a : args)
        if (a == "@") a = file;
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const rlimit cpu = {rlim_t(LIMIT_CPU_SECONDS), rlim_t(LIMIT_CPU_SECONDS + 5)};
        setrlimit(RLIMIT_CPU, &cpu);  // a busy hang ends with SIGXCPU (or SIGKILL at the hard limit)
        alarm(LIMIT_WALL_SECONDS);    // an idle one with SIGALRM
        _exit(coiltool_main(int(args.size()), argv.data()) & 0xff);
    }
    // The child's resident memory is watched every 20 ms (1 ms at first, for the many
    // short runs): one past the limit is killed.
    int status = 0;
    bool too_large = false;
    useconds_t pause = 1000;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (resident_bytes(child) > LIMIT_RESIDENT_BYTES) {
            too_large = true;
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        usleep(pause);
        pause = pause < 20000 ? pause * 2 : pause;
    }
    unlink(file);
    if (WIFSIGNALED(status)) {
        std::fprintf(stderr, "coiltool ended by signal %d%s\n", WTERMSIG(status),
                     too_large                      ? " (used more than the memory limit)"
                     : WTERMSIG(status) == SIGALRM || WTERMSIG(status) == SIGXCPU ||
                             WTERMSIG(status) == SIGKILL
                         ? " (ran past the time limit)"
                                                   : "");
        std::abort();
    }
    return 0;
}
