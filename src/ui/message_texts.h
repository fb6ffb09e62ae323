// The texts of the message line: link lost, caution, the controller's error and hint messages
// and the help lists of the screen kinds. Kamenický bytes, 0x0D between two lines.
#pragma once

#include <cstdint>

namespace r47::ui {

extern const char* const comm_lost_text;
extern const char* const caution_text;

// Codes that have a text of their own: errors 1-50 (10-19 empty), hints 100-120.
inline constexpr std::uint8_t error_code_last = 50;
inline constexpr std::uint8_t hint_code_first = 100;
inline constexpr std::uint8_t hint_code_last = 120;
extern const char* const error_texts[error_code_last + 1];  // entry 0 unused
extern const char* const hint_texts[hint_code_last - hint_code_first + 1];

struct HelpList {
    std::uint8_t kind;
    std::uint8_t count;
    const char* const* texts;
};
inline constexpr int help_list_count = 8;
extern const HelpList help_lists[help_list_count];

// The help text of a kind's entry, or null when the kind has no list or the index lies past it.
const char* help_text(std::uint8_t kind, std::uint8_t index);

}  // namespace r47::ui
