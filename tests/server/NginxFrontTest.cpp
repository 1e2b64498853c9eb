// server/nginx.conf.sample in front of two game servers on one PostgreSQL database, all on
// 127.0.0.1 and started by the test (scripts/nginx-front.sh): TLS with a certificate made for
// the run, the content files served by nginx, and every board and pool shared by both servers
// with no contribution lost and no pool paid twice.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/PostgresGameStore.h"
#include "server/StoreBackends.h"

namespace nl {
namespace {

namespace fs = std::filesystem;

const char* const kHost = "slots.example.org";

struct Reply {
    long status = 0;
    std::string body;
    std::string headers;
};

size_t Collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// One client connection (kept alive between requests), over TLS to the front or plain HTTP.
class Client {
public:
    // `from`: the loopback address to connect from (empty: the system's choice).
    Client(std::string base, std::string caFile, int tlsPort, std::string from = {})
        : base_(std::move(base)), ca_(std::move(caFile)), from_(std::move(from)) {
        curl_ = curl_easy_init();
        const std::string resolve = std::string(kHost) + ":" + std::to_string(tlsPort) + ":127.0.0.1";
        hosts_ = curl_slist_append(nullptr, resolve.c_str());
    }
    ~Client() {
        curl_slist_free_all(hosts_);
        curl_easy_cleanup(curl_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    Reply Request(const std::string& path, const std::string* form = nullptr, const char* range = nullptr) {
        Reply reply;
        curl_easy_reset(curl_);
        const std::string url = base_ + path;
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl_, CURLOPT_RESOLVE, hosts_);
        curl_easy_setopt(curl_, CURLOPT_CAINFO, ca_.c_str());
        curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 20L);
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
        if (!from_.empty()) {
            const std::string interface = "host!" + from_;
            curl_easy_setopt(curl_, CURLOPT_INTERFACE, interface.c_str());
        }
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply.body);
        curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, Collect);
        curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &reply.headers);
        if (form != nullptr) {
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, form->c_str());
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(form->size()));
        }
        if (range != nullptr) {
            curl_easy_setopt(curl_, CURLOPT_RANGE, range);
        }
        if (curl_easy_perform(curl_) == CURLE_OK) {
            curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &reply.status);
        }
        return reply;
    }

private:
    std::string base_;
    std::string ca_;
    std::string from_;
    CURL* curl_ = nullptr;
    curl_slist* hosts_ = nullptr;
};

std::string Jackpot(const std::string& add, bool claim, const std::string& claimId = "") {
    return "name=reels&add=" + add + "&isJackpot=" + (claim ? "True" : "False") +
           (claimId.empty() ? "" : "&claimId=" + claimId);
}

class NginxFrontTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string server = std::string(NINELINES_TEST_BINARY_DIR) + "/ninelines-server";
        if (access(server.c_str(), X_OK) != 0 || access("/usr/sbin/nginx", X_OK) != 0 ||
            access("/usr/bin/openssl", X_OK) != 0) {
            GTEST_SKIP() << "needs ninelines-server, nginx and openssl";
        }
        database_ = std::make_unique<test::PostgresDatabase>();
        if (!database_->Ok()) {
            GTEST_SKIP() << "no PostgreSQL cluster for this run (ctest starts one)";
        }
        char pattern[] = "/tmp/ninelines-front-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        fs::create_directories(dir_ + "/content/Android");
        std::ofstream(dir_ + "/content/version.txt") << "4\n";
        bundle_.assign(5000, '\0');
        for (size_t i = 0; i < bundle_.size(); ++i) {
            bundle_[i] = static_cast<char>('A' + i % 23);
        }
        std::ofstream(dir_ + "/content/Android/fruits", std::ios::binary) << bundle_;
        std::ofstream(dir_ + "/content/Android/.hidden") << "not public";
        for (const auto& entry : fs::recursive_directory_iterator(dir_ + "/content")) {
            fs::permissions(entry.path(), fs::perms::others_read | fs::perms::others_exec,
                            fs::perm_options::add);
        }
        fs::permissions(dir_ + "/content", fs::perms::others_read | fs::perms::others_exec,
                        fs::perm_options::add);

        state_ = dir_ + "/front";
        // A load from one address needs more than the sample's 20 requests a second and burst of 40.
        const std::string start = Script() + " start " + state_ + " --server-bin " + server + " --db '" +
                                  database_->Url() + "' --content " + dir_ +
                                  "/content --rate 5000r/s --burst 5000 >" + dir_ + "/start.log 2>&1";
        const int rc = std::system(start.c_str());
        std::ifstream log(dir_ + "/start.log");
        const std::string output((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        ASSERT_EQ(rc, 0) << output;
        std::ifstream ports(state_ + "/ports");
        std::string word;
        while (ports >> word) {
            const size_t eq = word.find('=');
            const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
            if (key == "https") {
                https_ = std::stoi(value);
            } else if (key == "http") {
                http_ = std::stoi(value);
            } else if (key == "servers") {
                std::stringstream list(value);
                std::string port;
                while (std::getline(list, port, ',')) {
                    servers_.push_back(std::stoi(port));
                }
            }
        }
        ASSERT_GT(https_, 0);
        ASSERT_EQ(servers_.size(), 2u);
        started_ = true;
    }

    void TearDown() override {
        if (started_ || !state_.empty()) {
            std::system((Script() + " stop " + state_ + " >/dev/null 2>&1").c_str());
        }
        if (!dir_.empty()) {
            std::error_code ec;
            fs::remove_all(dir_, ec);
        }
    }

    static std::string Script() { return std::string(NINELINES_TEST_SOURCE_DIR) + "/scripts/nginx-front.sh"; }
    std::unique_ptr<Client> Front(const std::string& from = {}) {
        return std::make_unique<Client>("https://" + std::string(kHost) + ":" + std::to_string(https_), Ca(),
                                        https_, from);
    }
    std::unique_ptr<Client> Direct(size_t server) {
        return std::make_unique<Client>("http://127.0.0.1:" + std::to_string(servers_[server]), Ca(), https_);
    }
    std::string Ca() const { return state_ + "/cert.pem"; }

    std::unique_ptr<test::PostgresDatabase> database_;
    std::string dir_;
    std::string state_;
    std::string bundle_;
    int https_ = 0;
    int http_ = 0;
    std::vector<int> servers_;
    bool started_ = false;
};

TEST_F(NginxFrontTest, TwoServersShareEveryPoolAndBoardAndPayEachClaimOnce) {
    constexpr int kClients = 8;
    constexpr int kEach = 40;
    std::vector<int> failures(kClients, 0);
    std::vector<Coins> paid(kClients);
    std::vector<int> claims(kClients, 0);
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c) {
        threads.emplace_back([&, c] {
            auto front = Front();
            auto a = Direct(0);
            auto b = Direct(1);
            const auto k = static_cast<size_t>(c);
            for (int i = 0; i < kEach; ++i) {
                const bool claim = i % 10 == 9;
                const std::string id = "claim-" + std::to_string(c) + "-" + std::to_string(i);
                const std::string form = Jackpot("0.1", claim, claim ? id : "");
                Reply r = front->Request("/PHP/jackpot.php", &form);
                if (r.status != 200) {
                    ++failures[k];
                    continue;
                }
                if (claim) {
                    // The same claim asked again of each server directly: the same answer, paid once.
                    for (Client* again : {a.get(), b.get()}) {
                        Reply repeat = again->Request("/PHP/jackpot.php", &form);
                        EXPECT_EQ(repeat.status, 200);
                        EXPECT_EQ(repeat.body, r.body) << id;
                    }
                    paid[k] = *paid[k].Plus(*Coins::Parse(r.body));
                    ++claims[k];
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    Coins paidAll;
    int claimsAll = 0;
    for (int c = 0; c < kClients; ++c) {
        EXPECT_EQ(failures[static_cast<size_t>(c)], 0);
        paidAll = *paidAll.Plus(paid[static_cast<size_t>(c)]);
        claimsAll += claims[static_cast<size_t>(c)];
    }
    // Both servers see the same pool.
    const std::string zero = Jackpot("0", false);
    const Reply left = Direct(0)->Request("/PHP/jackpot.php", &zero);
    EXPECT_EQ(Direct(1)->Request("/PHP/jackpot.php", &zero).body, left.body);

    std::string error;
    auto store = PostgresGameStore::Open(database_->Url(), 1, &error);
    ASSERT_TRUE(store) << error;
    auto totals = store->ClaimTotals("reels", &error);
    ASSERT_TRUE(totals) << error;
    EXPECT_EQ(totals->first, claimsAll);
    EXPECT_EQ(totals->second, paidAll);
    // Seeds put in plus contributions made = paid out plus still in the pool, to the last digit.
    Coins in;
    for (int i = 0; i <= claimsAll; ++i) {
        in = *in.Plus(Coins::Whole(1'000'000));
    }
    for (int i = 0; i < kClients * kEach; ++i) {
        in = *in.Plus(*Coins::Parse("0.1"));
    }
    EXPECT_EQ(*paidAll.Plus(*Coins::Parse(left.body)), in);

    // A record saved through one server is on the board the other one sends.
    const std::string record =
        "type=update&game=reels&name=Ann&device=dev-x&exp=77&level=2&credit=10&avatar=-1";
    EXPECT_EQ(Direct(0)->Request("/PHP/Control.php", &record).body, "OK");
    const std::string rank = "type=getrank&game=reels&name=Bo&device=dev-y&exp=5&level=1&credit=0&avatar=-1";
    const Reply board = Direct(1)->Request("/PHP/Control.php", &rank);
    EXPECT_NE(board.body.find("\"Name\":\"Ann\""), std::string::npos) << board.body;
    EXPECT_EQ(board.body.find("dev-"), std::string::npos) << board.body;
    // Both servers name the rows alike: the board key is the database's, not a server's.
    EXPECT_EQ(Direct(0)->Request("/PHP/Control.php", &rank).body, board.body);
}

TEST_F(NginxFrontTest, TheFrontServesContentOverTlsAndKeepsItsLimits) {
    auto front = Front();
    Reply version = front->Request("/version.txt");
    EXPECT_EQ(version.status, 200);
    EXPECT_EQ(version.body, "4\n");
    Reply part = front->Request("/Android/fruits", nullptr, "100-199");
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, bundle_.substr(100, 100));
    EXPECT_EQ(front->Request("/Android/fruits", nullptr, "5000-").status, 416);
    for (const char* hidden : {"/Android/.hidden", "/PHP/other.php", "/secret", "/Android/missing"}) {
        const long status = front->Request(hidden).status;
        EXPECT_TRUE(status == 403 || status == 404) << hidden << ": " << status;
    }
    const std::string big = "name=reels&isJackpot=False&add=" + std::string(70000, '1');
    EXPECT_EQ(front->Request("/PHP/jackpot.php", &big).status, 413);
    const std::string good = Jackpot("1", false);
    EXPECT_EQ(front->Request("/PHP/jackpot.php", &good).status, 200);

    Client plain("http://127.0.0.1:" + std::to_string(http_), Ca(), https_);
    Reply redirect = plain.Request("/version.txt");
    EXPECT_EQ(redirect.status, 301);
    EXPECT_NE(redirect.headers.find("Location: https://"), std::string::npos) << redirect.headers;
}

TEST_F(NginxFrontTest, TwoHundredConcurrentPlayersAreCappedEachByTheirOwnAddressNotByTheFronts) {
    // Every connection nginx makes comes from 127.0.0.1; the players come from four addresses.
    constexpr int kClients = 200;
    constexpr int kEach = 10;
    std::atomic<int> failures{0};
    std::atomic<int> served{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c) {
        threads.emplace_back([&, c] {
            auto front = Front("127.0.0." + std::to_string(2 + c % 4));
            const std::string form = Jackpot("0.1", false);
            for (int i = 0; i < kEach; ++i) {
                Reply r = front->Request("/PHP/jackpot.php", &form);
                (r.status == 200 ? served : failures)++;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(served.load(), kClients * kEach);

    // Each server saw the players' own addresses and refused nothing for a cap.
    for (size_t s = 0; s < servers_.size(); ++s) {
        Reply metrics = Direct(s)->Request("/metrics");
        ASSERT_EQ(metrics.status, 200);
        for (const char* cap : {"address_cap", "connection_cap", "address_busy"}) {
            EXPECT_EQ(metrics.body.find(std::string("reason=\"") + cap), std::string::npos) << metrics.body;
        }
    }
    // The metrics are not for the public: through the front they are not there at all.
    EXPECT_EQ(Front()->Request("/metrics").status, 404);
}

}  // namespace
}  // namespace nl
