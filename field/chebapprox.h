// Adaptive piecewise Chebyshev approximation of a function of one real variable, and
// the toolkit's numeric vector and matrix storage that holds it.
//
// Sections: numeric vectors; numeric matrices; the approximation record; build,
// evaluation, derivatives, integral, release.
#pragma once
#include <cstdint>

// ---- Numeric vectors ----
// A vector of L doubles is one block of L + 1 double slots whose first slot holds L
// (int32); the handle is the address of element 0, just after that slot.

// A vector of `length` doubles, elements uninitialised (zero-filled); a negative
// length gives an empty vector.
double* vector_alloc(int32_t length);
double* vector_alloc_zero(int32_t length);
// The length L stored in the vector's header.
int32_t vector_length(const double* vector);
// Frees the whole block; null is ignored.
void vector_release(double* vector);

// ---- Numeric matrices ----
// A matrix of R rows and C columns is an array of R row addresses preceded by the two
// int32 values R and C; the handle is the address of the first row address. Each row
// is a separate block of C doubles without header.

// A matrix with uninitialised (zero-filled) rows; negative sizes count as 0.
double** matrix_alloc(int32_t rows, int32_t cols);
double** matrix_alloc_zero(int32_t rows, int32_t cols);
int32_t matrix_rows(double* const* matrix);
int32_t matrix_cols(double* const* matrix);
// Frees every row and then the header block; null is ignored.
void matrix_release(double** matrix);

// ---- The approximation ----
// K - 1 pieces [x_p, x_(p+1)], each carrying a polynomial of degree n in Chebyshev
// form that interpolates the function at n + 1 Chebyshev points of the piece, the
// outermost of which are the piece's ends. Passed by value; a copy shares the storage
// and exactly one copy is released.
struct ChebApprox {
    int32_t breakpoint_count;   // K >= 3
    int32_t degree;             // n
    double* breakpoints;        // vector of K: x_0 = a < ... < x_(K-1) = b
    double* breakpoint_values;  // vector of K: f(x_m)
    double** coefficients;      // (K - 1) x (n + 1): unnormalised Chebyshev coefficients per piece
    double** cosines;           // (n + 1) x (n + 1): cos(pi i (j + 0.5) / (n + 1))
    double* weights;            // vector of n + 1: integration weights (even entries used)
};

// A function of one variable that is sampled in batches: eval(context, x, n, y) sets
// y[i] = f(x[i]) for i < n. Builds take all the samples of a refinement pass in one call,
// so a field kernel can spread them over the vector units and cores.
struct SampledFunction {
    void (*eval)(const void* context, const double* x, int64_t n, double* y);
    const void* context;
};
// A plain function sampled one point at a time.
SampledFunction sampled_function(double (*f)(double));

// Approximates f over [a, b] (a < b) with pieces of degree n >= 1 (smaller n is
// raised to 1), halving pieces until merging neighbours changes the polynomial by
// less than 2^(n+1) * tol (units of f) at the check points. max_breakpoints > 0 stops
// refinement after the pass that reaches that many breakpoints (0 or negative: no
// limit); pieces narrower than 2 * min_width are not refined (0: no minimum). Halving
// stops at double resolution, a NaN difference never causes a split, and refinement
// also stops after the pass that reaches CHEBAPPROX_BREAKPOINT_CEILING breakpoints,
// so the build ends for any f. Fills *out, which the caller releases.
void chebapprox_build(ChebApprox* out, SampledFunction f, double a, double b, int32_t n, double tol,
                      int32_t max_breakpoints, double min_width);
void chebapprox_build(ChebApprox* out, double (*f)(double), double a, double b, int32_t n, double tol,
                      int32_t max_breakpoints, double min_width);
// The same build, returning the number of refinement passes made (the last pass is
// the one that halved nothing, or the one that reached the breakpoint limit).
int32_t chebapprox_build_counting_passes(ChebApprox* out, SampledFunction f, double a, double b, int32_t n,
                                         double tol, int32_t max_breakpoints, double min_width);
int32_t chebapprox_build_counting_passes(ChebApprox* out, double (*f)(double), double a, double b, int32_t n,
                                         double tol, int32_t max_breakpoints, double min_width);

// Safety bound on the breakpoints of any build, whatever max_breakpoints says: a
// function that can never meet the tolerance (noise, or values so large that rounding
// exceeds it) would otherwise be halved down to double resolution everywhere.
constexpr int32_t CHEBAPPROX_BREAKPOINT_CEILING = 65537;

// The approximation at x. A point on an interior breakpoint uses the piece on its
// left; points outside [a, b] are extrapolated with the nearest end piece.
double chebapprox_eval(ChebApprox approx, double x);
// A new vector of m + 1 doubles (release with vector_release): entry j is the j-th
// derivative at x (entry 0 the value); entries above the degree are 0. Negative m
// counts as 0.
double* chebapprox_derivatives(ChebApprox approx, double x, int32_t m);
// The same into result[0..m] (m + 1 doubles the caller provides), without allocating.
void chebapprox_derivatives_into(ChebApprox approx, double x, int32_t m, double* result);
// The integral of the approximation from x_0 to x_(K-1).
double chebapprox_integral(ChebApprox approx);
// Releases every array the record owns. A zeroed record is ignored. Evaluation of a
// zeroed record gives 0 (and zero derivatives).
void chebapprox_release(ChebApprox approx);
