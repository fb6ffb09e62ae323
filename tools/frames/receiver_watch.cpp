#include "receiver_watch.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/program.h"
#include "app/settings.h"
#include "host/scripted/scripted_host.h"
#include "link/receiver.h"
#include "link/serial.h"
#include "link/state_image.h"
#include "platform/machine.h"
#include "platform/recorder.h"
#include "platform/uart.h"
#include "protocol/protocol.h"

namespace r47::frames {

namespace {

using host::CaptureEvent;
using platform::HostEvent;

// The scripted host, fed from the capture as the program takes events, so that the script never
// runs dry before the capture does (a dry script ends a wait, and the extra pass that follows
// would not be the recorded run) and the whole capture is never queued at once.
class CaptureHost : public host::ScriptedHost {
  public:
    CaptureHost(const std::vector<CaptureEvent>& events, int port) : events_(events), port_(port) {}

    HostEvent next_event() override {
        top_up();
        return ScriptedHost::next_event();
    }
    bool wait() override {
        top_up();
        return ScriptedHost::wait();
    }
    bool finished() const { return next_ == events_.size() && script_empty(); }

  private:
    void top_up() {
        while (script_empty() && next_ < events_.size()) {
            const CaptureEvent& e = events_[next_++];
            switch (e.kind) {
                case CaptureEvent::Kind::rx:
                    for (auto b : e.bytes)
                        at_window(e.window, {HostEvent::Kind::serial_byte,
                                             static_cast<std::uint8_t>(port_), b});
                    break;
                case CaptureEvent::Kind::key:
                    for (auto b : e.bytes) at_window(e.window, {HostEvent::Kind::scan_code, 0, b});
                    break;
                case CaptureEvent::Kind::tick:
                    at_window(e.window, {HostEvent::Kind::tick, 0, 0});
                    break;
                case CaptureEvent::Kind::tx:
                    break;
            }
        }
    }

    const std::vector<CaptureEvent>& events_;
    std::size_t next_ = 0;
    int port_;
};

// Everything the watch keeps between the program's calls into it.
struct Context {
    Watch* watch = nullptr;
    int port = 1;
    std::uint8_t vector = platform::vector_com1;
    platform::Handler receiver = nullptr;  // the program's handler on the UART's vector
    bool in_frame = false;                 // the receiver was inside a frame after the last byte
    std::size_t frame_start = 0;
    bool in_pass = false;
    int pass_windows = 0;
    bool pending = false;  // the last delivery is not applied yet
};

Context context;

// Where apply_frame puts each type's bytes: its own block, then the common block.
bool state_holds_delivered_frame() {
    const auto& f = link::delivered_frame;
    const std::uint8_t* lengths = app::block_lengths;
    std::size_t own = 0;
    std::uint8_t own_length = 0;
    switch (f.type) {
        case 'U':
            own = protocol::u_block, own_length = lengths[0];
            break;
        case 'V':
            own = protocol::v_block, own_length = lengths[1];
            break;
        case 'W':
            own = protocol::w_block, own_length = lengths[3];
            break;
        case 'X':
            own = protocol::x_block, own_length = lengths[4];
            break;
        case 'Y':
            return std::memcmp(link::state.at(protocol::y_block), f.payload, lengths[5]) == 0;
        default:
            return true;
    }
    return std::memcmp(link::state.at(own), f.payload, own_length) == 0 &&
           std::memcmp(link::state.at(protocol::common_block), f.payload + own_length,
                       lengths[2]) == 0;
}

// On the UART's vector in place of the receiver: the receiver runs as ever, and what it did with
// the byte is read off its state afterwards.
void watched_receiver() {
    Context& c = context;
    Watch& w = *c.watch;
    bool has_byte = platform::uart(c.port).registers().lsr & 0x01;
    std::uint16_t before = link::rx_state;
    bool checksum_byte = before == link::rx_data && link::rx_index == link::rx_length;
    if (has_byte && c.in_frame && before == link::rx_idle) w.silences.push_back(w.received.size());
    c.receiver();
    c.in_frame = link::rx_state != link::rx_idle;
    if (!has_byte) return;
    std::size_t at = w.received.size();
    w.received.push_back(platform::uart(c.port).registers().rbr);
    w.state_before.push_back(static_cast<std::uint8_t>(before));
    if (before == link::rx_idle && link::rx_state == link::rx_start_seen) {
        c.frame_start = at;
        w.starts.push_back(at);
    }
    if (!checksum_byte) return;
    bool good = link::rx_sum == 0;
    w.decisions.push_back({c.frame_start, at, good});
    if (!good) return;
    const auto& f = link::delivered_frame;
    Delivery d;
    d.decision = w.decisions.size() - 1;
    d.bytes = {protocol::frame_start, f.type, f.length};
    d.bytes.insert(d.bytes.end(), f.payload, f.payload + f.length);
    d.bytes.push_back(w.received.back());
    w.deliveries.push_back(std::move(d));
    c.pending = true;
}

// Sees the windows (the second of a pass opens as apply_frame leaves its critical section, with
// the frame just copied) and checks each event against the capture.
class Observer : public platform::Recorder {
  public:
    Observer(const std::vector<CaptureEvent>& events, Watch& watch)
        : events_(events), watch_(watch) {}

    void window(std::uint64_t number) override {
        window_ = number;
        Context& c = context;
        // The serial start-up puts the receiver on the UART's vector before the window that
        // unmasks the line: whatever handler stands there at a window, the watch goes in front.
        if (platform::get_vector(c.vector) != watched_receiver) {
            c.receiver = platform::get_vector(c.vector);
            platform::set_vector(c.vector, watched_receiver);
        }
        if (!c.in_pass || ++c.pass_windows != 2) return;
        if (!state_holds_delivered_frame()) ++watch_.apply_check_failures;
        if (c.pending) {
            watch_.deliveries.back().applied = true;
            c.pending = false;
        }
    }

    void event(const HostEvent& e) override {
        if (e.kind == HostEvent::Kind::serial_byte &&
            (platform::uart(context.port).registers().lsr & 0x01))
            ++watch_.overruns;
        // The next input event of the capture.
        while (next_ < events_.size() && (events_[next_].kind == CaptureEvent::Kind::tx ||
                                          (events_[next_].kind != CaptureEvent::Kind::tick &&
                                           byte_ >= events_[next_].bytes.size()))) {
            ++next_;
            byte_ = 0;
        }
        if (next_ >= events_.size()) {
            ++watch_.replay_mismatches;
            return;
        }
        const CaptureEvent& want = events_[next_];
        bool same = want.window == 0 || want.window == window_;  // 0: a capture without windows
        switch (want.kind) {
            case CaptureEvent::Kind::rx:
                same = same && e.kind == HostEvent::Kind::serial_byte &&
                       e.value == want.bytes[byte_++];
                break;
            case CaptureEvent::Kind::key:
                same =
                    same && e.kind == HostEvent::Kind::scan_code && e.value == want.bytes[byte_++];
                break;
            default:
                same = same && e.kind == HostEvent::Kind::tick;
                ++next_;
                break;
        }
        if (!same) ++watch_.replay_mismatches;
    }

    void sent(int, std::uint8_t byte) override { sent_.push_back(byte); }
    const std::vector<std::uint8_t>& sent_bytes() const { return sent_; }

  private:
    const std::vector<CaptureEvent>& events_;
    Watch& watch_;
    std::size_t next_ = 0, byte_ = 0;
    std::uint64_t window_ = 0;
    std::vector<std::uint8_t> sent_;
};

}  // namespace

bool watch_capture(const std::vector<CaptureEvent>& events, int port, const std::string& workdir,
                   Watch& watch, std::string& error) {
    namespace fs = std::filesystem;
    // The live terminal started from its settings file; its first status pair says where the
    // selector stood, so the replay starts from the same place.
    fs::current_path(workdir);
    for (const auto& e : events) {
        if (e.kind == CaptureEvent::Kind::tx && e.bytes.size() >= 2 && e.bytes[0] == 0x0F) {
            std::ofstream(app::settings_file_name, std::ios::binary)
                << static_cast<char>((e.bytes[1] & 0x0F) - 1);
            break;
        }
    }
    std::vector<std::uint8_t> recorded_tx;
    for (const auto& e : events)
        if (e.kind == CaptureEvent::Kind::tx)
            recorded_tx.insert(recorded_tx.end(), e.bytes.begin(), e.bytes.end());

    CaptureHost host(events, port);
    Observer observer(events, watch);
    context = Context{};
    context.watch = &watch;
    context.port = port;
    context.vector = port == 2 ? platform::vector_com2 : platform::vector_com1;
    platform::machine_reset(host);
    platform::set_recorder(&observer);
    app::power_on();
    std::string arg = std::to_string(port);
    const char* args[] = {"r47frames", arg.c_str()};
    int code = 0;
    if (app::start(2, args, code) != app::Started::running || !context.receiver) {
        platform::set_recorder(nullptr);
        error = "the program did not start (exit code " + std::to_string(code) + ")";
        return false;
    }

    // The program's own main loop, pass by pass, until the capture has been played out.
    bool busy = false;
    for (;;) {
        context.in_pass = true;
        context.pass_windows = 0;
        bool running = app::run_pass(busy);
        context.in_pass = false;
        ++watch.passes;
        if (!running) break;
        if (host.finished() && !busy && !platform::input_pending() && !platform::wakeup_pending())
            break;
        if (!busy) platform::halt();
    }
    platform::set_vector(context.vector, context.receiver);
    app::shutdown();
    platform::set_recorder(nullptr);
    const auto& replayed = observer.sent_bytes();
    // The replay runs a pass or two past the capture's end, which may send a status pair more.
    watch.sent_bytes_match = replayed.size() >= recorded_tx.size() &&
                             std::equal(recorded_tx.begin(), recorded_tx.end(), replayed.begin());
    return true;
}

}  // namespace r47::frames
