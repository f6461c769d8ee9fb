// The particle data file loader: a counting pass for the progress texts, then one
// reading pass per copy over the record stream.
#include "particles/particle_file.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "particles/particle_types.h"
#include "shell/console.h"
#include "util/random.h"

namespace {

constexpr int LINE_BUFFER = 200;
constexpr int PROGRESS_EVERY = 1000;
constexpr int RECORD_FIELDS = 11;
// Longest field token kept; longer ones are consumed and count as not a number.
constexpr int TOKEN_BUFFER = 128;

std::string format_text(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? size_t(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The record stream: white-space separated tokens, with a note of whether the last
// token ended its line (so a bad line can be skipped without losing the next one).
struct FieldReader {
    FILE* file;
    bool at_line_start;
};

// Reads the next token into buf (NUL-terminated). Returns false at the end of the file
// with no token; *too_long is set when the token did not fit (it is consumed whole).
bool next_token(FieldReader* reader, char* buf, bool* too_long) {
    int c;
    do {
        c = std::fgetc(reader->file);
        if (c == '\n') reader->at_line_start = true;
    } while (c != EOF && is_space(c));
    if (c == EOF) return false;
    int length = 0;
    *too_long = false;
    while (c != EOF && !is_space(c)) {
        if (length < TOKEN_BUFFER - 1)
            buf[length++] = char(c);
        else
            *too_long = true;
        c = std::fgetc(reader->file);
    }
    buf[length] = 0;
    reader->at_line_start = (c == '\n' || c == EOF);
    return true;
}

bool parse_int_token(const char* token, int32_t* value) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(token, &end, 10);
    if (end == token || *end != 0 || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    *value = int32_t(v);
    return true;
}

bool parse_real_token(const char* token, double* value) {
    char* end = nullptr;
    double v = std::strtod(token, &end);
    if (end == token || *end != 0 || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

// One record: the two integers and nine reals. Returns the number of fields read
// before the first failure (11 for a whole record). After a token that is not a
// number, the rest of that line is skipped.
int read_record(FieldReader* reader, int32_t ints[2], double reals[9]) {
    char token[TOKEN_BUFFER];
    for (int i = 0; i < RECORD_FIELDS; i++) {
        bool too_long = false;
        if (!next_token(reader, token, &too_long)) return i;
        bool ok = !too_long && (i < 2 ? parse_int_token(token, &ints[i]) : parse_real_token(token, &reals[i - 2]));
        if (!ok) {
            if (!reader->at_line_start) {
                int c;
                do c = std::fgetc(reader->file);
                while (c != EOF && c != '\n');
                reader->at_line_start = true;
            }
            return i;
        }
    }
    return RECORD_FIELDS;
}

// Moves past the header: everything up to and including the first line feed.
void skip_header(FILE* file) {
    int c;
    do c = std::fgetc(file);
    while (c != EOF && c != '\n');
}

// Counts lines (pieces of at most LINE_BUFFER - 1 characters for longer lines) of at
// least two characters including the line feed, up to MAX_PARTICLE_LINES.
int32_t count_lines(FILE* file, const char* path) {
    char buffer[LINE_BUFFER];
    int32_t count = 0;
    while (count < MAX_PARTICLE_LINES && !std::feof(file) && std::fgets(buffer, LINE_BUFFER, file)) {
        if (std::strlen(buffer) >= 2) {
            count++;
            if (count % PROGRESS_EVERY == 0)
                console_replace_last(format_text("Counting particles in '%s'... %d", path, int(count)).c_str());
        }
    }
    console_replace_last(format_text("Counting particles in '%s'... %d", path, int(count)).c_str());
    return count;
}

}  // namespace

ParticleSet load_particle_file(const char* path, int32_t copies) {
    if (!path) path = "";
    console_print(format_text("Loading '%s' particle data...", path).c_str());
    std::string file_name = path;
    for (char& c : file_name)
        if (c == '\\') c = '/';
    FILE* file = std::fopen(file_name.c_str(), "rb");
    if (!file) {
        console_print(format_text("CSV read of '%s' failed, generating error box", path).c_str());
        return ParticleSet{nullptr, nullptr, nullptr, 0};
    }
    ParticleSet set = particle_set_create();

    int32_t n = count_lines(file, path);
    if (copies < 0) copies = 0;
    int32_t passes = copies == 0 ? 1 : copies;
    // The total shown must fit the counts: n * passes stays within int32.
    if (n > 0 && passes > INT32_MAX / n) passes = INT32_MAX / n;
    int32_t total = n * passes;

    for (int32_t j = 1; j <= passes; j++) {
        std::clearerr(file);
        std::rewind(file);
        skip_header(file);
        FieldReader reader{file, true};
        for (int32_t k = 0; k < n; k++) {
            if (k % PROGRESS_EVERY == 0)
                console_replace_last(
                    format_text("Reading particle file '%s'... %d / %d", path, int(k + (j - 1) * n), int(total)).c_str());
            int32_t ints[2];
            double reals[9];
            if (read_record(&reader, ints, reals) < RECORD_FIELDS) continue;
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
                !std::isfinite(Vy) || !std::isfinite(Vz))
                continue;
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
            p->weight = reals[1] / passes;
            p->release_time = reals[8];
        }
    }
    console_replace_last(format_text("'%s' particle data loaded.", path).c_str());
    std::fclose(file);
    return set;
}
