// Blending modes for overlay drawing: lines that only brighten what lies under them,
// and the complementary-colour pass over a finished picture.
#pragma once
#include <cstdint>

// Source factor one, destination factor one minus source colour: drawing brightens.
void blend_begin_brighten();
// Source factor one minus destination colour, destination factor zero: drawing white
// turns every pixel under it into its complement.
void blend_begin_invert();
// Disables blending again.
void blend_end();
// A closed outline through n points xy[0..2n-1] (pixels), one line loop in `colour` (0xRRGGBB).
void draw_line_loop(const double* xy, int n, uint32_t colour);
// An open line strip through n points xy[0..2n-1] (pixels) in the colour given as
// floating-point intensities 0..1.
void draw_line_strip_rgb(const double* xy, int n, float red, float green, float blue);
