// The particle data file loader: one pass over the stream keeps the lines, then one
// parsing pass per copy turns them into pions, record by record.
#include "particles/particle_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "particles/particle_types.h"
#include "util/input_file.h"
#include "util/messages.h"
#include "util/random.h"
#include "util/read_line.h"

namespace {

constexpr int PROGRESS_EVERY = 1000;
constexpr int RECORD_FIELDS = 11;

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool parse_int_token(const char* token, const char* end, int32_t* value) {
    char* stop = nullptr;
    errno = 0;
    long long v = std::strtoll(token, &stop, 10);
    if (stop != end || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    *value = int32_t(v);
    return true;
}

bool parse_real_token(const char* token, const char* end, double* value) {
    char* stop = nullptr;
    double v = std::strtod(token, &stop);
    if (stop != end || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

enum LineKind { LINE_BLANK, LINE_RECORD, LINE_BAD };

// One line as one record: exactly eleven tokens, two integers then nine finite reals.
LineKind parse_record(char* line, int32_t ints[2], double reals[9]) {
    char* p = line;
    int fields = 0;
    for (;;) {
        while (*p && is_space(*p)) p++;
        if (!*p) break;
        char* start = p;
        while (*p && !is_space(*p)) p++;
        if (fields >= RECORD_FIELDS) return LINE_BAD;
        char saved = *p;
        *p = 0;
        bool ok = fields < 2 ? parse_int_token(start, p, &ints[fields]) : parse_real_token(start, p, &reals[fields - 2]);
        *p = saved;
        if (!ok) return LINE_BAD;
        fields++;
    }
    if (fields == 0) return LINE_BLANK;
    return fields == RECORD_FIELDS ? LINE_RECORD : LINE_BAD;
}

}  // namespace

std::string particle_file_path(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

ParticleSet load_particle_file(const char* path, int32_t copies, int32_t max_lines, ParticleFileReport* report) {
    ParticleFileReport found = {false, 0, false};
    if (report) *report = found;
    if (!path) path = "";
    messagef(MESSAGE_INFO, "Loading '%s' particle data...", path);
    const std::string file_name = particle_file_path(path);
    FILE* file = open_input_file(file_name.c_str(), nullptr);
    if (!file) {
        messagef(MESSAGE_INFO, "CSV read of '%s' failed, generating error box", path);
        return ParticleSet{nullptr, nullptr, nullptr, 0};
    }
    found.opened = true;

    // One pass over the stream keeps the lines (pipes cannot be read twice); blank lines
    // are left out and count against nothing.
    std::vector<char*> lines;
    std::free(read_line(file));  // header
    int64_t counted = 0;
    while (char* line = read_line(file)) {
        if (max_lines > 0 && counted >= max_lines) {
            bool blank = true;
            for (char* q = line; *q; q++) blank = blank && is_space(*q);
            std::free(line);
            if (blank) continue;
            found.truncated = true;
            break;
        }
        if (line[0] == 0) {
            std::free(line);
            continue;
        }
        lines.push_back(line);
        counted++;
        if ((counted + 1) % PROGRESS_EVERY == 0)
            messagef(MESSAGE_PROGRESS, "Counting particles in '%s'... %lld", path, (long long)(counted + 1));
    }
    std::fclose(file);
    // The counts shown are lines of the file, the header included.
    // (A file cut at the limit shows the limit, as its lines were counted up to it.)
    int64_t shown = int64_t(lines.size()) + 1;
    if (max_lines > 0 && shown > max_lines) shown = max_lines;
    messagef(MESSAGE_PROGRESS, "Counting particles in '%s'... %lld", path, (long long)shown);

    ParticleSet set = particle_set_create();
    const int64_t n = int64_t(lines.size());
    if (copies < 0) copies = 0;
    int64_t passes = copies == 0 ? 1 : copies;
    // The records of every copy must fit the set's int32 counts.
    if (n > 0 && passes > INT32_MAX / n) passes = INT32_MAX / n;
    const int64_t total = shown * passes;

    for (int64_t j = 1; j <= passes; j++) {
        for (int64_t k = 0; k < n; k++) {
            if (k % PROGRESS_EVERY == 0)
                messagef(MESSAGE_PROGRESS, "Reading particle file '%s'... %lld / %lld", path,
                         (long long)(k + (j - 1) * shown), (long long)total);
            int32_t ints[2];
            double reals[9];
            LineKind kind = parse_record(lines[size_t(k)], ints, reals);
            if (kind == LINE_BAD) {
                if (j == 1) found.lines_skipped++;
                continue;
            }
            if (kind == LINE_BLANK) continue;
            int32_t species = species_from_pid(ints[1], PID_MARS);
            if (species != SPECIES_PI_PLUS && species != SPECIES_PI_MINUS) continue;

            double x = reals[2] * 0.01, y = reals[3] * 0.01, z = reals[4] * 0.01;
            double T = reals[0] * GEV / rest_energy[species];
            double beta_gamma = std::sqrt(T * (T + 2));
            double Vx = SPEED_OF_LIGHT * beta_gamma * reals[5];
            double Vy = SPEED_OF_LIGHT * beta_gamma * reals[6];
            double Vz = SPEED_OF_LIGHT * beta_gamma * reals[7];
            // A negative energy or a product that overflows would give a particle that
            // cannot be tracked; such records are skipped like unreadable ones.
            if (!(T >= 0) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(Vx) ||
                !std::isfinite(Vy) || !std::isfinite(Vz)) {
                if (j == 1) found.lines_skipped++;
                continue;
            }
            if (copies != 0) {
                double theta = random_real(6.283185307179586);
                double c = std::cos(theta), s = std::sin(theta);
                double x1 = c * x + s * y, y1 = c * y - s * x;
                double Vx1 = c * Vx + s * Vy, Vy1 = c * Vy - s * Vx;
                x = x1, y = y1, Vx = Vx1, Vy = Vy1;
            }
            Particle* p = particle_set_add(&set, species, nullptr);
            p->x = x, p->y = y, p->z = z;
            p->Vx = Vx, p->Vy = Vy, p->Vz = Vz;
            p->weight = reals[1] / double(passes);
            p->release_time = reals[8];
        }
    }
    for (char* line : lines) std::free(line);
    messagef(MESSAGE_PROGRESS, "'%s' particle data loaded.", path);
    if (found.lines_skipped > 0)
        messagef(MESSAGE_INFO, "%lld lines of '%s' skipped: not eleven numbers, or not a valid pion",
                 (long long)found.lines_skipped, path);
    if (found.truncated)
        messagef(MESSAGE_INFO, "'%s' holds more than %d records; only the first %d were read", path, int(max_lines),
                 int(max_lines));
    if (report) *report = found;
    return set;
}
