#include "designer/field_plot.h"

#include "designer/draw_helpers.h"
#include "designer/view.h"
#include "field/off_axis_field.h"
#include "shell/window.h"

void draw_field_plot(const ChebApprox& approx) {
    const int32_t W = screen_width, H = screen_height;
    // A window under 100 pixels would give a zero grid step; use one pixel then.
    int32_t dz = W / 100 < 1 ? 1 : W / 100;
    int32_t dr = H / 100 < 1 ? 1 : H / 100;
    const int32_t yc = H / 2;
    for (int32_t row = dr; row < yc; row += dr) {
        for (int32_t col = 0; col < W; col += dz) {
            double z = (col - W / 2) / px_per_m + z_centre;
            double r = row / px_per_m;
            double bz, br;
            off_axis_field(approx, z, r, bz, br);
            if (bz != 0 || br != 0) blend_line(col, yc + row, col + 2 * bz, yc + row + 2 * br, 0x8080);
        }
    }
}
