// The bounded hand-over from the main thread to the plant publisher's thread. Not locked: the
// publisher holds its own lock around it.
//
// A state whose only change is the axis values replaces a queued one of the same sort, so a
// moving axis takes one place however fast frames come; when the queue is full, the oldest of
// those goes first, and only then the oldest state. Everything dropped is counted.
#pragma once

#include <cstdint>
#include <deque>

#include "host/linux/plant_state.h"

namespace r47::host {

struct PlantItem {
    PlantState state;
    std::int64_t unix_ms = 0;     // when the pass saw it
    bool positions_only = false;  // differs from the state before it in the axis values alone
};

class PlantQueue {
  public:
    explicit PlantQueue(std::size_t capacity) : capacity_(capacity) {}

    void push(const PlantItem& item) {
        if (item.positions_only && !items_.empty() && items_.back().positions_only) {
            items_.back() = item;
            ++dropped_positions_;
            return;
        }
        if (items_.size() >= capacity_) {
            auto oldest = items_.begin();
            while (oldest != items_.end() && !oldest->positions_only) ++oldest;
            if (oldest != items_.end()) {
                ++dropped_positions_;
            } else {
                oldest = items_.begin();
                ++dropped_states_;
            }
            items_.erase(oldest);
        }
        items_.push_back(item);
    }

    // Everything queued, oldest first.
    void take(std::deque<PlantItem>& out) {
        out.swap(items_);
        items_.clear();
    }

    std::size_t size() const { return items_.size(); }
    // Something besides axis values waits.
    bool holds_report() const {
        for (const PlantItem& i : items_)
            if (!i.positions_only) return true;
        return false;
    }
    std::uint64_t dropped_positions() const { return dropped_positions_; }
    std::uint64_t dropped_states() const { return dropped_states_; }

  private:
    std::size_t capacity_;
    std::deque<PlantItem> items_;
    std::uint64_t dropped_positions_ = 0;
    std::uint64_t dropped_states_ = 0;
};

}  // namespace r47::host
