// Drawing helpers of the coil view, shared by the graph, the coil display, the field
// plot and the pion overlay. Coordinates are pixels; colours 0xRRGGBB.
#pragma once
#include <cstdint>

// Closed outline through (x1, y1), (x2, y1), (x2, y2), (x1, y2), one line loop.
void rect_outline(double x1, double y1, double x2, double y2, uint32_t colour);
// A line that brightens what lies under it and never darkens it (0x404040 is faint).
void blend_line(double x1, double y1, double x2, double y2, uint32_t colour);
