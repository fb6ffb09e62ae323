// The plant publisher: the terminal's screen, link state, message and axis values on an MQTT
// broker, for the plant's machine data. A watcher: after each pass it copies what the operator
// sees into a small state and hands it over through a bounded queue; its own thread (and the
// client library's network thread) talk to the broker, reconnect with back-off and publish
// the retained state again when the broker is back. It never subscribes, and nothing it does
// reaches the program.
//
// Topics under the base: online (1, and 0 as the last will and at an orderly end), link
// (up/down), screen (decimal), message (JSON), positions (JSON, at most twice a second), all
// retained; events (JSON per change of link or message, not retained).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "host/linux/plant_config.h"
#include "host/linux/plant_state.h"
#include "host/watcher.h"

namespace r47::host {

class PlantPublisher : public Watcher {
  public:
    using Report = std::function<void(const std::string&)>;
    PlantPublisher(PlantConfig config, Report report);
    ~PlantPublisher() override;
    PlantPublisher(const PlantPublisher&) = delete;
    PlantPublisher& operator=(const PlantPublisher&) = delete;

    void pass_done() override;
    // Publishes online 0 and disconnects; waits for the broker a bounded time only.
    void stop() override;

    // A new state for the broker, as pass_done hands it over (tests drive it directly).
    void offer(const PlantState& state);

    struct Counts {
        std::uint64_t dropped_positions = 0;  // axis values superseded before they went out
        std::uint64_t dropped_states = 0;     // states lost to a full queue
        std::uint64_t dropped_events = 0;     // events lost while the broker was away too long
        std::uint64_t published = 0;
    };
    Counts counts() const;

    struct Core;

  private:
    std::shared_ptr<Core> core_;
    std::thread thread_;
    PlantState last_;
    bool offered_ = false;
};

}  // namespace r47::host
