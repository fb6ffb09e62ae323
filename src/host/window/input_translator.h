// Keys, mouse buttons and fingers, turned into the scan codes a PC keyboard would send.
//
// A key is a level: it is down while any source holds it (the keyboard, or a pointer on its
// button picture), and its break code goes out when the last one lets go. When the window loses
// the focus every key still down gets its break at once, so no soft key stays held.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

#include "platform/host.h"

namespace r47::host {

class InputTranslator {
  public:
    using Events = std::deque<platform::HostEvent>;
    static constexpr std::int64_t mouse = -1;  // the pointer id of the mouse; fingers use theirs

    // code: the scan code set 1 make code; grey: it comes behind 0xE0.
    void key_down(std::uint8_t code, bool grey, bool repeat, Events& out);
    // still_down: the window system still reports the key down, so this release is spurious.
    void key_up(std::uint8_t code, bool grey, bool still_down, Events& out);

    // Page pixels (the panel as the program draws it, gfx/panel_geometry.h).
    void pointer_down(std::int64_t id, int x, int y, Events& out);
    void pointer_move(std::int64_t id, int x, int y, Events& out);
    void pointer_up(std::int64_t id, Events& out);

    // Focus lost or window minimised.
    void release_all(Events& out);

    // Which soft key (0-3) a page pixel lies on, or -1.
    static int button_at(int x, int y);

  private:
    static constexpr std::uint8_t by_keyboard = 0x80;  // holder bit; the low bits count pointers
    static constexpr int max_pointers = 10;
    struct Pointer {
        std::int64_t id = 0;
        int key = -1;  // soft key held, -1 none
        bool used = false;
    };

    static std::size_t slot(std::uint8_t code, bool grey) {
        return (grey ? 128u : 0u) + (code & 0x7F);
    }
    static void send(std::uint8_t code, bool grey, bool make, Events& out);
    void hold(std::uint8_t code, bool grey, std::uint8_t holder, Events& out);
    void let_go(std::uint8_t code, bool grey, std::uint8_t holder, Events& out);
    Pointer* find(std::int64_t id);

    std::array<std::uint8_t, 256> holders_{};
    std::array<Pointer, max_pointers> pointers_{};
};

}  // namespace r47::host
