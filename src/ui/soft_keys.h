// The captions of the four soft keys and the column of buttons that shows them.
#pragma once

#include <cstdint>

namespace r47::ui {

// Two caption lines per key, F1 at the top. A null reference leaves its line empty; a key never
// has a lower line without an upper one. The texts are constant strings or text_scratch; the
// record never owns them.
struct SoftKeyLabels {
    const char* text[8];  // key k: upper at 2k, lower at 2k + 1

    const char*& upper(int key) { return text[2 * key]; }
    const char*& lower(int key) { return text[2 * key + 1]; }
    const char* upper(int key) const { return text[2 * key]; }
    const char* lower(int key) const { return text[2 * key + 1]; }
};

// The one instance: the screen dispatcher empties it before every screen, the screen fills it.
extern SoftKeyLabels soft_key_labels;

// Four buttons at the right edge of the canvas, then their captions.
void draw_soft_keys(const SoftKeyLabels& labels);
// While the controller offers a limit time for setting, the third key becomes SET / T whatever
// the screen put there. Called after the screen's captions and before draw_soft_keys.
void apply_time_soft_key();

}  // namespace r47::ui
