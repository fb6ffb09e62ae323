#include "gfx/screenshot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/display_mode.h"
#include "gfx/panel.h"
#include "gfx/primitives.h"
#include "gfx_fixture.h"

namespace r47::test {

namespace {

std::vector<std::uint8_t> read_file(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A window full of different colours, so that any mix-up of rows, columns or nibbles shows.
void draw_test_picture(int seed) {
    for (int y = 0; y < 240; y += 8)
        for (int x = 0; x < 320; x += 8)
            gfx::fill_box(static_cast<std::int16_t>(x), static_cast<std::uint8_t>(y),
                          static_cast<std::int16_t>(x + 7), static_cast<std::uint8_t>(y + 7),
                          static_cast<std::uint8_t>((x / 8 + y / 8 * 3 + seed) % 16));
    for (int i = 0; i < 320; i += 3)
        gfx::put_pixel(static_cast<std::int16_t>(i), static_cast<std::uint8_t>(i % 240),
                       static_cast<std::uint8_t>(i % 16));
    gfx::copy_canvas_to_screen();
}

std::string run(const std::string& command) {
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

bool have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

class Screenshot : public PanelOn {
  protected:
    void SetUp() override {
        PanelOn::SetUp();
        draw_test_picture(0);
    }
    void shoot(std::uint8_t screen) { gfx::save_screenshot(screen); }
    InTempDir dir;
};

}  // namespace

TEST_F(Screenshot, FileHoldsHeaderPaletteAndTheFramedWindowBottomRowFirst) {
    shoot(0x1A);
    const auto f = read_file("SCR_1A.BMP");
    ASSERT_EQ(f.size(), 40790u);
    const std::uint8_t header[54] = {
        0x42, 0x4D, 0x56, 0x9F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x76, 0x00, 0x00, 0x00,
        0x28, 0x00, 0x00, 0x00, 0x48, 0x01, 0x00, 0x00, 0xF8, 0x00, 0x00, 0x00, 0x01, 0x00,
        0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x9E, 0x00, 0x00, 0xC4, 0x0E, 0x00, 0x00,
        0xC4, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    for (int i = 0; i < 54; ++i) EXPECT_EQ(f[i], header[i]) << "header byte " << i;
    // Blue, green, red, 0 for each colour, components times 4.
    const std::uint32_t table[16] = {0x00000000, 0x00808080, 0x00A00000, 0x00FC7400,
                                     0x0000A000, 0x0000FC00, 0x00A0A000, 0x00FCFC00,
                                     0x000000A0, 0x000000FC, 0x00A000A0, 0x00FC00FC,
                                     0x0000A0A0, 0x0000FCFC, 0x00C0C0C0, 0x00FCFCFC};
    for (int c = 0; c < 16; ++c) {
        std::uint32_t bgr0 = static_cast<std::uint32_t>(f[54 + 4 * c]) << 24 | f[55 + 4 * c] << 16 |
                             f[56 + 4 * c] << 8 | f[57 + 4 * c];
        EXPECT_EQ(bgr0, table[c] << 8) << "colour " << c;
    }
    EXPECT_EQ(f[54 + 12], 0xFC);  // colour 3: FC 74 00 00
    EXPECT_EQ(f[54 + 13], 0x74);
    int wrong = 0;
    for (int k = 0; k < 248; ++k)
        for (int j = 0; j < 164; ++j) {
            int y = 363 - k, x = 12 + 2 * j;
            std::uint8_t want =
                static_cast<std::uint8_t>(screen_colour(x, y) << 4 | screen_colour(x + 1, y));
            if (f[118 + 164 * k + j] != want && wrong++ < 5)
                ADD_FAILURE() << "row " << k << " byte " << j;
        }
    EXPECT_EQ(wrong, 0);
    // The black frame is in the picture on all four sides.
    EXPECT_EQ(f[118], 0x00);                    // bottom-left corner, frame
    EXPECT_EQ(f[118 + 164 * 247 + 163], 0x00);  // top-right corner, frame
    EXPECT_EQ(f[118 + 164 * 4 + 2],
              static_cast<std::uint8_t>(screen_colour(16, 359) << 4 | screen_colour(17, 359)));
}

TEST_F(Screenshot, NamedAfterTheScreenAndReplacedBySameScreen) {
    const struct {
        std::uint8_t screen;
        const char* name;
    } names[] = {{0x1A, "SCR_1A.BMP"}, {0x05, "SCR_05.BMP"}, {0xFF, "SCR_FF.BMP"}};
    for (const auto& n : names) {
        shoot(n.screen);
        EXPECT_TRUE(std::filesystem::exists(n.name)) << n.name;
    }
    const auto first = read_file("SCR_05.BMP");
    draw_test_picture(7);
    shoot(0x05);
    const auto second = read_file("SCR_05.BMP");
    EXPECT_EQ(second.size(), 40790u);
    EXPECT_NE(first, second);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(".")) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 3);  // no temporary file left behind
}

TEST_F(Screenshot, AnIndependentReaderSeesTheSamePicture) {
    if (!have("identify") || !have("convert")) GTEST_SKIP() << "ImageMagick not installed";
    shoot(0x1A);
    EXPECT_EQ(run("identify -format '%m %w %h' SCR_1A.BMP 2>/dev/null"),
              "BMP3 328 248");  // a version 3 bitmap
    const struct {
        int x, y;  // screen pixel
    } points[] = {{12, 116}, {16, 120}, {100, 200}, {335, 359}, {203, 131}, {250, 300}};
    std::array<std::uint32_t, 16> rgb;
    for (int c = 0; c < 16; ++c) {
        const std::uint8_t* p = gfx::panel_palette + 3 * c;
        rgb[c] = static_cast<std::uint32_t>(p[0] * 4) << 16 | (p[1] * 4) << 8 | p[2] * 4;
    }
    for (const auto& pt : points) {
        std::string cmd =
            "convert SCR_1A.BMP -format '%[fx:int(255*p{" + std::to_string(pt.x - 12) + "," +
            std::to_string(pt.y - 116) + "}.r)] %[fx:int(255*p{" + std::to_string(pt.x - 12) + "," +
            std::to_string(pt.y - 116) + "}.g)] %[fx:int(255*p{" + std::to_string(pt.x - 12) + "," +
            std::to_string(pt.y - 116) + "}.b)]' info: 2>/dev/null";
        std::uint32_t want = rgb[screen_colour(pt.x, pt.y)];
        char expected[32];
        std::snprintf(expected, sizeof expected, "%u %u %u", want >> 16, (want >> 8) & 0xFF,
                      want & 0xFF);
        EXPECT_EQ(run(cmd), expected) << "screen pixel " << pt.x << "," << pt.y;
    }
}

// Whatever was planted under the two names, F5 follows no link, never waits on a FIFO, and
// writes nothing but a regular file.
TEST_F(Screenshot, PlantedLinksAndFifosAreNeverWrittenThrough) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void()> plant;
        bool written;  // SCR_1A.BMP is the picture afterwards
    };
    const Case cases[] = {
        {"the temporary a link to a victim", [] { fs::create_symlink("victim", "SCR_1A.BM~"); },
         true},
        {"the temporary a FIFO", [] { mkfifo("SCR_1A.BM~", 0644); }, true},
        {"the file a link to a victim", [] { fs::create_symlink("victim", "SCR_1A.BMP"); }, true},
        {"the file a FIFO", [] { mkfifo("SCR_1A.BMP", 0644); }, false},
        // Nothing can be made beside it: the in-place fallback refuses a link.
        {"the file a link, the temporary blocked",
         [] {
             fs::create_symlink("victim", "SCR_1A.BMP");
             fs::create_directory("SCR_1A.BM~");
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* n : {"SCR_1A.BMP", "SCR_1A.BM~", "victim"}) fs::remove_all(n);
        std::ofstream("victim") << "precious";
        c.plant();
        shoot(0x1A);
        EXPECT_EQ(read_file("victim").size(), 8u);
        if (c.written) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("SCR_1A.BMP")));
            EXPECT_EQ(read_file("SCR_1A.BMP").size(), 40790u);
        } else {
            EXPECT_FALSE(fs::is_regular_file(fs::symlink_status("SCR_1A.BMP")));
        }
        EXPECT_TRUE(h().console.empty());
    }
}

TEST_F(Screenshot, WritesInPlaceWhereNoTemporaryFileCanBeMade) {
    std::filesystem::create_directory("SCR_1A.BM~");  // blocks the temporary name
    shoot(0x1A);
    const auto f = read_file("SCR_1A.BMP");
    EXPECT_EQ(f.size(), 40790u);
    // Neither name usable: nothing written, nothing shown, no harm.
    std::filesystem::create_directory("SCR_05.BM~");
    std::filesystem::create_directory("SCR_05.BMP");
    shoot(0x05);
    EXPECT_TRUE(std::filesystem::is_directory("SCR_05.BMP"));
    EXPECT_TRUE(h().console.empty());
}

}  // namespace r47::test
