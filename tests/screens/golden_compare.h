// Comparing a rendered picture with its reference in tests/golden/, colour number by colour
// number, and keeping the evidence of a mismatch in the build tree.
#pragma once

#include <string>

#include "screens/golden_png.h"

namespace r47::test {

struct GoldenPaths {
    std::string references;  // the committed pictures
    std::string output;      // actual and difference pictures of failed comparisons
};

// The source tree's tests/golden and the build tree's golden folder.
GoldenPaths golden_paths();

// True when the picture matches tests/golden/<name>.png. On a mismatch, message names the
// first differing pixel and the count, and <name>.actual.png and <name>.diff.png (differing
// pixels red on white) are written to paths.output. A missing reference is a mismatch.
bool matches_reference(const GoldenPaths& paths, const std::string& name, const Picture& actual,
                       const Palette& palette, std::string& message);

// The explicit update: writes the picture as the new reference.
bool write_reference(const GoldenPaths& paths, const std::string& name, const Picture& actual,
                     const Palette& palette, std::string& message);

}  // namespace r47::test
