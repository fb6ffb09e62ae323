// Shared pieces of the link tests: frames as the controller builds them, a machine with the
// link started, and the whole program started on the scripted host.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program.h"
#include "fixture.h"
#include "link/serial.h"
#include "platform/machine.h"
#include "platform/machine_state.h"

namespace r47::test {

using Bytes = std::vector<std::uint8_t>;

// A frame on the wire: AA, type, length, data, and the checksum that makes the sum 0.
inline Bytes link_frame(std::uint8_t type, const Bytes& data) {
    // Sized once and filled: g++ 12 for arm64 warns, wrongly, that inserting into a vector of
    // three bytes writes past them (-Warray-bounds).
    Bytes f(3 + data.size());
    f[0] = 0xAA;
    f[1] = type;
    f[2] = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), f.begin() + 3);
    std::uint8_t sum = 0;
    for (auto b : f) sum = static_cast<std::uint8_t>(sum + b);
    f.push_back(static_cast<std::uint8_t>(0x100 - sum));
    return f;
}

// n data bytes first, first + 1, ... (wrapping).
inline Bytes pattern(std::size_t n, std::uint8_t first) {
    Bytes d(n);
    for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<std::uint8_t>(first + i);
    return d;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The link started on a port, and the world's events delivered as interrupts arrive.
class SerialUp : public Powered {
  protected:
    void SetUp() override {
        Powered::SetUp();
        link::serial_start(1);
    }
    // Delivers everything the script holds. A good frame holds further bytes back until the
    // main loop's next critical section, so one is opened after each delivery, as a pass would.
    void settle() {
        do {
            platform::interrupt_window();
            platform::disable_interrupts();
            platform::enable_interrupts();
        } while (!h().script_empty() || !platform::machine().events.empty());
    }
    void feed(const Bytes& bytes) {
        h().serial_bytes(1, bytes);
        settle();
    }
    void tick(int n) {
        h().ticks(n);
        settle();
    }
};

// The program started as from the command line (COM1), each test in its own directory so that
// the settings file of one never reaches another.
class Running : public Powered {
  protected:
    void SetUp() override {
        Powered::SetUp();
        dir_ = std::filesystem::temp_directory_path() /
               ("r47link-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        old_dir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        const char* argv[] = {"r47clcd"};
        int exit_code = -1;
        ASSERT_EQ(app::start(1, argv, exit_code), app::Started::running);
    }
    void TearDown() override {
        std::filesystem::current_path(old_dir_);
        std::filesystem::remove_all(dir_);
    }

    // One pass of the main loop; the bytes it sent to the controller.
    Bytes pass() {
        std::size_t before = h().sent(1).size();
        bool busy = false;
        app::run_pass(busy);
        return Bytes(h().sent(1).begin() + static_cast<std::ptrdiff_t>(before), h().sent(1).end());
    }
    // Passes until one sends nothing: the start-up status pair and releases out of the way.
    void quiet() {
        while (!pass().empty()) {
        }
    }
    // The program sits in its halt: events are delivered as they come and every wake-up runs
    // passes, as the real loop does, until the script is used up.
    void run_idle() {
        for (;;) {
            platform::halt();
            if (!platform::machine().wake) return;
            bool busy = false;
            do {
                app::run_pass(busy);
            } while (busy);
        }
    }

  private:
    std::filesystem::path dir_;
    std::filesystem::path old_dir_;
};

}  // namespace r47::test
