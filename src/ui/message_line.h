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

// The controller's message as the strip shows it when the link is up, decided from the state
// image alone: the caution text over an error or a hint, and no message when the code is 0.
// The same decision the strip draws, for anything outside the program that reports it.
enum class MessageKind : std::uint8_t { none, caution, error, hint };
MessageKind message_kind();
// Its text (Kamenický bytes, 0x0D between two lines; "" for none). Codes without words of their
// own are composed into spare ("ERROR 57:"), which the result may then point into.
inline constexpr int message_spare_size = 16;
const char* message_text(MessageKind kind, std::uint8_t code, char (&spare)[message_spare_size]);

}  // namespace r47::ui
