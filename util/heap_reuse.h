// Keeping freed memory in the process for the next allocation of the same size. An
// interactive frame allocates and frees the same large buffers every frame (vertex arrays,
// the software GL's uploads, the field grids); by default the C library hands a large
// block back to the system when it is freed and has its pages faulted in afresh when it
// is allocated again, which costs more than the frame's own work for a small design.
#pragma once

// Large allocations (up to 32 MB) come from the heap, and up to 128 MB freed at its top
// stay there. Nothing changes where the C library offers no such setting.
void keep_freed_memory_for_reuse();
