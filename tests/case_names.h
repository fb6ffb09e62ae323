// Names for the cases of a parameterised suite, so that a failing case, and ctest's list, say
// which case it is instead of dumping its bytes.
#pragma once

#include <string>

namespace r47::test {

// The name generator for a table whose rows carry a `name` (letters, digits and '_'):
//   INSTANTIATE_TEST_SUITE_P(Cases, Suite, ::testing::ValuesIn(cases), case_name);
inline constexpr auto case_name = [](const auto& info) { return std::string(info.param.name); };

}  // namespace r47::test
