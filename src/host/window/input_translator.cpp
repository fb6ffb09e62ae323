#include "host/window/input_translator.h"

#include "gfx/panel_geometry.h"

namespace r47::host {

using platform::HostEvent;

namespace {
namespace geometry = gfx::panel_geometry;
constexpr std::uint8_t prefix_grey = 0xE0;
constexpr std::uint8_t break_bit = 0x80;
constexpr std::uint8_t f1_make = 0x3B;
constexpr std::uint8_t left_make = 0x4B;
constexpr std::uint8_t right_make = 0x4D;
}  // namespace

void InputTranslator::send(std::uint8_t code, bool grey, bool make, Events& out) {
    if (grey) out.push_back({HostEvent::Kind::scan_code, 0, prefix_grey});
    out.push_back(
        {HostEvent::Kind::scan_code, 0, static_cast<std::uint8_t>(make ? code : code | break_bit)});
}

void InputTranslator::hold(std::uint8_t code, bool grey, std::uint8_t holder, Events& out) {
    std::uint8_t& h = holders_[slot(code, grey)];
    bool was_down = h != 0;
    h = static_cast<std::uint8_t>(holder == by_keyboard ? h | by_keyboard : h + 1);
    if (!was_down) send(code, grey, true, out);
}

void InputTranslator::let_go(std::uint8_t code, bool grey, std::uint8_t holder, Events& out) {
    std::uint8_t& h = holders_[slot(code, grey)];
    if (h == 0) return;
    if (holder == by_keyboard) {
        h &= static_cast<std::uint8_t>(~by_keyboard);
    } else if (h & 0x7F) {
        h = static_cast<std::uint8_t>(h - 1);
    }
    if (h == 0) send(code, grey, false, out);
}

void InputTranslator::key_down(std::uint8_t code, bool grey, bool repeat, Events& out) {
    std::uint8_t& h = holders_[slot(code, grey)];
    if (repeat && (h & by_keyboard)) {
        // Typematic repeat: the keyboard sends the make code again.
        send(code, grey, true, out);
        return;
    }
    if (h & by_keyboard) return;
    hold(code, grey, by_keyboard, out);
}

void InputTranslator::key_up(std::uint8_t code, bool grey, bool still_down, Events& out) {
    if (still_down) return;
    if (!(holders_[slot(code, grey)] & by_keyboard)) return;
    let_go(code, grey, by_keyboard, out);
}

int InputTranslator::button_at(int x, int y) {
    for (int k = 0; k < 4; ++k)
        if (geometry::button(k).holds(x, y)) return k;
    return -1;
}

InputTranslator::Pointer* InputTranslator::find(std::int64_t id) {
    for (Pointer& p : pointers_)
        if (p.used && p.id == id) return &p;
    return nullptr;
}

void InputTranslator::pointer_down(std::int64_t id, int x, int y, Events& out) {
    if (find(id) != nullptr) pointer_up(id, out);
    int key = button_at(x, y);
    if (key >= 0) {
        for (Pointer& p : pointers_) {
            if (p.used) continue;
            p = {id, key, true};
            hold(static_cast<std::uint8_t>(f1_make + key), false, 1, out);
            return;
        }
        return;  // more fingers than a hand has: the extra one does nothing
    }
    if (geometry::dial.holds(x, y) && x != geometry::knob_centre_x) {
        // A tap on either half of the dial turns the knob one step, as an arrow key does.
        std::uint8_t code = x < geometry::knob_centre_x ? left_make : right_make;
        send(code, true, true, out);
        send(code, true, false, out);
    }
}

void InputTranslator::pointer_move(std::int64_t id, int x, int y, Events& out) {
    Pointer* p = find(id);
    if (p == nullptr) return;
    if (button_at(x, y) != p->key) pointer_up(id, out);
}

void InputTranslator::pointer_up(std::int64_t id, Events& out) {
    Pointer* p = find(id);
    if (p == nullptr) return;
    int key = p->key;
    *p = {};
    let_go(static_cast<std::uint8_t>(f1_make + key), false, 1, out);
}

void InputTranslator::release_all(Events& out) {
    for (Pointer& p : pointers_) p = {};
    for (std::size_t s = 0; s < holders_.size(); ++s) {
        if (holders_[s] == 0) continue;
        holders_[s] = 0;
        send(static_cast<std::uint8_t>(s & 0x7F), s >= 128, false, out);
    }
}

}  // namespace r47::host
