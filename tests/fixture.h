// Every test starts from a fresh small PC on a scripted host, with the program powered on.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/program.h"
#include "host/scripted/scripted_host.h"
#include "platform/machine.h"

namespace r47::test {

class Powered : public ::testing::Test {
  protected:
    void SetUp() override {
        host = std::make_unique<host::ScriptedHost>();
        platform::machine_reset(*host);
        app::power_on();
    }
    host::ScriptedHost& h() { return *host; }
    std::unique_ptr<host::ScriptedHost> host;
};

}  // namespace r47::test
