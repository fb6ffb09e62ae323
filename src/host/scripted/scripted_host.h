// A host driven by a script: tests and tools inject serial bytes, ticks and scan codes, read
// what the program sent and wrote, and run on virtual time.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/host.h"

namespace r47::host {

class ScriptedHost : public platform::Host {
  public:
    // ---- the script ----
    void serial_bytes(int com, const std::vector<std::uint8_t>& bytes);
    void serial_bytes(int com, std::initializer_list<std::uint8_t> bytes);
    void scan_code(std::uint8_t code);
    void scan_codes(std::initializer_list<std::uint8_t> codes);
    void ticks(int count);
    void quit();
    // An event that becomes available only once interrupt window `window` has opened: a capture
    // replayed this way reaches the program at the same windows as in the recorded run.
    void at_window(std::uint64_t window, const platform::HostEvent& e);
    bool script_empty() const { return script_.empty(); }
    std::uint64_t windows_opened() const { return windows_opened_; }

    // ---- what came out ----
    std::vector<std::uint8_t>& sent(int com) { return sent_[com == 2 ? 1 : 0]; }
    std::vector<std::string> console;
    std::vector<platform::LineSettings> configurations[2];
    bool dtr[2] = {false, false};
    bool rts[2] = {false, false};
    std::vector<std::uint8_t> modes_set;
    std::uint64_t virtual_ms = 0;
    // Each delay with the pixel mask it was taken under (the dark waits).
    struct Delay {
        unsigned ms;
        std::uint8_t pixel_mask;
    };
    std::vector<Delay> delays;
    std::uint64_t refreshes = 0;
    std::uint64_t waits = 0;

    // ---- how the world behaves ----
    bool display_available = true;

    // ---- platform::Host ----
    void serial_configure(int com, const platform::LineSettings& settings) override;
    void serial_modem_lines(int com, bool dtr, bool rts) override;
    void serial_write(int com, std::uint8_t byte) override;
    platform::HostEvent next_event() override;
    bool wait() override;
    void delay_ms(unsigned ms) override;
    bool display_mode(std::uint8_t mode) override;
    void display_refresh(const platform::Vga& vga) override;
    void console_line(const char* text) override;
    void window_opened(std::uint64_t number) override { windows_opened_ = number; }

  private:
    struct Scripted {
        platform::HostEvent event;
        std::uint64_t window;  // 0: available at once
    };
    void push(const platform::HostEvent& e) { script_.push_back({e, 0}); }
    std::deque<Scripted> script_;
    std::uint64_t windows_opened_ = 0;
    std::vector<std::uint8_t> sent_[2];
    const platform::Vga* last_vga_ = nullptr;
};

}  // namespace r47::host
