// A real MQTT broker for the plant publisher's tests, on the loopback address and a port free
// at the time, started and stopped by the test (by its own pid), and a watcher that subscribes
// to what the terminals publish.
#pragma once

#include <gtest/gtest.h>  // before the X headers, whose macros it would trip over
#include <mosquitto.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "host/loopback.h"
#include "host/pty_pair.h"
#include "host/terminal_process.h"
#include "host/x_display.h"

namespace r47::test {

inline bool accepts(int port) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

inline void pause_ms(int ms) {
    timespec t{ms / 1000, (ms % 1000) * 1'000'000L};
    nanosleep(&t, nullptr);
}

// mosquitto with a configuration of the test's own: one listener on 127.0.0.1, anonymous or
// with a password file, everything logged to a file the test can read.
class Broker {
  public:
    static bool present() { return on_path("mosquitto") && on_path("mosquitto_passwd"); }

    // users: name and password pairs; none means anonymous clients are welcome.
    explicit Broker(const std::vector<std::pair<std::string, std::string>>& users = {})
        : port_(free_loopback_port()) {
        std::ofstream conf(dir_.file("broker.conf"));
        conf << "listener " << port_ << " 127.0.0.1\n"
             << "persistence false\n"
             << "log_dest file " << dir_.file("broker.log") << "\n"
             << "log_type all\n";
        // Started by root, the broker would leave for its own user, which may not enter the
        // test's directory; as anyone else it stays who it is anyway.
        if (const passwd* me = getpwuid(geteuid())) conf << "user " << me->pw_name << "\n";
        if (users.empty()) {
            conf << "allow_anonymous true\n";
        } else {
            conf << "allow_anonymous false\npassword_file " << dir_.file("passwords") << "\n";
            bool first = true;
            for (const auto& [user, password] : users) {
                capture("mosquitto_passwd " + std::string(first ? "-c " : "") + "-b " +
                        dir_.file("passwords") + " " + user + " " + password + " 2>&1");
                first = false;
            }
            chmod(dir_.file("passwords").c_str(), 0600);
        }
    }
    ~Broker() { stop(); }

    // A second listener that speaks TLS only, with a certificate for 127.0.0.1 signed by a CA of
    // the test's own (openssl). Returns its port, 0 when the certificates could not be made;
    // ca_file() and other_ca_file() name the CA and one that signed nothing here.
    int add_tls_listener() {
        const std::string d = dir_.path() + "/";
        const std::string made = capture(
            "cd " + d +
            " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem"
            " -days 2 -subj /CN=plant-ca && openssl req -newkey rsa:2048 -nodes -keyout server.key"
            " -out server.csr -subj /CN=127.0.0.1 && printf 'subjectAltName=IP:127.0.0.1\\n' > ext"
            " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
            " -out server.pem -days 2 -extfile ext && openssl req -x509 -newkey rsa:2048 -nodes"
            " -keyout other.key -out other.pem -days 2 -subj /CN=other-ca >/dev/null 2>&1"
            " && echo made");
        if (made.find("made") == std::string::npos) return 0;
        tls_port_ = free_loopback_port();
        std::ofstream conf(dir_.file("broker.conf"), std::ios::app);
        conf << "listener " << tls_port_ << " 127.0.0.1\n"
             << "cafile " << d << "ca.pem\ncertfile " << d << "server.pem\nkeyfile " << d
             << "server.key\n";
        return tls_port_;
    }
    // An access list (mosquitto's acl_file syntax) the broker enforces from its start.
    void add_acl(const std::string& text) {
        std::ofstream(dir_.file("acl")) << text;
        std::ofstream(dir_.file("broker.conf"), std::ios::app)
            << "acl_file " << dir_.file("acl") << "\n";
    }
    std::string ca_file() const { return dir_.file("ca.pem"); }
    std::string other_ca_file() const { return dir_.file("other.pem"); }

    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string log() const { return read_text(dir_.file("broker.log")); }
    std::string errors() const { return read_text(dir_.file("broker.err")); }

    bool start() {
        pid_ = fork();
        if (pid_ == 0) {
            int err = open(dir_.file("broker.err").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            dup2(err, 1);
            dup2(err, 2);
            execlp("mosquitto", "mosquitto", "-c", dir_.file("broker.conf").c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 100; ++i) {
            if (accepts(port_)) return true;
            pause_ms(50);
        }
        return false;
    }
    // A broker that stops reading: the connection stays, nothing is answered.
    void pause() {
        if (pid_ > 0) kill(pid_, SIGSTOP);
    }
    void resume() {
        if (pid_ > 0) kill(pid_, SIGCONT);
    }
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGCONT);
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

  private:
    TempDir dir_;
    int port_;
    int tls_port_ = 0;
    pid_t pid_ = -1;
};

// A subscriber to base/#, through the broker's restarts. Every message is kept with the time it
// came and whether the broker sent it as retained.
class BrokerWatch {
  public:
    struct Message {
        std::string topic, payload;
        bool retained = false;
        std::int64_t at_ns = 0;
    };

    BrokerWatch(int port, std::string filter, const std::string& user = "",
                const std::string& password = "")
        : filter_(std::move(filter)) {
        mosquitto_lib_init();
        m_ = mosquitto_new(nullptr, true, this);
        if (!user.empty()) mosquitto_username_pw_set(m_, user.c_str(), password.c_str());
        mosquitto_reconnect_delay_set(m_, 1, 1, false);
        mosquitto_connect_callback_set(m_, [](mosquitto* m, void* self, int rc) {
            if (rc == 0)
                mosquitto_subscribe(m, nullptr, static_cast<BrokerWatch*>(self)->filter_.c_str(),
                                    1);
        });
        mosquitto_message_callback_set(
            m_, [](mosquitto*, void* self, const mosquitto_message* msg) {
                auto* w = static_cast<BrokerWatch*>(self);
                Message got{msg->topic,
                            std::string(static_cast<const char*>(msg->payload),
                                        static_cast<std::size_t>(msg->payloadlen)),
                            msg->retain, monotonic_ns()};
                {
                    std::lock_guard<std::mutex> lock(w->mutex_);
                    w->messages_.push_back(std::move(got));
                }
                w->cv_.notify_all();
            });
        mosquitto_connect(m_, "127.0.0.1", port, 30);
        mosquitto_loop_start(m_);
    }
    ~BrokerWatch() {
        mosquitto_disconnect(m_);
        mosquitto_loop_stop(m_, true);
        mosquitto_destroy(m_);
    }

    // The first message from index `from` on (by arrival) that matches, within timeout_ms.
    bool wait_for(const std::function<bool(const Message&)>& match, int timeout_ms, Message& out,
                  std::size_t from = 0) {
        std::unique_lock<std::mutex> lock(mutex_);
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            for (std::size_t i = from; i < messages_.size(); ++i)
                if (match(messages_[i])) {
                    out = messages_[i];
                    return true;
                }
            if (cv_.wait_until(lock, until) == std::cv_status::timeout) {
                for (std::size_t i = from; i < messages_.size(); ++i)
                    if (match(messages_[i])) {
                        out = messages_[i];
                        return true;
                    }
                return false;
            }
        }
    }
    bool wait_for(const std::string& topic, const std::string& payload, int timeout_ms,
                  std::size_t from = 0) {
        Message m;
        return wait_for([&](const Message& g) { return g.topic == topic && g.payload == payload; },
                        timeout_ms, m, from);
    }
    // The last payload seen on a topic ("" when none).
    std::string last(const std::string& topic) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto i = messages_.rbegin(); i != messages_.rend(); ++i)
            if (i->topic == topic) return i->payload;
        return "";
    }
    std::size_t count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_.size();
    }
    std::vector<Message> all() {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }

  private:
    std::string filter_;
    mosquitto* m_ = nullptr;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Message> messages_;
};

inline int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

}  // namespace r47::test
