// The program frame: the port argument, the settings file, the PC's own keys, the exit codes.
#include "app/program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/settings.h"
#include "fixture.h"
#include "host/scripted/fields.h"
#include "screens/dispatcher.h"

namespace r47::test {

namespace fs = std::filesystem;

namespace {

// Each test runs in a directory of its own, as the terminal runs in its working directory.
class InScratchDirectory : public Powered {
  protected:
    void SetUp() override {
        Powered::SetUp();
        old_ = fs::current_path();
        char pattern[] = "/tmp/r47-app-XXXXXX";
        dir_ = mkdtemp(pattern);
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    static void write_settings(const std::string& bytes) {
        std::ofstream(app::settings_file_name, std::ios::binary) << bytes;
    }
    static std::string read_settings() {
        std::ifstream f(app::settings_file_name, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    int run(std::vector<const char*> args = {"r47clcd"}) {
        int code = 0;
        if (app::start(static_cast<int>(args.size()), args.data(), code) == app::Started::finished)
            return code;
        bool busy = false;
        int passes = 0;
        while (app::run_pass(busy) && ++passes < 1000) {
        }
        return app::shutdown();
    }
    // Runs the program for one pass per key group, then Esc.
    int run_typing(const std::vector<std::vector<std::uint8_t>>& keys_per_pass) {
        int code = 0;
        const char* args[] = {"r47clcd"};
        if (app::start(1, args, code) == app::Started::finished) return code;
        bool busy = false;
        for (const auto& k : keys_per_pass) {
            for (auto c : k) h().scan_code(c);
            app::run_pass(busy);
        }
        h().scan_codes({0x01, 0x81});
        while (app::run_pass(busy)) {
        }
        return app::shutdown();
    }
    fs::path old_, dir_;
};

constexpr std::uint8_t right = 0x4D, left = 0x4B;
std::vector<std::uint8_t> press(std::uint8_t make, bool grey = true) {
    if (grey) return {0xE0, make, 0xE0, static_cast<std::uint8_t>(make | 0x80)};
    return {make, static_cast<std::uint8_t>(make | 0x80)};
}

}  // namespace

using PortArgument = InScratchDirectory;

TEST_F(PortArgument, IsReadAsPercentDWouldReadIt) {
    struct Case {
        std::vector<const char*> args;
        int port;  // 0: bad parameter
    };
    const Case cases[] = {
        {{"r47clcd"}, 1},
        {{"r47clcd", "1"}, 1},
        {{"r47clcd", "2"}, 2},
        {{"r47clcd", "0"}, 0},
        {{"r47clcd", "3"}, 0},
        {{"r47clcd", "-1"}, 0},
        {{"r47clcd", "abc"}, 0},
        {{"r47clcd", "2abc"}, 2},
        {{"r47clcd", " 2"}, 2},
        {{"r47clcd", "+2"}, 2},
        {{"r47clcd", "2", "2"}, 1},
        {{"r47clcd", ""}, 0},
        {{"r47clcd", " \t+0002x"}, 2},
        {{"r47clcd", "-2"}, 0},
        {{"r47clcd", "+"}, 0},
        // Too big for an int: no port, however it would wrap.
        {{"r47clcd", "4294967298"}, 0},
        {{"r47clcd", "4294967297"}, 0},
        {{"r47clcd", "-4294967295"}, 0},
        {{"r47clcd", "00000000000000000001"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "(none)");
        EXPECT_EQ(app::parse_port_argument(static_cast<int>(c.args.size()), c.args.data()), c.port);
    }
}

TEST_F(PortArgument, ABadOneSaysSoAndTouchesNothing) {
    write_settings("\x03");
    platform::machine_reset(h());
    app::power_on();
    EXPECT_EQ(run({"r47clcd", "3"}), 1);
    EXPECT_EQ(h().console, (std::vector<std::string>{"\r\nBad parameter ..."}));
    EXPECT_EQ(app::selector_position, 0);  // the settings file was not read
    EXPECT_EQ(read_settings(), "\x03");    // nor written
    EXPECT_TRUE(h().modes_set.empty());    // the display was not touched
}

using Settings = InScratchDirectory;

TEST_F(Settings, TheSelectorStartsFromTheFileAndIsStoredAtExit) {
    struct Case {
        const char* name;
        bool file;
        std::string stored;
        std::vector<std::vector<std::uint8_t>> keys;
        std::string expected;
    };
    const Case cases[] = {
        {"no file", false, "", {}, std::string(1, '\0')},
        {"0x03 and two right arrows stop at 4", true, "\x03", {press(right), press(right)}, "\x04"},
        {"an out-of-range byte starts at 0", true, "\xFF", {press(right)}, "\x01"},
        {"an empty file starts at 0", true, "", {}, std::string(1, '\0')},
        {"left at 0 changes nothing",
         true,
         std::string(1, '\0'),
         {press(left)},
         std::string(1, '\0')},
        {"right at 4 changes nothing", true, "\x04", {press(right)}, "\x04"},
        {"keypad arrows too", true, "\x02", {press(right, false)}, "\x03"},
        // "M" and "K" are 77 and 75, as the arrows' second bytes: they act the same.
        {"M and K",
         true,
         "\x02",
         {{0x2A, 0x32, 0xB2, 0xAA}, {0x2A, 0x32, 0xB2, 0xAA}, {0x2A, 0x25, 0xA5, 0xAA}},
         "\x03"},
        {"two bytes: the first counts", true, "\x01\x04", {}, "\x01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(app::settings_file_name);
        if (c.file) write_settings(c.stored);
        platform::machine_reset(h());
        app::power_on();
        EXPECT_EQ(run_typing(c.keys), 0);
        EXPECT_EQ(read_settings(), c.expected);
    }
}

TEST_F(Settings, SeveralKeysTypedInOnePassAreHandledOnePerPassInOrder) {
    int code = 0;
    const char* args[] = {"r47clcd"};
    ASSERT_EQ(app::start(1, args, code), app::Started::running);
    for (auto k : {right, right, left}) h().scan_codes({0xE0, k, 0xE0, std::uint8_t(k | 0x80)});
    bool busy = false;
    std::vector<int> positions;
    for (int i = 0; i < 4; ++i) {
        app::run_pass(busy);
        positions.push_back(app::selector_position);
    }
    EXPECT_EQ(positions, (std::vector<int>{1, 2, 1, 1}));
    app::shutdown();
}

TEST_F(Settings, EscAndAQuitRequestEndTheLoopAfterThePass) {
    for (bool by_signal : {false, true}) {
        SCOPED_TRACE(by_signal ? "quit request" : "Esc");
        fs::remove(app::settings_file_name);
        platform::machine_reset(h());
        app::power_on();
        int code = 0;
        const char* args[] = {"r47clcd"};
        ASSERT_EQ(app::start(1, args, code), app::Started::running);
        bool busy = false;
        EXPECT_TRUE(app::run_pass(busy));
        if (by_signal)
            h().quit();
        else
            h().scan_codes({0x01, 0x81});
        EXPECT_FALSE(app::run_pass(busy));
        EXPECT_FALSE(app::run_pass(busy));
        EXPECT_EQ(app::shutdown(), 0);
        EXPECT_TRUE(fs::exists(app::settings_file_name));
    }
}

TEST_F(Settings, AStaleTemporaryFileIsRemovedAndAFileThatCannotBeCreatedIsNoError) {
    std::ofstream("R47CLCD.CF~") << "junk";
    app::selector_position = 3;
    EXPECT_EQ(app::save_settings(), 0);
    EXPECT_EQ(read_settings(), "\x03");
    EXPECT_FALSE(fs::exists("R47CLCD.CF~"));
    // The settings name taken by a directory: nothing can be written, which is not an error.
    fs::remove(app::settings_file_name);
    fs::create_directory(app::settings_file_name);
    EXPECT_EQ(app::save_settings(), 0);
    EXPECT_TRUE(fs::is_directory(app::settings_file_name));
}

using TheLoop = InScratchDirectory;

// The program's own loop draws its picture only before the machine sleeps: frames that come
// together are applied one a pass and drawn once, and F5 among them takes the picture of its
// own pass, byte for byte the one a loop that draws every pass would take.
TEST_F(TheLoop, DrawsOnceBeforeItSleepsAndF5TakesThePicturesOfItsOwnPass) {
    struct Run {
        std::string screenshot;
        std::uint64_t passes = 0, pictures = 0;
    };
    auto run = [&](bool every_pass) {
        fs::remove("SCR_1A.BMP");
        platform::machine_reset(h());
        app::power_on();
        int code = 0;
        const char* args[] = {"r47clcd"};
        EXPECT_EQ(app::start(1, args, code), app::Started::running);
        host::Image image{};
        std::string error;
        auto frame = [&](const char* fields) {
            EXPECT_TRUE(host::apply_fields(image, fields, error)) << error;
            h().serial_bytes(1, host::build_frame(image, 'U'));
        };
        frame("screen_number 26, screen_item 3, cursor 4, FV 1.5");
        frame("FV 2.5");
        // F5 among the frames: keys are not held behind a frame waiting to be applied, so it
        // is handled in the pass that applies the first.
        h().scan_codes({0x3F, 0xBF});
        frame("FV 3.5");
        frame("FV 4.5");
        // The quit long after the last frame (each pass opens two interrupt windows).
        h().at_window(1000, {platform::HostEvent::Kind::quit, 0, 0});
        const auto drawn = screens::screens_drawn;
        const auto passes = app::passes_run;
        bool busy = false;
        while (app::run_pass(busy, every_pass)) {
            if (!busy) platform::halt();
        }
        Run r;
        r.pictures = screens::screens_drawn - drawn;
        r.passes = app::passes_run - passes;
        app::shutdown();
        std::ifstream f("SCR_1A.BMP", std::ios::binary);
        r.screenshot.assign(std::istreambuf_iterator<char>(f), {});
        return r;
    };
    const Run eager = run(true);
    const Run loop = run(false);
    ASSERT_FALSE(eager.screenshot.empty());
    EXPECT_EQ(loop.screenshot, eager.screenshot);
    EXPECT_EQ(loop.passes, eager.passes);
    EXPECT_GE(loop.passes, 4u);
    EXPECT_GE(eager.pictures, 4u);  // one for each frame
    // The screenshot's, and the one before the machine sleeps.
    EXPECT_EQ(loop.pictures, 2u);
}

// A turn of the selector reaches the settings file while the terminal runs, so a power cut
// keeps it: once the loop has been idle for a tick, and no more than once a second.
TEST_F(Settings, ATurnOfTheSelectorIsWrittenWhileTheTerminalRunsAtMostOnceASecond) {
    int code = 0;
    const char* args[] = {"r47clcd"};
    ASSERT_EQ(app::start(1, args, code), app::Started::running);
    bool busy = false;
    // The program's own loop until the script is used up.
    auto run = [&] {
        do {
            app::run_pass(busy, false);
            if (!busy) platform::halt();
        } while (busy || !h().script_empty() || platform::wakeup_pending());
    };
    run();
    EXPECT_FALSE(fs::exists(app::settings_file_name));  // nothing turned, nothing written
    h().scan_codes({0xE0, right, 0xE0, right | 0x80});
    run();
    EXPECT_FALSE(fs::exists(app::settings_file_name)) << "written within the tick of the turn";
    h().ticks(1);
    run();
    EXPECT_EQ(read_settings(), "\x01");
    // Two more turns soon after: the file keeps the first until a second has passed.
    h().scan_codes({0xE0, right, 0xE0, right | 0x80});
    h().ticks(1);
    h().scan_codes({0xE0, right, 0xE0, right | 0x80});
    h().ticks(5);
    run();
    EXPECT_EQ(read_settings(), "\x01");
    h().ticks(12);
    run();
    EXPECT_EQ(read_settings(), "\x03");
    h().ticks(40);
    run();
    EXPECT_EQ(read_settings(), "\x03");
    // The write at the exit is kept, with its code.
    EXPECT_EQ(app::shutdown(), 0);
    EXPECT_EQ(read_settings(), "\x03");
}

}  // namespace r47::test
