#include "designer/draw_helpers.h"

#include "shell/blend.h"
#include "shell/draw2d.h"

void rect_outline(double x1, double y1, double x2, double y2, uint32_t colour) {
    const double corners[8] = {x1, y1, x2, y1, x2, y2, x1, y2};
    draw_line_loop(corners, 4, colour);
}

void blend_line(double x1, double y1, double x2, double y2, uint32_t colour) {
    blend_begin_brighten();
    draw_line(x1, y1, x2, y2, colour);
    blend_end();
}
