// The host that binds the small PC to Linux: the serial ports, the tick from a monotonic timer,
// signals as quit requests, and one wait over all of them.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/host.h"

namespace r47::host {

class LinuxHost : public platform::Host {
public:
    LinuxHost();
    ~LinuxHost() override;
    LinuxHost(const LinuxHost&) = delete;
    LinuxHost& operator=(const LinuxHost&) = delete;

    void serial_configure(int com, const platform::LineSettings& settings) override;
    void serial_modem_lines(int com, bool dtr, bool rts) override;
    void serial_write(int com, std::uint8_t byte) override;
    platform::HostEvent next_event() override;
    bool wait() override;
    void delay_ms(unsigned ms) override;
    bool display_mode(std::uint8_t mode) override;
    void display_refresh(const platform::Vga& vga) override;
    void console_line(const char* text) override;

private:
    void collect();
    void open_port(int com);

    int timer_fd_ = -1;
    int signal_fd_ = -1;
    int port_fd_[2] = {-1, -1};
    std::string port_path_[2];
    std::deque<platform::HostEvent> pending_;
};

}  // namespace r47::host
