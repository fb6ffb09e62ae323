// The tools given what a careless user or a damaged file gives them: each refuses with a line
// on standard error and a non-zero exit, never crashes, never runs for hours, and follows no link
// planted where it writes. And they end in order however they are told to.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "host/pty_pair.h"
#include "host/terminal_process.h"
#include "tools/sim_process.h"

namespace r47::test {

namespace {

namespace fs = std::filesystem;

std::string render_binary() {
    return R47_BINARY_DIR "/r47render";
}

void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string nested_repeats(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "repeat 2\n";
    s += "wait 1 s\n";
    for (int i = 0; i < depth; ++i) s += "end\n";
    return s;
}

}  // namespace

TEST(R47renderRefuses, WhatItCannotUse) {
    struct Case {
        const char* name;
        std::function<std::vector<std::string>(const TempDir&)> args;  // after the binary
        int exit_code;
        std::string error;  // a part of what standard error says
    };
    const Case cases[] = {
        {"repeat nested 50,000 deep",
         [](const TempDir& d) {
             write_text(d.file("deep.r47"), nested_repeats(50000));
             return std::vector<std::string>{"--out", d.file("out"), d.file("deep.r47")};
         },
         1, "deep.r47: line 65: repeat blocks nested deeper than 64"},
        {"nested repeats that never wait",
         [](const TempDir& d) {
             write_text(d.file("busy.r47"),
                        "repeat 4000000000\n repeat 4000000000\n  set cursor 1\n end\nend\n");
             return std::vector<std::string>{"--out", d.file("out"), d.file("busy.r47")};
         },
         1, "busy.r47: line 3: more than 1000000 steps"},
        {"an input larger than any scenario or capture",
         [](const TempDir& d) {
             std::string big = d.file("big.r47");
             write_text(big, "");
             std::filesystem::resize_file(big, 600ull << 20);  // sparse: no disk taken
             return std::vector<std::string>{"--out", d.file("out"), big};
         },
         1, "big.r47: larger than 512 MB"},
        {"an output folder behind a link others could have planted",
         [](const TempDir& d) {
             write_text(d.file("s.r47"), "send U\nwait 1 s\n");
             fs::create_directory(d.file("shared"));
             fs::create_directory(d.file("theirs"));
             fs::create_symlink(d.file("theirs"), d.file("shared/out"));
             chmod(d.file("shared").c_str(), 0777);
             return std::vector<std::string>{"--out", d.file("shared/out"), d.file("s.r47")};
         },
         1,
         "shared/out: a link that another user or a folder others may write could have put "
         "there; not writing through it"},
        {"a directory as the input",
         [](const TempDir& d) {
             fs::create_directory(d.file("in"));
             return std::vector<std::string>{"--out", d.file("out"), d.file("in")};
         },
         1, "in: it is a directory"},
        {"a file as the output folder",
         [](const TempDir& d) {
             write_text(d.file("s.r47"), "send U\nwait 1 s\n");
             write_text(d.file("out"), "");
             return std::vector<std::string>{"--out", d.file("out"), d.file("s.r47")};
         },
         1, "out: Not a directory"},
        {"a step that fails",
         [](const TempDir& d) {
             write_text(d.file("s.r47"), "send U\nexpect F1 pressed within 100 ms\n");
             return std::vector<std::string>{"--out", d.file("out"), d.file("s.r47")};
         },
         1, "s.r47: line 2: expected F1 pressed within 100 ms"},
        {"a window no terminal could have recorded",
         [](const TempDir& d) {
             write_text(d.file("c.cap"), "r47capture 1\n1.000 @1 tick\n2.000 @99999999999 tick\n");
             return std::vector<std::string>{"--out", d.file("out"), d.file("c.cap")};
         },
         1, "event 2 (@99999999999): more than 10000 interrupt windows after the one before"},
        {"a time far off is only a long silence",
         [](const TempDir& d) {
             write_text(d.file("c.cap"), "r47capture 1\n1.000 @1 tick\n999999999999.000 @2 tick\n");
             return std::vector<std::string>{"--out", d.file("out"), d.file("c.cap")};
         },
         0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<std::string> argv{render_binary()};
        auto args = c.args(dir);
        argv.insert(argv.end(), args.begin(), args.end());
        ChildProcess r(argv, {}, dir.path(), "render");
        // A guard against a hang only; a healthy run takes a second or two.
        EXPECT_EQ(r.wait_exit(120000), c.exit_code) << r.err();
        if (!c.error.empty()) {
            EXPECT_NE(r.err().find(c.error), std::string::npos) << r.err();
        }
    }
}

TEST(R47renderRefuses, ToWriteThroughAPlantedLink) {
    TempDir dir;
    write_text(dir.file("victim"), "precious");
    write_text(dir.file("s.r47"), "send U\nwait 1 s\n");
    fs::create_directory(dir.file("out"));
    fs::create_symlink(dir.file("victim"), dir.file("out/step-001.png"));
    fs::create_symlink(dir.file("victim"), dir.file("out/step-001.bmp"));
    ChildProcess r({render_binary(), "--out", dir.file("out"), dir.file("s.r47")}, {}, dir.path(),
                   "render");
    EXPECT_EQ(r.wait_exit(120000), 0) << r.err();
    EXPECT_EQ(read_text(dir.file("victim")), "precious");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.file("out/step-001.png"))));
    EXPECT_EQ(read_text(dir.file("out/step-001.png")).substr(1, 3), "PNG");
}

// The link r47sim makes goes on every way out, and only if it is still the one it made.
TEST(R47simLink, GoesWithItsSimulatorAndOnlyItsOwn) {
    struct Case {
        const char* name;
        int signal;
        bool replaced;  // another simulator put its own link there meanwhile
    };
    const Case cases[] = {
        {"SIGINT", SIGINT, false},
        {"SIGTERM", SIGTERM, false},
        {"SIGHUP", SIGHUP, false},
        {"another's link", SIGTERM, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string link = dir.file("r47");
        Simulator sim;
        ASSERT_TRUE(sim.start({"--link", link, "tour"}));
        ASSERT_TRUE(fs::is_symlink(link));
        if (c.replaced) {
            ASSERT_TRUE(point_link(link, "/dev/pts/other"));
        }
        sim.signal(c.signal);
        std::string printed;
        EXPECT_EQ(sim.finish(10000, printed), 0) << printed << sim.errors;
        if (c.replaced) {
            EXPECT_EQ(fs::read_symlink(link), "/dev/pts/other");
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
        }
    }
}

// scripts/run ended by a service manager or a closed session: the terminal it started ends
// with it, in order, and does not go on alone with the simulator gone.
TEST(RunScript, PassesItsEndOnToTheTerminal) {
    // The script in a tree of its own, with the binaries already built and nothing to install.
    TempDir tree;
    fs::create_directories(tree.file("scripts"));
    fs::create_directories(tree.file("build/run"));
    fs::create_directories(tree.file("bin"));
    fs::copy_file(R47_SOURCE_DIR "/scripts/run", tree.file("scripts/run"));
    write_text(tree.file("scripts/deps"), "#!/bin/sh\nexit 0\n");
    write_text(tree.file("bin/cmake"), "#!/bin/sh\nexit 0\n");
    for (const char* f : {"scripts/deps", "bin/cmake", "scripts/run"})
        fs::permissions(tree.file(f),
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    for (const char* b : {"r47clcd", "r47sim", "r47render"})
        fs::create_symlink(std::string(R47_BINARY_DIR "/") + b, tree.file("build/run/") + b);

    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        fs::remove(tree.file("R47CLCD.CFG"));
        auto env = terminal_env("", "");
        env["R47CLCD_COM1"] = "";
        env["DISPLAY"] = ":r47-offscreen";  // a display is named; SDL draws off screen
        env["PATH"] = tree.file("bin") + ":" + std::getenv("PATH");
        ChildProcess run({"/bin/bash", tree.file("scripts/run")}, env, tree.path(), "run");
        // The terminal, once it runs, is the script's child.
        pid_t terminal = 0;
        std::int64_t until = monotonic_ns() + 30'000'000'000;
        while (terminal == 0 && monotonic_ns() < until) {
            for (const auto& e : fs::directory_iterator("/proc")) {
                std::string stat = read_text(e.path().string() + "/stat");
                std::size_t close = stat.rfind(')');
                if (close == std::string::npos || stat.find("(r47clcd)") == std::string::npos)
                    continue;
                if (std::stoi(stat.substr(close + 4)) == run.pid())
                    terminal = std::stoi(e.path().filename().string());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_NE(terminal, 0) << run.out() << run.err();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // its hooks in place
        run.signal(sig);
        EXPECT_EQ(run.wait_exit(20000), 0) << run.out() << run.err();
        EXPECT_NE(kill(terminal, 0), 0) << "the terminal runs on alone";
        EXPECT_EQ(read_text(tree.file("R47CLCD.CFG")), std::string(1, '\0'));
    }
}

}  // namespace r47::test
