// Coil editing with the mouse and keys: the drag state carried across frames, picking
// the coil and handle under the mouse, dragging faces and bodies, the per-coil keys and
// placing new coils. Handles are numbered like the coil parameters (0 left end, 1 right
// end, 2 inner radius, 3 outer radius, 4 body). Refused edits are silent.
#pragma once
#include <cstdint>

#include "designer/view.h"

// What the left button holds: -1 nothing, i >= 0 coil i, -2 the repeat period marker,
// -3 the repeat count marker; drag_handle is the held handle while a coil is held.
extern int32_t drag_target;
extern int32_t drag_handle;
// The coil and handle under the mouse (or held) in this frame, -1 for none.
extern int32_t hover_coil;
extern int32_t hover_handle;

// Ends a drag once no button is held and the wheel did not move.
void release_drag();
// Before the first coil pass: hover is what is held, or nothing.
void begin_hover();
// Hover, grab with the left button and the O key for coil i whose rectangle is r.
void pick(int32_t i, const CoilRect& r);
// Applies the held handle's rule to coil i; undone when it would overlap, bring R_in to 0
// or below, or leave a dimension that is not finite.
void drag_coil(int32_t i);
// Keys C, Up, Down, Alt, Delete, D on coil i. D adds no copy with non-finite ends.
void coil_commands(int32_t i);
// While the right button is held: a square coil of 4 % of the screen width under the mouse,
// where there is room; none when its dimensions are not finite or R_in is not above 0.
void place_new_coil();
