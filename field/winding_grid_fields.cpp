#include "field/winding_grid_fields.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "field/exact_field.h"
#include "field/pair_share.h"
#include "util/parallel.h"

namespace {

constexpr size_t TERM_CHUNK = size_t(1) << 22;  // numbers of term values held at once (32 MB)

// One near image of one coil on one of its grids. key: layout, grid points along z and
// r, target length, source length, offset (quanta); key[0] < 0 for a term shared with no
// other.
struct Term {
    WindingGridTermKey k;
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

bool WindingGridTermKey::operator<(const WindingGridTermKey& o) const {
    return std::tie(key[0], key[1], key[2], key[3], key[4], key[5], radii[0], radii[1], radii[2], radii[3], j) <
           std::tie(o.key[0], o.key[1], o.key[2], o.key[3], o.key[4], o.key[5], o.radii[0], o.radii[1], o.radii[2],
                    o.radii[3], o.j);
}

std::vector<std::vector<WindingGridField>> winding_grid_fields(
    CoilSetView set, const PeakFields& fields, const std::vector<WindingGridLayout>& layouts,
    const std::function<bool(int64_t coil, int layout)>& wanted, WindingGridCache* cache) {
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
                Term term = {{{int64_t(k), int64_t(g.grid.z.size()), int64_t(g.grid.r.size()), 0, 0, 0},
                              {a.R_in, a.R_out, b.R_in, b.R_out},
                              b.J},
                             int64_t(t),
                             int64_t(m),
                             int(k)};
                // A pair that shares with none is never equal to another term.
                if (!pair_share_key(a, b, term.k.key + 3)) term.k.key[0] = -1 - int64_t(terms.size());
                terms.push_back(term);
            }
        }
    }
    std::vector<int64_t> sorted(terms.size());
    for (size_t k = 0; k < sorted.size(); ++k) sorted[k] = int64_t(k);
    auto less = [&](int64_t a, int64_t b) { return terms[size_t(a)].k < terms[size_t(b)].k; };
    auto tied = [&](int64_t a, int64_t b) { return !less(a, b) && !less(b, a); };
    std::sort(sorted.begin(), sorted.end(), [&](int64_t a, int64_t b) { return less(a, b) || (tied(a, b) && a < b); });
    // Equal terms are contiguous in `sorted`. Each group is computed once on its first
    // member's grid, a chunk of groups at a time, and added to every member in the order
    // of `sorted`, which fixes the order of the sums for any number of threads.
    std::vector<size_t> starts;
    for (size_t k = 0; k < sorted.size(); ++k)
        if (k == 0 || !tied(sorted[k], sorted[k - 1])) starts.push_back(k);
    const size_t groups = starts.size();
    starts.push_back(sorted.size());
    // This call's terms, kept for the next call.
    std::map<WindingGridTermKey, std::vector<double>> next;
    size_t kept = 0;
    const auto cache_end = cache ? cache->terms.end() : next.end();
    for (size_t g = 0; g < groups;) {
        size_t g_end = g, held = 0;
        while (g_end < groups && (g_end == g || held < TERM_CHUNK)) {
            const Term& t = terms[size_t(sorted[starts[g_end]])];
            held += 2 * out[size_t(t.target)][size_t(t.layout)].bz.size();
            ++g_end;
        }
        std::vector<std::vector<double>> values(g_end - g);
        std::vector<int64_t> missing;  // groups of the chunk the cache does not hold
        for (size_t q = g; q < g_end; ++q) {
            const Term& term = terms[size_t(sorted[starts[q]])];
            auto hit = cache && term.k.key[0] >= 0 ? cache->terms.find(term.k) : cache_end;
            if (hit != cache_end) values[q - g] = std::move(hit->second);  // the cache is replaced at the end
            else missing.push_back(int64_t(q - g));
        }
        parallel_for(int64_t(missing.size()), 1, [&](int64_t begin, int64_t end) {
            std::vector<double> z, r;
            for (int64_t m = begin; m < end; ++m) {
                const int64_t q = missing[size_t(m)];
                const Term& term = terms[size_t(sorted[starts[g + size_t(q)]])];
                grid_points(out[size_t(term.target)][size_t(term.layout)].grid, z, r);
                std::vector<double>& v = values[size_t(q)];
                v.assign(2 * z.size(), 0.0);
                const BlockCoil& image = fields.coils[size_t(term.target)].near[size_t(term.image)];
                CoilSetView one = {std::span<const BlockCoil>(&image, 1), SINGLE_CELL};
                exact_field_batch(one, z.data(), r.data(), int64_t(z.size()), v.data(), v.data() + z.size(), nullptr);
            }
        });
        if (parallel_stopped()) {
            if (cache) cache->terms.clear();
            return {};
        }
        for (size_t q = g; q < g_end; ++q) {
            std::vector<double>& v = values[q - g];
            for (size_t k = starts[q]; k < starts[q + 1]; ++k) {
                const Term& term = terms[size_t(sorted[k])];
                WindingGridField& f = out[size_t(term.target)][size_t(term.layout)];
                size_t n = f.bz.size();
                for (size_t m = 0; m < n; ++m) {
                    f.bz[m] += v[m];
                    f.br[m] += v[n + m];
                }
            }
            const WindingGridTermKey& key = terms[size_t(sorted[starts[q]])].k;
            if (cache && key.key[0] >= 0 && kept + v.size() <= WINDING_GRID_CACHE_MAX) {
                kept += v.size();
                next.emplace(key, std::move(v));
            }
        }
        g = g_end;
    }
    if (cache) cache->terms = std::move(next);
    // The bands' interpolants on top of the near images, as winding_field_batch adds them.
    parallel_for(int64_t(coils), 1, [&](int64_t begin, int64_t end) {
        for (int64_t t = begin; t < end; ++t)
            for (WindingGridField& g : out[size_t(t)])
                if (!g.bz.empty()) winding_bands_on_grid(fields.coils[size_t(t)], g.grid, g.bz.data(), g.br.data());
    });
    if (parallel_stopped()) return {};
    return out;
}
