// The widgets every screen is assembled from: the canvas frame, the pop-up panel, title and
// value boxes, the one-line text box and the diagnostic box with the controller's two lines.
#pragma once

#include <cstdint>

namespace r47::ui {

// Clears the canvas to the panel's light grey and draws its raised rim. First call of a screen.
void draw_canvas_frame();
// The sunken white panel of the pop-up screens, over the canvas frame.
void draw_popup_panel();
// Title boxes in the upper left corner, text in the large font.
void draw_title_box_left(const char* text);
void draw_title_box_right(const char* text);
// 131 x 24: label at the left, value right-aligned, both in the large font.
void draw_value_box(std::int16_t x, std::uint8_t y, const char* label, const char* value);
// 51 x 15: caption above the box in the caption font, value centred in the small font.
void draw_small_value_box(std::int16_t x, std::uint8_t y, const char* caption, const char* value);
// A sunken line width + 1 pixels wide with one text in the list font.
void draw_text_line_box(std::int16_t x, std::uint8_t y, std::uint16_t width, const char* text);
// The two 16-character lines the controller sends for diagnosis, in the character-display font.
void draw_diag_text_box(std::int16_t x, std::uint8_t y);

}  // namespace r47::ui
