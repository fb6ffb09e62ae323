#include "host/plant/plant_publisher.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

namespace r47::host {

namespace {

using namespace std::chrono_literals;

// The alarms and link losses of a broker outage are worth keeping for when it is back.
constexpr std::size_t event_backlog = 1000;
// Messages handed to the client library and not yet acknowledged: past this the publisher
// waits, so a slow broker costs memory only up to here.
constexpr int inflight_limit = 64;
constexpr auto positions_period = 500ms;
// A broker that went away is tried again after 1 s, 2 s, then every 4 s: back within seconds of
// its return, and a few hundred terminals cost it a few connections a second meanwhile. One that
// accepts and drops at once gets ever longer waits, up to a minute.
constexpr int retry_first_ms = 1000;
constexpr int retry_unreachable_ms = 4000;
constexpr int retry_dropping_ms = 60'000;
// A refused login does not get better by asking often.
constexpr int refused_retry_ms = 60'000;
constexpr int keepalive_s = 30;
constexpr auto no_answer_after = 10s;
constexpr int qos = 1;
// A node command is a few metrics; anything far larger is not one.
constexpr int command_limit = 4096;

std::int64_t unix_ms_now() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return std::int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1'000'000;
}

PlantPublisher* self_of(void* p) {
    return static_cast<PlantPublisher*>(p);
}

}  // namespace

PlantPublisher::PlantPublisher(PlantConfig config, Report report)
    : config_(std::move(config)), report_(std::move(report)) {
    mosquitto_lib_init();
    usable_ = set_up();
    if (usable_) try_connect(Clock::now());
}

void PlantPublisher::Destroy::operator()(mosquitto* m) const {
    mosquitto_destroy(m);
}

PlantPublisher::~PlantPublisher() {
    mosq_.reset();  // before the library goes
    mosquitto_lib_cleanup();
}

void PlantPublisher::say(const std::string& what, Priority priority) {
    report_(priority, "plant broker " + config_.broker_name() + ": " + what);
}

void PlantPublisher::set_will(std::uint64_t bd_seq) {
    // Taken by the next CONNECT: set before each connection, so the death the broker says for a
    // lost connection carries that connection's bdSeq.
    const auto death = sparkplug::Node::death(bd_seq, unix_ms_now());
    const std::string t = node_->topic("NDEATH");
    mosquitto_will_set(mosq_.get(), t.c_str(), static_cast<int>(death.size()), death.data(), qos,
                       false);
    will_bd_seq_ = bd_seq;
}

bool PlantPublisher::set_up() {
    config_.info.client_id = config_.client_id;
    const bool sparkplug_format = config_.format == PlantConfig::Format::sparkplug;
    config_.info.format = sparkplug_format                     ? "sparkplug"
                          : config_.json == PlantJson::strings ? "strings"
                                                               : "json";
    if (config_.info.started == 0) config_.info.started = unix_ms_now();
    const std::int64_t t = config_.info.started;
    times_ = {t, t, t, t, t};
    mosq_.reset(mosquitto_new(config_.client_id.c_str(), true, this));
    if (mosq_ == nullptr) {
        say("cannot start the client; not publishing");
        return false;
    }
    mosquitto_int_option(mosq_.get(), MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    int rc = MOSQ_ERR_SUCCESS;
    if (sparkplug_format) {
        node_ = std::make_unique<sparkplug::Node>(config_.group, config_.node);
        // The node's commands: the one topic the broker may send to.
        set_command_topic(node_->topic("NCMD"), command_limit,
                          [this](const std::string& payload) { on_command(payload); });
        set_will(0);
    } else {
        const std::string online = topic("online");
        rc = mosquitto_will_set(mosq_.get(), online.c_str(), 1, "0", qos, true);
    }
    if (rc == MOSQ_ERR_SUCCESS && !config_.user.empty())
        rc = mosquitto_username_pw_set(
            mosq_.get(), config_.user.c_str(),
            config_.password.empty() ? nullptr : config_.password.c_str());
    if (rc == MOSQ_ERR_SUCCESS && !config_.ca_file.empty())
        rc = mosquitto_tls_set(mosq_.get(), config_.ca_file.c_str(), nullptr, nullptr, nullptr,
                               nullptr);
    config_.password.assign(config_.password.size(), '\0');
    if (rc != MOSQ_ERR_SUCCESS) {
        say(std::string(mosquitto_strerror(rc)) + "; not publishing");
        return false;
    }
    mosquitto_max_inflight_messages_set(mosq_.get(), 20);
    mosquitto_connect_v5_callback_set(
        mosq_.get(), [](mosquitto*, void* p, int rc, int, const mosquitto_property*) {
            self_of(p)->on_connect(rc);
        });
    mosquitto_disconnect_v5_callback_set(
        mosq_.get(), [](mosquitto*, void* p, int rc, const mosquitto_property*) {
            self_of(p)->on_disconnect(rc);
        });
    mosquitto_publish_v5_callback_set(
        mosq_.get(), [](mosquitto*, void* p, int, int reason, const mosquitto_property*) {
            self_of(p)->on_publish(reason);
        });
    // The terminal subscribes to nothing (but the command topic, if any): whatever else the
    // broker sends is not for it.
    mosquitto_message_v5_callback_set(
        mosq_.get(),
        [](mosquitto*, void* p, const mosquitto_message* m, const mosquitto_property*) {
            if (m != nullptr) self_of(p)->on_message(m->topic, m->payload, m->payloadlen);
        });
    mosquitto_log_callback_set(mosq_.get(), [](mosquitto*, void* p, int level, const char* text) {
        self_of(p)->on_log(level, text);
    });
    return true;
}

void PlantPublisher::set_command_topic(std::string topic, std::size_t max_bytes,
                                       std::function<void(const std::string&)> handler) {
    command_topic_ = std::move(topic);
    command_max_bytes_ = max_bytes;
    command_handler_ = std::move(handler);
}

void PlantPublisher::on_message(const char* topic, const void* payload, int length) {
    if (command_topic_.empty() || topic == nullptr || command_topic_ != topic || length < 0 ||
        static_cast<std::size_t>(length) > command_max_bytes_) {
        unwanted_message_ = true;
        return;
    }
    if (command_handler_)
        command_handler_(
            std::string(static_cast<const char*>(payload), static_cast<std::size_t>(length)));
}

void PlantPublisher::on_log(int level, const char* text) {
    if (text == nullptr) return;
    // The library logs each packet it takes before it acts on it ("... received PUBLISH (d0, q2,
    // r0, m7, 'topic', ... (12 bytes))"): a message from the broker (of any QoS, before a QoS 2
    // one is stored) on any topic but the command topic ends the connection here.
    if (const char* at = std::strstr(text, "received PUBLISH"); at != nullptr) {
        bool wanted = false;
        if (!command_topic_.empty()) {
            const std::string line(at);
            const std::string quoted = "'" + command_topic_ + "', ... (";
            const std::size_t t = line.find(quoted);
            if (t != std::string::npos) {
                const unsigned long long bytes =
                    std::strtoull(line.c_str() + t + quoted.size(), nullptr, 10);
                wanted = bytes <= command_max_bytes_;
            }
        }
        if (!wanted) unwanted_message_ = true;
        return;
    }
    // A connection that fails inside the library (a TLS handshake with a certificate the CA did
    // not sign) says why only here.
    if ((level & MOSQ_LOG_ERR) != 0 && link_ == Link::connecting && !said_unreachable_) {
        say(std::string("cannot connect (") + text + "); trying again every few seconds");
        said_unreachable_ = true;
    }
}

void PlantPublisher::on_command(const std::string& payload) {
    std::string names;
    switch (sparkplug::read_command(payload.data(), payload.size(), names)) {
        case sparkplug::Command::rebirth:
            rebirth_asked_ = true;
            if (!names.empty()) ignored_command_ = "the command's " + names;
            return;
        case sparkplug::Command::other:
            ignored_command_ =
                "a command (" + (names.empty() ? std::string("no metric") : names) + ")";
            return;
        case sparkplug::Command::unreadable:
            ignored_command_ = "a command it cannot read";
            return;
    }
}

void PlantPublisher::try_connect(Clock::time_point now) {
    attempt_at_ = now;
    const int rc =
        mosquitto_connect_async(mosq_.get(), config_.host.c_str(), config_.port, keepalive_s);
    if (rc == MOSQ_ERR_SUCCESS) {
        link_ = Link::connecting;
        return;
    }
    if (!said_unreachable_) {
        const std::string why =
            rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc);
        say("cannot connect (" + why + "); trying again every few seconds");
        said_unreachable_ = true;
    }
    link_ = Link::waiting;
    backoff_ms_ = std::min(std::max(backoff_ms_ * 2, retry_first_ms),
                           std::max(retry_unreachable_ms, backoff_ms_));
    connect_at_ = now + std::chrono::milliseconds(backoff_ms_);
}

void PlantPublisher::on_connect(int rc) {
    const auto now = Clock::now();
    if (rc == 0) {
        std::string line = "connected";
        if (protocol_ != 5) line += " (MQTT 3.1.1)";
        line += "; publishing under " + config_.base;
        if (dropped_events_ > dropped_reported_) {
            line += " (" + std::to_string(dropped_events_ - dropped_reported_) +
                    " events dropped while it was away)";
            dropped_reported_ = dropped_events_;
        }
        say(line, Priority::info);
        link_ = Link::connected;
        connected_at_ = now;
        if (!command_topic_.empty())
            mosquitto_subscribe_v5(mosq_.get(), nullptr, command_topic_.c_str(), 0, 0, nullptr);
        said_unreachable_ = said_refused_ = false;
        // Whatever it held of ours was the old session's: everything again.
        inflight_ = 0;
        dirty_online_ = dirty_link_ = dirty_screen_ = dirty_message_ = dirty_positions_ = true;
        dirty_info_ = dirty_mode_ = dirty_birth_ = true;
        positions_sent_ = {};
        connected_ms_ = unix_ms_now();
        if (node_) {
            // This connection's birth goes with the bdSeq its will carries; the next
            // connection's will with the one after.
            birth_bd_seq_ = will_bd_seq_;
            set_will((will_bd_seq_ + 1) % 256);
        }
        return;
    }
    // A broker that speaks only 3.1.1 answers a v5 CONNECT with "unacceptable protocol
    // version": the same again in 3.1.1, at once.
    if (protocol_ == 5 &&
        (rc == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION || rc == CONNACK_REFUSED_PROTOCOL_VERSION)) {
        protocol_ = 4;
        mosquitto_int_option(mosq_.get(), MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        link_ = Link::waiting;
        connect_at_ = now;
        mosquitto_disconnect(mosq_.get());
        return;
    }
    if (!said_refused_) {
        const char* why =
            protocol_ == 5 ? mosquitto_reason_string(rc) : mosquitto_connack_string(rc);
        say(std::string("refused the connection (") + why + "); trying again once a minute");
        said_refused_ = true;
    }
    link_ = Link::refused;
    connect_at_ = now + std::chrono::milliseconds(refused_retry_ms);
    mosquitto_disconnect(mosq_.get());
}

void PlantPublisher::on_disconnect(int rc) {
    if (link_ == Link::connected || link_ == Link::connecting)
        lost(rc == 0 ? std::string("closed") : mosquitto_strerror(rc), Clock::now());
}

void PlantPublisher::lost(const std::string& why, Clock::time_point now, bool quiet) {
    if (link_ == Link::connected) {
        if (!stopping_ && !quiet) say("connection lost (" + why + "); reconnecting");
        // "Reconnecting" said it: the tries until it is back are quiet.
        said_unreachable_ = true;
        // Only a connection that lasted resets the back-off: a broker that accepts and drops at
        // once must not get a connection a second.
        if (now - connected_at_ >= std::chrono::seconds(stable_after_s)) backoff_ms_ = 0;
        backoff_ms_ = std::min(std::max(backoff_ms_ * 2, retry_first_ms), retry_dropping_ms);
    } else if (link_ == Link::connecting) {
        if (!said_unreachable_ && !quiet) {
            say("cannot connect (" + why + "); trying again every few seconds");
            said_unreachable_ = true;
        }
        backoff_ms_ = std::min(std::max(backoff_ms_ * 2, retry_first_ms),
                               std::max(retry_unreachable_ms, backoff_ms_));
    } else {
        return;
    }
    link_ = Link::waiting;
    inflight_ = 0;
    connect_at_ = now + std::chrono::milliseconds(backoff_ms_);
}

void PlantPublisher::on_publish(int reason) {
    if (inflight_ > 0) --inflight_;
    if (reason < 0x80 || said_acl_) return;
    said_acl_ = true;
    if (reason == MQTT_RC_NOT_AUTHORIZED)
        say("not authorised to publish under " + config_.base + ": check the broker's ACL");
    else
        say(std::string("refused a message (") + mosquitto_reason_string(reason) + ")");
}

bool PlantPublisher::publish(const char* leaf, const std::string& payload, bool retain) {
    return publish_to(topic(leaf), payload.data(), payload.size(), qos, retain);
}

bool PlantPublisher::publish_to(const std::string& t, const void* payload, std::size_t size, int q,
                                bool retain) {
    if (link_ != Link::connected || inflight_ >= inflight_limit) return false;
    // Counted first: a QoS 0 message written at once is reported sent before the call returns.
    ++inflight_;
    const int rc = mosquitto_publish_v5(mosq_.get(), nullptr, t.c_str(), static_cast<int>(size),
                                        payload, q, retain, nullptr);
    if (rc == MOSQ_ERR_SUCCESS) return true;
    --inflight_;
    return false;
}

void PlantPublisher::publish_due(Clock::time_point now) {
    if (link_ != Link::connected || !have_state_) return;
    if (node_)
        publish_sparkplug_due(now);
    else
        publish_json_due(now);
}

void PlantPublisher::publish_json_due(Clock::time_point now) {
    const PlantJson form = config_.json;
    if (dirty_online_ && !stopping_ && publish("online", "1", true)) dirty_online_ = false;
    if (dirty_info_ && !stopping_ &&
        publish("info", plant_info_json(config_.info, connected_ms_), true))
        dirty_info_ = false;
    if (dirty_link_ && publish("link", plant_link_payload(current_, times_, form), true))
        dirty_link_ = false;
    if (dirty_screen_ && publish("screen", plant_screen_payload(current_, times_, form), true))
        dirty_screen_ = false;
    if (dirty_mode_ && publish("mode", plant_mode_payload(current_, times_), true))
        dirty_mode_ = false;
    if (dirty_message_ && publish("message", plant_message_payload(current_, times_, form), true))
        dirty_message_ = false;
    if (dirty_positions_ && (stopping_ || now >= positions_sent_ + positions_period) &&
        publish("positions", plant_positions_payload(current_, times_, form), true)) {
        dirty_positions_ = false;
        positions_sent_ = now;
    }
    while (!events_.empty() && publish("events", events_.front(), false)) events_.pop_front();
}

void PlantPublisher::publish_sparkplug_due(Clock::time_point now) {
    // Birth and data go with QoS 0 and are never retained; the death is the will.
    const std::int64_t ms = unix_ms_now();
    if (rebirth_asked_) {
        rebirth_asked_ = false;
        say("asked for a rebirth; publishing the birth again", Priority::info);
        dirty_birth_ = true;
    }
    if (!ignored_command_.empty()) {
        say("ignored " + ignored_command_ + "; the terminal obeys only a rebirth request");
        ignored_command_.clear();
    }
    if (dirty_birth_) {
        if (stopping_ || inflight_ >= inflight_limit) return;
        const auto birth = node_->birth(current_, times_, config_.info, ms, birth_bd_seq_);
        if (!publish_to(node_->topic("NBIRTH"), birth.data(), birth.size(), 0, false)) return;
        dirty_birth_ = false;
        dirty_positions_ = false;
        positions_sent_ = now;
        return;
    }
    if (inflight_ >= inflight_limit) return;
    const bool positions =
        dirty_positions_ && (stopping_ || now >= positions_sent_ + positions_period);
    const auto data = node_->data(current_, times_, config_.info, ms, positions);
    if (positions) {
        dirty_positions_ = false;
        positions_sent_ = now;
    }
    if (!data.empty()) publish_to(node_->topic("NDATA"), data.data(), data.size(), 0, false);
}

void PlantPublisher::take(const PlantState& s, std::int64_t unix_ms) {
    const bool first = !have_state_;
    // The first report is the start's: what it shows began with the terminal.
    const std::int64_t began = first ? config_.info.started : unix_ms;
    if (first || s.screen != current_.screen) {
        dirty_screen_ = true;
        times_.screen = began;
    }
    const bool link_changed = first || s.link_up != current_.link_up;
    const bool message_changed = first || s.message_kind != current_.message_kind ||
                                 s.message_code != current_.message_code ||
                                 std::strcmp(s.message_text, current_.message_text) != 0;
    if (first || !s.same_positions(current_)) {
        dirty_positions_ = true;
        times_.positions = began;
    }
    if (first || s.selector != current_.selector) {
        dirty_mode_ = true;
        times_.mode = began;
    }
    if (link_changed) {
        dirty_link_ = true;
        times_.link = began;
    }
    if (message_changed) {
        dirty_message_ = true;
        times_.message = began;
    }
    auto add_event = [this](std::string e) {
        if (events_.size() >= event_backlog) {
            events_.pop_front();
            ++dropped_events_;
        }
        events_.push_back(std::move(e));
    };
    // Sparkplug's data carries the changes itself.
    if (!first && !node_ && link_changed) add_event(link_event_json(s, unix_ms));
    if (!first && !node_ && message_changed) add_event(message_event_json(s, unix_ms));
    current_ = s;
    have_state_ = true;
}

void PlantPublisher::report(const PassReport& r, std::uint32_t dropped) {
    // Reports the terminal could not hand over are changes this side never saw: their events
    // are lost, and counted as such.
    dropped_events_ += dropped;
    take(plant_state_from(r), r.unix_ms);
}

void PlantPublisher::poll_fds(std::vector<pollfd>& fds) {
    if (!usable_ || done_) return;
    const int fd = mosquitto_socket(mosq_.get());
    if (fd < 0) return;
    fds.push_back(
        {fd, static_cast<short>(POLLIN | (mosquitto_want_write(mosq_.get()) ? POLLOUT : 0)), 0});
}

int PlantPublisher::poll_timeout_ms() {
    if (!usable_ || done_) return -1;
    const auto now = Clock::now();
    auto wake = now + std::chrono::seconds(keepalive_s / 2);  // the library's pings
    if (link_ == Link::waiting || link_ == Link::refused) wake = std::min(wake, connect_at_);
    if (link_ == Link::connecting) wake = std::min(wake, attempt_at_ + no_answer_after);
    if (link_ == Link::connected && dirty_positions_)
        wake = std::min(wake, positions_sent_ + positions_period);
    if (wake <= now) return 0;
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count() + 1);
}

void PlantPublisher::polled(std::span<const pollfd> fds) {
    if (!usable_ || done_) return;
    const auto now = Clock::now();
    if (link_ == Link::connecting || link_ == Link::connected) {
        bool io = false;
        for (const pollfd& p : fds) io = io || p.revents != 0;
        // Reading, writing and the keep-alive in one; it waits for nothing (time-out 0).
        if (io || link_ == Link::connected || mosquitto_want_write(mosq_.get())) {
            const int rc = mosquitto_loop(mosq_.get(), 0, 1);
            if (rc != MOSQ_ERR_SUCCESS && (link_ == Link::connected || link_ == Link::connecting))
                lost(rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc), now);
        }
        if (unwanted_message_) {
            unwanted_message_ = false;
            if (link_ == Link::connected || link_ == Link::connecting) {
                say("sent a message, though the terminal subscribes to nothing; closing the "
                    "connection");
                lost("a message from the broker", now, true);
                mosquitto_disconnect(mosq_.get());
            }
        }
    }
    if (link_ == Link::connecting && now - attempt_at_ > no_answer_after) {
        if (!said_unreachable_) {
            say("no answer yet; still trying");
            said_unreachable_ = true;
        }
        lost("no answer", now, said_unreachable_);
        mosquitto_disconnect(mosq_.get());
    }
    if ((link_ == Link::waiting || link_ == Link::refused) && now >= connect_at_ && !stopping_)
        try_connect(now);
    publish_due(now);
    if (link_ == Link::connected && mosquitto_want_write(mosq_.get())) {
        // What was just queued goes out now rather than at the next wake-up.
        if (mosquitto_loop_write(mosq_.get(), 1) != MOSQ_ERR_SUCCESS) {
        }
    }
}

void PlantPublisher::stop() {
    stopping_ = true;
    if (!usable_ || link_ != Link::connected) return;
    // What the last passes changed goes out before the goodbye, the goodbye last.
    publish_due(Clock::now());
    bool said = false;
    if (node_) {
        // The death the will would say, said now: the will goes only with a lost connection.
        const auto death = sparkplug::Node::death(birth_bd_seq_, unix_ms_now());
        const std::string t = node_->topic("NDEATH");
        said = mosquitto_publish_v5(mosq_.get(), nullptr, t.c_str(), static_cast<int>(death.size()),
                                    death.data(), qos, false, nullptr) == MOSQ_ERR_SUCCESS;
    } else {
        // Nobody knows the link or the screen from now on: a late subscriber must not read the
        // last "up".
        const std::int64_t ms = unix_ms_now();
        for (const auto& [leaf, payload] :
             {std::pair{"link", plant_link_unknown(ms, config_.json)},
              std::pair{"screen", plant_screen_unknown(ms, config_.json)}}) {
            const std::string t = topic(leaf);
            if (mosquitto_publish_v5(mosq_.get(), nullptr, t.c_str(),
                                     static_cast<int>(payload.size()), payload.data(), qos, true,
                                     nullptr) == MOSQ_ERR_SUCCESS)
                ++inflight_;
        }
        const std::string online = topic("online");
        said = mosquitto_publish_v5(mosq_.get(), nullptr, online.c_str(), 1, "0", qos, true,
                                    nullptr) == MOSQ_ERR_SUCCESS;
    }
    if (said) {
        ++inflight_;
        goodbye_sent_ = true;
    }
    mosquitto_loop_write(mosq_.get(), 1);
}

bool PlantPublisher::finished() {
    if (done_) return true;
    if (usable_ && link_ == Link::connected && goodbye_sent_ && inflight_ > 0) return false;
    if (mosq_ != nullptr) mosquitto_disconnect(mosq_.get());
    done_ = true;
    return true;
}

}  // namespace r47::host
