#include "platform/machine.h"

#include <algorithm>
#include <deque>
#include <memory>

#include "platform/bios.h"
#include "platform/fault.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/machine_state.h"
#include "platform/pic.h"
#include "platform/uart.h"
#include "platform/vga.h"

namespace r47::platform {

namespace {

std::unique_ptr<Machine> the_machine;

void eoi_only() {
    the_machine->pic.write(0x20, 0x20);
}
void bare_iret() {}

// INT 08h: the BIOS tick count, the user hook INT 1Ch, then the EOI (so the hook runs before
// any other hardware interrupt can be serviced).
void bios_int8() {
    Machine& m = *the_machine;
    std::uint32_t count = bios_tick_count() + 1;
    set_bios_data_word(0x6C, static_cast<std::uint16_t>(count));
    set_bios_data_word(0x6E, static_cast<std::uint16_t>(count >> 16));
    chain(m.vectors[vector_user_tick]);
    m.pic.write(0x20, 0x20);
}

constexpr int irq_of_com(int com) {
    return com == 1 ? 4 : 3;
}

// The 8259 is edge-triggered: a UART line that rises raises a request. An access to one UART
// can move only its own line.
void sample_uart_line(int com) {
    Machine& m = *the_machine;
    bool now = m.uarts[com - 1].irq_asserted();
    if (now && !m.uart_line[com - 1]) m.pic.request(irq_of_com(com));
    m.uart_line[com - 1] = now;
}

void sample_uart_lines() {
    sample_uart_line(1);
    sample_uart_line(2);
}

void run_irq(int irq) {
    Machine& m = *the_machine;
    m.pic.acknowledge(irq);
    m.in_handler = true;
    m.current_irq = irq;
    m.interrupt_flag = false;
    m.vectors[vector_timer + irq]();
    m.interrupt_flag = true;
    m.current_irq = -1;
    m.in_handler = false;
    sample_uart_lines();
}

// Takes what the host has, but never more than a window can hand on: a line that delivers
// bytes faster than they are handled (a flood from a pty, which no baud rate paces) must not
// keep the machine from getting back to the program.
constexpr std::size_t window_budget = 2048;

void pull_events() {
    Machine& m = *the_machine;
    while (m.events.size() < window_budget) {
        HostEvent e = m.host->next_event();
        if (e.kind == HostEvent::Kind::none) return;
        if (e.kind == HostEvent::Kind::quit) {
            m.quit = true;
            m.wake = true;
            continue;
        }
        if (e.kind != HostEvent::Kind::serial_byte) ++m.events_not_bytes;
        m.events.push_back(e);
    }
}

// Hands the next waiting event to its device. While a good frame waits to be applied, received
// bytes stay queued (as they would in the host's buffer); ticks and keys behind them go on.
bool feed_one() {
    Machine& m = *the_machine;
    if (m.events.empty()) return false;
    auto it = m.events.begin();
    if (m.receive_hold && it->kind == HostEvent::Kind::serial_byte) {
        // Nothing but bytes behind the hold (the rest of a burst of frames): no need to look.
        if (m.events_not_bytes == 0) return false;
        while (it != m.events.end() && it->kind == HostEvent::Kind::serial_byte) ++it;
        if (it == m.events.end()) return false;
    }
    HostEvent e = *it;
    if (e.kind != HostEvent::Kind::serial_byte) --m.events_not_bytes;
    if (it == m.events.begin())
        m.events.pop_front();
    else
        m.events.erase(it);
    if (m.recorder) m.recorder->event(e);
    if (e.kind == HostEvent::Kind::serial_byte || e.kind == HostEvent::Kind::scan_code)
        ++m.inputs_fed;
    switch (e.kind) {
        case HostEvent::Kind::serial_byte:
            if (e.com == 1 || e.com == 2) {
                m.uarts[e.com - 1].receive(e.value);
                sample_uart_line(e.com);
            }
            break;
        case HostEvent::Kind::scan_code:
            m.keyboard.deliver(e.value);
            m.pic.request(1);
            break;
        case HostEvent::Kind::tick:
            m.pic.request(0);
            break;
        default:
            break;
    }
    return true;
}

void deliver_pending() {
    Machine& m = *the_machine;
    if (!m.interrupt_flag || m.in_handler) return;
    ++m.windows;
    m.host->window_opened(m.windows);
    if (m.recorder) m.recorder->window(m.windows);
    // At most a window's budget of events per window; the rest wait for the next one.
    for (std::size_t fed = 0;;) {
        int irq = m.pic.next_deliverable();
        if (irq >= 0) {
            run_irq(irq);
            continue;
        }
        if (fed == window_budget) return;
        // While a good frame waits to be applied, what the host holds stays there: the pass
        // that applies it comes at once, and the queue cannot grow behind the hold.
        if (m.events.empty() && !m.receive_hold) pull_events();
        if (!feed_one()) return;
        ++fed;
    }
}

// Between two waits nothing came in but ticks, and the blink phase flipped without a byte of the
// page changing: what is shown does not blink. Anything that came in, or any change of the
// page, may have started something blinking.
void note_blink(Machine& m) {
    const std::uint8_t phase = m.tick_hint ? m.tick_hint().blink_phase : 0;
    Machine::BlinkSeen now{phase, m.vga->change_count(), m.inputs_fed, false};
    if (now.changes == m.blink.changes && now.inputs == m.blink.inputs)
        now.changes_nothing = m.blink.changes_nothing || now.phase != m.blink.phase;
    m.blink = now;
}

}  // namespace

std::uint32_t ticks_to_next_due() {
    if (!the_machine) return 1;
    Machine& m = *the_machine;
    // Only the BIOS tick and a hook on it that installed its hint are known here; any other
    // handler may act on any tick.
    if (m.vectors[vector_timer] != bios_int8) return 1;
    Handler hook = m.vectors[vector_user_tick];
    if (hook == bare_iret) return no_tick_due;
    if (m.tick_hint == nullptr || hook != m.hinted_tick_handler) return 1;
    const TickOutlook outlook = m.tick_hint();
    if (outlook.chained != nullptr && outlook.chained != bare_iret) return 1;
    std::uint32_t due = outlook.due;
    if (!m.blink.changes_nothing) due = std::min(due, outlook.blink_due);
    return due;
}

void set_tick_hint(Handler tick_handler, TickHint hint) {
    the_machine->hinted_tick_handler = tick_handler;
    the_machine->tick_hint = hint;
}

Machine& machine() {
    return *the_machine;
}

void machine_reset(Host& host) {
    // A reset gives the new machine a VGA as it is at power-on, built in the old card's memory:
    // tests and the fuzzer reset thousands of times, and fresh pages for the 256 KB of planes
    // cost more than all the rest of a reset.
    std::unique_ptr<Vga> card;
    if (the_machine) {
        card = std::move(the_machine->vga);
        the_machine.reset();
        std::destroy_at(card.get());
        std::construct_at(card.get());
    } else {
        card = std::make_unique<Vga>();
    }
    the_machine = std::make_unique<Machine>(host, std::move(card));
    Machine& m = *the_machine;
    machine_detail::video = m.vga.get();
    for (auto& v : m.vectors) v = bare_iret;
    m.vectors[vector_timer] = bios_int8;
    m.vectors[vector_keyboard] = Keyboard::bios_int9;
    for (std::uint8_t v = 0x0A; v <= 0x0F; ++v) m.vectors[v] = eoi_only;
    m.bda.fill(0);
    set_bios_data_word(0x1A, 0x1E);
    set_bios_data_word(0x1C, 0x1E);
    set_bios_data_word(0x80, 0x1E);
    set_bios_data_word(0x82, 0x3E);
    m.bda[0x49] = 0x03;
    m.vga->reset_for_mode(0x03, false);
}

Host& host() {
    return *the_machine->host;
}

std::uint8_t in(std::uint16_t port) {
    Machine& m = *the_machine;
    switch (port) {
        case 0x20:
        case 0x21:
            return m.pic.read(port);
        case 0x60:
            return m.keyboard.port60();
        case 0x3C4:
        case 0x3C5:
        case 0x3C6:
        case 0x3C7:
        case 0x3C8:
        case 0x3C9:
        case 0x3CE:
        case 0x3CF:
            return m.vga->read_port(port);
        default:
            break;
    }
    if (port >= 0x3F8 && port <= 0x3FF) {
        std::uint8_t v = m.uarts[0].read(port - 0x3F8);
        sample_uart_line(1);
        return v;
    }
    if (port >= 0x2F8 && port <= 0x2FF) {
        std::uint8_t v = m.uarts[1].read(port - 0x2F8);
        sample_uart_line(2);
        return v;
    }
    fault("machine", "read of an unmapped port", port);
}

void out(std::uint16_t port, std::uint8_t value) {
    Machine& m = *the_machine;
    if (m.port_writes) m.port_writes->push_back({port, value});
    switch (port) {
        case 0x20:
        case 0x21:
            m.pic.write(port, value);
            return;
        case 0x3C4:
        case 0x3C5:
        case 0x3C6:
        case 0x3C7:
        case 0x3C8:
        case 0x3C9:
        case 0x3CE:
        case 0x3CF:
            m.vga->write_port(port, value);
            return;
        default:
            break;
    }
    if (port >= 0x3F8 && port <= 0x3FF) {
        m.uarts[0].write(port - 0x3F8, value);
        sample_uart_line(1);
        return;
    }
    if (port >= 0x2F8 && port <= 0x2FF) {
        m.uarts[1].write(port - 0x2F8, value);
        sample_uart_line(2);
        return;
    }
    fault("machine", "write of an unmapped port", (static_cast<unsigned>(port) << 8) | value);
}

namespace machine_detail {
Vga* video = nullptr;
void out16_mapped(std::uint16_t port, std::uint16_t value) {
    out(port, static_cast<std::uint8_t>(value & 0xFF));
    out(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}
}  // namespace machine_detail

Handler get_vector(std::uint8_t vector) {
    return the_machine->vectors[vector];
}
void set_vector(std::uint8_t vector, Handler handler) {
    the_machine->vectors[vector] = handler;
}
void chain(Handler previous) {
    // PUSHF; CALL FAR: the handler runs with the flag as the interrupt left it (clear).
    if (previous) previous();
}

void disable_interrupts() {
    Machine& m = *the_machine;
    m.interrupt_flag = false;
    if (!m.in_handler && m.receive_hold) m.hold_section_seen = true;
}

void enable_interrupts() {
    Machine& m = *the_machine;
    if (m.in_handler) return;  // a handler never re-enables; its return does
    m.interrupt_flag = true;
    // The main loop's critical section after a good frame is the one that applies it.
    if (m.receive_hold && m.hold_section_seen) {
        m.receive_hold = false;
        m.hold_section_seen = false;
    }
    deliver_pending();
}

bool interrupts_enabled() {
    return the_machine->interrupt_flag;
}

void interrupt_window() {
    Machine& m = *the_machine;
    m.wake = false;
    m.interrupt_flag = true;
    deliver_pending();
}

void post_wakeup() {
    Machine& m = *the_machine;
    m.wake = true;
    ++m.wakeups;
    // A wake-up from the receiver means a good frame is waiting: hold further bytes until the
    // main loop has applied it, so that no good frame is overwritten unseen.
    if (m.current_irq == 3 || m.current_irq == 4) {
        m.receive_hold = true;
        m.hold_section_seen = false;
    }
}

void halt() {
    Machine& m = *the_machine;
    m.interrupt_flag = true;  // STI; HLT
    if (m.wake) return;
    for (;;) {
        deliver_pending();
        if (m.wake || m.quit) return;
        // More already waiting (a window's budget was used up): no need to wait for it.
        if (!m.events.empty() && !m.receive_hold) continue;
        // The host will sleep: the program may finish its picture first, and it is shown.
        // A wait that returns at once (the next owed tick) leaves it for the last of them.
        if (!m.host->events_queued()) chain(m.vectors[vector_idle]);
        m.host->display_refresh(*m.vga);
        note_blink(m);
        ++m.halts_waited;
        if (!m.host->wait()) return;
        if (!m.receive_hold) pull_events();
    }
}

bool quit_requested() {
    return the_machine->quit;
}
bool input_pending() {
    return !the_machine->events.empty();
}
bool wakeup_pending() {
    return the_machine->wake;
}

void set_recorder(Recorder* recorder) {
    the_machine->recorder = recorder;
}
std::uint64_t current_window() {
    return the_machine->windows;
}
void record_sent(int com, std::uint8_t byte) {
    if (the_machine->recorder) the_machine->recorder->sent(com, byte);
}

std::uint16_t bios_data_word(std::uint16_t offset) {
    const auto& b = the_machine->bda;
    return static_cast<std::uint16_t>(b[offset & 0xFF] | (b[(offset + 1) & 0xFF] << 8));
}

void set_bios_data_word(std::uint16_t offset, std::uint16_t value) {
    auto& b = the_machine->bda;
    b[offset & 0xFF] = static_cast<std::uint8_t>(value & 0xFF);
    b[(offset + 1) & 0xFF] = static_cast<std::uint8_t>(value >> 8);
}

Vga& vga() {
    return *the_machine->vga;
}
Uart& uart(int com) {
    return the_machine->uarts[com == 2 ? 1 : 0];
}
Pic& pic() {
    return the_machine->pic;
}
Keyboard& keyboard() {
    return the_machine->keyboard;
}

}  // namespace r47::platform
