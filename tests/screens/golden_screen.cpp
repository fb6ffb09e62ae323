#include "screens/golden_screen.h"

#include <charconv>
#include <memory>
#include <string_view>

#include "../fuzz/whole_program_input.h"
#include "app/program.h"
#include "gfx/font.h"
#include "host/scripted/fields.h"
#include "host/scripted/scripted_host.h"
#include "link/serial.h"
#include "link/state_image.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "protocol/protocol.h"
#include "screens/descriptors.h"
#include "ui/header_panel.h"

namespace r47::test {

namespace {

constexpr int window_x = 16;
constexpr int window_y = 120;
constexpr int window_width = 320;
constexpr int window_height = 240;

struct TerminalSettings {
    int ticks = 0;
    int blink_phase = -1;  // -1: as the ticks left it
    bool set_held = false;
    std::int32_t held_position = 0;
    int overlay = -1;
    struct Top {
        const char* name;
        std::uint8_t* top;
        int value = -1;
    } tops[6] = {
        {"list_top_p_program", &screens::list_top_p_program},
        {"list_top_a_program", &screens::list_top_a_program},
        {"list_top_group", &screens::list_top_group},
        {"list_top_group_names", &screens::list_top_group_names},
        {"list_top_parameters", &screens::list_top_parameters},
        {"list_top_setup_menu", &screens::list_top_setup_menu},
    };
};

std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

bool parse_int(std::string_view s, int& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc{} && end == s.data() + s.size();
}

// Thousandths written with up to three decimals, as the field encoder reads them.
bool parse_milli(std::string_view s, std::int32_t& out) {
    bool negative = !s.empty() && s.front() == '-';
    if (negative) s.remove_prefix(1);
    std::size_t dot = s.find('.');
    int whole = 0;
    int fraction = 0;
    if (!parse_int(s.substr(0, dot), whole)) return false;
    if (dot != std::string_view::npos) {
        std::string digits(s.substr(dot + 1));
        if (digits.empty() || digits.size() > 3) return false;
        digits.resize(3, '0');
        if (!parse_int(digits, fraction)) return false;
    }
    out = (whole * 1000 + fraction) * (negative ? -1 : 1);
    return true;
}

bool parse_terminal(std::string_view line, TerminalSettings& t, std::string& error) {
    while (!line.empty()) {
        std::size_t comma = line.find(',');
        std::string_view item = trim(line.substr(0, comma));
        line = comma == std::string_view::npos ? std::string_view{} : line.substr(comma + 1);
        if (item.empty()) continue;
        std::size_t blank = item.find(' ');
        std::string_view name = item.substr(0, blank);
        std::string_view value =
            blank == std::string_view::npos ? std::string_view{} : trim(item.substr(blank + 1));
        int v = 0;
        bool ok = true;
        if (name == "ticks") {
            ok = parse_int(value, t.ticks) && t.ticks >= 0;
        } else if (name == "blink_phase") {
            ok = parse_int(value, t.blink_phase) && (t.blink_phase == 0 || t.blink_phase == 255);
        } else if (name == "overlay") {
            ok = parse_int(value, t.overlay) && (t.overlay == 0 || t.overlay == 1);
        } else if (name == "held_position") {
            ok = parse_milli(value, t.held_position);
            t.set_held = true;
        } else {
            bool known = false;
            for (auto& top : t.tops) {
                if (name == top.name) {
                    known = true;
                    ok = parse_int(value, v) && v >= 0 && v <= 255;
                    top.value = v;
                }
            }
            if (!known) {
                error = "unknown terminal setting \"" + std::string(name) + "\"";
                return false;
            }
        }
        if (!ok) {
            error = "bad value \"" + std::string(value) + "\" for " + std::string(name);
            return false;
        }
    }
    return true;
}

// Passes as the main loop runs them, until the script has been played and the last frame
// applied.
void run_until_idle(host::ScriptedHost& host) {
    for (int guard = 0; guard < 100000; ++guard) {
        bool busy = false;
        if (!app::run_pass(busy)) return;
        if (host.script_empty() && !busy) break;
        if (!busy) platform::halt();
    }
    bool busy = false;
    app::run_pass(busy);
}

}  // namespace

int missing_glyph(const char* text, std::uint8_t font_id) {
    if (!text) return -1;
    for (const char* p = text; *p; ++p) {
        auto code = static_cast<std::uint8_t>(*p);
        if (gfx::glyph_of(font_id, code).width == 0) return code;
    }
    return -1;
}

bool state_frames(const ScreenState& state, std::vector<std::uint8_t>& wire, std::string& error) {
    wire.clear();
    if (!state.fields) return true;
    host::Image image{};
    if (!host::apply_fields(image, state.fields, error)) return false;
    for (char type : {'Y', 'X', 'W', 'V', 'U'}) {
        std::vector<std::uint8_t> frame = host::build_frame(image, type);
        wire.insert(wire.end(), frame.begin(), frame.end());
    }
    return true;
}

bool fuzz_seed(const ScreenState& state, std::vector<std::uint8_t>& seed, std::string& error) {
    namespace in = fuzz_input;
    TerminalSettings t;
    if (!parse_terminal(state.terminal ? state.terminal : "", t, error)) return false;
    std::vector<std::uint8_t> wire;
    if (!state_frames(state, wire, error)) return false;
    seed.clear();
    in::add_serial(seed, wire.data(), wire.size());
    in::add_passes(seed, 8);
    if (t.ticks > 0) {
        in::add_ticks(seed, t.ticks);
        in::add_passes(seed, 2);
    }
    if (t.overlay == 1) {
        // F3 held, F4 pressed and both released toggle the overlay.
        for (std::uint8_t code : {0x3D, 0x3E, 0xBE, 0xBD}) {
            in::add_scan_code(seed, code);
            in::add_passes(seed, 2);
        }
    }
    return true;
}

bool render_screen_state(const ScreenState& state, Picture& out, Palette& palette,
                         std::string& error, Picture* page) {
    TerminalSettings t;
    if (!parse_terminal(state.terminal ? state.terminal : "", t, error)) return false;
    std::vector<std::uint8_t> wire;
    if (!state_frames(state, wire, error)) return false;

    // The machine keeps a reference to its host, so the host outlives the render.
    static std::unique_ptr<host::ScriptedHost> host;
    host = std::make_unique<host::ScriptedHost>();
    platform::machine_reset(*host);
    app::power_on();
    const char* argv[] = {"r47clcd"};
    int exit_code = 0;
    if (app::start(1, argv, exit_code) != app::Started::running) {
        error = "the program did not start";
        return false;
    }
    if (!wire.empty()) host->serial_bytes(1, wire);
    run_until_idle(*host);
    if (t.ticks > 0) {
        host->ticks(t.ticks);
        run_until_idle(*host);
    }
    if (t.blink_phase >= 0) link::blink_phase = static_cast<std::uint8_t>(t.blink_phase);
    if (t.set_held) ui::held_position = t.held_position;
    if (t.overlay >= 0) link::state[protocol::diag_overlay] = static_cast<std::uint8_t>(t.overlay);
    for (const auto& top : t.tops)
        if (top.value >= 0) *top.top = static_cast<std::uint8_t>(top.value);
    bool busy = false;
    app::run_pass(busy);

    out.width = window_width;
    out.height = window_height;
    out.colours.resize(static_cast<std::size_t>(window_width) * window_height);
    for (int y = 0; y < window_height; ++y)
        for (int x = 0; x < window_width; ++x)
            out.colours[static_cast<std::size_t>(y) * window_width + x] =
                platform::vga().colour_at(window_x + x, window_y + y);
    platform::vga().colour_map(palette);
    if (page != nullptr) {
        page->width = platform::Vga::width;
        page->height = platform::Vga::height;
        page->colours.resize(static_cast<std::size_t>(page->width) * page->height);
        for (int y = 0; y < page->height; ++y)
            for (int x = 0; x < page->width; ++x)
                page->colours[static_cast<std::size_t>(y) * page->width + x] =
                    platform::vga().colour_at(x, y);
    }
    app::shutdown();
    return true;
}

}  // namespace r47::test
