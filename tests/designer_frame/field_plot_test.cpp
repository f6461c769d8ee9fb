// The field plot (F): the exact field of the coils on the plot's grid, checked against an
// independent Biot-Savart sum of current loops, its colour scale, and its pixels.
#include <cmath>
#include <string>

#include "designer/field_plot.h"
#include "field/exact_field.h"
#include "frame_harness.h"

namespace {

constexpr int W = 1151, H = 647, XC = 575, YC = 323;
constexpr double MU0 = 4e-7 * M_PI;

// Bz, Br (T) at (z, r) of the default coil (z -0.1..0.3 m, r 0.15..1.0 m, J 5e7 A/m^2)
// as a sum of circular loops, one per cell of an n x n midpoint grid over the winding,
// each of current J dA with the loop field in complete elliptic integrals (J. D. Jackson,
// Classical Electrodynamics, 3rd ed., section 5.5; Smythe's form of Bz and Br), using the
// standard library's comp_ellint_1/2 (modulus k).
void loop_sum(double z, double r, int n, double* bz, double* br) {
    const double zl = -0.1, zr = 0.3, ri = 0.15, ro = 1.0, J = 5e7;
    const double dz = (zr - zl) / n, da = (ro - ri) / n;
    double sz = 0, sr = 0;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            const double z0 = zl + (i + 0.5) * dz, a = ri + (j + 0.5) * da, I = J * dz * da;
            const double zeta = z - z0, p2 = (a + r) * (a + r) + zeta * zeta, q2 = (a - r) * (a - r) + zeta * zeta;
            const double k = std::sqrt(4 * a * r / p2), K = std::comp_ellint_1(k), E = std::comp_ellint_2(k);
            const double c = MU0 * I / (2 * M_PI * std::sqrt(p2));
            sz += c * (K + (a * a - r * r - zeta * zeta) / q2 * E);
            if (r > 0) sr += c * zeta / r * (-K + (a * a + r * r + zeta * zeta) / q2 * E);
        }
    *bz = sz;
    *br = sr;
}

// Frames with the plot on until its grid is the one of the design and view as they stand.
bool until_current() {
    for (int i = 0; i < 400; i++) {
        frame(at(10, 10));
        if (field_plot_current(current_coils())) return true;
    }
    return false;
}

}  // namespace

TEST(FieldPlotScale, ColoursAndTops) {
    struct Colour {
        double b, top;
        uint32_t colour;
    } colours[] = {
        {0, 10, 0x000060},   {-3, 10, 0x000060},  {10, 10, 0xff2000},  {25, 10, 0xff2000}, {NAN, 10, 0xff2000},
        {2, 10, 0x0040ff},   {4, 10, 0x00a0a0},   {6, 10, 0x00d000},   {8, 10, 0xe0e000},
        {5, 10, 0x00b850},   // halfway between the stops at 0.4 and 0.6: (0xa0 + 0xd0) / 2, 0xa0 / 2
        {1, 10, 0x0020b0},   // halfway between 0x000060 and 0x0040ff: 0x20, (0x60 + 0xff) / 2 rounded
    };
    for (const Colour& c : colours)
        EXPECT_EQ(field_plot_colour(c.b, c.top), c.colour) << c.b << " of " << c.top;
    struct Top {
        double peak, top;
    } tops[] = {{0, 1},     {0.3, 1},  {1, 1},      {1.2, 1.5},  {2.5, 3},     {7.9, 8},        {8.1, 10},
                {20.49, 30}, {31, 40}, {150, 150},  {151, 200},  {INFINITY, 1}, {NAN, 1},     {-5, 1}};
    for (const Top& t : tops) EXPECT_DOUBLE_EQ(field_plot_scale_top(t.peak), t.top) << t.peak;
}

// The grid's share of a frame: a tenth of the rest of the frame's main-thread CPU, within
// its bounds; a clock that gives nothing usable (NaN, a negative interval) gives the most.
TEST(FieldPlotBudget, ShareOfTheFrameWithinItsBounds) {
    struct Case {
        double rest_ms, budget_ms;
    } cases[] = {
        {0, FIELD_PLOT_MIN_MS_PER_FRAME},   {2, FIELD_PLOT_MIN_MS_PER_FRAME}, {8, 0.8},
        {13, 1.3},                          {40, FIELD_PLOT_MS_PER_FRAME},    {1e300, FIELD_PLOT_MS_PER_FRAME},
        {INFINITY, FIELD_PLOT_MS_PER_FRAME}, {NAN, FIELD_PLOT_MS_PER_FRAME},   {-3, FIELD_PLOT_MS_PER_FRAME},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(field_plot_budget_ms(c.rest_ms), c.budget_ms) << c.rest_ms;
}

// Grid points: column c and row k give z = (c - 575) / px_per_m + 1, r = k / px_per_m.
TEST_F(DesignerFrame, FieldPlotIsTheExactFieldAlsoInsideTheWinding) {
    tap(10, 10, {'F'});
    ASSERT_TRUE(until_current());
    struct Point {
        const char* where;
        int col, row;
        int n;         // loop grid
        double tol;    // T: the midpoint sum's own error
    } points[] = {
        {"bore, near the axis", 572, 6, 200, 2e-4},
        {"outside, downstream", 770, 150, 200, 2e-4},
        {"outside, beyond R_out", 374, 258, 200, 2e-4},
        {"inside the winding", 330, 102, 400, 2e-2},
    };
    for (const Point& p : points) {
        double bz, br;
        ASSERT_TRUE(field_plot_point(p.col, p.row, &bz, &br)) << p.where;
        const double z = (p.col - XC) / px_per_m + z_centre, r = p.row / px_per_m;
        double ez, er;
        loop_sum(z, r, p.n, &ez, &er);
        EXPECT_NEAR(bz, ez, p.tol) << p.where << " z " << z << " r " << r;
        EXPECT_NEAR(br, er, p.tol) << p.where << " z " << z << " r " << r;
    }
    // Inside the winding the segment is drawn over the coil's fill (the paraxial series
    // gave nothing there).
    // (A segment on integer coordinates lights the pixels next to them.)
    auto not_grey = [](uint32_t c) { return c != 0x404040u && c != 0x808080u; };
    EXPECT_TRUE(presented_near(331, YC + 102, 1, not_grey));
    EXPECT_EQ(offscreen_presented_pixel(336, YC + 105), 0x404040u);  // between grid points: the fill
    // The legend's bar at the bottom right runs from the scale's bottom to its top.
    const uint32_t left = offscreen_presented_pixel(W - 169, H - 2 * 13 - 10);
    const uint32_t right = offscreen_presented_pixel(W - 22, H - 2 * 13 - 10);
    EXPECT_GT(left & 0xff, left >> 16) << std::hex << left;
    EXPECT_GT(right >> 16, 0xc0u) << std::hex << right;
    EXPECT_DOUBLE_EQ(field_plot_top(), 30.0);  // peak |B| on the grid between 20 and 30 T
}

TEST_F(DesignerFrame, FieldPlotFollowsTheDesign) {
    tap(10, 10, {'F'});
    ASSERT_TRUE(until_current());
    double before_bz, before_br;
    ASSERT_TRUE(field_plot_point(572, 6, &before_bz, &before_br));
    EXPECT_GT(before_bz, 2.0);
    // The coil switched off (C on its body).
    const int body_x = int(XC + (0.1 - z_centre) * px_per_m), body_y = int(YC - 0.575 * px_per_m);
    tap(body_x, body_y, {'C'});
    ASSERT_LE(std::fabs(coils()[0].J), 1.0);
    // The new grid: no field, the scale's least top.
    ASSERT_TRUE(until_current());
    double bz, br;
    ASSERT_TRUE(field_plot_point(572, 6, &bz, &br));
    EXPECT_EQ(bz, 0.0);
    EXPECT_EQ(field_plot_top(), 1.0);
}

// A structure of many images (8 coils in a cell of 5) takes the far images' field from
// the multipole tree: the grid's values against the exact field of every image summed
// directly (field/exact_field.h), at grid points in the bore, in a winding, between the
// cells and beyond the structure.
TEST_F(DesignerFrame, FieldPlotOfManyImagesIsTheExactSum) {
    std::vector<BlockCoil> coils;
    for (int i = 0; i < 4; i++)
        for (int layer = 0; layer < 2; layer++) {
            BlockCoil c = DEFAULT_COIL;
            c.Z_left = -0.4 + 0.1 * i;
            c.Z_right = c.Z_left + 0.08;
            c.R_in = 0.1 + 0.2 * layer;
            c.R_out = c.R_in + 0.1;
            c.J = (i == 2 ? -1e7 : 2e7) * (1 + 0.1 * layer);
            coils.push_back(c);
        }
    put_design(coils, {5, 0.5});
    tap(10, 10, {'F'});
    // The plot was off: the first grid it finishes is this design's (a few hundred frames
    // at the plot's share of each; the bound leaves room for a loaded machine).
    double bz, br;
    for (int i = 0; i < 4000 && !field_plot_point(0, 6, &bz, &br); i++) frame(at(10, 10));
    const CoilSetView all = {coils, {5, 0.5}};
    // Columns and rows of the grid: multiples of W / 100 and H / 100 pixels (z from -0.2
    // to 3.2 m, r from 0.03 to 1.4 m in the start-up view).
    struct Point {
        const char* where;
        int col, row;
    } points[] = {
        {"bore of cell 0", 11 * 27, 6},           {"in a winding of cell 2", 11 * 45, 6 * 6},
        {"between the layers", 11 * 60, 6 * 10},  {"beyond the last cell", 11 * 99, 6 * 8},
        {"far off the axis", 11 * 70, 6 * 53},
    };
    for (const Point& p : points) {
        ASSERT_TRUE(field_plot_point(p.col, p.row, &bz, &br)) << p.where;
        const double z = (p.col - XC) / px_per_m + z_centre, r = p.row / px_per_m;
        const FieldRZ exact = exact_field(all, z, r);
        const double scale = std::hypot(exact.Bz, exact.Br);
        EXPECT_GT(scale, 0) << p.where;
        EXPECT_NEAR(bz, exact.Bz, 1e-12 * scale) << p.where << " z " << z << " r " << r;
        EXPECT_NEAR(br, exact.Br, 1e-12 * scale) << p.where << " z " << z << " r " << r;
    }
}
