#include "screens/golden_compare.h"

#include <filesystem>

namespace r47::test {

namespace {

constexpr std::uint8_t same_colour = 15;    // white
constexpr std::uint8_t differs_colour = 9;  // red

void keep_evidence(const GoldenPaths& paths, const std::string& name, const Picture& actual,
                   const Picture* expected, const Palette& palette, std::string& message) {
    std::error_code ec;
    std::filesystem::create_directories(paths.output, ec);
    std::string error;
    std::string actual_path = paths.output + "/" + name + ".actual.png";
    if (write_png(actual_path, actual, palette, error))
        message += "\n  actual picture: " + actual_path;
    else
        message += "\n  " + error;
    if (!expected || expected->width != actual.width || expected->height != actual.height) return;
    Picture diff = actual;
    for (std::size_t i = 0; i < diff.colours.size(); ++i)
        diff.colours[i] = actual.colours[i] == expected->colours[i] ? same_colour : differs_colour;
    std::string diff_path = paths.output + "/" + name + ".diff.png";
    if (write_png(diff_path, diff, palette, error))
        message += "\n  difference: " + diff_path;
    else
        message += "\n  " + error;
}

}  // namespace

GoldenPaths golden_paths() {
    return {std::string(R47_SOURCE_DIR) + "/tests/golden", std::string(R47_BINARY_DIR) + "/golden"};
}

bool matches_reference(const GoldenPaths& paths, const std::string& name, const Picture& actual,
                       const Palette& palette, std::string& message) {
    Picture expected;
    std::string error;
    if (!read_png(paths.references + "/" + name + ".png", expected, error)) {
        message = "state " + name + ": " + error + " (the update command writes it)";
        keep_evidence(paths, name, actual, nullptr, palette, message);
        return false;
    }
    if (expected.width != actual.width || expected.height != actual.height) {
        message = "state " + name + ": reference is " + std::to_string(expected.width) + "x" +
                  std::to_string(expected.height) + ", picture is " + std::to_string(actual.width) +
                  "x" + std::to_string(actual.height);
        keep_evidence(paths, name, actual, nullptr, palette, message);
        return false;
    }
    std::size_t differing = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < actual.colours.size(); ++i) {
        if (actual.colours[i] != expected.colours[i]) {
            if (differing == 0) first = i;
            ++differing;
        }
    }
    if (differing == 0) return true;
    int x = static_cast<int>(first % actual.width);
    int y = static_cast<int>(first / actual.width);
    message = "state " + name + ": first differing pixel at (" + std::to_string(x) + ", " +
              std::to_string(y) + "): colour " + std::to_string(actual.at(x, y)) + ", reference " +
              std::to_string(expected.at(x, y)) + "; " + std::to_string(differing) +
              " pixels differ";
    keep_evidence(paths, name, actual, &expected, palette, message);
    return false;
}

bool write_reference(const GoldenPaths& paths, const std::string& name, const Picture& actual,
                     const Palette& palette, std::string& message) {
    std::error_code ec;
    std::filesystem::create_directories(paths.references, ec);
    return write_png(paths.references + "/" + name + ".png", actual, palette, message);
}

}  // namespace r47::test
