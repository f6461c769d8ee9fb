#include "designer/undo_history.h"

#include <cstring>
#include <utility>

namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool coils_equal(const BlockCoil& a, const BlockCoil& b) {
    return same_bits(a.Z_left, b.Z_left) && same_bits(a.Z_right, b.Z_right) && same_bits(a.R_in, b.R_in) &&
           same_bits(a.R_out, b.R_out) && same_bits(a.J, b.J) && same_bits(a.J_saved, b.J_saved) &&
           a.optimise_mask == b.optimise_mask;
}

bool over_bounds(const UndoHistory& h) {
    return h.undo.size() + h.redo.size() > UNDO_MAX_STEPS || h.bytes > UNDO_MAX_BYTES;
}

// Drops the oldest undo states, then the farthest redo states, until both bounds hold,
// never the nearest state of either list.
void trim(UndoHistory* h) {
    while (over_bounds(*h)) {
        if (h->undo.size() > 1) {
            h->bytes -= design_state_bytes(h->undo.front());
            h->undo.pop_front();
        } else if (h->redo.size() > 1) {
            h->bytes -= design_state_bytes(h->redo.front());
            h->redo.erase(h->redo.begin());
        } else {
            return;
        }
    }
}

// One step of undo or redo: `*current` goes to the back of `to` and the back of `from`
// becomes current. False, with nothing changed, when `from` is empty.
template <typename From, typename To>
bool step(UndoHistory* h, From* from, To* to, DesignState* current) {
    if (from->empty()) return false;
    current->coils.shrink_to_fit();
    h->bytes += design_state_bytes(*current);
    to->push_back(std::move(*current));
    *current = std::move(from->back());
    from->pop_back();
    h->bytes -= design_state_bytes(*current);
    trim(h);
    return true;
}

}  // namespace

bool design_state_matches(const DesignState& state, std::span<const BlockCoil> coils, RepeatCell cell) {
    if (state.coils.size() != coils.size() || state.cell.count != cell.count || !same_bits(state.cell.period, cell.period))
        return false;
    for (size_t i = 0; i < coils.size(); i++)
        if (!coils_equal(state.coils[i], coils[i])) return false;
    return true;
}

bool design_states_equal(const DesignState& a, const DesignState& b) {
    return design_state_matches(a, b.coils, b.cell);
}

size_t design_state_bytes(const DesignState& state) {
    return sizeof(DesignState) + state.coils.capacity() * sizeof(BlockCoil);
}

void history_clear(UndoHistory* history) {
    history->undo.clear();
    history->redo.clear();
    history->bytes = 0;
}

void history_record(UndoHistory* history, DesignState before) {
    for (const DesignState& dropped : history->redo) history->bytes -= design_state_bytes(dropped);
    history->redo.clear();
    before.coils.shrink_to_fit();
    history->bytes += design_state_bytes(before);
    history->undo.push_back(std::move(before));
    trim(history);
}

bool history_undo(UndoHistory* history, DesignState* current) {
    return step(history, &history->undo, &history->redo, current);
}

bool history_redo(UndoHistory* history, DesignState* current) {
    return step(history, &history->redo, &history->undo, current);
}
