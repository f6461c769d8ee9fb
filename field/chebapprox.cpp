// Sections: vector and matrix storage; per-degree constants; piece coefficients and
// values; the build with its refinement passes; evaluation, derivatives, integral.
#include "field/chebapprox.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// ---- Vector and matrix storage ----

namespace {

double* vector_block(int32_t length, bool zero) {
    if (length < 0) length = 0;
    size_t slots = size_t(length) + 1;
    double* block = static_cast<double*>(zero ? std::calloc(slots, sizeof(double)) : std::malloc(slots * sizeof(double)));
    if (!block) std::abort();
    std::memcpy(block, &length, sizeof(length));
    return block + 1;
}

// The two sizes of a matrix share the slot just before the first row address.
int32_t* matrix_header(double* const* matrix) {
    return reinterpret_cast<int32_t*>(const_cast<double**>(matrix) - 1);
}

double* row_block(int32_t cols, bool zero) {
    size_t n = cols > 0 ? size_t(cols) : 1;
    double* row = static_cast<double*>(zero ? std::calloc(n, sizeof(double)) : std::malloc(n * sizeof(double)));
    if (!row) std::abort();
    return row;
}

double** matrix_block(int32_t rows, int32_t cols, bool zero) {
    if (rows < 0) rows = 0;
    if (cols < 0) cols = 0;
    static_assert(2 * sizeof(int32_t) <= sizeof(double*), "the size header fits one slot");
    double** block = static_cast<double**>(std::calloc(size_t(rows) + 1, sizeof(double*)));
    if (!block) std::abort();
    double** matrix = block + 1;
    int32_t* header = matrix_header(matrix);
    header[0] = rows;
    header[1] = cols;
    for (int32_t r = 0; r < rows; r++) matrix[r] = row_block(cols, zero);
    return matrix;
}

// A matrix header block for `rows` existing rows of `cols` doubles each.
double** matrix_of_rows(double* const* rows, int32_t row_count, int32_t cols) {
    double** block = static_cast<double**>(std::calloc(size_t(row_count) + 1, sizeof(double*)));
    if (!block) std::abort();
    double** matrix = block + 1;
    int32_t* header = matrix_header(matrix);
    header[0] = row_count;
    header[1] = cols;
    for (int32_t r = 0; r < row_count; r++) matrix[r] = rows[r];
    return matrix;
}

}  // namespace

double* vector_alloc(int32_t length) { return vector_block(length, false); }
double* vector_alloc_zero(int32_t length) { return vector_block(length, true); }

int32_t vector_length(const double* vector) {
    int32_t length;
    std::memcpy(&length, vector - 1, sizeof(length));
    return length;
}

void vector_release(double* vector) {
    if (vector) std::free(vector - 1);
}

double** matrix_alloc(int32_t rows, int32_t cols) { return matrix_block(rows, cols, false); }
double** matrix_alloc_zero(int32_t rows, int32_t cols) { return matrix_block(rows, cols, true); }
int32_t matrix_rows(double* const* matrix) { return matrix_header(matrix)[0]; }
int32_t matrix_cols(double* const* matrix) { return matrix_header(matrix)[1]; }

void matrix_release(double** matrix) {
    if (!matrix) return;
    int32_t rows = matrix_rows(matrix);
    for (int32_t r = 0; r < rows; r++) std::free(matrix[r]);
    std::free(matrix - 1);
}

// ---- Pieces ----

namespace {

// The stretch constant S = C[1][0] = cos(pi / (2N)): the Chebyshev variable of a piece
// runs over [-S, S], so the outermost nodes fall on the piece's ends.
double stretch(const ChebApprox& approx) { return approx.cosines[1][0]; }

// Coefficients of the piece whose n + 1 node values (node 0 at xb, node n at xa) are
// given, projected on the cosine matrix.
void piece_coefficients(const double* node_values, int32_t n, double* const* cosines, double* row) {
    for (int32_t i = 0; i <= n; i++) {
        double sum = 0;
        for (int32_t j = 0; j <= n; j++) sum += node_values[j] * cosines[i][j];
        row[i] = sum;
    }
}

// (2/N) (c_0/2 + sum over i >= 1 of c_i T_i(t)) by the Clenshaw recurrence.
double clenshaw(const double* c, int32_t n, double t) {
    double b1 = 0, b2 = 0;
    for (int32_t i = n; i >= 1; i--) {
        double b = c[i] + 2 * t * b1 - b2;
        b2 = b1;
        b1 = b;
    }
    return 2 * (0.5 * c[0] + t * b1 - b2) / (n + 1);
}

// Chebyshev variable of x on the piece [xa, xb].
double piece_variable(double x, double xa, double xb, double s) { return (2 * (x - xa) / (xb - xa) - 1) * s; }

// The piece holding x: binary search; a point on an interior breakpoint belongs to
// the piece on its left, points outside use the end pieces.
int32_t find_piece(const ChebApprox& approx, double x) {
    int32_t lo = 0, hi = approx.breakpoint_count - 1;
    while (lo + 1 < hi) {
        int32_t mid = (lo + hi) / 2;
        if (approx.breakpoints[mid] >= x)
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

// The pieces while they are refined: breakpoints, values, one coefficient row per
// piece, and per piece the marks "created in the last pass" and "to be halved". Per
// breakpoint, `parent` holds the row of the piece that was halved there in the last
// pass (else null): the row that merging the two halves gives back, bit for bit, since
// it comes from the same end values and the same node samples.
struct Pieces {
    std::vector<double> x, y;
    std::vector<double*> rows, parent;
    std::vector<char> fresh, split;
};

}  // namespace

// ---- Build ----

int32_t chebapprox_build_counting_passes(ChebApprox* out, SampledFunction f, double a, double b, int32_t n,
                                         double tol, int32_t max_breakpoints, double min_width) {
    if (n < 1) n = 1;
    const int32_t N = n + 1;

    // Per-degree constants.
    double** cosines = matrix_alloc(N, N);
    for (int32_t i = 0; i < N; i++)
        for (int32_t j = 0; j < N; j++) cosines[i][j] = std::cos(M_PI * i * (j + 0.5) / N);
    const double S = cosines[1][0];
    double* u = vector_alloc(N);
    for (int32_t j = 0; j < N; j++) u[j] = 0.5 + 0.5 * std::cos(M_PI * (j + 0.5) / N) / S;
    double* v = vector_alloc(n);
    for (int32_t m = 0; m < n; m++) v[m] = 0.5 + 0.5 * std::cos(M_PI * (m + 1) / N) / S;
    double* weights = vector_alloc_zero(N);
    weights[0] = 1.0 / N;
    for (int32_t k = 2; k <= n; k += 2)
        weights[k] = (std::cos((k + 1) * M_PI / (2 * N)) / (k + 1) - std::cos((k - 1) * M_PI / (2 * N)) / (k - 1)) /
                     (S * N);
    const double threshold = std::ldexp(1.0, n + 1) * tol;
    int32_t limit = max_breakpoints > 0 && max_breakpoints < CHEBAPPROX_BREAKPOINT_CEILING
                        ? max_breakpoints
                        : CHEBAPPROX_BREAKPOINT_CEILING;

    double* node_values = vector_alloc(N);
    double* merged = vector_alloc(N);
    // Samples of one pass: the points are gathered first, then f is called once.
    std::vector<double> xs, ys;
    auto sample_all = [&]() {
        ys.resize(xs.size());
        if (!xs.empty()) f.eval(f.context, xs.data(), int64_t(xs.size()), ys.data());
    };
    // The n - 1 interior nodes of the piece [xa, xb] join the samples.
    auto add_nodes = [&](double xa, double xb) {
        for (int32_t j = 1; j < n; j++) xs.push_back(xa + (xb - xa) * u[j]);
    };
    // Coefficients of [xa, xb] from its end values and the interior node samples at *at.
    auto coefficients_from = [&](double fa, double fb, size_t* at, double* row) {
        node_values[0] = fb;
        node_values[n] = fa;
        for (int32_t j = 1; j < n; j++) node_values[j] = ys[(*at)++];
        piece_coefficients(node_values, n, cosines, row);
    };
    auto new_row = [&](double fa, double fb, size_t* at) {
        double* row = static_cast<double*>(std::malloc(sizeof(double) * N));
        if (!row) std::abort();
        coefficients_from(fa, fb, at, row);
        return row;
    };

    // The next test's samples are known once the halving is decided: they go with the
    // halving's samples in one call of f (fewer, larger batches for the field kernel),
    // and the test then reads them from `test_at` on. Each value is the same as that of
    // a call of its own, so the build is unchanged.
    size_t test_at = 0;
    bool test_sampled = false;

    // Start: two pieces, both new, and the test of their merge [a, b].
    Pieces pc;
    double mid = 0.5 * (a + b);
    pc.x = {a, mid, b};
    xs = {a, mid, b};
    add_nodes(a, mid);
    add_nodes(mid, b);
    add_nodes(a, b);
    sample_all();
    pc.y = {ys[0], ys[1], ys[2]};
    size_t at = 3;
    double* first = new_row(pc.y[0], pc.y[1], &at);
    pc.rows = {first, new_row(pc.y[1], pc.y[2], &at)};
    test_at = at;
    test_sampled = true;
    pc.fresh = {1, 1};
    pc.split = {0, 0};
    pc.parent = {nullptr, nullptr, nullptr};

    std::vector<double> next_x;
    std::vector<char> next_fresh, next_middle;
    int32_t passes = 0;
    for (;;) {
        passes++;
        int32_t K = int32_t(pc.x.size());

        // Test each interior breakpoint next to a new piece: would merging its two
        // pieces change the polynomial by the threshold or more?
        bool any_split = false;
        if (!test_sampled) {
            xs.clear();
            for (int32_t m = K - 2; m >= 1; m--)
                if ((pc.fresh[m - 1] || pc.fresh[m]) && !pc.parent[m]) add_nodes(pc.x[m - 1], pc.x[m + 1]);
            sample_all();
            test_at = 0;
        }
        at = test_at;
        test_sampled = false;
        for (int32_t m = K - 2; m >= 1; m--) {
            if (!pc.fresh[m - 1] && !pc.fresh[m]) continue;
            double xa = pc.x[m - 1], xm = pc.x[m], xb = pc.x[m + 1];
            const double* whole = pc.parent[m];
            if (!whole) {
                coefficients_from(pc.y[m - 1], pc.y[m + 1], &at, merged);
                whole = merged;
            }
            double e = 0;
            for (int32_t q = 0; q < n; q++) {
                double x = xa + (xb - xa) * v[q];
                int32_t p = x < xm ? m - 1 : m;
                double current = clenshaw(pc.rows[p], n, piece_variable(x, pc.x[p], pc.x[p + 1], S));
                double diff = std::fabs(current - clenshaw(whole, n, (2 * v[q] - 1) * S));
                if (diff > e) e = diff;  // a NaN difference never raises the maximum
            }
            if (e >= threshold && xa + min_width + min_width <= xb) {
                pc.split[m - 1] = pc.split[m] = 1;
                any_split = true;
            }
        }
        for (double*& row : pc.parent) {
            std::free(row);
            row = nullptr;
        }
        if (!any_split) break;

        // Rebuild in increasing order, halving the marked pieces: the middles and the
        // nodes of both halves are sampled together first.
        xs.clear();
        for (int32_t p = 0; p + 1 < K; p++) {
            double xa = pc.x[p], xb = pc.x[p + 1], half = 0.5 * (xa + xb);
            if (!(pc.split[p] && xa < half && half < xb)) continue;
            xs.push_back(half);
            add_nodes(xa, half);
            add_nodes(half, xb);
        }
        // When another pass follows, the breakpoints its test will sample (those beside
        // a new piece that are not a new middle) as the rebuild below will place them.
        {
            next_x.clear();
            next_fresh.clear();
            next_middle.clear();
            for (int32_t p = 0; p + 1 < K; p++) {
                double xa = pc.x[p], xb = pc.x[p + 1], half = 0.5 * (xa + xb);
                next_x.push_back(xa);
                next_middle.push_back(0);
                if (pc.split[p] && xa < half && half < xb) {
                    next_x.push_back(half);
                    next_middle.push_back(1);
                    next_fresh.insert(next_fresh.end(), {1, 1});
                } else {
                    next_fresh.push_back(0);
                }
            }
            next_x.push_back(pc.x[K - 1]);
            next_middle.push_back(0);
            const int32_t next_K = int32_t(next_x.size());
            if (next_K > K && next_K < limit) {
                test_at = xs.size();
                for (int32_t m = next_K - 2; m >= 1; m--)
                    if ((next_fresh[m - 1] || next_fresh[m]) && !next_middle[m]) add_nodes(next_x[m - 1], next_x[m + 1]);
                test_sampled = true;
            }
        }
        sample_all();
        at = 0;
        Pieces next;
        next.x.reserve(2 * K);
        next.y.reserve(2 * K);
        next.parent.reserve(2 * K);
        bool halved = false;
        for (int32_t p = 0; p + 1 < K; p++) {
            double xa = pc.x[p], xb = pc.x[p + 1];
            next.x.push_back(xa);
            next.y.push_back(pc.y[p]);
            next.parent.push_back(nullptr);
            double half = 0.5 * (xa + xb);
            // At double resolution the middle equals an end and the mark is dropped.
            if (pc.split[p] && xa < half && half < xb) {
                double fh = ys[at++];
                next.x.push_back(half);
                next.y.push_back(fh);
                next.parent.push_back(pc.rows[p]);
                next.rows.push_back(new_row(pc.y[p], fh, &at));
                next.rows.push_back(new_row(fh, pc.y[p + 1], &at));
                next.fresh.insert(next.fresh.end(), {1, 1});
                next.split.insert(next.split.end(), {0, 0});
                halved = true;
            } else {
                next.rows.push_back(pc.rows[p]);
                next.fresh.push_back(0);
                next.split.push_back(0);
            }
        }
        next.x.push_back(pc.x[K - 1]);
        next.y.push_back(pc.y[K - 1]);
        next.parent.push_back(nullptr);
        pc = std::move(next);
        if (!halved || int32_t(pc.x.size()) >= limit) break;
    }
    for (double* row : pc.parent) std::free(row);

    vector_release(u);
    vector_release(v);
    vector_release(node_values);
    vector_release(merged);

    int32_t K = int32_t(pc.x.size());
    out->breakpoint_count = K;
    out->degree = n;
    out->breakpoints = vector_alloc(K);
    out->breakpoint_values = vector_alloc(K);
    std::memcpy(out->breakpoints, pc.x.data(), sizeof(double) * K);
    std::memcpy(out->breakpoint_values, pc.y.data(), sizeof(double) * K);
    // The coefficient matrix takes over the piece rows as they are.
    out->coefficients = matrix_of_rows(pc.rows.data(), K - 1, N);
    out->cosines = cosines;
    out->weights = weights;
    return passes;
}

namespace {
void eval_plain(const void* context, const double* x, int64_t n, double* y) {
    double (*f)(double) = reinterpret_cast<double (*)(double)>(const_cast<void*>(context));
    for (int64_t i = 0; i < n; i++) y[i] = f(x[i]);
}
}  // namespace

SampledFunction sampled_function(double (*f)(double)) {
    return {eval_plain, reinterpret_cast<const void*>(f)};
}

int32_t chebapprox_build_counting_passes(ChebApprox* out, double (*f)(double), double a, double b, int32_t n,
                                         double tol, int32_t max_breakpoints, double min_width) {
    return chebapprox_build_counting_passes(out, sampled_function(f), a, b, n, tol, max_breakpoints, min_width);
}

void chebapprox_build(ChebApprox* out, SampledFunction f, double a, double b, int32_t n, double tol,
                      int32_t max_breakpoints, double min_width) {
    chebapprox_build_counting_passes(out, f, a, b, n, tol, max_breakpoints, min_width);
}

void chebapprox_build(ChebApprox* out, double (*f)(double), double a, double b, int32_t n, double tol,
                      int32_t max_breakpoints, double min_width) {
    chebapprox_build_counting_passes(out, sampled_function(f), a, b, n, tol, max_breakpoints, min_width);
}
// ---- Evaluation ----

namespace {

// A record that was never built (zeroed, or released through this copy) has no pieces.
bool has_pieces(const ChebApprox& approx) { return approx.breakpoint_count >= 2 && approx.coefficients && approx.cosines; }

}  // namespace

double chebapprox_eval(ChebApprox approx, double x) {
    if (!has_pieces(approx)) return 0;
    int32_t p = find_piece(approx, x);
    const double* xs = approx.breakpoints;
    return clenshaw(approx.coefficients[p], approx.degree, piece_variable(x, xs[p], xs[p + 1], stretch(approx)));
}

void chebapprox_derivatives_into(ChebApprox approx, double x, int32_t m, double* result) {
    if (m < 0) m = 0;
    if (!has_pieces(approx)) {
        for (int32_t j = 0; j <= m; j++) result[j] = 0;
        return;
    }
    const int32_t n = approx.degree;
    const double S = stretch(approx);
    int32_t p = find_piece(approx, x);
    const double* xs = approx.breakpoints;
    const double* c = approx.coefficients[p];
    double t = piece_variable(x, xs[p], xs[p + 1], S);
    double d = 2 * S / (xs[p + 1] - xs[p]);

    // Clenshaw on vectors of derivatives with respect to t. B_i overwrites B_(i+2)
    // entry by entry (each entry j reads only entry j of B_(i+2)), so two working
    // vectors hold the newest and the previous step (on the stack for the usual orders).
    constexpr int32_t ON_STACK = 32;
    double stack[2 * ON_STACK];
    std::vector<double> heap;
    double* work = stack;
    if (m + 1 > ON_STACK) {
        heap.assign(2 * size_t(m + 1), 0.0);
        work = heap.data();
    } else {
        for (int32_t j = 0; j < 2 * (m + 1); j++) stack[j] = 0;
    }
    double* newer = work;          // B_(i+1)
    double* older = work + m + 1;  // B_(i+2)
    for (int32_t i = n; i >= 1; i--) {
        for (int32_t j = m; j >= 1; j--) older[j] = 2 * (j * newer[j - 1] + t * newer[j]) - older[j];
        older[0] = c[i] + 2 * t * newer[0] - older[0];
        double* swap = newer;
        newer = older;
        older = swap;
    }
    // newer = B_1, older = B_2.
    double l = 2.0 / (n + 1);
    result[0] = (t * newer[0] - older[0] + 0.5 * c[0]) * l;
    for (int32_t j = 1; j <= m; j++) {
        l *= d;
        result[j] = (j * newer[j - 1] + t * newer[j] - older[j]) * l;
    }
}

double* chebapprox_derivatives(ChebApprox approx, double x, int32_t m) {
    if (m < 0) m = 0;
    double* result = vector_alloc(m + 1);
    chebapprox_derivatives_into(approx, x, m, result);
    return result;
}

double chebapprox_integral(ChebApprox approx) {
    if (!has_pieces(approx)) return 0;
    double total = 0;
    for (int32_t p = 0; p + 1 < approx.breakpoint_count; p++) {
        double sum = 0;
        for (int32_t k = 0; k <= approx.degree; k += 2) sum += approx.weights[k] * approx.coefficients[p][k];
        total += (approx.breakpoints[p + 1] - approx.breakpoints[p]) * sum;
    }
    return total;
}

void chebapprox_release(ChebApprox approx) {
    vector_release(approx.breakpoints);
    vector_release(approx.breakpoint_values);
    matrix_release(approx.coefficients);
    matrix_release(approx.cosines);
    vector_release(approx.weights);
}
