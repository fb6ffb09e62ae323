// r47frames over a capture and a flood log made by hand, one frame of each fate: the counts say
// what became of every frame, and why an intact one was not taken.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "host/scripted/fields.h"
#include "link/state_image.h"
#include "protocol/protocol.h"
#include "tools/hex_text.h"

namespace r47::test {

namespace {

struct Frame {
    char type;
    std::vector<std::uint8_t> built, sent;
    std::size_t written;
};

// The figure on the tool's line that begins with label.
long figure(const std::string& printed, const std::string& label) {
    std::size_t at = printed.find("\n" + label + " ");
    if (at == std::string::npos) return -1;
    return std::strtol(printed.c_str() + at + 1 + label.size(), nullptr, 10);
}

}  // namespace

TEST(R47frames, CountsEveryFrameOfAFloodByItsFate) {
    std::vector<Frame> frames;
    const char types[] = "UVWXYUVW";
    for (int k = 0; k < 8; ++k) {
        host::Image image{};
        image[protocol::screen_number] = 26;
        image[protocol::cursor] = static_cast<std::uint8_t>(k + 1);
        auto f = host::build_frame(image, types[k]);
        frames.push_back({types[k], f, f, f.size()});
    }
    frames[2].sent[20] ^= 0x10;  // one spoilt data byte: the checksum catches it
    // Two spoilt bytes whose changes cancel: the byte sum stays 0 and the frame is taken.
    std::uint8_t up = static_cast<std::uint8_t>(frames[3].sent[20] ^ 0x01);
    int change = up - frames[3].sent[20];
    frames[3].sent[20] = up;
    frames[3].sent[30] = static_cast<std::uint8_t>(frames[3].sent[30] - change);
    // The "Y" frame's length spoilt upwards: the receiver reads on into the next frame, the intact
    // frames[5], and loses it.
    frames[4].sent[2] ^= 0x40;
    frames[6].written = 20;  // the rest dropped
    // frames[0] is cut by the start of the capture, frames[7] comes after its end.

    std::string log = "r47floodlog 1\n";
    std::vector<std::uint8_t> line;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const Frame& f = frames[k];
        std::string damage;
        for (std::size_t i = 0; i < f.built.size(); ++i)
            if (f.built[i] != f.sent[i]) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%s%zu=%02X", damage.empty() ? "" : ",", i,
                              f.sent[i]);
                damage += buf;
            }
        log += std::to_string(k) + " " + f.type + " " + std::to_string(f.written) + " " +
               (damage.empty() ? "-" : damage) + hex_text(f.built, 0, f.built.size()) + "\n";
        if (k < 7)
            line.insert(line.end(), f.sent.begin(), f.sent.begin() + static_cast<long>(f.written));
    }
    std::string capture =
        "r47capture 1\n0.000 tick\n0.000 rx" + hex_text(line, 10, line.size()) + "\n";

    std::string dir = ::testing::TempDir();
    std::ofstream(dir + "r47frames.log") << log;
    std::ofstream(dir + "r47frames.cap") << capture;
    std::string command = std::string(R47_BINARY_DIR) + "/r47frames --log " + dir +
                          "r47frames.log " + dir + "r47frames.cap";
    std::FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string printed = "\n";
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) printed += buf;
    ASSERT_EQ(pclose(p), 0) << printed;

    struct Want {
        const char* label;
        long value;
    } wants[] = {
        {"replay: events not as recorded", 0},
        {"replay: passes whose state image missed the frame", 0},
        {"accepted (good checksum, handed to the main loop)", 2},
        {"applied (copied into the state image)", 2},
        {"line: written before the terminal's first byte", 10},
        {"line: written after its last byte", static_cast<long>(frames[7].built.size())},
        {"line: written in between and never taken", 0},
        {"sent: frames", 8},
        {"sent: not whole (bytes dropped, nobody reading)", 1},
        {"sent: damaged", 3},
        {"sent: intact", 4},
        {"intact: before the reception began (whole or cut)", 1},
        {"intact: after it ended (whole or cut)", 1},
        {"intact: received", 2},
        {"intact: accepted", 1},
        {"intact: accepted with bytes not as built", 0},
        {"intact: applied", 1},
        {"intact, not accepted: swallowed by a spoilt header before", 1},
        {"intact, not accepted: unexplained", 0},
        {"checksums reached: on intact frames", 1},
        {"checksums reached: on damaged frames, ends in place", 2},
        {"checksums reached: ... of them with one spoilt byte", 1},
        {"accepted but corrupt: ends in place", 1},
    };
    for (const auto& w : wants) EXPECT_EQ(figure(printed, w.label), w.value) << w.label << printed;
}

}  // namespace r47::test
