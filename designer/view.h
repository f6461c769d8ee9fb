// The designer's view state and the mapping between the r-z plane and the screen.
// The coil axis is the horizontal line y = yc; screen x of z is xc + (z - z_centre) px_per_m;
// a radius r is drawn at yc + s r px_per_m on mirror side s (-1 above the axis, +1 below).
#pragma once
#include <cstdint>

extern double z_centre;      // m, axial position at the horizontal centre of the screen
extern double px_per_m;      // pixels per metre, both axes of the coil view
extern double b_scale;       // pixels per tesla of the on-axis graph
extern int32_t error_mag;    // magnification of the error curve, 1 .. MAX_ERROR_MAG
extern bool show_graph;      // key A
extern bool show_field_plot; // key F
extern int pion_mode;        // key P: 2 off, 0 preview, 1 counting
extern bool show_help;       // key F1
extern bool invert_colours;  // key I

// error_mag doubles on key 7; it stops here so that it always fits its integer.
constexpr int32_t MAX_ERROR_MAG = 1 << 30;

// Sets the initial view for the current screen size (5 m across, centred on z = 1 m).
void view_init();

int32_t view_xc();  // W / 2, pixels
int32_t view_yc();  // H / 2, pixels
// Screen x (pixels, real) of an axial position z (m).
double screen_x(double z);
// Screen y (pixels, real) of radius r (m) on mirror side s.
double screen_y(double r, int s);
// Integer pixel of the same, truncated toward zero and saturated.
int32_t pixel_x(double z);
int32_t pixel_y(double r, int s);
// Axial position and radius (m) under the mouse.
double z_under_mouse();
double r_under_mouse();
// Visible axial range (m).
double view_z_lo();
double view_z_hi();

// Integer screen rectangle of a coil on mirror side s: xl, xr from Z_left, Z_right;
// yi, yo from R_in, R_out.
struct CoilRect {
    int32_t xl, xr, yi, yo;
};
struct BlockCoil;
CoilRect coil_rect(const BlockCoil& coil, int s);
