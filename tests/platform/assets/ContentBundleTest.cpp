/*
 * Tests ContentBundle by building zip archives in memory, opening them, and checking either the
 * error text or the assets that load. Well-formed archives come from ZipBuilder; those whose
 * headers must lie or overlap are put together from raw records. OpenError expects a refusal and
 * hands back its message, while MustOpen expects a bundle. Some rules show at opening (limits,
 * names, duplicates) and others at loading (checksum, real size, decompression budget), where
 * DecompressedBytes tells how much inflating took place. The bomb tests share one cached deflate
 * stream, so they must treat it as read-only.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/assets/ContentBundle.h"
#include "platform/assets/ZipFixture.h"
#include "platform/base/Picture.h"

namespace nl {

namespace {

using test::Bytes;
using test::TinyWav;
using test::ZipBuilder;
using test::ZipMethod;
namespace raw = test::raw;

constexpr uint64_t kMiB = 1ull << 20;

// The pixel at (0, 0) is set to a known colour so the sprite test can read it back after a round
// trip through the archive.
std::vector<uint8_t> PngBytes(int width, int height) {
    Picture picture(width, height);
    picture.SetPixel(0, 0, 0xFF0000FF);
    return picture.EncodePng();
}

// 100 MB of zeros deflated to about 100 KB; made once, it is the costly part of the bomb tests.
const test::DeflatedData& HundredMegabytesOfZeros() {
    // A function-local static, so the stream is built on first use and a run that filters out the
    // bomb tests does not pay for it.
    static const test::DeflatedData zeros = test::DeflateZeros(100 * kMiB);
    return zeros;
}

// The bytes are taken by value and moved on, so a caller's named vector is copied and can be
// opened again. An archive that opens against expectation is a non-fatal failure, and the caller
// still gets whatever error text there was.
std::string OpenError(std::vector<uint8_t> bytes, const BundleLimits& limits = {}) {
    std::string error;
    ContentBundlePtr bundle = ContentBundle::Open(std::move(bytes), &error, limits);
    EXPECT_EQ(bundle, nullptr);
    return error;
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void. The result can
// therefore be null after a failure, so callers that go on to use the bundle assert on it
// themselves.
ContentBundlePtr MustOpen(std::vector<uint8_t> bytes, const BundleLimits& limits = {}) {
    std::string error;
    ContentBundlePtr bundle = ContentBundle::Open(std::move(bytes), &error, limits);
    EXPECT_NE(bundle, nullptr) << error;
    return bundle;
}

TEST(ContentBundleTest, AssetNamesAreLowerCaseInArchiveOrderWithoutFolders) {
    ContentBundlePtr bundle = MustOpen(ZipBuilder()
                                           .Add("DATA.txt", "x")
                                           .AddDirectory("Game/")
                                           .Add("Game/Wild-1.PNG", "y", ZipMethod::Store)
                                           .Add("game/ätsch/b.wav", "z")
                                           .Add("a.txt", "")
                                           .Build());
    ASSERT_NE(bundle, nullptr);
    // Four names for five entries: the folder entry "Game/" is left out, and the rest keep the
    // order they were added in, not a sorted one.
    EXPECT_EQ(bundle->AssetNames(),
              (std::vector<std::string>{"data.txt", "game/wild-1.png", "game/ätsch/b.wav", "a.txt"}));
    EXPECT_TRUE(bundle->Contains("data.TXT"));
    EXPECT_TRUE(bundle->Contains("GAME/WILD-1.png"));
    // The folder exists in the archive but is no asset, and "data" shows that a name has to match
    // with its extension.
    EXPECT_FALSE(bundle->Contains("game/"));
    EXPECT_FALSE(bundle->Contains("data"));
}

TEST(ContentBundleTest, TextLoadsIgnoringCaseWithoutAByteOrderMark) {
    // The literal is split after the byte order mark because a hex escape takes in as many hex
    // digits as follow: "\xBF1" would be read as one escape too large for a char.
    const std::string data =
        "\xEF\xBB\xBF"
        "1;wild;5\n2;scatter;3\n";
    // Stored and deflated entries take different routes to their bytes, so each expectation runs
    // for both.
    for (ZipMethod method : {ZipMethod::Store, ZipMethod::Deflate}) {
        ContentBundlePtr bundle =
            MustOpen(ZipBuilder().Add("Game/DATA.txt", data, method).Add("empty.txt", "", method).Build());
        ASSERT_NE(bundle, nullptr);
        EXPECT_EQ(bundle->LoadText("game/data.TXT"), "1;wild;5\n2;scatter;3\n");
        EXPECT_EQ(bundle->LoadBytes("GAME/data.txt"), Bytes(data)) << "bytes are given as stored";
        // An empty entry gives an empty string, which callers can tell apart from the nullopt of a
        // missing one.
        EXPECT_EQ(bundle->LoadText("empty.txt"), "");
        EXPECT_EQ(bundle->LoadText("data.txt"), std::nullopt) << "folders are part of the name";
        EXPECT_EQ(bundle->LoadBytes("missing"), std::nullopt);
    }
}

TEST(ContentBundleTest, ArchivesOverACapOrWithAForbiddenEntryDoNotOpen) {
    // One refused archive per row. The archive is a function, so each is built inside the loop
    // just before it is opened, and limits of {} stand for the default BundleLimits.
    struct Case {
        std::string what;
        std::function<std::vector<uint8_t>()> archive;
        BundleLimits limits;
        std::string error;  // part of the expected error text
    };
    BundleLimits threeEntries;
    // Folder entries count towards this cap: a, b, c/ and c/d make 4 entries against a limit of 3,
    // though just three of them are files.
    threeEntries.maxEntries = 3;
    BundleLimits oneMegabyte;
    // The entry in this case holds 3 * kMiB / 2 = 1572864 bytes, which the message gives as 1.5
    // MB. It is stored, so its compression ratio cannot be what gets it refused.
    oneMegabyte.maxEntrySize = kMiB;
    BundleLimits hundredKilobytesInAll;
    // 100 << 10 is 102400 bytes. Entries a and b add up to 81920 and fit; c takes the sum to
    // 122880, so the error must name c and not an earlier entry.
    hundredKilobytesInAll.maxTotalSize = 100 << 10;
    const std::vector<Case> cases = {
        {"too many entries",
         [] { return ZipBuilder().Add("a", "1").Add("b", "2").AddDirectory("c/").Add("c/d", "3").Build(); },
         threeEntries, "4 entries (limit 3)"},
        {"entry too large",
         [] { return ZipBuilder().AddZeros("Big.bin", 3 * kMiB / 2, ZipMethod::Store).Build(); }, oneMegabyte,
         "entry 'Big.bin' is too large (1.5 MB, limit 1 MB)"},
        {"ratio too high",
         [] { return ZipBuilder().Add("a", "1").AddZeros("zeros.bin", kMiB).Build(); },
         {},
         "entry 'zeros.bin' compresses too well"},
        {"total too large",
         [] {
             // Stored, so the zeros keep a ratio of 1:1 and the total is the limit that trips.
             return ZipBuilder()
                 .AddZeros("a", 40 << 10, ZipMethod::Store)
                 .AddZeros("b", 40 << 10, ZipMethod::Store)
                 .AddZeros("c", 40 << 10, ZipMethod::Store)
                 .Build();
         },
         hundredKilobytesInAll, "entry 'c' brings the archive's total past 100 KB"},
        {"encrypted",
         [] { return ZipBuilder().Add("a", "1").AddEncrypted("secret.txt", "text", "pw").Build(); },
         {},
         "entry 'secret.txt' is encrypted"},
        {"bzip2",
         [] { return ZipBuilder().Add("b.txt", "text", ZipMethod::Bzip2).Build(); },
         {},
         "entry 'b.txt' uses compression method 12"},
        {"traditional encryption flag",
         [] {
             // The data stays plain text and just the flag bit is set, so the refusal has to come
             // from the header without trying to read the entry.
             raw::Entry e = raw::Stored("locked.txt", "text");
             e.record.flags = raw::kFlagEncrypted;
             return raw::Archive({e});
         },
         {},
         "entry 'locked.txt' is encrypted"},
        {"stored with two sizes",
         [] {
             // The compressed size stays 4 while the size says 400. A stored entry is copied as it
             // is, so the two can never rightly differ.
             raw::Entry e = raw::Stored("odd.txt", "text");
             e.record.size = 400;
             return raw::Archive({e});
         },
         {},
         "entry 'odd.txt' is stored but declares two different sizes"},
        {"names equal but for case",
         [] { return ZipBuilder().Add("Game/A.png", "1").Add("game/a.PNG", "2").Build(); },
         {},
         "entry 'game/a.PNG' has the same name as entry 'Game/A.png'"},
        {"names equal",
         [] {
             // Built from raw records because libzip's zip_file_add refuses a name that is already
             // in the archive unless told to overwrite it.
             return raw::Archive({raw::Stored("a.txt", "1"), raw::Stored("a.txt", "2")});
         },
         {},
         "same name"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> archive = c.archive();
        // Build gives back an empty vector when libzip fails. That would be refused as well, but
        // for a reason that has nothing to do with the case.
        ASSERT_FALSE(archive.empty()) << c.what;
        // The second OpenError runs just when the check fails, since gtest evaluates streamed
        // operands only then.
        EXPECT_NE(OpenError(archive, c.limits).find(c.error), std::string::npos)
            << c.what << ": " << OpenError(archive, c.limits);
    }
}

TEST(ContentBundleTest, EntryNamesMustBeStrictRelativePaths) {
    // Covers parent and current-folder segments, backslashes, drive and root prefixes, empty
    // segments, control characters and bad UTF-8. "\xC0\xAF" is an overlong encoding of "/", and
    // "\xC2\x85" is the control character U+0085 in valid UTF-8. Two literals are split so that
    // the "b" is not taken as a further hex digit.
    const std::vector<std::string> refused = {
        "../x",
        "a/../b",
        "a/..",
        "..",
        "a\\b",
        "c:x",
        "/abs",
        "/",
        "a\x01"
        "b",
        "a\tb",
        "a\x7f",
        "a//b",
        "./a",
        "a/./b",
        "\xFF.png",
        "\xC0\xAF",
        "a\xC2\x85"
        "b",
        "../",
        "a/../",
    };
    // The refused name comes second, after a good one, so a check that looked at the first entry
    // alone would fail here.
    for (const std::string& name : refused) {
        // Hand-written, so no writer gets to tidy the name.
        std::string error = OpenError(raw::Archive({raw::Stored("ok.txt", "1"), raw::Stored(name, "2")}));
        // Matches the wording these refusals share, not the exact reason; the empty name below has
        // a message of its own.
        EXPECT_NE(error.find("has a name with"), std::string::npos) << "'" << name << "': " << error;
    }
    EXPECT_NE(OpenError(raw::Archive({raw::Stored("", "x")})).find("empty name"), std::string::npos);
    // Control characters are escaped, so a hostile name cannot rewrite the log line.
    EXPECT_NE(OpenError(raw::Archive({raw::Stored("a\x1b[2Jb", "x")})).find("'a\\x1b[2Jb'"),
              std::string::npos);
    // A byte that is not valid UTF-8 is escaped the same way, with lower-case hex digits.
    EXPECT_NE(OpenError(raw::Archive({raw::Stored("\xFFx", "x")})).find("'\\xffx'"), std::string::npos);

    // Near misses of the refused list: a leading dot that is not a "." segment, spaces, multi-byte
    // UTF-8, and a trailing slash on an otherwise plain path.
    const std::vector<std::string> accepted = {"data.txt",        ".hidden",        "game/a3.png",
                                               "a b/c-d_e.f.png", "äöü/日本/🎰.png", "x/y/z/"};
    for (const std::string& name : accepted) {
        EXPECT_NE(MustOpen(raw::Archive({raw::Stored(name, "1")})), nullptr) << name;
    }
}

// The other side of the "ratio too high" case, where 1 MB of zeros is refused under the same
// default limits. At 200:1 these 61440 bytes would need about 307 compressed bytes, and a run of
// one character takes far fewer.
TEST(ContentBundleTest, SmallEntriesMayCompressBetterThanTheRatioCap) {
    // 60 KB of blanks deflates far past 200:1, yet is ordinary content.
    ContentBundlePtr bundle = MustOpen(ZipBuilder().Add("blank.txt", std::string(60 << 10, ' ')).Build());
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->LoadText("blank.txt"), std::string(60 << 10, ' '));
}

TEST(ContentBundleTest, BytesThatAreNotAWholeArchiveDoNotOpen) {
    std::vector<uint8_t> good =
        ZipBuilder().Add("a.txt", "alpha").Add("b.txt", std::string(3000, 'b')).Build();
    // Shows that the uncut archive opens, so the failures below come from the cuts and not from
    // the fixture.
    ASSERT_NE(MustOpen(good), nullptr);
    // The end record is 22 bytes when it has no comment, so size - 1 damages it and size - 22
    // removes it whole. 30 is the fixed part of the first local header, without its name, 4 is
    // just its signature, and 0 is no data at all.
    const std::vector<size_t> cuts = {good.size() - 1, good.size() - 22, good.size() / 2, 30, 4, 0};
    for (size_t cut : cuts) {
        std::string error = OpenError({good.begin(), good.begin() + static_cast<long>(cut)});
        EXPECT_FALSE(error.empty()) << "cut at " << cut;
    }
    EXPECT_EQ(OpenError(Bytes("just some text, long enough to be read as an archive")), "not a zip archive");
    EXPECT_EQ(OpenError(PngBytes(2, 2)), "not a zip archive");
    // The end record moved: the central directory no longer points at the entries.
    std::vector<uint8_t> shifted(good);
    // Seven zeros go inside the first local header, past its signature, so the data still starts
    // like a zip. Everything after them moves by 7 while the offsets in the directory and end
    // record keep their old values.
    shifted.insert(shifted.begin() + 10, 7, 0);
    EXPECT_FALSE(OpenError(shifted).empty());
}

TEST(ContentBundleTest, AnEmptyArchiveOpensWithNoAssets) {
    // With no entries the archive is just the 22-byte end record. That is a valid zip, so the
    // result is a bundle without names, not null.
    ContentBundlePtr bundle = MustOpen(raw::Archive({}));
    ASSERT_NE(bundle, nullptr);
    EXPECT_TRUE(bundle->AssetNames().empty());
}

TEST(ContentBundleTest, ClassicZipBombIsRefusedOrStoppedBeforeInflating) {
    const test::DeflatedData& zeros = HundredMegabytesOfZeros();
    ASSERT_EQ(zeros.size, 100 * kMiB);
    // The fields are name, method, flags, CRC, compressed size and size. They are all true here,
    // so the refusal rests on the size and not on a header that disagrees with its data.
    raw::Entry bomb{{"bomb.bin", raw::kDeflate, 0, zeros.crc, static_cast<uint32_t>(zeros.data.size()),
                     static_cast<uint32_t>(zeros.size)},
                    zeros.data};
    std::vector<uint8_t> archive = raw::Archive({raw::Stored("data.txt", "ok"), bomb});
    EXPECT_NE(OpenError(archive).find("entry 'bomb.bin' is too large (100 MB, limit 64 MB)"),
              std::string::npos);

    // Raises each cap that would refuse the archive at opening, so the 8 MB budget is what remains
    // to stop the 100 MB entry at loading. The ratio is near 1000:1, well under 1e6.
    BundleLimits lax;
    lax.maxEntrySize = lax.maxTotalSize = 200 * kMiB;
    lax.maxCompressionRatio = 1e6;
    lax.maxDecompressedBudget = 8 * kMiB;
    ContentBundlePtr bundle = MustOpen(archive, lax);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->LoadBytes("bomb.bin"), std::nullopt);
    EXPECT_EQ(bundle->DecompressedBytes(), 0u) << "a declared size over the budget is not even started";
    EXPECT_EQ(bundle->LoadText("data.txt"), "ok") << "entries that fit the budget still load";
}

TEST(ContentBundleTest, AnEntryThatInflatesPastItsDeclaredSizeIsCutOff) {
    const test::DeflatedData& zeros = HundredMegabytesOfZeros();
    // Declares 1000 bytes for a stream that inflates to 100 MB. Since the compressed size is
    // larger than the declared one, the ratio looks harmless and the archive opens under default
    // limits.
    raw::Entry liar{{"liar.bin", raw::kDeflate, 0, 0, static_cast<uint32_t>(zeros.data.size()), 1000},
                    zeros.data};
    ContentBundlePtr bundle = MustOpen(raw::Archive({liar, raw::Stored("data.txt", "ok")}));
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->LoadBytes("liar.bin"), std::nullopt);
    // One byte past the declared 1000 is enough to prove the header wrong, so inflating ends there
    // and those 1001 bytes are counted.
    EXPECT_EQ(bundle->DecompressedBytes(), 1001u);
    EXPECT_EQ(bundle->LoadBytes("liar.bin"), std::nullopt);
    EXPECT_EQ(bundle->DecompressedBytes(), 1001u) << "a broken entry is not inflated again";
    EXPECT_EQ(bundle->LoadText("data.txt"), "ok");
}

TEST(ContentBundleTest, CorruptEntriesFailToLoadAndTheOthersStillLoad) {
    std::vector<uint8_t> text = Bytes(std::string(5000, 'q') + "tail");
    test::DeflatedData small = test::DeflateZeros(4000);
    struct Case {
        std::string what;
        raw::Entry entry;
    };
    raw::Entry badCrc = raw::Stored("bad.bin", "some stored text");
    // Flipping a single bit makes the checksum wrong while the sizes and data stay right.
    badCrc.record.crc ^= 1;
    // The stream gives 4000 zeros while the header claims 4100, with the CRC of 4100 zeros. A
    // reader that inflated into a zero-filled buffer would find the checksum correct, so the
    // length has to be compared too.
    raw::Entry shortStream{{"bad.bin", raw::kDeflate, 0, test::Crc32OfZeros(4100),
                            static_cast<uint32_t>(small.data.size()), 4100},
                           small.data};
    // The low three bits of 0xFF announce a final block of the reserved type 3, so this is invalid
    // deflate from its first byte.
    raw::Entry garbage{{"bad.bin", raw::kDeflate, 0, 0, 16, 64}, std::vector<uint8_t>(16, 0xFF)};
    const std::vector<Case> cases = {
        {"checksum", badCrc}, {"inflates short", shortStream}, {"not deflate", garbage}};
    for (const Case& c : cases) {
        // The archive must open despite the bad entry: damage in the data shows when that entry is
        // loaded, not before.
        ContentBundlePtr bundle = MustOpen(raw::Archive({c.entry, raw::Stored("good.txt", "fine")}));
        ASSERT_NE(bundle, nullptr) << c.what;
        EXPECT_EQ(bundle->LoadBytes("bad.bin"), std::nullopt) << c.what;
        EXPECT_EQ(bundle->LoadSprite("bad.bin"), nullptr) << c.what;
        EXPECT_EQ(bundle->LoadText("good.txt"), "fine") << c.what;
    }
}

// Every central-directory record points at the same local entry: the overlap a plain reader of
// the central directory would inflate N times.
std::vector<uint8_t> SharedLocalEntryArchive(int count, bool sameNames) {
    raw::Entry shared = raw::Stored("a.txt", "shared data");
    std::vector<uint8_t> out = raw::LocalHeader(shared.record);
    raw::PutBytes(out, shared.data);
    auto centralOffset = static_cast<uint32_t>(out.size());
    for (int i = 0; i < count; ++i) {
        raw::Record r = shared.record;
        // Record 0 keeps the name of the local header. With sameNames false the others become
        // a1.txt, a2.txt and so on, which no longer match the header they point at.
        if (!sameNames && i > 0) {
            r.name = "a" + std::to_string(i) + ".txt";
        }
        // Offset 0 is the single local header at the start of the buffer.
        raw::AppendCentralHeader(out, r, 0);
    }
    raw::AppendEnd(out, static_cast<uint16_t>(count), static_cast<uint32_t>(out.size()) - centralOffset,
                   centralOffset);
    return out;
}

TEST(ContentBundleTest, CentralRecordsSharingOneLocalEntryAreRefused) {
    for (bool sameNames : {true, false}) {
        // Asks for some refusal without fixing the reason, as repeated names and mismatched names
        // may fall to different checks.
        EXPECT_FALSE(OpenError(SharedLocalEntryArchive(50, sameNames)).empty()) << sameNames;
    }
}

TEST(ContentBundleTest, TheBudgetStopsAnOverlappingEntriesBomb) {
    const int count = 40;
    test::DeflatedData kernel = test::DeflateZeros(256 << 10);
    std::vector<uint8_t> archive = test::QuotedOverlapBomb(count, kernel, "f", ".bin");
    EXPECT_NE(OpenError(archive).find("compresses too well"), std::string::npos);

    // With the ratio cap out of the way only the budget stands between the archive and
    // 10 MB of output from a few kilobytes.
    BundleLimits lax;
    lax.maxCompressionRatio = 1e6;
    // Each entry inflates to 256 KB of zeros plus the local headers it quotes. Eight times 256 KB
    // is already the full 2 MB, so the headers push the eighth entry over and seven fit. What is
    // left then, about 247 KB, is too little for any later entry.
    lax.maxDecompressedBudget = 2 * kMiB;
    ContentBundlePtr bundle = MustOpen(archive, lax);
    ASSERT_NE(bundle, nullptr);

    std::optional<std::vector<uint8_t>> first = bundle->LoadBytes("f0.bin");
    ASSERT_TRUE(first.has_value()) << "the overlap is real: entry 0 inflates the shared kernel";
    ASSERT_GT(first->size(), kernel.size);
    // Entry 0's output opens with entry 1's local header, whose fixed part is 30 bytes, so the six
    // characters of the name follow at 30 to 35.
    EXPECT_EQ(std::string(first->begin() + 30, first->begin() + 36), "f1.bin") << "entry 1's header, quoted";
    auto kernelSize = static_cast<long>(kernel.size);
    // The output ends in the shared kernel, so the last 256 KB have to be zeros throughout.
    EXPECT_EQ(std::count(first->end() - kernelSize, first->end(), 0), kernelSize);

    testing::internal::CaptureStderr();
    // Starts at 1 for entry 0, which was loaded above.
    int loaded = 1;
    bool stopped = false;
    for (int i = 1; i < count; ++i) {
        bool ok = bundle->LoadBytes("f" + std::to_string(i) + ".bin").has_value();
        // Once one load has failed, a later success would mean that the budget had let more output
        // through.
        EXPECT_FALSE(stopped && ok) << "entry " << i << " loaded after the budget was spent";
        stopped = stopped || !ok;
        loaded += ok ? 1 : 0;
    }
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(stopped);
    EXPECT_GE(loaded, 7);
    EXPECT_LE(bundle->DecompressedBytes(), lax.maxDecompressedBudget);
    EXPECT_NE(log.find("budget"), std::string::npos);
    // The same first and last position means a single mention. The check before it is needed
    // because both searches also agree when the word is absent.
    EXPECT_EQ(log.find("budget"), log.rfind("budget")) << "said once: " << log;
}

TEST(ContentBundleTest, SpritesAndSoundsLoadByKindAndAreCached) {
    ContentBundlePtr bundle = MustOpen(ZipBuilder()
                                           .Add("Game/A3.png", PngBytes(4, 2), ZipMethod::Store)
                                           .Add("game/wild.sprite.png", PngBytes(1, 1))
                                           .Add("Sound/Spin.WAV", TinyWav())
                                           .Add("data.txt", "not a picture")
                                           .Build());
    ASSERT_NE(bundle, nullptr);

    SpritePtr sprite = bundle->LoadSprite("game/a3.PNG");
    ASSERT_NE(sprite, nullptr);
    // The name is taken from the archive's own spelling, not from the lower-case request, with
    // folder and extension removed. The dotted name below shows that just the last extension goes.
    EXPECT_EQ(sprite->name, "A3");
    ASSERT_NE(sprite->picture, nullptr);
    EXPECT_EQ(sprite->picture->width, 4);
    EXPECT_EQ(sprite->picture->height, 2);
    EXPECT_EQ(sprite->picture->PixelAt(0, 0), 0xFF0000FFu);
    // Compares pointers: another spelling of the name must give the same cached object, not an
    // equal copy.
    EXPECT_EQ(bundle->LoadSprite("GAME/A3.png"), sprite);
    SpritePtr dotted = bundle->LoadSprite("game/wild.sprite.png");
    ASSERT_NE(dotted, nullptr);
    EXPECT_EQ(dotted->name, "wild.sprite");

    AudioClipPtr clip = bundle->LoadSound("sound/spin.wav");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->name, "Spin");
    EXPECT_EQ(bundle->LoadSound("SOUND/SPIN.WAV"), clip);

    // Wrong kind or absent: nothing, and asking again does not inflate the entry again.
    EXPECT_EQ(bundle->LoadSprite("data.txt"), nullptr);
    EXPECT_EQ(bundle->LoadSound("game/a3.png"), nullptr);
    // Read after the first failed attempts, so any growth from here on would come from the
    // repeated ones.
    uint64_t spent = bundle->DecompressedBytes();
    EXPECT_EQ(bundle->LoadSprite("data.txt"), nullptr);
    EXPECT_EQ(bundle->LoadSound("game/a3.png"), nullptr);
    EXPECT_EQ(bundle->DecompressedBytes(), spent);
    EXPECT_EQ(bundle->LoadSprite("sound/spin.wav"), nullptr);
    EXPECT_EQ(bundle->LoadSprite("missing.png"), nullptr);
    EXPECT_EQ(bundle->LoadSound("missing.wav"), nullptr);
    // A failed load as a sprite must not mark the entry as broken for other kinds.
    EXPECT_EQ(bundle->LoadText("data.txt"), "not a picture");
}

TEST(ContentBundleTest, UnloadDropsEverythingLoadedAndTheArchive) {
    ContentBundlePtr bundle = MustOpen(ZipBuilder()
                                           .Add("a3.png", PngBytes(2, 2))
                                           .Add("spin.wav", TinyWav())
                                           .Add("data.txt", "text")
                                           .Build());
    ASSERT_NE(bundle, nullptr);
    SpritePtr sprite = bundle->LoadSprite("a3.png");
    AudioClipPtr clip = bundle->LoadSound("spin.wav");
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(clip, nullptr);
    // Weak pointers watch the objects without owning them, so they can show later whether the
    // bundle still holds a reference.
    std::weak_ptr<Sprite> weakSprite = sprite;
    std::weak_ptr<AudioClip> weakClip = clip;

    bundle->Unload();
    EXPECT_TRUE(bundle->IsUnloaded());
    EXPECT_TRUE(bundle->AssetNames().empty());
    EXPECT_FALSE(bundle->Contains("data.txt"));
    EXPECT_EQ(bundle->LoadSprite("a3.png"), nullptr);
    EXPECT_EQ(bundle->LoadSound("spin.wav"), nullptr);
    EXPECT_EQ(bundle->LoadText("data.txt"), std::nullopt);
    EXPECT_EQ(bundle->LoadBytes("data.txt"), std::nullopt);

    // What a caller still holds stays whole; the bundle itself keeps nothing.
    EXPECT_EQ(sprite->picture->width, 2);
    // The test's own references have to go first. If the objects then expire, the bundle's cache
    // held no others after Unload.
    sprite.reset();
    clip.reset();
    EXPECT_TRUE(weakSprite.expired());
    EXPECT_TRUE(weakClip.expired());
    bundle->Unload();  // twice is harmless
    EXPECT_TRUE(bundle->IsUnloaded());
}

}  // namespace

}  // namespace nl
