#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "online/GameServerFixture.h"
#include "platform/core/Engine.h"
#include "platform/net/WebClient.h"
#include "platform/system/Device.h"
#include "platform/system/Prefs.h"

namespace nl::test {

// A headless engine polling the web client each frame, with the store and the device
// identifier in a fresh folder.
class OnlineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.Path().empty());
        ASSERT_TRUE(Prefs::Open(dir_.File("prefs.sqlite3")));
        Device::ResetForTests();
        Device::SetDataFolder(dir_.Path());
    }
    void TearDown() override {
        WebClient::Instance().PollUntilIdle(5);
        Prefs::Close();
        Device::ResetForTests();
        Device::SetDataFolder("");
    }

    // Runs frames until `done`; the servers answer in real time, so frames are paced by a
    // short sleep. The bound only keeps a broken test from hanging.
    bool RunUntil(const std::function<bool()>& done, double realSeconds = 10) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            engine_.Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Frames until started routines have sent their requests, the replies have come and been
    // handled, and any requests those replies started have ended as well.
    void Settle() {
        for (int round = 0; round < 3; ++round) {
            engine_.Step(2);
            RunUntil([] { return WebClient::Instance().Pending() == 0; });
            engine_.RunFor(0.3);
        }
    }

    TempDir dir_;
    Engine engine_;
};

}  // namespace nl::test
