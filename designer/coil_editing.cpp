#include "designer/coil_editing.h"

#include <cmath>

#include "designer/coil_set.h"
#include "field/onaxis_field.h"
#include "shell/input.h"
#include "shell/window.h"

namespace {

// Whether the four dimensions are finite numbers. At the extremes of the zoom (pixels
// per metre overflowing to infinity or underflowing to 0) the mouse position maps to
// infinite or undefined axial positions; an edit that would store them is refused.
bool dimensions_finite(const BlockCoil& c) {
    return std::isfinite(c.Z_left) && std::isfinite(c.Z_right) && std::isfinite(c.R_in) && std::isfinite(c.R_out);
}

}  // namespace

int32_t drag_target = -1;
int32_t drag_handle = -1;
int32_t hover_coil = -1;
int32_t hover_handle = -1;

void release_drag() {
    if (mouse_buttons == 0) {
        drag_target = -1;
        drag_handle = -1;
    }
}

void begin_hover() {
    if (drag_target >= 0) {
        hover_coil = drag_target;
        hover_handle = drag_handle;
    } else {
        hover_coil = -1;
        hover_handle = -1;
    }
}

void pick(int32_t i, const CoilRect& r) {
    if (drag_target != -1) return;
    int64_t mx = mouse_x, my = mouse_y;
    if ((mx - r.xl) * (mx - r.xr) > 0 || (my - r.yi) * (my - r.yo) > 0) return;
    hover_coil = i;
    double u = (mx - 0.5 * (double(r.xl) + r.xr)) / (double(r.xr) - r.xl);
    double v = (my - 0.5 * (double(r.yi) + r.yo)) / (double(r.yo) - r.yi);
    int32_t handle;
    if (std::fabs(u) <= 0.2 && std::fabs(v) <= 0.2)
        handle = PARAM_J;
    else if (std::fabs(v) >= std::fabs(u))
        handle = v < 0 ? PARAM_R_IN : PARAM_R_OUT;
    else
        handle = u < 0 ? PARAM_Z_LEFT : PARAM_Z_RIGHT;
    hover_handle = handle;
    if (mouse_buttons & 1) {
        drag_target = i;
        drag_handle = handle;
    }
    if (key_pressed('O')) coils()[i].optimise_mask ^= uint8_t(1u << handle);
}

void drag_coil(int32_t i) {
    if (i < 0 || uint32_t(i) >= coil_set.count) return;
    BlockCoil& c = coils()[i];
    const BlockCoil undo = c;
    double zm = z_under_mouse(), rm = r_under_mouse();
    double gap = 5 / px_per_m;  // a face stays 5 pixels from the opposite one
    switch (drag_handle) {
        case PARAM_Z_LEFT: c.Z_left = std::fmin(zm, undo.Z_right - gap); break;
        case PARAM_Z_RIGHT: c.Z_right = std::fmax(zm, undo.Z_left + gap); break;
        case PARAM_R_IN: c.R_in = std::fmin(rm, undo.R_out - gap); break;
        case PARAM_R_OUT: c.R_out = std::fmax(rm, undo.R_in + gap); break;
        case PARAM_J: {
            double dz = zm - 0.5 * (undo.Z_left + undo.Z_right);
            double dr = rm - 0.5 * (undo.R_in + undo.R_out);
            c.Z_left += dz;
            c.Z_right += dz;
            c.R_in += dr;
            c.R_out += dr;
            break;
        }
        default: return;
    }
    if (coils_overlap(current_coils(), c, i) || !(c.R_in > 0) || !dimensions_finite(c)) c = undo;
}

void coil_commands(int32_t i) {
    if (i < 0 || uint32_t(i) >= coil_set.count) return;
    BlockCoil* c = &coils()[i];
    if (key_pressed('C')) {
        if (c->J != 0) {
            c->J_saved = c->J;
            c->J = 0;
        } else {
            c->J = c->J_saved;
        }
    }
    if (key_held(VK_UP)) c->J *= 1.02;
    if (key_held(VK_DOWN)) c->J /= 1.02;
    if (key_pressed(VK_MENU)) c->J *= -1;
    if (key_held(VK_DELETE)) {
        dynarray_remove_at(&coil_set, uint32_t(i));
        hover_coil = -1;
        // The last coil moves into the freed slot: a drag of a coil must not carry on
        // with another one, so deleting ends it.
        if (drag_target >= 0) drag_target = drag_handle = -1;
    }
    if (key_pressed('D') && uint32_t(i) < coil_set.count) {
        BlockCoil copy = coils()[i];
        double length = copy.Z_right - copy.Z_left;
        copy.Z_left = copy.Z_right;
        copy.Z_right = copy.Z_right + length;
        if (dimensions_finite(copy) && !coils_overlap(current_coils(), copy, -1)) dynarray_append(&coil_set, &copy);
    }
}

void place_new_coil() {
    if (!(mouse_buttons & 2)) return;
    double h = 0.02 * screen_width / px_per_m;
    double rm = r_under_mouse();
    double r = rm >= 1.1 * h ? rm : 1.1 * h;
    double zm = z_under_mouse();
    BlockCoil candidate = DEFAULT_COIL;
    candidate.Z_left = zm - h;
    candidate.Z_right = zm + h;
    candidate.R_in = r - h;
    candidate.R_out = r + h;
    // At infinite zoom h is 0 and the square has no size and R_in = 0, which no edit allows.
    if (!dimensions_finite(candidate) || !(candidate.R_in > 0)) return;
    if (!coils_overlap(current_coils(), candidate, -1)) dynarray_append(&coil_set, &candidate);
}
