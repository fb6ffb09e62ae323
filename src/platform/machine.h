// The small PC as the program sees it: I/O ports, the interrupt vector table, the interrupt
// flag, video memory at A000h, the BIOS data area, and the halt that waits for a wake-up.
//
// Interrupts are delivered only at interrupt windows (enable_interrupts, interrupt_window at the
// top of a pass, and halt), one handler at a time and never while the flag is clear, so handlers
// run on the program's one thread and never inside each other.
#pragma once

#include <cstdint>

#include "platform/vga.h"

namespace r47::platform {

class Host;
class Uart;
class Pic;
class Keyboard;

using Handler = void (*)();

// Vectors the machine raises for hardware lines (IRQ n -> INT 8 + n).
inline constexpr std::uint8_t vector_timer = 0x08;
inline constexpr std::uint8_t vector_keyboard = 0x09;
inline constexpr std::uint8_t vector_com2 = 0x0B;
inline constexpr std::uint8_t vector_com1 = 0x0C;
inline constexpr std::uint8_t vector_user_tick = 0x1C;
// The idle call, INT 28h: DOS makes it while it waits for a key, so that a resident program can
// do what it held back; this machine makes it from a halt that is about to sleep (nothing is
// waiting to be delivered), with interrupts enabled. What the screen shows then stays on it
// until the machine wakes again.
inline constexpr std::uint8_t vector_idle = 0x28;

// ---- the machine's life -------------------------------------------------------------------

// A fresh machine (text mode 3, default vectors and masks, empty key buffer) bound to a host.
// Tests and tools call it before the program's power_on().
void machine_reset(Host& host);
Host& host();

// ---- ports --------------------------------------------------------------------------------

std::uint8_t in(std::uint16_t port);
void out(std::uint16_t port, std::uint8_t value);
// A 16-bit OUT: the low byte goes to port, the high byte to port + 1 (index, then data).
[[gnu::always_inline]] inline void out16(std::uint16_t port, std::uint16_t value);

// ---- interrupt vectors and the interrupt flag ---------------------------------------------

Handler get_vector(std::uint8_t vector);
void set_vector(std::uint8_t vector, Handler handler);
// Calls a saved handler as an interrupt would call it (PUSHF; CALL FAR): used to chain.
void chain(Handler previous);

void disable_interrupts();
// Sets the flag; this is an interrupt window: whatever is pending is delivered now.
void enable_interrupts();
bool interrupts_enabled();

// ---- the doorbell and the halt ------------------------------------------------------------

// Top of a main-loop pass: forgets earlier wake-ups, then delivers what is pending.
void interrupt_window();
// A handler (or the host) tells the main loop that something changed that a pass acts on.
void post_wakeup();
// STI; HLT: returns at once if a wake-up was posted since the pass began, otherwise waits in the
// host, delivering interrupts as they come, until one is posted. Before each wait in which the
// host will sleep (it holds nothing more for the machine) it makes the idle call.
void halt();
// A quit request from the host (signal, window closed) arrived.
bool quit_requested();
// Events the machine took from the host but has not handed to a device yet (received bytes held
// while a good frame waits to be applied). A driver that runs passes until the world is quiet
// goes on while this is true.
bool input_pending();
// A wake-up was posted since the pass began: the next halt returns at once.
bool wakeup_pending();

// ---- the next tick that matters, for a host that sleeps between ticks -------------------

inline constexpr std::uint32_t no_tick_due = 0xFFFFFFFFu;

// What the handler on INT 1Ch will do on the ticks ahead, as its counters stand.
struct TickOutlook {
    // Ticks until the first on which it wakes the main loop for a count that runs out, 1 for
    // the very next; no_tick_due: none.
    std::uint32_t due;
    // Ticks until its next blink step, and the blink phase now. A blink step wakes the main
    // loop too, unless the machine has seen that one changes nothing on the page.
    std::uint32_t blink_due;
    std::uint8_t blink_phase;
    // The handler it chains to, nullptr for none.
    Handler chained;
};
using TickHint = TickOutlook (*)();

// The program installs a hint beside its tick handler, as it installs a vector: the machine
// knows no counter of the program, it only calls what the program put there. The outlook
// counts only while tick_handler holds INT 1Ch; reading it changes nothing the handler does.
void set_tick_hint(Handler tick_handler, TickHint hint);

// Ticks after the last one delivered until the first that a pass will act on, 1 for the very
// next: from the installed hint, never a change to what a pass does, so a host that sleeps
// until then still hands over every tick, in order. no_tick_due: none will.
std::uint32_t ticks_to_next_due();

// ---- memory -------------------------------------------------------------------------------

// CPU access to the 64 KB graphics window at segment A000h (loads the latches on a read).
[[gnu::always_inline]] inline std::uint8_t video_read(std::uint16_t offset);
[[gnu::always_inline]] inline void video_write(std::uint16_t offset, std::uint8_t value);

// 16-bit words of the BIOS data area, segment 0040h (keyboard buffer head 0x1A, tail 0x1C, ...).
std::uint16_t bios_data_word(std::uint16_t offset);
void set_bios_data_word(std::uint16_t offset, std::uint16_t value);

// ---- the devices, for tests, tools and the hosts ------------------------------------------

Vga& vga();
Uart& uart(int com);  // 1 or 2
Pic& pic();
Keyboard& keyboard();

// ---- the drawing paths, inline ------------------------------------------------------------
//
// The drawing code programs the VGA and touches video memory thousands of times a frame; these
// go straight to the machine's VGA. The port map for everything else stays in machine.cpp.

namespace machine_detail {
extern Vga* video;  // the current machine's VGA, set by machine_reset
void out16_mapped(std::uint16_t port, std::uint16_t value);
}  // namespace machine_detail

[[gnu::always_inline]] inline void out16(std::uint16_t port, std::uint16_t value) {
    if (port == 0x3C4 || port == 0x3CE)
        machine_detail::video->write_register_pair(port, value);
    else
        machine_detail::out16_mapped(port, value);
}

[[gnu::always_inline]] inline std::uint8_t video_read(std::uint16_t offset) {
    return machine_detail::video->read_memory(offset);
}

[[gnu::always_inline]] inline void video_write(std::uint16_t offset, std::uint8_t value) {
    machine_detail::video->write_memory(offset, value);
}

}  // namespace r47::platform
