// r47render: the terminal's own code on the scripted host, fed by a scenario or a capture, writing
// screenshot images — for a machine without a display, for documentation, and for checking a
// session recorded at the machine.
//
//   r47render [--port 1|2] [--out DIR] [--every MS] FILE
//
// FILE is a scenario (the language of docs/scenarios.md) or a capture ("r47capture 1"). Time is
// virtual: a scenario's "wait 5 s" takes no wall time.
//
// Images, in DIR (default "render"):
//   step-NNN.bmp / step-NNN.png   the display window as F5 saves it (BMP) and as PNG: for a
//                                 scenario after every wait; for a capture every MS milliseconds
//                                 of capture time (default 1000) in which the picture changed
//   SCR_xx.BMP                    what the program itself wrote for F5 presses in a capture, so a
//                                 replayed session leaves the same screenshots as the live one
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/settings.h"
#include "gfx/screenshot.h"
#include "host/capture/capture_writer.h"
#include "host/scripted/capture.h"
#include "host/scripted/fields.h"
#include "host/scripted/scenario.h"
#include "host/scripted/scripted_host.h"
#include "link/state_image.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "protocol/protocol.h"
#include "version.h"

namespace fs = std::filesystem;
using namespace r47;

namespace {

// The area a screenshot holds: the display window and its black frame.
constexpr int area_x = 12, area_y = 116, area_w = 328, area_h = 248;

bool write_png(const fs::path& path) {
    // Made afresh, never through a link someone put under the name.
    unlink(path.c_str());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    std::FILE* f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!f) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, area_w, area_h, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::array<std::uint32_t, 16> rgb;
    platform::vga().colour_map(rgb);
    png_color palette[16];
    for (int i = 0; i < 16; ++i)
        palette[i] = {static_cast<png_byte>(rgb[i] >> 16), static_cast<png_byte>(rgb[i] >> 8),
                      static_cast<png_byte>(rgb[i])};
    png_set_PLTE(png, info, palette, 16);
    png_write_info(png, info);
    std::vector<png_byte> row(area_w);
    for (int y = 0; y < area_h; ++y) {
        for (int x = 0; x < area_w; ++x) row[x] = platform::vga().colour_at(area_x + x, area_y + y);
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

class Renderer {
  public:
    Renderer(int port, fs::path out) : port_(port), out_(std::move(out)) {}

    // False with the reason in error when the output folder cannot be made or used. A selector
    // position of 0 to 4 goes into the settings file the program starts from.
    bool start(std::string& error, int selector = -1) {
        std::error_code ec;
        fs::create_directories(out_ / "steps", ec);
        if (!ec) fs::current_path(out_, ec);
        if (ec) {
            error = out_.string() + ": " + ec.message();
            return false;
        }
        if (selector >= 0) {
            auto position = static_cast<std::uint8_t>(selector);
            platform::write_file(app::settings_file_name, "R47CLCD.CF~", &position, 1,
                                 platform::AtALink::replace);
        }
        platform::machine_reset(host_);
        app::power_on();
        std::string arg = std::to_string(port_);
        const char* args[] = {"r47render", arg.c_str()};
        int code = 0;
        return app::start(2, args, code) == app::Started::running;
    }

    // Runs passes until nothing more is waiting for the program.
    void settle() {
        bool busy = true;
        while (running_ && (busy || !host_.script_empty() || platform::input_pending() ||
                            platform::wakeup_pending())) {
            running_ = app::run_pass(busy);
            if (running_ && !busy) platform::halt();
        }
    }

    bool running() const { return running_; }
    host::ScriptedHost& host() { return host_; }
    int port() const { return port_; }

    // One step image, if the picture changed since the last one.
    void snapshot() {
        auto changes = platform::vga().change_count();
        if (changes == last_snapshot_changes_) return;
        last_snapshot_changes_ = changes;
        char name[32];
        std::snprintf(name, sizeof name, "step-%03d", ++steps_);
        // The program's own screenshot, taken where it cannot overwrite an F5 file of the session.
        fs::current_path(out_ / "steps");
        gfx::save_screenshot(link::state[protocol::screen_number]);
        char scr[16];
        std::snprintf(scr, sizeof scr, "SCR_%02X.BMP", link::state[protocol::screen_number]);
        std::error_code ec;
        fs::rename(scr, out_ / (std::string(name) + ".bmp"), ec);
        fs::current_path(out_, ec);
        if (!write_png(out_ / (std::string(name) + ".png")) && !failed_) {
            failed_ = true;
            std::fprintf(stderr, "r47render: %s.png: cannot write: %s\n", (out_ / name).c_str(),
                         std::strerror(errno));
        }
    }

    int finish() {
        snapshot();
        std::error_code ec;
        fs::remove_all(out_ / "steps", ec);
        int code = running_ ? app::shutdown() : 0;
        return failed_ ? 1 : code;
    }

    int steps() const { return steps_; }

  private:
    int port_;
    fs::path out_;
    host::ScriptedHost host_;
    bool running_ = true;
    bool failed_ = false;  // an image could not be written
    std::uint64_t last_snapshot_changes_ = ~0ull;
    int steps_ = 0;
};

// The scenario's far end of the line: the program on the scripted host, on virtual time.
class VirtualLink : public host::ScenarioLink {
  public:
    explicit VirtualLink(Renderer& r) : r_(r) {}

    void send(const std::vector<std::uint8_t>& bytes) override {
        r_.host().serial_bytes(r_.port(), bytes);
        r_.settle();
    }
    double now_ms() override { return static_cast<double>(ticks_) * host::tick_ms; }
    bool next_message(double deadline_ms, host::TerminalMessage& message) override {
        for (;;) {
            auto& sent = r_.host().sent(r_.port());
            while (read_ < sent.size()) {
                if (reader_.feed(sent[read_++], message)) return true;
            }
            // Time moves in whole ticks, so the deadline is met at the first tick at or past it.
            if (!r_.running() || now_ms() >= deadline_ms) return false;
            r_.host().ticks(1);
            ++ticks_;
            r_.settle();
        }
    }
    void say(std::string_view text) override {
        std::printf("%.3f s: %.*s\n", now_ms() / 1000.0, static_cast<int>(text.size()),
                    text.data());
    }
    bool stopped() override { return !r_.running(); }
    void waited(const host::Step&) override { r_.snapshot(); }

  private:
    Renderer& r_;
    std::uint64_t ticks_ = 0;
    std::size_t read_ = 0;
    host::MessageReader reader_;
};

// What a live terminal could have recorded: each event comes within a few interrupt windows of
// the one before (the program waits for the next event between them), so a window far beyond
// that is no recording, and replaying up to it would run the program for hours.
constexpr std::uint64_t windows_per_event = 10000;

bool recordable(const std::vector<host::CaptureEvent>& events, std::string& error) {
    std::uint64_t window = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto& e = events[i];
        if (e.window > window + windows_per_event) {
            error = "event " + std::to_string(i + 1) + " (@" + std::to_string(e.window) +
                    "): more than " + std::to_string(windows_per_event) +
                    " interrupt windows after the one before; no terminal recorded that";
            return false;
        }
        window = std::max(window, e.window);
    }
    return true;
}

constexpr const char* usage_text =
    "usage: r47render [--port 1|2] [--out DIR] [--every MS] FILE\n"
    "       r47render --help | --version\n";

constexpr const char* help_text =
    "Runs the terminal's own code with no display, fed by FILE: a scenario (as r47sim play\n"
    "reads it) or a capture (R47CLCD_CAPTURE of r47clcd), and writes what the display window\n"
    "showed as images. Time is virtual: a scenario's \"wait 5 s\" takes no wall time.\n"
    "options:\n"
    "  --port 1|2   the port the terminal is started on (default 1)\n"
    "  --out DIR    where the images go (default: render, in the current directory)\n"
    "  --every MS   for a capture, an image every MS milliseconds of capture time in which the\n"
    "               picture changed (default 1000)\n"
    "files, in DIR:\n"
    "  step-NNN.bmp, step-NNN.png  the display window as F5 saves it, and as PNG: for a\n"
    "               scenario after every wait, for a capture every MS milliseconds\n"
    "  SCR_xx.BMP   the screenshots the terminal itself wrote for F5 presses in a capture\n"
    "exit status:\n"
    "  0    the images were written\n"
    "  1    FILE could not be read or is neither a scenario nor a capture, a scenario step\n"
    "       failed, or an image could not be written\n"
    "  2    wrong command line\n";

int usage() {
    std::fputs(usage_text, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string help = help_text, version = r47::version;
    int port = 1;
    double every_ms = 1000;
    fs::path out = "render";
    std::string input;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--port" && i + 1 < argc)
            port = std::atoi(argv[++i]);
        else if (a == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (a == "--every" && i + 1 < argc)
            every_ms = std::atof(argv[++i]);
        else if (a == "--help" || a == "-h")
            return print_on_stdout(usage_text + help);
        else if (a == "--version")
            return print_on_stdout("r47render " + version + "\n");
        else if (input.empty() && a[0] != '-')
            input = a;
        else
            return usage();
    }
    if (input.empty() || (port != 1 && port != 2) || every_ms <= 0) return usage();
    std::string text, error;
    if (!host::read_input_file(input, text, error)) {
        std::fprintf(stderr, "r47render: %s\n", error.c_str());
        return 1;
    }
    out = fs::absolute(out);
    // The images go where asked, but never through a link that someone else could have put
    // under the folder's name (in a shared folder, say) to have them written elsewhere.
    for (const fs::path& dir : {out, out / "steps"}) {
        std::error_code ec;
        if (fs::is_symlink(dir, ec) && !platform::trusted_link(dir.c_str())) {
            std::fprintf(stderr,
                         "r47render: %s: a link that another user or a folder others may write "
                         "could have put there; not writing through it\n",
                         dir.c_str());
            return 1;
        }
    }
    bool is_capture = text.rfind("r47capture", 0) == 0;

    Renderer r(port, out);
    bool step_failed = false;
    if (is_capture) {
        std::vector<host::CaptureEvent> events;
        if (!host::read_capture(text, events, error) || !recordable(events, error)) {
            std::fprintf(stderr, "r47render: %s: %s\n", input.c_str(), error.c_str());
            return 1;
        }
        // The live terminal started from its settings file; its first status pair says where the
        // selector stood, so the replay starts from the same place.
        int selector = -1;
        for (const auto& e : events) {
            if (e.kind == host::CaptureEvent::Kind::tx && e.bytes.size() >= 2 &&
                e.bytes[0] == 0x0F) {
                selector = ((e.bytes[1] & 0x0F) - 1) & 0xFF;
                break;
            }
        }
        if (!r.start(error, selector)) {
            std::fprintf(stderr, "r47render: %s\n", error.c_str());
            return 1;
        }
        // Each event at its window, and a snapshot at every step of capture time.
        double next_snapshot = every_ms;
        std::size_t i = 0;
        while (i < events.size() && r.running()) {
            std::size_t j = i;
            while (j < events.size() && events[j].ms < next_snapshot) ++j;
            host::replay_into(
                r.host(),
                {events.begin() + static_cast<long>(i), events.begin() + static_cast<long>(j)},
                port);
            r.settle();
            r.snapshot();
            i = j;
            next_snapshot += every_ms;
            // A stretch with no event changes nothing: on to the step the next event falls in,
            // so a long silence costs nothing.
            if (i < events.size() && events[i].ms >= next_snapshot)
                next_snapshot = (std::floor(events[i].ms / every_ms) + 1) * every_ms;
        }
    } else {
        host::Scenario scenario;
        if (!host::parse_scenario(text, scenario, error)) {
            std::fprintf(stderr, "r47render: %s: %s\n", input.c_str(), error.c_str());
            return 1;
        }
        if (!r.start(error)) {
            std::fprintf(stderr, "r47render: %s\n", error.c_str());
            return 1;
        }
        VirtualLink link(r);
        host::Image image{};
        if (!host::run_scenario(scenario, link, image, error, host::virtual_time_limits)) {
            std::fprintf(stderr, "r47render: %s: %s\n", input.c_str(), error.c_str());
            step_failed = true;
        }
    }
    int steps_before_finish = r.steps();
    int code = r.finish();
    if (step_failed) code = 1;
    std::printf("r47render: %d images in %s\n", std::max(steps_before_finish, r.steps()),
                out.c_str());
    return code;
}
