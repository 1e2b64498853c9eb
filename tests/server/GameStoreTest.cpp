// The game stores through their common interface, each case run against SQLite and against
// PostgreSQL: pools exact to the last digit, claims paid once (with or without an identifier),
// boards in their order, and nothing lost to concurrent callers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "server/GameStore.h"
#include "server/ServerOptions.h"
#include "server/StoreBackends.h"

namespace nl {
namespace {

using test::Backend;
using test::StoreUnderTest;

Coins C(const char* text) {
    return Coins::Parse(text).value();
}

class GameStoreTest : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        store_ = std::make_unique<StoreUnderTest>(GetParam());
        if (!store_->Available()) {
            GTEST_SKIP() << "no PostgreSQL cluster for this run (ctest starts one)";
        }
        ASSERT_NE(store_->Get(), nullptr) << store_->Error();
    }
    GameStore& Store() { return *store_->Get(); }

    std::unique_ptr<StoreUnderTest> store_;
};

TEST_P(GameStoreTest, PoolsFollowTheTable) {
    // In order: each call and what it answers.
    struct Step {
        const char* what;
        const char* game;
        const char* add;
        bool claim;
        const char* claimId;
        const char* answer;
    };
    const std::vector<Step> steps = {
        {"a first contribution starts at the seed", "reels", "25", false, "", "125"},
        {"an exact fraction", "reels", "0.000000000000000001", false, "", "125.000000000000000001"},
        {"the game's spin contribution", "reels", "4500.00006705523", false, "", "4625.000067055230000001"},
        {"a claim pays the pool with its contribution", "reels", "4.5", true, "", "4629.500067055230000001"},
        {"the pool is back at the seed", "reels", "0", false, "", "100"},
        {"a claim with an identifier", "reels", "1", true, "c-1", "101"},
        {"the same identifier pays nothing again", "reels", "50", true, "c-1", "101"},
        {"and added nothing", "reels", "0", false, "", "100"},
        {"another game, the same identifier", "gems", "0", true, "c-1", "100"},
        {"a claim without an identifier pays each time", "reels", "0", true, "", "100"},
        {"large amounts stay exact", "reels", "999999999999.999999999999999999", false, "",
         "1000000000099.999999999999999999"},
    };
    std::string error;
    for (const Step& s : steps) {
        std::optional<Coins> answer = s.claim
                                          ? Store().ClaimPool(s.game, C(s.add), C("100"), s.claimId, &error)
                                          : Store().AddToPool(s.game, C(s.add), C("100"), &error);
        ASSERT_TRUE(answer) << s.what << ": " << error;
        EXPECT_EQ(answer->ToString(), s.answer) << s.what;
    }
    EXPECT_EQ(Store().ClaimTotals("reels", &error), std::make_pair(int64_t{3}, C("4830.500067055230000001")));
    EXPECT_EQ(Store().ClaimTotals("gems", &error), std::make_pair(int64_t{1}, C("100")));
    EXPECT_EQ(Store().PoolAmount("reels", &error), C("1000000000099.999999999999999999"));
    EXPECT_FALSE(Store().PoolAmount("stars", &error));
    EXPECT_EQ(error, "");
}

TEST_P(GameStoreTest, TheBoardKeepsItsOrderAndRanksTheAskingPlayer) {
    std::string error;
    // Same experience; then level, balance, and the device in byte order ("B" before "a").
    const std::vector<PlayerRecord> players = {
        {"reels", "d-low-level", "Dee", 50, 1, 900, "-1"}, {"reels", "d-rich", "Rich", 50, 5, 2000.5, "3"},
        {"reels", "b-poor", "Bo", 50, 5, 10, "-1"},        {"reels", "a-poor", "Al", 50, 5, 10, "-1"},
        {"reels", "B-poor", "Big", 50, 5, 10, "-1"},       {"other", "x", "Xe", 999, 9, 0, "-1"},
    };
    for (const PlayerRecord& p : players) {
        ASSERT_TRUE(Store().SaveRecord(p, &error)) << error;
    }
    auto board = Store().SaveAndRank(players[3], 10, &error);
    ASSERT_TRUE(board) << error;
    std::vector<std::string> order;
    for (const RankedPlayer& row : *board) {
        order.push_back(row.record.device);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"d-rich", "B-poor", "a-poor", "b-poor", "d-low-level"}));
    EXPECT_EQ((*board)[0].record.credit, 2000.5);
    EXPECT_EQ((*board)[0].record.avatar, "3");

    // Outside the top: the asking player comes last with its true rank.
    board = Store().SaveAndRank(players[0], 2, &error);
    ASSERT_TRUE(board) << error;
    ASSERT_EQ(board->size(), 3u);
    EXPECT_EQ((*board)[2].record.device, "d-low-level");
    EXPECT_EQ((*board)[2].rank, 5);
    // A newer record replaces the old one.
    PlayerRecord renamed = players[0];
    renamed.name = "Dora";
    renamed.exp = 1'000'000'000'000;
    board = Store().SaveAndRank(renamed, 1, &error);
    ASSERT_TRUE(board) << error;
    ASSERT_EQ(board->size(), 1u);
    EXPECT_EQ((*board)[0].record.name, "Dora");
    EXPECT_EQ((*board)[0].record.exp, 1'000'000'000'000);
}

TEST_P(GameStoreTest, ConcurrentCallersLoseNothingAndNoPoolIsPaidTwice) {
    constexpr int kThreads = 16;
    constexpr int kEach = 40;
    std::vector<Coins> paid(kThreads);
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::string error;
            for (int i = 0; i < kEach; ++i) {
                const bool claim = i % 10 == 9;
                std::optional<Coins> r = claim ? Store().ClaimPool("reels", C("0.1"), C("1000"), "", &error)
                                               : Store().AddToPool("reels", C("0.1"), C("1000"), &error);
                if (!r) {
                    ++failures[static_cast<size_t>(t)];
                } else if (claim) {
                    paid[static_cast<size_t>(t)] = *paid[static_cast<size_t>(t)].Plus(*r);
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    Coins paidAll;
    for (const Coins& p : paid) {
        paidAll = *paidAll.Plus(p);
    }
    for (int f : failures) {
        EXPECT_EQ(f, 0);
    }
    std::string error;
    auto totals = Store().ClaimTotals("reels", &error);
    ASSERT_TRUE(totals) << error;
    EXPECT_EQ(totals->first, kThreads * kEach / 10);
    EXPECT_EQ(totals->second, paidAll);
    // Seeds put in (one per claim, plus the first) and contributions made = paid + left.
    Coins in = C("0");
    for (int i = 0; i < 1 + totals->first; ++i) {
        in = *in.Plus(C("1000"));
    }
    for (int i = 0; i < kThreads * kEach; ++i) {
        in = *in.Plus(C("0.1"));
    }
    EXPECT_EQ(*paidAll.Plus(*Store().PoolAmount("reels", &error)), in);
}

// A contribution sent again under its identifier (a retry after an answer was lost) counts
// once, however many send it at once; without one, every contribution counts.
TEST_P(GameStoreTest, AContributionWithAnIdentifierCountsOnce) {
    std::string error;
    struct Step {
        const char* what;
        const char* game;
        const char* add;
        const char* addId;
        const char* answer;
    };
    const std::vector<Step> steps = {
        {"a first contribution", "reels", "5", "a-1", "105"},
        {"sent again: nothing more, the pool as it is", "reels", "5", "a-1", "105"},
        {"another identifier", "reels", "2.5", "a-2", "107.5"},
        {"the same identifier in another game counts there", "gems", "1", "a-1", "101"},
        {"without an identifier each counts", "reels", "1", "", "108.5"},
        {"and again", "reels", "1", "", "109.5"},
    };
    for (const Step& s : steps) {
        std::optional<Coins> answer = Store().AddToPool(s.game, C(s.add), C("100"), s.addId, &error);
        ASSERT_TRUE(answer) << s.what << ": " << error;
        EXPECT_EQ(answer->ToString(), s.answer) << s.what;
    }

    // Sixteen callers each send the same 50 identifiers, in batches and all at once.
    constexpr int kThreads = 16;
    constexpr int kIds = 50;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::string why;
            for (int i = 0; i < kIds; ++i) {
                const std::string id = "race-" + std::to_string((i + t) % kIds);
                if (!Store().AddToPool("reels", C("0.01"), C("100"), id, &why)) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(Store().PoolAmount("reels", &error), C("110"));  // 109.5 + 50 x 0.01
}

// A pool at its limit refuses the contribution that would pass it as the pool being full, not
// as the storage failing, and the contributions beside it in the same batch still count.
TEST_P(GameStoreTest, AFullPoolSaysSo) {
    std::string error;
    const Coins nearlyAll = C("99999999999999999999");
    ASSERT_TRUE(Store().AddToPool("full", nearlyAll, C("0"), &error)) << error;
    std::vector<std::thread> threads;
    std::atomic<int> full{0}, other{0}, counted{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            std::string why;
            const bool toFull = t % 2 == 0;
            if (Store().AddToPool(toFull ? "full" : "open", C("1"), C("0"), &why)) {
                ++counted;
            } else if (why == GameStore::kPoolFull) {
                ++full;
            } else {
                ++other;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(full, 4);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(counted, 4);
    EXPECT_EQ(Store().PoolAmount("open", &error), C("4"));
    EXPECT_EQ(Store().PoolAmount("full", &error), nearlyAll);
    EXPECT_FALSE(Store().ClaimPool("full", C("1"), C("0"), "", &error));
    EXPECT_EQ(error, GameStore::kPoolFull);
    EXPECT_TRUE(Store().Ready());
}

INSTANTIATE_TEST_SUITE_P(Backends, GameStoreTest, testing::Values(Backend::Sqlite, Backend::Postgres),
                         test::BackendName);

// A PostgreSQL connection that drops is made again; while the database refuses connections,
// calls fail (the server answers 503) and nothing is half done.
TEST(PostgresGameStoreTest, ADroppedConnectionIsMadeAgainAndAnUnreachableDatabaseFails) {
    StoreUnderTest store(Backend::Postgres);
    if (!store.Available()) {
        GTEST_SKIP() << "no PostgreSQL cluster for this run (ctest starts one)";
    }
    ASSERT_NE(store.Get(), nullptr) << store.Error();
    std::string error;
    ASSERT_EQ(store.Get()->AddToPool("reels", C("1"), C("10"), &error), C("11")) << error;
    const std::string& name = store.Database()->Name();
    const std::string& admin = store.Database()->Maintenance();
    // Ends the store's sessions and waits (a bounded while) until they are gone.
    auto killSessions = [&] {
        const std::string sessions =
            "FROM pg_stat_activity WHERE datname = '" + name + "' AND pid <> pg_backend_pid()";
        ASSERT_TRUE(test::PostgresExec(admin, "SELECT pg_terminate_backend(pid) " + sessions, &error))
            << error;
        for (int i = 0; i < 100; ++i) {
            if (test::PostgresExec(admin, "DO $$ BEGIN IF EXISTS (SELECT 1 " + sessions +
                                              ") THEN RAISE 'still there'; END IF; END $$")) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "the sessions did not end";
    };
    killSessions();
    EXPECT_EQ(store.Get()->AddToPool("reels", C("1"), C("10"), &error), C("12")) << error;

    ASSERT_TRUE(test::PostgresExec(admin, "ALTER DATABASE " + name + " ALLOW_CONNECTIONS false", &error))
        << error;
    killSessions();
    EXPECT_FALSE(store.Get()->AddToPool("reels", C("1"), C("10"), &error));
    EXPECT_FALSE(store.Get()->ClaimPool("reels", C("1"), C("10"), "c", &error));
    EXPECT_NE(error.find("cannot"), std::string::npos) << error;
    EXPECT_EQ(error.find("ninelines:"), std::string::npos) << "no credentials in messages: " << error;

    ASSERT_TRUE(test::PostgresExec(admin, "ALTER DATABASE " + name + " ALLOW_CONNECTIONS true", &error))
        << error;
    EXPECT_EQ(store.Get()->AddToPool("reels", C("1"), C("10"), &error), C("13")) << error;
    EXPECT_EQ(store.Get()->ClaimTotals("reels", &error)->first, 0);
}

// A password never comes from the command line, where every user of the machine sees it.
TEST(PostgresGameStoreTest, APasswordInTheCommandLineIsRefused) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"postgresql://app@db.example.org:5432/ninelines", false},
        {"postgresql://db.example.org/ninelines?sslmode=require&application_name=a%20b", false},
        {"postgres:///ninelines?host=/run/postgresql", false},
        {"postgresql://app:s3cret@db.example.org/ninelines", true},
        {"postgresql://app:@db.example.org/ninelines", true},
        {"postgresql://app@db.example.org/ninelines?password=s3cret", true},
        {"postgresql://app@db.example.org/ninelines?PassWord=s3cret", true},
        {"postgresql://app@db.example.org/ninelines?pass%77ord=s3cret", true},
    };
    for (const auto& [db, secret] : cases) {
        EXPECT_EQ(PostgresGameStore::HasPassword(db), secret) << db;
        std::string error;
        auto options =
            ServerOptions::Parse({"--listen", "127.0.0.1:0", "--db", db, "--avatars", "/tmp/a"}, &error);
        EXPECT_EQ(!options, secret) << db << ": " << error;
        if (secret) {
            EXPECT_NE(error.find("PGPASSFILE"), std::string::npos) << error;
            EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
        }
    }
}

// Sessions ended under contributions in flight: a contribution whose answer was lost may or may
// not have been committed; sent again under its identifier until it is answered, each counts
// exactly once.
TEST(PostgresGameStoreTest, ContributionsSentAgainAfterLostSessionsCountOnce) {
    StoreUnderTest store(Backend::Postgres);
    if (!store.Available()) {
        GTEST_SKIP() << "no PostgreSQL cluster for this run (ctest starts one)";
    }
    ASSERT_NE(store.Get(), nullptr) << store.Error();
    const std::string& name = store.Database()->Name();
    const std::string& admin = store.Database()->Maintenance();
    constexpr int kThreads = 8;
    constexpr int kEach = 150;
    std::atomic<int> done{0};
    std::atomic<int> lost{0};
    std::atomic<int> gaveUp{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::string why;
            for (int i = 0; i < kEach; ++i) {
                const std::string id = "s" + std::to_string(t) + "-" + std::to_string(i);
                int attempts = 0;
                while (!store.Get()->AddToPool("reels", C("1"), C("1000"), id, &why)) {
                    ++lost;
                    if (++attempts == 100) {
                        ++gaveUp;
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
            ++done;
        });
    }
    // Ends the store's sessions now and then while the contributions go on.
    std::string error;
    for (int round = 0; round < 20 && done < kThreads; ++round) {
        test::PostgresExec(admin,
                           "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + name +
                               "' AND pid <> pg_backend_pid()",
                           &error);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(gaveUp, 0);
    EXPECT_EQ(store.Get()->PoolAmount("reels", &error), Coins::Whole(1000 + kThreads * kEach))
        << lost << " lost";
}

TEST(PostgresGameStoreTest, MessagesNameTheDatabaseWithoutItsSecrets) {
    EXPECT_EQ(
        PostgresGameStore::Describe("postgresql://app:s3cret@db.example.org:5432/ninelines?sslmode=require"),
        "postgresql://db.example.org:5432/ninelines");
    EXPECT_EQ(PostgresGameStore::Describe("host=db password=s3cret"), "the PostgreSQL database");
    std::string error;
    EXPECT_FALSE(
        PostgresGameStore::Open("postgresql://app:s3cret@127.0.0.1:1/none?connect_timeout=2", 1, &error));
    EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
}

}  // namespace
}  // namespace nl
