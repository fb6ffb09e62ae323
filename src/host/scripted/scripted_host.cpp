#include "host/scripted/scripted_host.h"

#include "platform/vga.h"

namespace r47::host {

using platform::HostEvent;

void ScriptedHost::serial_bytes(int com, const std::vector<std::uint8_t>& bytes) {
    for (auto b : bytes) push({HostEvent::Kind::serial_byte, static_cast<std::uint8_t>(com), b});
}

void ScriptedHost::serial_bytes(int com, std::initializer_list<std::uint8_t> bytes) {
    serial_bytes(com, std::vector<std::uint8_t>(bytes));
}

void ScriptedHost::scan_code(std::uint8_t code) {
    push({HostEvent::Kind::scan_code, 0, code});
}

void ScriptedHost::scan_codes(std::initializer_list<std::uint8_t> codes) {
    for (auto c : codes) scan_code(c);
}

void ScriptedHost::ticks(int count) {
    for (int i = 0; i < count; ++i) push({HostEvent::Kind::tick, 0, 0});
}

void ScriptedHost::quit() {
    push({HostEvent::Kind::quit, 0, 0});
}

void ScriptedHost::at_window(std::uint64_t window, const HostEvent& e) {
    script_.push_back({e, window});
}

void ScriptedHost::serial_configure(int com, const platform::LineSettings& settings) {
    configurations[com == 2 ? 1 : 0].push_back(settings);
}

void ScriptedHost::serial_modem_lines(int com, bool d, bool r) {
    dtr[com == 2 ? 1 : 0] = d;
    rts[com == 2 ? 1 : 0] = r;
}

void ScriptedHost::serial_write(int com, std::uint8_t byte) {
    sent(com).push_back(byte);
}

HostEvent ScriptedHost::next_event() {
    if (script_.empty() || script_.front().window > windows_opened_) return {};
    HostEvent e = script_.front().event;
    script_.pop_front();
    return e;
}

bool ScriptedHost::wait() {
    ++waits;
    return !script_.empty();
}

void ScriptedHost::delay_ms(unsigned ms) {
    virtual_ms += ms;
    delays.push_back({ms, last_vga_ ? last_vga_->dac().pixel_mask : std::uint8_t{0xFF}});
}

bool ScriptedHost::display_mode(std::uint8_t mode) {
    modes_set.push_back(mode);
    return mode != 0x12 || display_available;
}

void ScriptedHost::display_refresh(const platform::Vga& vga) {
    last_vga_ = &vga;
    ++refreshes;
}

void ScriptedHost::console_line(const char* text) {
    console.emplace_back(text);
}

}  // namespace r47::host
