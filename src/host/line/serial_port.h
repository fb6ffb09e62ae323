// One serial device behind a COM port: opened without becoming our controlling terminal, held
// exclusively, set to what the program wrote into its UART, and given back as we found it.
//
// A device that is missing, taken by another program or unplugged is reported once per change
// of state and tried again every second; until it is back the line counts as dead, which the
// program sees as a silent controller.
//
// Besides its flock and exclusive mode it takes the port's UUCP lock file (LCK..name, the
// holder's pid in ten characters and a newline) in the lock directory, which other serial
// programs honour, even run as root, under the name it was given and the device's own; a lock
// whose program is gone, or that names no pid a program could have, is stale and taken over.
// Where the directory cannot be written, or a stale lock cannot be removed, the flock and the
// exclusive mode alone hold the port.
#pragma once

#include <termios.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host/fd.h"
#include "host/report.h"
#include "platform/host.h"

namespace r47::host {

class SerialPort {
  public:
    using Report = host::Report;
    static constexpr std::int64_t retry_interval_ns = 1'000'000'000;

    // R47CLCD_LOCK_DIR, or /run/lock.
    static std::string default_lock_dir();

    SerialPort(int com, std::string path, Report report, std::string lock_dir = default_lock_dir());
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // The program set the line up: from now on the device is wanted, and opened if it can be.
    void configure(const platform::LineSettings& settings, std::int64_t now_ns);
    void set_modem_lines(bool dtr, bool rts);
    // Never waits: a full output buffer or a dead line drops the byte, as a UART with no cable.
    void write_byte(std::uint8_t byte, std::int64_t now_ns);

    // The descriptor to watch, or -1 while the device is absent or not wanted.
    int fd() const { return fd_.get(); }
    // poll() said something about fd(): reads what is there (in order) into out, or notices
    // that the device went away.
    void service(short revents, std::deque<platform::HostEvent>& out, std::int64_t now_ns);
    // Opens the device again once its retry time has come.
    void retry(std::int64_t now_ns);
    // Nanoseconds from now until the next retry, or -1 when none is due.
    std::int64_t retry_in(std::int64_t now_ns) const;
    // Gives the device back with the settings it had before we opened it.
    void give_back();
    // Only puts the device's own settings back, changing nothing here: for a process about to
    // end from inside a library, on whatever thread that happens.
    void give_back_now() const;

    const std::string& path() const { return path_; }
    // The pid a UUCP lock file names, or 0 when it names none a running program could hold.
    static long lock_file_pid(const std::string& lock);
    std::uint64_t bytes_dropped() const { return dropped_; }
    // Two-byte messages dropped whole because the line could not take them.
    std::uint64_t messages_dropped() const { return messages_dropped_; }

  private:
    void open_now(std::int64_t now_ns);
    void lose(const std::string& reason, std::int64_t now_ns);
    // What the operator is told about: the device is gone (missing, unplugged, failing), held by
    // another program, not ours to open, or no terminal. A new reason of the same kind (the node
    // of an unplugged device vanishing after its hang-up) is not news.
    enum class Trouble : std::uint8_t { none, gone, in_use, permission, not_a_terminal, settings };
    void tell(Trouble kind, const std::string& reason);
    void apply_settings();
    enum class LockResult : std::uint8_t { taken, held, none };
    LockResult take_lock_file(const std::string& lock, long& holder);
    bool take_lock_files(long& holder);
    // The pid of a live program whose lock file names this port, or 0.
    long live_holder() const;
    static std::string in_use(long holder);
    void drop_lock_files();
    // Restored at the end: the tty's own settings without echo.
    static termios given_back(const termios& saved);
    bool send_pending(std::int64_t now_ns);
    void apply_modem_lines();
    void release(bool drain);

    int com_;
    std::string path_;
    Report report_;
    Fd fd_;
    bool wanted_ = false;
    bool is_pty_ = false;
    bool have_saved_ = false;
    termios saved_{};
    platform::LineSettings settings_{};
    bool dtr_ = false;
    bool rts_ = false;
    std::int64_t next_retry_ns_ = 0;
    Trouble reported_ = Trouble::none;  // the state last reported
    std::uint64_t dropped_ = 0;
    std::uint64_t messages_dropped_ = 0;
    std::string lock_dir_;
    std::vector<std::string> lock_paths_;  // the lock files we hold
    std::set<std::string> told_stale_;     // stale locks we could not remove, said once each
    // Every message the terminal sends is a pair; the first byte waits for the second, and the
    // rest of a pair the tty took only half of goes out before anything else.
    std::uint8_t pair_[2] = {};
    int pair_bytes_ = 0;
    std::uint8_t tail_ = 0;
    bool have_tail_ = false;
};

}  // namespace r47::host
