// The bottom strip: link lost, then caution, then the controller's error or hint, and otherwise
// a help line for the list entry under the cursor.
#pragma once

#include <cstdint>

namespace r47::ui {

// kind selects the screen's help list, index its entry (0xFF: none).
void draw_message_line(std::uint8_t kind, std::uint8_t index);
// One or two lines (split at the first 0x0D) centred in the strip.
void draw_message_text(const char* text, std::uint8_t colour);
// The help icon and one or two lines of help text beside it.
void draw_help_line(const char* text);

// Receives the first line of the text being drawn.
extern char message_first_line[256];

}  // namespace r47::ui
