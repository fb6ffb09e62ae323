#include "host/core/event_queue.h"

namespace r47::host {

using platform::HostEvent;

namespace {
constexpr std::uint8_t prefix_grey = 0xE0;
constexpr std::uint8_t break_bit = 0x80;
}  // namespace

HostEvent EventQueue::next() {
    if (look_ended_) return {};
    if (!events_.empty()) {
        HostEvent e = events_.front();
        if (e.kind == HostEvent::Kind::tick) {
            look_ended_ = true;
            if (handed_) return {};
            events_.pop_front();
            return e;
        }
        if (e.kind == HostEvent::Kind::scan_code) {
            // A grey key's break comes as 0xE0 then the code: decide before the prefix goes out.
            bool grey = grey_next_;
            std::uint8_t code = e.value;
            if (code == prefix_grey && events_.size() > 1 &&
                events_[1].kind == HostEvent::Kind::scan_code) {
                grey = true;
                code = events_[1].value;
            }
            if (code != prefix_grey && (code & break_bit) && made_[key_slot(grey, code)]) {
                look_ended_ = true;
                return {};
            }
            if (e.value == prefix_grey) {
                grey_next_ = true;
            } else {
                if (!(e.value & break_bit)) made_[key_slot(grey_next_, e.value)] = true;
                grey_next_ = false;
            }
        }
        events_.pop_front();
        handed_ = true;
        return e;
    }
    return {};
}

void EventQueue::new_look() {
    made_.reset();
    look_ended_ = false;
    handed_ = false;
}

}  // namespace r47::host
