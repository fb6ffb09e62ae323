#include "host/linux/plant_publisher.h"

#include <mosquitto.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

#include "host/linux/plant_queue.h"

namespace r47::host {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A state change queued behind a slow thread is rare; a long outage of the broker is not, and
// the alarms and link losses of one are worth keeping for when it is back.
constexpr std::size_t queue_capacity = 256;
constexpr std::size_t event_backlog = 1000;
// Messages handed to the client library and not yet acknowledged: past this the publisher
// waits, so a slow broker costs memory only up to here.
constexpr int inflight_limit = 64;
constexpr auto positions_period = 500ms;
// A broker that went away is tried again after 1 s, then every 4 s: back within seconds of its
// return, and a few hundred terminals cost it a few connections a second meanwhile.
constexpr unsigned reconnect_first_s = 1;
constexpr unsigned reconnect_max_s = 4;
// A refused login does not get better by asking often.
constexpr unsigned refused_retry_s = 60;
constexpr int keepalive_s = 30;
constexpr auto goodbye_wait = 2s;
constexpr auto no_answer_after = 10s;
constexpr int qos = 1;

std::int64_t unix_ms_now() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return std::int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1'000'000;
}

enum class Link : std::uint8_t { starting, connected, unreachable, lost, refused };

struct BrokerEvent {
    enum class Kind : std::uint8_t { connected, disconnected, published, error };
    BrokerEvent(Kind k, int r = 0, std::string t = {}) : kind(k), rc(r), text(std::move(t)) {}
    Kind kind;
    int rc;
    std::string text;  // error: what the library logged
};

}  // namespace

struct PlantPublisher::Core {
    PlantConfig config;
    Report report;

    std::mutex m;
    std::condition_variable cv;
    PlantQueue queue{queue_capacity};
    std::deque<BrokerEvent> broker_events;
    bool stopping = false;
    bool finished = false;
    // False while the thread waits out the positions period: a new axis value alone need not
    // wake it then.
    bool wake_for_positions = true;
    std::uint64_t dropped_events = 0;
    std::uint64_t queue_dropped = 0;  // the queue's dropped states, as last seen under the lock

    // The thread's own.
    mosquitto* mosq = nullptr;
    bool loop_started = false;
    Link link = Link::starting;
    PlantState current;
    bool dirty_online = true, dirty_link = true, dirty_screen = true, dirty_message = true,
         dirty_positions = true;
    Clock::time_point positions_sent{};
    std::deque<std::string> events;
    std::uint64_t events_dropped_reported = 0;
    // Counted down by the library's thread as the broker acknowledges; it wakes this thread
    // only while this thread waits for that (at the limit, or for the goodbye), so a message
    // costs no extra wake-up.
    std::atomic<int> inflight{0};
    std::atomic<bool> want_acks{false};
    unsigned connect_retry_s = reconnect_first_s;
    Clock::time_point connect_at{};
    Clock::time_point loop_started_at{};

    std::string topic(const char* leaf) const { return config.base + "/" + leaf; }
    void say(const std::string& what, Priority priority = Priority::warning) {
        report(priority, "plant broker " + config.broker_name() + ": " + what);
    }

    void post(BrokerEvent e) {
        {
            std::lock_guard<std::mutex> lock(m);
            broker_events.push_back(std::move(e));
        }
        cv.notify_one();
    }

    void run();
    bool set_up();
    void try_connect();
    void take_items(std::deque<PlantItem>& items);
    void handle(const BrokerEvent& e);
    bool publish(const char* leaf, const std::string& payload, bool retain);
    void publish_due(Clock::time_point now, Clock::time_point& wake_at);
    void goodbye();
};

PlantPublisher::PlantPublisher(PlantConfig config, Report report)
    : core_(std::make_shared<Core>()) {
    core_->config = std::move(config);
    core_->report = std::move(report);
    mosquitto_lib_init();
    thread_ = std::thread([core = core_] { core->run(); });
}

PlantPublisher::~PlantPublisher() {
    stop();
}

void PlantPublisher::pass_done() {
    offer(read_plant_state());
}

void PlantPublisher::offer(const PlantState& s) {
    if (offered_ && s == last_) return;
    PlantItem item{s, unix_ms_now(), offered_ && s.same_report(last_)};
    last_ = s;
    offered_ = true;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(core_->m);
        core_->queue.push(item);
        wake = !item.positions_only || core_->wake_for_positions;
    }
    if (wake) core_->cv.notify_one();
}

void PlantPublisher::stop() {
    if (!thread_.joinable()) return;
    std::unique_lock<std::mutex> lock(core_->m);
    core_->stopping = true;
    core_->cv.notify_all();
    // The goodbye waits for the broker a bounded time; a connect stuck in the network (a broker
    // address that swallows packets) must not hold the terminal's exit: the thread is left to
    // the process's end, and keeps its core alive until then.
    const bool done = core_->cv.wait_for(lock, goodbye_wait + 1s, [&] { return core_->finished; });
    lock.unlock();
    if (done)
        thread_.join();
    else
        thread_.detach();
}

bool PlantPublisher::Core::set_up() {
    char id[96];
    char name[64] = {};
    gethostname(name, sizeof name - 1);
    std::snprintf(id, sizeof id, "r47clcd-%s-%d", name, static_cast<int>(getpid()));
    mosq = mosquitto_new(id, true, this);
    if (mosq == nullptr) {
        say("cannot start the client; not publishing");
        return false;
    }
    const std::string online = topic("online");
    int rc = mosquitto_will_set(mosq, online.c_str(), 1, "0", qos, true);
    if (rc == MOSQ_ERR_SUCCESS && !config.user.empty())
        rc = mosquitto_username_pw_set(mosq, config.user.c_str(),
                                       config.password.empty() ? nullptr : config.password.c_str());
    if (rc == MOSQ_ERR_SUCCESS && !config.ca_file.empty())
        rc = mosquitto_tls_set(mosq, config.ca_file.c_str(), nullptr, nullptr, nullptr, nullptr);
    config.password.assign(config.password.size(), '\0');
    if (rc != MOSQ_ERR_SUCCESS) {
        say(std::string(mosquitto_strerror(rc)) + "; not publishing");
        return false;
    }
    mosquitto_reconnect_delay_set(mosq, reconnect_first_s, reconnect_max_s, true);
    mosquitto_max_inflight_messages_set(mosq, 20);
    mosquitto_connect_callback_set(mosq, [](mosquitto* m, void* self, int rc) {
        // Set here, on the library's thread, before it decides when to try again.
        if (rc == 0)
            mosquitto_reconnect_delay_set(m, reconnect_first_s, reconnect_max_s, true);
        else
            mosquitto_reconnect_delay_set(m, refused_retry_s, refused_retry_s, false);
        static_cast<Core*>(self)->post({BrokerEvent::Kind::connected, rc});
    });
    mosquitto_disconnect_callback_set(mosq, [](mosquitto*, void* self, int rc) {
        static_cast<Core*>(self)->post({BrokerEvent::Kind::disconnected, rc});
    });
    // A connection that fails inside the library's thread (a TLS handshake with a certificate the
    // CA did not sign) gets no callback of its own; the library logs why.
    mosquitto_log_callback_set(mosq, [](mosquitto*, void* self, int level, const char* text) {
        if ((level & MOSQ_LOG_ERR) != 0 && text != nullptr)
            static_cast<Core*>(self)->post({BrokerEvent::Kind::error, 0, text});
    });
    mosquitto_publish_callback_set(mosq, [](mosquitto*, void* self, int) {
        Core* core = static_cast<Core*>(self);
        int n = core->inflight.load();
        while (n > 0 && !core->inflight.compare_exchange_weak(n, n - 1)) {
        }
        if (core->want_acks) core->post({BrokerEvent::Kind::published});
    });
    return true;
}

void PlantPublisher::Core::try_connect() {
    // Once the first connection attempt is under way, the client library's thread makes every
    // later one itself, with the back-off set above. Before that (a host name that does not
    // resolve, a connection refused at once) it is this thread's job.
    const int rc = mosquitto_connect_async(mosq, config.host.c_str(), config.port, keepalive_s);
    if (rc == MOSQ_ERR_SUCCESS && mosquitto_loop_start(mosq) == MOSQ_ERR_SUCCESS) {
        loop_started = true;
        loop_started_at = Clock::now();
        return;
    }
    if (link != Link::unreachable) {
        std::string why = rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc);
        {
            // What the library logged on the way says more ("certificate verify failed").
            std::lock_guard<std::mutex> lock(m);
            for (const BrokerEvent& e : broker_events)
                if (e.kind == BrokerEvent::Kind::error) why = e.text;
        }
        say("cannot connect (" + why + "); trying again every few seconds");
        link = Link::unreachable;
    }
    connect_at = Clock::now() + std::chrono::seconds(connect_retry_s);
    connect_retry_s = std::min(connect_retry_s * 2, reconnect_max_s);
}

void PlantPublisher::Core::handle(const BrokerEvent& e) {
    switch (e.kind) {
        case BrokerEvent::Kind::published:
            return;  // counted by the callback; the wake-up was the point
        case BrokerEvent::Kind::connected:
            if (e.rc == 0) {
                std::string line = "connected; publishing under " + config.base;
                const std::uint64_t dropped = dropped_events + queue_dropped;
                if (dropped > events_dropped_reported) {
                    line += " (" + std::to_string(dropped - events_dropped_reported) +
                            " events dropped while it was away)";
                    events_dropped_reported = dropped;
                }
                say(line, Priority::info);
                link = Link::connected;
                // Whatever it held of ours was the old session's: everything again.
                inflight = 0;
                dirty_online = dirty_link = dirty_screen = dirty_message = dirty_positions = true;
                positions_sent = {};
                return;
            }
            if (link != Link::refused) {
                say(std::string("refused the connection (") + mosquitto_connack_string(e.rc) +
                    "); trying again once a minute");
                link = Link::refused;
            }
            return;
        case BrokerEvent::Kind::error:
            if (link == Link::starting) {
                say("cannot connect (" + e.text + "); trying again every few seconds");
                link = Link::unreachable;
            }
            return;
        case BrokerEvent::Kind::disconnected:
            // Before a first answer: a broker that hung up.
            if (link == Link::starting && e.rc != 0) {
                say(std::string("cannot connect (") + mosquitto_strerror(e.rc) +
                    "); trying again every few seconds");
                link = Link::unreachable;
                return;
            }
            if (link == Link::connected) {
                say(std::string("connection lost (") + mosquitto_strerror(e.rc) +
                    "); reconnecting");
                link = Link::lost;
            }
            return;
    }
}

bool PlantPublisher::Core::publish(const char* leaf, const std::string& payload, bool retain) {
    if (link != Link::connected) return false;
    if (inflight >= inflight_limit) {
        want_acks = true;
        return false;
    }
    const std::string t = topic(leaf);
    const int rc = mosquitto_publish(mosq, nullptr, t.c_str(), static_cast<int>(payload.size()),
                                     payload.data(), qos, retain);
    if (rc != MOSQ_ERR_SUCCESS) return false;
    ++inflight;
    return true;
}

void PlantPublisher::Core::publish_due(Clock::time_point now, Clock::time_point& wake_at) {
    want_acks = false;
    if (link != Link::connected) return;
    if (dirty_online && publish("online", "1", true)) dirty_online = false;
    if (dirty_link && publish("link", current.link_up ? "up" : "down", true)) dirty_link = false;
    if (dirty_screen && publish("screen", std::to_string(current.screen), true))
        dirty_screen = false;
    if (dirty_message && publish("message", message_json(current), true)) dirty_message = false;
    if (dirty_positions) {
        const auto due = positions_sent + positions_period;
        if (now < due) {
            wake_at = std::min(wake_at, due);
        } else if (publish("positions", positions_json(current), true)) {
            dirty_positions = false;
            positions_sent = now;
        }
    }
    while (!events.empty() && publish("events", events.front(), false)) events.pop_front();
}

void PlantPublisher::Core::take_items(std::deque<PlantItem>& items) {
    for (const PlantItem& item : items) {
        const PlantState& s = item.state;
        if (s.screen != current.screen) dirty_screen = true;
        const bool link_changed = s.link_up != current.link_up;
        const bool message_changed = s.message_kind != current.message_kind ||
                                     s.message_code != current.message_code ||
                                     std::string_view(s.message_text) != current.message_text;
        if (!s.same_positions(current)) dirty_positions = true;
        if (link_changed) dirty_link = true;
        if (message_changed) dirty_message = true;
        auto add_event = [this](std::string e) {
            if (events.size() >= event_backlog) {
                events.pop_front();
                ++dropped_events;
            }
            events.push_back(std::move(e));
        };
        if (link_changed) add_event(link_event_json(s, item.unix_ms));
        if (message_changed) add_event(message_event_json(s, item.unix_ms));
        current = s;
    }
    items.clear();
}

void PlantPublisher::Core::goodbye() {
    if (link == Link::connected) {
        // What the last passes changed goes out before the goodbye.
        auto ignored = Clock::now();
        positions_sent = {};
        publish_due(Clock::now(), ignored);
        const std::string online = topic("online");
        if (mosquitto_publish(mosq, nullptr, online.c_str(), 1, "0", qos, true) ==
            MOSQ_ERR_SUCCESS) {
            ++inflight;
            // Everything sent so far, the goodbye last, acknowledged or the time is up.
            want_acks = true;
            const auto until = Clock::now() + goodbye_wait;
            std::unique_lock<std::mutex> lock(m);
            while (Clock::now() < until && inflight > 0) {
                bool gone = false;
                for (const BrokerEvent& e : broker_events)
                    if (e.kind == BrokerEvent::Kind::disconnected) gone = true;
                broker_events.clear();
                if (gone) break;
                cv.wait_until(lock, until);
            }
        }
    }
    if (mosq != nullptr) {
        mosquitto_disconnect(mosq);
        if (loop_started) mosquitto_loop_stop(mosq, false);
        mosquitto_destroy(mosq);
        mosq = nullptr;
    }
}

void PlantPublisher::Core::run() {
    // A broker that closes the connection under a write must not end the terminal: the
    // client library's thread, started from here, inherits the mask.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    const bool usable = set_up();
    if (usable) try_connect();
    std::deque<PlantItem> items;
    std::deque<BrokerEvent> happened;
    while (true) {
        auto now = Clock::now();
        auto wake_at = now + 1h;
        if (usable) {
            publish_due(now, wake_at);
            if (!loop_started) wake_at = std::min(wake_at, connect_at);
            if (loop_started && link == Link::starting)
                wake_at = std::min(wake_at, loop_started_at + no_answer_after + 10ms);
        }
        bool stop_now = false;
        {
            std::unique_lock<std::mutex> lock(m);
            wake_for_positions = !dirty_positions;
            cv.wait_until(lock, wake_at, [&] {
                return stopping || !broker_events.empty() ||
                       (want_acks && inflight < inflight_limit) ||
                       (queue.size() > 0 && (wake_for_positions || queue.holds_report()));
            });
            queue.take(items);
            queue_dropped = queue.dropped_states();
            happened.swap(broker_events);
            stop_now = stopping;
        }
        take_items(items);
        for (const BrokerEvent& e : happened) handle(e);
        happened.clear();
        if (stop_now) break;
        if (!usable) continue;
        now = Clock::now();
        if (!loop_started && now >= connect_at) try_connect();
        // A connection that never answers (an address that swallows packets) gets no callback:
        // say so once, while the library keeps trying.
        if (loop_started && link == Link::starting && now - loop_started_at > no_answer_after) {
            say("no answer yet; still trying");
            link = Link::unreachable;
        }
    }
    if (usable) goodbye();
    std::lock_guard<std::mutex> lock(m);
    finished = true;
    cv.notify_all();
}

}  // namespace r47::host
