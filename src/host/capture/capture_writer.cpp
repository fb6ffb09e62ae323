#include "host/capture/capture_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/scripted/scripted_host.h"
#include "protocol/protocol.h"

namespace r47::host {

using platform::HostEvent;

namespace {

// Where the common block starts in each frame type's payload, or -1 for a type without it.
int common_block_in_payload(std::uint8_t type) {
    switch (type) {
        case protocol::frame_u:
            return protocol::u_block_length;
        case protocol::frame_v:
            return protocol::v_block_length;
        case protocol::frame_w:
            return protocol::w_block_length;
        case protocol::frame_x:
            return protocol::x_block_length;
        default:
            return -1;
    }
}

// Offsets inside the common block.
constexpr int common_screen_number = protocol::screen_number - protocol::common_block;
constexpr int common_screen_item = protocol::screen_item - protocol::common_block;
constexpr int common_cursor = protocol::cursor - protocol::common_block;
constexpr int common_setup_value = protocol::setup_value - protocol::common_block;  // s24
// A frame's first data byte, and the bytes a frame has besides its data.
constexpr int data_start = protocol::frame_header_bytes;
constexpr int frame_overhead = protocol::frame_overhead;

}  // namespace

bool scrub_password_frame(std::uint8_t* frame, int size) {
    if (size < frame_overhead) return false;
    int length = frame[2];
    int base = common_block_in_payload(frame[1]);
    if (base < 0 || size != length + frame_overhead) return false;
    auto payload = [&](int offset) -> int {
        return offset < length ? frame[data_start + offset] : -1;
    };
    if (payload(base + common_screen_number) != 3 || payload(base + common_screen_item) != 32 ||
        payload(base + common_cursor) != 0)
        return false;
    int at = base + common_setup_value;
    if (at + 2 >= length) return false;  // the digits are not in this frame's own bytes
    std::uint8_t* v = frame + data_start + at;
    std::int32_t value = (v[0] << 16) | (v[1] << 8) | v[2];
    if (value & 0x800000) value -= 0x1000000;
    // As many ones as the number's text has digits; the sign stays.
    std::int32_t magnitude = value < 0 ? -value : value;
    std::int32_t ones = 1;
    for (std::int32_t m = magnitude; m >= 10; m /= 10) ones = ones * 10 + 1;
    std::int32_t replaced = value < 0 ? -ones : ones;
    std::uint32_t raw = static_cast<std::uint32_t>(replaced) & 0xFFFFFF;
    std::uint8_t before = static_cast<std::uint8_t>(v[0] + v[1] + v[2]);
    v[0] = static_cast<std::uint8_t>(raw >> 16);
    v[1] = static_cast<std::uint8_t>(raw >> 8);
    v[2] = static_cast<std::uint8_t>(raw);
    std::uint8_t after = static_cast<std::uint8_t>(v[0] + v[1] + v[2]);
    // Keep the frame's byte sum as it was, so a good frame stays good and a damaged one damaged.
    frame[data_start + length] =
        static_cast<std::uint8_t>(frame[data_start + length] + before - after);
    return true;
}

CaptureWriter::CaptureWriter(std::FILE* file)
    : file_(file), stopped_(file == nullptr), start_(std::chrono::steady_clock::now()) {
    put(capture_header() + "\n# ms @window what data\n");
}

CaptureWriter::CaptureWriter(std::string path, std::uint64_t limit, Report report)
    : path_(std::move(path)),
      limit_(limit),
      report_(std::move(report)),
      start_(std::chrono::steady_clock::now()) {
    put(capture_header() + "\n# ms @window what data\n");
}

CaptureWriter::~CaptureWriter() {
    flush();
    file_.reset();
    out_.reset();  // what is queued written out, within its bound
}

void CaptureWriter::stop(const std::string& why) {
    // The terminal runs on without the recording: worth a look, not a failure of the panel.
    if (report_) report_(Priority::warning, why);
    file_.reset();
    // A thread still writing out what came before the stop finishes on its own; the end waits
    // for it, within its bound.
    stopped_ = true;
    waiting_.clear();
}

bool CaptureWriter::open_file() {
    // The session is recorded as it happens: for the service desk, nobody else.
    std::string why;
    Fd fd = open_output_file(path_, why);
    if (!fd) {
        stop("cannot write: " + why + "; not recording");
        return false;
    }
    out_ = std::make_unique<BackgroundFile>(std::move(fd), report_);
    std::string lines;
    lines.swap(waiting_);
    out_->put(lines);
    return true;
}

void CaptureWriter::put(const std::string& text) {
    if (stopped_) return;
    if (limit_ != 0 && written_ + text.size() > limit_) {
        if (file_) std::fflush(file_.get());
        stop("reached its size limit of " + std::to_string(limit_) +
             " bytes; not recording from here");
        return;
    }
    written_ += text.size();
    if (out_) {
        if (!out_->put(text)) stopped_ = true;  // the thread said why
        return;
    }
    if (file_ == nullptr) {
        waiting_ += text;
        return;
    }
    if (std::fputs(text.c_str(), file_.get()) == EOF)
        stop(std::string("cannot write: ") + std::strerror(errno) + "; not recording from here");
}

double CaptureWriter::now_ms() const {
    auto t = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_);
    return t.count();
}

void CaptureWriter::write_line(const CaptureEvent& e) {
    put(capture_line(e) + "\n");
}

void CaptureWriter::emit(const CaptureEvent& r) {
    // Consecutive bytes of one direction in one window go on one line.
    bool bytes = r.kind == CaptureEvent::Kind::rx || r.kind == CaptureEvent::Kind::tx;
    if (line_open_ && bytes && line_.kind == r.kind && line_.window == r.window) {
        line_.bytes.insert(line_.bytes.end(), r.bytes.begin(), r.bytes.end());
        return;
    }
    if (line_open_) write_line(line_);
    line_open_ = bytes;
    if (bytes)
        line_ = r;
    else
        write_line(r);
}

void CaptureWriter::hold_or_emit(CaptureEvent r) {
    if (state_ != 0 || !held_.empty()) {
        held_.push_back(std::move(r));
        return;
    }
    emit(r);
}

void CaptureWriter::release_held() {
    for (const auto& r : held_) emit(r);
    held_.clear();
    frame_positions_.clear();
    frame_redacted_.clear();
    frame_bytes_ = 0;
}

void CaptureWriter::end_of_frame() {
    std::uint8_t sum = 0;
    for (int i = 0; i < frame_bytes_; ++i) sum = static_cast<std::uint8_t>(sum + frame_[i]);
    // A whole password frame goes out as the scrub leaves it: its digits as ones, its sum kept.
    // Otherwise what the position found stays 0, and a spoilt frame stays spoilt in a replay.
    bool scrubbed = scrub_password_frame(frame_, frame_bytes_);
    std::uint8_t out = 0;
    for (int i = 0; i < frame_bytes_; ++i) {
        auto& b = held_[frame_positions_[i]].bytes[0];
        b = scrubbed || !frame_redacted_[static_cast<std::size_t>(i)] ? frame_[i] : 0;
        out = static_cast<std::uint8_t>(out + b);
    }
    for (int i = 0; sum != 0 && out == 0 && i < frame_bytes_; ++i) {
        if (frame_redacted_[static_cast<std::size_t>(i)]) {
            held_[frame_positions_[i]].bytes[0] = 1;
            out = 1;
        }
    }
    release_held();
}

bool CaptureWriter::track(std::uint8_t c) {
    bool digit = false;
    for (Track& t : tracks_) {
        int p = ++t.position - data_start;  // the place in the payload
        if (p == t.base + common_screen_number)
            t.screen = c;
        else if (p == t.base + common_screen_item)
            t.item = c;
        else if (p == t.base + common_cursor)
            t.cursor = c;
        else if (p >= t.base + common_setup_value && p < t.base + common_setup_value + 3)
            digit = digit || (t.screen == 3 && t.item == 32 && t.cursor == 0);
    }
    std::erase_if(tracks_, [](const Track& t) {
        return t.position - data_start >= t.base + common_setup_value + 2;
    });
    int base = common_block_in_payload(c);
    if (after_start_byte_ && base >= 0) tracks_.push_back({1, base});
    after_start_byte_ = c == protocol::frame_start;
    return digit;
}

void CaptureWriter::receive(std::uint8_t c, CaptureEvent r) {
    silent_ticks_ = 0;
    // Wherever the receiver stands, a byte in a password frame's digits is never written.
    bool digit = track(c);
    if (digit) r.bytes[0] = 0;
    if (state_ == 0 && c != protocol::frame_start) {
        hold_or_emit(std::move(r));
        return;
    }
    if (state_ == 0) release_held();  // nothing is held outside a frame, but be sure
    frame_positions_.push_back(held_.size());
    frame_redacted_.push_back(digit ? 1 : 0);
    held_.push_back(std::move(r));
    frame_[frame_bytes_++] = c;
    switch (state_) {
        case 0:
            state_ = 1;
            return;
        case 1:
            if (c >= protocol::first_frame_type && c <= protocol::last_frame_type) {
                state_ = 2;
            } else {
                state_ = 0;
                release_held();
            }
            return;
        case 2:
            length_ = c;
            index_ = 0;
            state_ = 3;
            return;
        default:
            if (index_ < length_) {
                ++index_;
                return;
            }
            state_ = 0;
            end_of_frame();
            return;
    }
}

void CaptureWriter::event(const HostEvent& e) {
    CaptureEvent r;
    r.ms = now_ms();
    r.window = window_;
    switch (e.kind) {
        case HostEvent::Kind::serial_byte:
            r.kind = CaptureEvent::Kind::rx;
            r.bytes = {e.value};
            receive(e.value, std::move(r));
            return;
        case HostEvent::Kind::scan_code:
            r.kind = CaptureEvent::Kind::key;
            r.bytes = {e.value};
            hold_or_emit(std::move(r));
            return;
        case HostEvent::Kind::tick:
            r.kind = CaptureEvent::Kind::tick;
            hold_or_emit(std::move(r));
            // The terminal's receiver gives a frame up at the third silent tick.
            if (state_ != 0 && ++silent_ticks_ >= 3) {
                state_ = 0;
                silent_ticks_ = 0;
                release_held();
            }
            return;
        default:
            return;
    }
}

void CaptureWriter::sent(int, std::uint8_t byte) {
    // The terminal talks from its first pass on: it runs, and the file is made now.
    if (file_ == nullptr && !out_ && !stopped_ && !open_file()) return;
    CaptureEvent r;
    r.ms = now_ms();
    r.window = window_;
    r.kind = CaptureEvent::Kind::tx;
    r.bytes = {byte};
    hold_or_emit(std::move(r));
}

void CaptureWriter::flush() {
    release_held();
    if (line_open_) write_line(line_);
    line_open_ = false;
    if (file_ && std::fflush(file_.get()) != 0)
        stop(std::string("cannot write: ") + std::strerror(errno) + "; not recording from here");
    if (out_) out_->flush();
}

void replay_into(ScriptedHost& host, const std::vector<CaptureEvent>& records, int com) {
    for (const auto& r : records) {
        switch (r.kind) {
            case CaptureEvent::Kind::rx:
                for (auto b : r.bytes)
                    host.at_window(r.window, {HostEvent::Kind::serial_byte,
                                              static_cast<std::uint8_t>(com), b});
                break;
            case CaptureEvent::Kind::key:
                for (auto b : r.bytes) host.at_window(r.window, {HostEvent::Kind::scan_code, 0, b});
                break;
            case CaptureEvent::Kind::tick:
                host.at_window(r.window, {HostEvent::Kind::tick, 0, 0});
                break;
            case CaptureEvent::Kind::tx:
                break;
        }
    }
}

}  // namespace r47::host
