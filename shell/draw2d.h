// Immediate-mode 2-D drawing: points, lines, rectangles, circles, the pixel
// overlay and the drawn pointer. Colours are 0x00RRGGBB (bits 24-31 ignored);
// each primitive leaves its colour current. Coordinates are GL units of the
// current matrices: client pixels under the default flat projection.
#pragma once
#include <cstdint>

// Switches to pixel coordinates over the current viewport (origin top left,
// y down) whatever the matrices are, and disables depth testing. Pair with
// overlay_end; pairs nest as deep as the GL matrix stacks allow.
void overlay_begin();
// Restores both matrices and enables depth testing (always).
void overlay_end();

void draw_point(double x, double y, uint32_t colour);
// Draws with lighting off, restoring it after if it was on.
void draw_line(double x1, double y1, double x2, double y2, uint32_t colour);
// Filled quad (x, y), (x + width, y), (x + width, y + height), (x, y + height);
// a negative width or height draws on the other side of (x, y).
void fill_rect(double x, double y, double width, double height, uint32_t colour);
// Outline of trunc(5 sqrt(radius in pixels)) segments (at least 1).
void draw_circle(double cx, double cy, double radius, uint32_t colour);

// GL units of the current matrices that span one pixel (1.0 for the default
// pixel projection with identity model-view). A degenerate matrix gives +inf.
double units_per_pixel();

// The three-line pointer at (mouse_x, mouse_y), grey level 0-1, lighting off.
void draw_pointer(float grey);
