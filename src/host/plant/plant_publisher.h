// The plant publisher: the terminal's screen, link state, message and axis values on an MQTT
// broker, for the plant's machine data. It runs in a watcher process of its own (docs/
// watchers.md): the pass reports come over the wire, and the client library is driven from the
// watcher's one loop (no thread of its own), which connects, reconnects with back-off and
// publishes the retained state again when the broker is back.
//
// It speaks MQTT v5 (and 3.1.1 with a broker that refuses v5), subscribes to nothing and takes
// nothing from the broker: a message the broker sends ends that connection with one line (the
// one exception is a command topic, see set_command_topic: Sparkplug's node commands). A publish
// the broker's ACL refuses is said once.
//
// JSON topics under the base: online (1, and 0 as the last will and at an orderly end), info
// (who publishes, at each connection), link, screen, mode, message, positions (at most twice a
// second), all retained, typed (or the older strings); events (per change of link or message,
// not retained). After an orderly end link and screen say unknown. Or Sparkplug B: the birth at
// each connection and on a rebirth request (the one command obeyed; any other is said in one
// line and ignored), data on change, the death as the last will. The payloads are made in
// plant_json and sparkplug/; this file is the connection only.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "host/plant/plant_config.h"
#include "host/plant/plant_json.h"
#include "host/plant/plant_state.h"
#include "host/plant/sparkplug/sparkplug.h"
#include "host/watch/child.h"

struct mosquitto;

namespace r47::host {

class PlantPublisher final : public watch::ChildWatcher {
  public:
    using Report = host::Report;
    PlantPublisher(PlantConfig config, Report report);
    ~PlantPublisher() override;
    PlantPublisher(const PlantPublisher&) = delete;
    PlantPublisher& operator=(const PlantPublisher&) = delete;

    // The one topic the broker may send to (a node command of a plant protocol that needs one);
    // the publisher subscribes to it at each connection, hands each message of at most max_bytes
    // on it to handler, and still ends the connection on any other message. None by default.
    void set_command_topic(std::string topic, std::size_t max_bytes,
                           std::function<void(const std::string& payload)> handler);

    void report(const PassReport& r, std::uint32_t dropped) override;
    void poll_fds(std::vector<pollfd>& fds) override;
    int poll_timeout_ms() override;
    void polled(std::span<const pollfd> fds) override;
    void stop() override;
    bool finished() override;

    // The library's callbacks, on this thread.
    void on_connect(int rc);
    void on_disconnect(int rc);
    void on_publish(int reason);
    void on_log(int level, const char* text);
    void on_message(const char* topic, const void* payload, int length);
    // A Sparkplug node command: a rebirth asked for, or one said and ignored.
    void on_command(const std::string& payload);

    // How long a connection must last for its end to reset the back-off (a broker that accepts
    // and drops at once gets ever fewer tries).
    static constexpr int stable_after_s = 10;

  private:
    using Clock = std::chrono::steady_clock;
    enum class Link : std::uint8_t { waiting, connecting, connected, refused };

    bool set_up();
    void try_connect(Clock::time_point now);
    // The connection ended or never came; quiet when the caller has said why.
    void lost(const std::string& why, Clock::time_point now, bool quiet = false);
    bool publish(const char* leaf, const std::string& payload, bool retain);
    bool publish_to(const std::string& t, const void* payload, std::size_t size, int q,
                    bool retain);
    void publish_due(Clock::time_point now);
    void publish_json_due(Clock::time_point now);
    void publish_sparkplug_due(Clock::time_point now);
    // Sparkplug: the death this connection's will says, and the will for the next one.
    void set_will(std::uint64_t bd_seq);
    void take(const PlantState& s, std::int64_t unix_ms);
    void say(const std::string& what, Priority priority = Priority::warning);
    std::string topic(const char* leaf) const { return config_.base + "/" + leaf; }

    PlantConfig config_;
    Report report_;
    struct Destroy {
        void operator()(mosquitto* m) const;
    };
    std::unique_ptr<mosquitto, Destroy> mosq_;
    bool usable_ = false;
    Link link_ = Link::waiting;
    int protocol_ = 5;  // MQTT v5, or 4 (3.1.1) once a broker refused v5
    bool said_unreachable_ = false;
    bool said_refused_ = false;
    bool said_acl_ = false;
    bool unwanted_message_ = false;
    std::string command_topic_;
    std::size_t command_max_bytes_ = 0;
    std::function<void(const std::string&)> command_handler_;
    int backoff_ms_ = 0;
    Clock::time_point connect_at_{};
    Clock::time_point attempt_at_{};
    Clock::time_point connected_at_{};
    int inflight_ = 0;
    PlantState current_{};
    bool have_state_ = false;
    bool dirty_online_ = true, dirty_link_ = true, dirty_screen_ = true, dirty_message_ = true,
         dirty_positions_ = true, dirty_info_ = true, dirty_mode_ = true;
    PlantTimes times_{};  // when each part of current_ began
    std::int64_t connected_ms_ = 0;
    // Sparkplug: the node, the bdSeq of the connection's will and birth, a birth due (at each
    // connection, on request), a command seen in the last read.
    std::unique_ptr<sparkplug::Node> node_;
    std::uint64_t will_bd_seq_ = 0;
    std::uint64_t birth_bd_seq_ = 0;
    bool dirty_birth_ = true;
    bool rebirth_asked_ = false;
    std::string ignored_command_;
    Clock::time_point positions_sent_{};
    std::deque<std::string> events_;
    std::uint64_t dropped_events_ = 0, dropped_reported_ = 0;
    bool stopping_ = false;
    bool goodbye_sent_ = false;
    bool done_ = false;
};

}  // namespace r47::host
