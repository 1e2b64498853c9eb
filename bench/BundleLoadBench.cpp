// Loading a game bundle of realistic size from the download cache until the pay table is built,
// next to reading the same file's bytes from disk: a hundred detailed pictures of 128 to 256
// pixels a side, a few sounds of one to two seconds and the data file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "content/PayTableLoader.h"
#include "platform/assets/BundleCache.h"
#include "platform/assets/ContentBundle.h"
#include "platform/base/Picture.h"
#include "platform/base/Sha256.h"

namespace {

namespace fs = std::filesystem;

// Nothing is meant to be fetched from this address: FromCache accepts only a load that is already
// finished and came out of the cache.
const char* const kUrl = "http://127.0.0.1:1/Android/bench-game";
// The same key names the file that BenchBundle writes and asks for it again in FromCache, so the
// two must stay in step.
const nl::BundleKey kKey{"bench-game", 0, ""};

// A picture with a gradient, shapes and some noise: about what game art costs to store.
std::vector<uint8_t> DetailedPng(std::mt19937& random) {
    std::uniform_int_distribution<int> side(128, 256);
    const int w = side(random);
    const int h = side(random);
    nl::Picture picture(w, h);
    std::uniform_int_distribution<int> noise(-12, 12);
    const int cx = w / 2;
    const int cy = h / 2;
    const int radius = std::min(w, h) / 3;
    const uint32_t tint = static_cast<uint32_t>(random());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Squared distances keep the circle test in integers. A 128 x 128 picture has its
            // centre at 64, 64 and a radius of 42.
            const bool inside = (x - cx) * (x - cx) + (y - cy) * (y - cy) < radius * radius;
            // Noise moves a channel by up to 12 either way. The clamp keeps it within 0 to 255, as
            // a value outside that would spill into the neighbouring bytes when the pixel is
            // packed.
            auto channel = [&](int base) {
                return static_cast<uint32_t>(std::clamp(base + noise(random), 0, 255));
            };
            const uint32_t r = channel(inside ? static_cast<int>(tint & 0xFF) : x * 255 / w);
            const uint32_t g = channel(inside ? static_cast<int>((tint >> 8) & 0xFF) : y * 255 / h);
            const uint32_t b = channel(inside ? static_cast<int>((tint >> 16) & 0xFF) : 128);
            // Outside the circle, pixels whose x + y divides by 7 are fully transparent, which
            // draws diagonal lines and gives the alpha channel content of its own.
            const uint32_t a = inside || (x + y) % 7 != 0 ? 255 : 0;
            picture.SetPixel(x, y, (r << 24) | (g << 16) | (b << 8) | a);
        }
    }
    return picture.EncodePng();
}

// Low byte first, the order WAV files use: 22050 is 0x5622 and goes out as 0x22, 0x56.
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v));
    Put16(out, static_cast<uint16_t>(v >> 16));
}

// 16-bit mono PCM at 22050 Hz: a tone with a little noise, `seconds` long.
std::vector<uint8_t> Wav(double seconds, std::mt19937& random) {
    const uint32_t rate = 22050;
    const auto samples = static_cast<uint32_t>(seconds * rate);
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    // The RIFF size counts what follows this field: 36 more header bytes and two per sample. One
    // second gives 36 + 44100 = 44136.
    Put32(out, 36 + samples * 2);
    for (char c : std::string("WAVEfmt ")) {
        out.push_back(static_cast<uint8_t>(c));
    }
    // The format block is 16 bytes long: PCM as format 1, one channel, the sample rate, bytes per
    // second, bytes per sample frame and bits per sample. Their order and widths are fixed by the
    // format.
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, 1);
    Put32(out, rate);
    Put32(out, rate * 2);
    Put16(out, 2);
    Put16(out, 16);
    for (char c : std::string("data")) {
        out.push_back(static_cast<uint8_t>(c));
    }
    Put32(out, samples * 2);
    std::uniform_int_distribution<int> noise(-500, 500);
    for (uint32_t i = 0; i < samples; ++i) {
        const double tone = 8000.0 * std::sin(static_cast<double>(i) * 440.0 * 6.283185307 / rate);
        // The tone peaks at 8000 and the noise at 500, so the sum fits 16 signed bits. The cast
        // goes through int16_t first because converting a negative double straight to an unsigned
        // type is undefined.
        Put16(out, static_cast<uint16_t>(static_cast<int16_t>(tone + noise(random))));
    }
    return out;
}

// The archive of the given entries, deflated, in order.
std::vector<uint8_t> Zip(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    // The archive takes over one reference to the target and drops it on closing. This extra one
    // keeps the buffer alive so the finished archive can be read back.
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    for (const auto& [name, bytes] : entries) {
        // The 0 leaves the bytes owned by the caller, and libzip reads them only in zip_close, so
        // the entries must stay unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    }
    std::vector<uint8_t> out;
    // Closing is what compresses the entries and writes the archive into the target, so reading
    // has to come after it.
    if (zip_close(archive) == 0 && zip_source_open(target) == 0) {
        zip_stat_t st;
        zip_stat_init(&st);
        zip_source_stat(target, &st);
        out.resize(st.size);
        zip_int64_t got = zip_source_read(target, out.data(), out.size());
        out.resize(got < 0 ? 0 : static_cast<size_t>(got));
        zip_source_close(target);
    }
    // Gives back the reference kept above.
    zip_source_free(target);
    return out;
}

// The game bundle, placed in a temporary cache folder as the entry for kKey; made once.
class BenchBundle {
public:
    // The bundle is built on the first call. The benchmarks call this ahead of their timed loops,
    // so making the pictures and the archive is not measured.
    static BenchBundle& Get() {
        static BenchBundle bundle;
        return bundle;
    }
    ~BenchBundle() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const std::string& File() const { return file_; }
    size_t Size() const { return size_; }

private:
    BenchBundle() {
        char pattern[] = "/tmp/ninelines-bench-XXXXXX";
        dir_ = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
        // A fixed seed gives the same sizes, pixels and sounds on each run, so results can be
        // compared.
        std::mt19937 random(7);
        const std::string game = "games/fruits/";
        std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
        std::string data;
        std::vector<std::string> symbols;
        for (int i = 1; i <= 9; ++i) {
            symbols.push_back("a" + std::to_string(i));
            data += symbols.back() + "\n";
        }
        data += "WILD-3\nSCATTER\nBONUS\n";
        symbols.insert(symbols.end(), {"wild", "scatter", "bonus"});
        for (const std::string& s : symbols) {
            entries.emplace_back(game + "avatar/" + s + ".png", DetailedPng(random));
        }
        for (int i = 1; i <= 3; ++i) {
            entries.emplace_back(game + "wild-" + std::to_string(i) + ".png", DetailedPng(random));
        }
        // Fills up to 100 pictures: 12 symbols and 3 wild pictures are in already, so this adds
        // frame-0 to frame-84.
        for (int i = 0; entries.size() < 100; ++i) {
            entries.emplace_back(game + "anim/frame-" + std::to_string(i) + ".png", DetailedPng(random));
        }
        for (const char* s : {"a1", "a2", "wild", "bonus"}) {
            // The length falls between 1.00 and 1.99 seconds.
            entries.emplace_back(game + "sounds/" + s + ".wav",
                                 Wav(1.0 + static_cast<double>(random() % 100) / 100.0, random));
        }
        entries.emplace_back(game + "DATA.txt", std::vector<uint8_t>(data.begin(), data.end()));
        std::vector<uint8_t> bytes = Zip(entries);
        size_ = bytes.size();

        nl::BundleCache::Instance().SetFolder(dir_);
        // The file name depends on the hash of the finished archive, so a changed archive needs a
        // new name.
        file_ = dir_ + "/" + nl::BundleCache::FileName(kKey, nl::Sha256::Hex(bytes));
        // The temporary stream closes at the end of this statement, so the whole file is written
        // before a benchmark loads it.
        std::ofstream(file_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::string dir_;
    std::string file_;
    // Size of the compressed archive, which the throughput figures are based on, not the size of
    // the decoded assets.
    size_t size_ = 0;
};

nl::ContentBundlePtr FromCache(benchmark::State& state) {
    std::shared_ptr<nl::BundleLoad> load = nl::BundleCache::Instance().Load(kKey, kUrl);
    // A load still under way counts as a failure too, since waiting for it would measure something
    // other than the cache.
    if (!load->IsDone() || !load->FromCache() || !load->Bundle()) {
        state.SkipWithError(("the bundle did not come from the cache: " + load->Error()).c_str());
        return nullptr;
    }
    return load->Bundle();
}

// What a game scene waits for: the bundle out of the cache, then the pay table's symbol list.
void BM_CachedBundleToPayTable(benchmark::State& state) {
    const BenchBundle& bench = BenchBundle::Get();
    size_t symbols = 0;
    for (auto _ : state) {
        nl::ContentBundlePtr bundle = FromCache(state);
        if (!bundle) {
            // SkipWithError only marks the run as failed; the loop has to be left by hand.
            break;
        }
        nl::PayTableLoader::Result result = nl::PayTableLoader::Load(*bundle);
        symbols = result.settingPays.size();
        benchmark::DoNotOptimize(symbols);
    }
    state.counters["symbols"] = static_cast<double>(symbols);
    state.counters["bundle_MiB"] = static_cast<double>(bench.Size()) / (1 << 20);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bench.Size()));
}
BENCHMARK(BM_CachedBundleToPayTable)->Unit(benchmark::kMillisecond);

// The same bundle with every asset loaded: the data file, every picture decoded, every sound.
void BM_CachedBundleEveryAsset(benchmark::State& state) {
    const BenchBundle& bench = BenchBundle::Get();
    size_t loaded = 0;
    for (auto _ : state) {
        nl::ContentBundlePtr bundle = FromCache(state);
        if (!bundle) {
            break;
        }
        // Assigned, not added, so the counter shows a single pass: 100 pictures, 4 sounds and the
        // data file make 105 when each loads once.
        loaded = bundle->LoadText("games/fruits/DATA.txt") ? 1 : 0;
        for (const std::string& name : bundle->AssetNames()) {
            // The length check comes first so that size() - 4 cannot wrap around on a short name.
            const bool picture = name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0;
            // Names without the .png ending are tried as sounds, and a load that gives nothing
            // adds 0.
            loaded += picture ? (bundle->LoadSprite(name) ? 1u : 0u) : (bundle->LoadSound(name) ? 1u : 0u);
        }
        benchmark::DoNotOptimize(loaded);
    }
    state.counters["assets"] = static_cast<double>(loaded);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bench.Size()));
}
BENCHMARK(BM_CachedBundleEveryAsset)->Unit(benchmark::kMillisecond);

// The floor: the same file's bytes read from disk (from the page cache after the first run).
void BM_ReadBundleFileBytes(benchmark::State& state) {
    const BenchBundle& bench = BenchBundle::Get();
    for (auto _ : state) {
        // A fresh buffer for each pass, so allocating and zeroing it is part of the measured time.
        std::vector<uint8_t> bytes(bench.Size());
        int fd = open(bench.File().c_str(), O_RDONLY | O_CLOEXEC);
        size_t done = 0;
        while (fd >= 0 && done < bytes.size()) {
            // A read may return fewer bytes than asked for, so each one continues where the last
            // stopped; 0 or an error ends the loop.
            ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        if (fd >= 0) {
            close(fd);
        }
        // Also catches a failed open, which leaves done at 0, so a partial read never passes as a
        // result.
        if (done != bytes.size()) {
            state.SkipWithError("cannot read the bundle file");
            break;
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bench.Size()));
}
BENCHMARK(BM_ReadBundleFileBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
