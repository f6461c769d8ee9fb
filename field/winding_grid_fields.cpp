#include "field/winding_grid_fields.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "field/exact_field.h"
#include "field/pair_share.h"
#include "util/parallel.h"

namespace {

constexpr size_t TERM_CHUNK = size_t(1) << 22;  // numbers of term values held at once (32 MB)

// One near image of one coil on one of its grids.
struct Term {
    int64_t key[6];  // layout, grid points along z and r, target length, source length, offset (quanta)
    double radii[4];
    double j;
    int64_t target, image;  // coil, its near image
    int layout;
};

// The grid's points one by one, z-major.
void grid_points(const WindingGrid& g, std::vector<double>& z, std::vector<double>& r) {
    z.clear();
    r.clear();
    for (double zi : g.z)
        for (double rj : g.r) z.push_back(zi), r.push_back(rj);
}

}  // namespace

std::vector<std::vector<WindingGridField>> winding_grid_fields(
    CoilSetView set, const PeakFields& fields, const std::vector<WindingGridLayout>& layouts,
    const std::function<bool(int64_t coil, int layout)>& wanted) {
    std::vector<std::vector<WindingGridField>> out;
    const size_t coils = set.coils.size();
    if (fields.coils.size() != coils || coils == 0) return out;
    out.assign(coils, std::vector<WindingGridField>(layouts.size()));
    std::vector<Term> terms;
    for (size_t t = 0; t < coils; ++t) {
        const BlockCoil& a = set.coils[t];
        const WindingField& f = fields.coils[t];
        for (size_t k = 0; k < layouts.size(); ++k) {
            if (wanted && !wanted(int64_t(t), int(k))) continue;
            WindingGridField& g = out[t][k];
            g.grid = layouts[k](a);
            size_t n = g.grid.z.size() * g.grid.r.size();
            g.bz.assign(n, 0.0);
            g.br.assign(n, 0.0);
            if (n == 0) continue;
            for (size_t m = 0; m < f.near.size(); ++m) {
                const BlockCoil& b = f.near[m];
                double la = a.Z_right - a.Z_left, lb = b.Z_right - b.Z_left;
                double size = la + a.R_out + lb + b.R_out, quantum = PAIR_SHARE_QUANTUM * size;
                double smallest = std::min({la, lb, a.R_out - a.R_in, b.R_out - b.R_in});
                Term term = {{int64_t(k), int64_t(g.grid.z.size()), int64_t(g.grid.r.size()), 0, 0, 0},
                             {a.R_in, a.R_out, b.R_in, b.R_out},
                             b.J,
                             int64_t(t),
                             int64_t(m),
                             int(k)};
                if (smallest >= PAIR_SHARE_MIN_SIDE * size) {
                    double offset = 0.5 * (b.Z_left + b.Z_right) - 0.5 * (a.Z_left + a.Z_right);
                    term.key[3] = std::llround(la / quantum);
                    term.key[4] = std::llround(lb / quantum);
                    term.key[5] = std::llround(offset / quantum);
                } else {
                    // Never equal to another term.
                    term.key[0] = -1 - int64_t(terms.size());
                }
                terms.push_back(term);
            }
        }
    }
    std::vector<int64_t> sorted(terms.size());
    for (size_t k = 0; k < sorted.size(); ++k) sorted[k] = int64_t(k);
    auto tied = [&](int64_t k) {
        const Term& x = terms[size_t(k)];
        return std::tie(x.key[0], x.key[1], x.key[2], x.key[3], x.key[4], x.key[5], x.radii[0], x.radii[1], x.radii[2],
                        x.radii[3], x.j);
    };
    std::sort(sorted.begin(), sorted.end(),
              [&](int64_t a, int64_t b) { return tied(a) < tied(b) || (tied(a) == tied(b) && a < b); });
    // Equal terms are contiguous in `sorted`. Each group is computed once on its first
    // member's grid, a chunk of groups at a time, and added to every member in the order
    // of `sorted`, which fixes the order of the sums for any number of threads.
    std::vector<size_t> starts;
    for (size_t k = 0; k < sorted.size(); ++k)
        if (k == 0 || tied(sorted[k]) != tied(sorted[k - 1])) starts.push_back(k);
    const size_t groups = starts.size();
    starts.push_back(sorted.size());
    for (size_t g = 0; g < groups;) {
        size_t g_end = g, held = 0;
        while (g_end < groups && (g_end == g || held < TERM_CHUNK)) {
            const Term& t = terms[size_t(sorted[starts[g_end]])];
            held += 2 * out[size_t(t.target)][size_t(t.layout)].bz.size();
            ++g_end;
        }
        std::vector<std::vector<double>> values(g_end - g);
        parallel_for(int64_t(g_end - g), 1, [&](int64_t begin, int64_t end) {
            std::vector<double> z, r;
            for (int64_t q = begin; q < end; ++q) {
                const Term& term = terms[size_t(sorted[starts[g + size_t(q)]])];
                grid_points(out[size_t(term.target)][size_t(term.layout)].grid, z, r);
                std::vector<double>& v = values[size_t(q)];
                v.assign(2 * z.size(), 0.0);
                const BlockCoil& image = fields.coils[size_t(term.target)].near[size_t(term.image)];
                CoilSetView one = {std::span<const BlockCoil>(&image, 1), SINGLE_CELL};
                exact_field_batch(one, z.data(), r.data(), int64_t(z.size()), v.data(), v.data() + z.size(), nullptr);
            }
        });
        if (parallel_stopped()) return {};
        for (size_t q = g; q < g_end; ++q) {
            const std::vector<double>& v = values[q - g];
            for (size_t k = starts[q]; k < starts[q + 1]; ++k) {
                const Term& term = terms[size_t(sorted[k])];
                WindingGridField& f = out[size_t(term.target)][size_t(term.layout)];
                size_t n = f.bz.size();
                for (size_t m = 0; m < n; ++m) {
                    f.bz[m] += v[m];
                    f.br[m] += v[n + m];
                }
            }
        }
        g = g_end;
    }
    // The bands' interpolants on top of the near images, as winding_field_batch adds them.
    parallel_for(int64_t(coils), 1, [&](int64_t begin, int64_t end) {
        for (int64_t t = begin; t < end; ++t)
            for (WindingGridField& g : out[size_t(t)])
                if (!g.bz.empty()) winding_bands_on_grid(fields.coils[size_t(t)], g.grid, g.bz.data(), g.br.data());
    });
    if (parallel_stopped()) return {};
    return out;
}
