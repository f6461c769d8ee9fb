// The undo history of the design: saved states of the coil set with its repeat cell,
// kept as an undo list (newest last) and a redo list (the next redo last), bounded in
// steps and in bytes. The history only stores and hands back states; which frames make
// an edit is the frame's business (designer/edit_tracking.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "model/block_coil.h"

// One state of the design: the base coils (cell 0, in array order, marks and saved
// current densities included) and the repeat cell (count, period m).
struct DesignState {
    std::vector<BlockCoil> coils;
    RepeatCell cell;
};

// The history keeps at most this many states in its two lists together...
constexpr size_t UNDO_MAX_STEPS = 1000;
// ...and at most this many bytes of them (32 MiB: about 290 states of a 2000-coil design).
// The nearest state each way is kept whatever its size, so after an edit one step back
// always exists.
constexpr size_t UNDO_MAX_BYTES = size_t(32) << 20;

struct UndoHistory {
    std::deque<DesignState> undo;  // oldest first; the state before the last edit is at the back
    std::vector<DesignState> redo; // the state the next redo restores is at the back
    size_t bytes;                  // bytes the states of both lists occupy (design_state_bytes)
};

// Whether two states are the same design: same count, same repeat count, and every
// number (the six doubles of each coil, the period) the same bit pattern, the marks
// equal. Padding bytes are not compared. NaN equals the same NaN; 0 and -0 differ.
bool design_states_equal(const DesignState& a, const DesignState& b);
// The same comparison of a stored state with coils and a repeat cell as they stand.
bool design_state_matches(const DesignState& state, std::span<const BlockCoil> coils, RepeatCell cell);
// Bytes one stored state occupies (its record and its coils).
size_t design_state_bytes(const DesignState& state);

// Empties both lists.
void history_clear(UndoHistory* history);
// Records one edit: `before` (the state the edit started from) goes to the back of the
// undo list, the redo list is dropped, and the oldest states are dropped until both
// bounds hold.
void history_record(UndoHistory* history, DesignState before);
// Steps back: `*current` goes to the redo list and the newest undo state is moved into
// it. False, with nothing changed, when there is nothing to undo.
bool history_undo(UndoHistory* history, DesignState* current);
// Steps forward again: `*current` goes back to the undo list and the next redo state
// is moved into it. False, with nothing changed, when there is nothing to redo.
bool history_redo(UndoHistory* history, DesignState* current);
// Steps available each way.
inline size_t history_undo_steps(const UndoHistory& history) { return history.undo.size(); }
inline size_t history_redo_steps(const UndoHistory& history) { return history.redo.size(); }
