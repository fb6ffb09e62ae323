// The golden harness itself, and the table of states it renders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "screens/golden_compare.h"
#include "screens/golden_screen.h"
#include "screens/golden_states.h"

namespace r47::test {

// The names are file names: one picture per state.
TEST(GoldenStates, NamesAreUnique) {
    std::set<std::string> names;
    for (const ScreenState& s : golden_states()) EXPECT_TRUE(names.insert(s.name).second) << s.name;
}

// Every state's fields make frames; the update command also keeps them as the fuzz target's
// seed inputs, so the fuzzer starts from every screen the table shows.
TEST(GoldenStates, FramesBuildAndSeedTheFuzzer) {
    const char* update = std::getenv("R47_GOLDEN_UPDATE");
    const bool updating = update && std::string(update) == "1";
    const std::string seeds = std::string(R47_SOURCE_DIR) + "/fuzz/corpus/whole_program";
    if (updating) std::filesystem::create_directories(seeds);
    for (const ScreenState& s : golden_states()) {
        std::vector<std::uint8_t> seed;
        std::string error;
        ASSERT_TRUE(fuzz_seed(s, seed, error)) << s.name << ": " << error;
        if (!updating) continue;
        std::ofstream out(seeds + "/" + s.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.data()),
                  static_cast<std::streamsize>(seed.size()));
        ASSERT_TRUE(out.good()) << s.name;
    }
}

// The harness itself: a missing reference fails, and a mismatch names the first pixel that
// differs and leaves the actual and difference pictures behind.
TEST(GoldenHarness, ReportsMissingAndDifferingPictures) {
    GoldenPaths paths = golden_paths();
    paths.references = paths.output + "/harness_references";
    Palette palette{};
    for (int i = 0; i < 16; ++i) palette[i] = 0x111111u * static_cast<unsigned>(i);
    Picture picture{4, 3, std::vector<std::uint8_t>(12, 14)};
    std::string message;

    EXPECT_FALSE(matches_reference(paths, "harness_missing", picture, palette, message));
    EXPECT_NE(message.find("no reference"), std::string::npos) << message;

    ASSERT_TRUE(write_reference(paths, "harness", picture, palette, message)) << message;
    EXPECT_TRUE(matches_reference(paths, "harness", picture, palette, message)) << message;
    picture.colours[2 * 4 + 1] = 3;
    picture.colours[2 * 4 + 3] = 0;
    EXPECT_FALSE(matches_reference(paths, "harness", picture, palette, message));
    EXPECT_NE(message.find("first differing pixel at (1, 2): colour 3, reference 14; 2 pixels"),
              std::string::npos)
        << message;
    Picture diff;
    ASSERT_TRUE(read_png(paths.output + "/harness.diff.png", diff, message)) << message;
    EXPECT_EQ(diff.at(1, 2), 9);
    EXPECT_EQ(diff.at(0, 0), 15);
    Picture actual;
    ASSERT_TRUE(read_png(paths.output + "/harness.actual.png", actual, message)) << message;
    EXPECT_EQ(actual.colours, picture.colours);
}

}  // namespace r47::test
