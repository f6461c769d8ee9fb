#include "designer/view.h"

#include <cstdlib>

#include "designer/coil_set.h"
#include "shell/input.h"
#include "shell/window.h"
#include "util/numbers.h"

double z_centre = 1.0;
double px_per_m = 1.0;
double b_scale = 1.0;
int32_t error_mag = 1;
bool show_graph = true;
bool show_field_plot = false;
int pion_mode = 2;
bool show_help = true;
bool invert_colours = false;

void view_init() {
    z_centre = 1.0;
    px_per_m = screen_width / 5.0;
    b_scale = 0.4 * screen_height / 20.0;
    error_mag = 1;
    show_graph = true;
    show_field_plot = false;
    pion_mode = 2;
    show_help = true;
    invert_colours = false;
}

int32_t view_xc() { return screen_width / 2; }
int32_t view_yc() { return screen_height / 2; }

double screen_x(double z) { return view_xc() + (z - z_centre) * px_per_m; }
double screen_y(double r, int s) { return view_yc() + s * r * px_per_m; }
int32_t pixel_x(double z) { return saturate_pixel(screen_x(z)); }
int32_t pixel_y(double r, int s) { return saturate_pixel(screen_y(r, s)); }

double z_under_mouse() { return (mouse_x - view_xc()) / px_per_m + z_centre; }
double r_under_mouse() { return std::abs(mouse_y - view_yc()) / px_per_m; }

double view_z_lo() { return z_centre - view_xc() / px_per_m; }
double view_z_hi() { return z_centre + view_xc() / px_per_m; }

CoilRect coil_rect(const BlockCoil& c, int s) {
    return {pixel_x(c.Z_left), pixel_x(c.Z_right), pixel_y(c.R_in, s), pixel_y(c.R_out, s)};
}
