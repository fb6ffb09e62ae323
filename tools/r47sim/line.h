// The simulator's end of the serial line: a pty it creates for a terminal on the same machine,
// or a real tty for a null-modem cable. Either way 115200 baud, 8 data bits, even parity, one
// stop bit, raw (a pty carries no speed or parity; the terminal sets it as for a real port).
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace r47::sim {

class Line {
  public:
    Line() = default;
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
    ~Line() { close(); }

    // A new pty. The terminal's side is set raw here, before the terminal opens it, and kept
    // open, so nothing echoes and a terminal that restarts finds the line as it left it.
    bool open_pty(std::string& error);
    // A tty device; its settings are put back on close.
    bool open_device(const std::string& path, std::string& error);
    // Waits, at most limit_ms, until the terminal has taken everything sent: closing the pty
    // while bytes wait in it would throw them away.
    void drain(int limit_ms);
    void close();

    // The path to give the terminal (R47CLCD_COM1).
    const std::string& path() const { return path_; }

    // Writes all bytes. A far end that takes nothing for a while (no terminal on the pty yet)
    // gets the rest dropped, as a line with no cable would; returns the bytes written.
    std::size_t write(const std::uint8_t* bytes, std::size_t count);
    // Waits up to timeout_ms for bytes from the terminal and reads what is there. Returns the
    // count, 0 on timeout or interruption, -1 when the line is gone.
    int read(std::uint8_t* buffer, std::size_t capacity, int timeout_ms);

  private:
    // Makes the pty usable again when the terminal that held it went away without letting go.
    void tend_pty();

    int fd_ = -1;
    double next_tend_ms_ = 0;
    int slave_fd_ = -1;  // the terminal's side of the pty, held open
    bool restore_ = false;
    bool stalled_ = false;
    termios saved_{};
    std::string path_;
};

// Milliseconds on a steady clock since the program started.
double now_ms();

// Set by SIGINT, SIGTERM and SIGHUP; every loop of the simulator ends when it is.
bool interrupted();
void catch_interrupts();

}  // namespace r47::sim
