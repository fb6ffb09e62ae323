// The pass report: what the terminal shows after a pass, as one plain value. The program's entry
// point builds it (the only place under host/ that reads the program's state); every watcher
// reads only this and the presented page. It is also what the watcher wire carries, byte for
// byte: a fixed layout of bytes, byte arrays and one aligned 64-bit number, the same on every
// machine the terminal is built for, so a watcher process reads it with one copy. A change of
// the layout is a new wire version (watch/wire.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace r47::host {

struct PassReport {
    std::uint8_t screen = 255;      // the controller's screen number (255: none yet)
    std::uint8_t link_up = 0;       // 1 while frames arrive from the controller
    std::uint8_t message_kind = 0;  // 0 none, 1 caution, 2 error, 3 hint (as the line shows it)
    std::uint8_t message_code = 0;  // the code the controller sent
    std::uint8_t selector = 0;      // the selector position 0-4 the terminal reports
    std::uint8_t header_shown = 0;  // 1 when the screen shows the header panel's boxes
    // The axis letters' glyphs of the first two boxes; 0 for the unlabelled setup value.
    std::uint8_t position_label = 0;
    std::uint8_t difference_label = 0;
    // The message line's text as drawn, in the terminal's code page (Kamenický; 0x0D between
    // two lines), NUL-terminated.
    char message_text[128] = {};
    // The header panel's boxes as the last pass drew them, in the glyph bytes drawn,
    // NUL-terminated; all empty when no header panel is shown.
    char position[16] = {};
    char difference[16] = {};
    char last[16] = {};
    char override_percent[8] = {};   // empty when the screen shows no override box
    char offset[12] = {};            // empty when the screen shows no offset box
    std::uint8_t reserved[12] = {};  // zero; room for a field without a new version
    std::int64_t unix_ms = 0;        // wall-clock time of the pass, milliseconds since 1970 UTC

    // Every field, the time of the pass aside.
    bool same_state(const PassReport& o) const {
        return std::memcmp(this, &o, offsetof(PassReport, unix_ms)) == 0;
    }
    // The same but for the header panel's values.
    bool same_but_values(const PassReport& o) const {
        return screen == o.screen && link_up == o.link_up && message_kind == o.message_kind &&
               message_code == o.message_code && selector == o.selector &&
               std::memcmp(message_text, o.message_text, sizeof message_text) == 0;
    }
    // NUL-terminates every text: a report read off the wire is safe to use as C strings.
    void terminate_texts() {
        message_text[sizeof message_text - 1] = '\0';
        position[sizeof position - 1] = '\0';
        difference[sizeof difference - 1] = '\0';
        last[sizeof last - 1] = '\0';
        override_percent[sizeof override_percent - 1] = '\0';
        offset[sizeof offset - 1] = '\0';
    }
};

static_assert(std::is_trivially_copyable_v<PassReport>);
static_assert(offsetof(PassReport, message_text) == 8);
static_assert(offsetof(PassReport, position) == 136);
static_assert(offsetof(PassReport, offset) == 192);
static_assert(offsetof(PassReport, unix_ms) == 216);
static_assert(sizeof(PassReport) == 224);

// Copies a NUL-terminated text into a report's field, cut to fit.
template <std::size_t N>
void copy_report_text(char (&dst)[N], const char* src) {
    std::size_t i = 0;
    for (; src != nullptr && i + 1 < N && src[i] != '\0'; ++i) dst[i] = src[i];
    for (; i < N; ++i) dst[i] = '\0';
}

}  // namespace r47::host
