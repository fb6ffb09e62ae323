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
    using Report = host::Report;
    PlantPublisher(PlantConfig config, Report report);
    ~PlantPublisher() override;
    PlantPublisher(const PlantPublisher&) = delete;
    PlantPublisher& operator=(const PlantPublisher&) = delete;

    void pass_done() override;
    // Publishes online 0 and disconnects; waits for the broker a bounded time only.
    void stop() override;

    struct Core;

  private:
    // A new state for the broker, handed over unless it is the last one again.
    void offer(const PlantState& state);

    std::shared_ptr<Core> core_;
    std::thread thread_;
    PlantState last_;
    bool offered_ = false;
};

}  // namespace r47::host
