// The pipeline-cache file: its name, every check of the reader, the writer's branches, and saving only
// what changed.
#include "FakeBackendFixture.h"

#include "core/Fnv1a.h"
#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/PipelineCache.h"
#include "support/PipelineCacheFiles.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <span>

using namespace Karnwick::Testing;
namespace vk = Engine::Render::Vulkan;

namespace {

using PipelineCacheTest = FakeBackendTest;

// The name depends on the adapter's properties and the folder on the working directory, so a test
// that changed either would look for a different file.
std::filesystem::path CacheFile(const FakeVulkan& kit) {
    return std::filesystem::current_path() / "cache" / "vulkan" /
           vk::PipelineCacheFileName(kit.adapters[0].properties);
}

void WriteCacheFile(const FakeVulkan& kit, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(CacheFile(kit).parent_path());
    std::ofstream(CacheFile(kit), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Each id is written as eight lower-case hex digits, so 0x10DE becomes 000010de. An empty input
// must hash to FNV-1a's starting value, which is what lets a hash be carried on piece by piece
// further down.
TEST(PipelineCacheFileTest, NameAndHash) {
    VkPhysicalDeviceProperties properties = FakeAdapter::Capable("Named").properties;
    properties.vendorID = 0x10DE;
    properties.deviceID = 0x2484;
    properties.driverVersion = 0x86A94000;
    EXPECT_EQ(vk::PipelineCacheFileName(properties),
              "pipelines-000010de-00002484-86a94000-8-a0a1a2a3a4a5a6a7a8a9aaabacadaeaf.bin");
    const std::uint8_t a[] = {'a'};
    EXPECT_EQ(Engine::Fnv1a64({}), 0xcbf29ce484222325ull);
    EXPECT_EQ(Engine::Fnv1a64(a), 0xaf63dc4c8601ec8cull);
}

// Every damaged, foreign or truncated file gives its one warning and is not used.
TEST_F(PipelineCacheTest, DamagedFilesAreIgnoredWithTheirWarning) {
    // The three warnings follow the order of the checks: the file size first, then the file's own
    // header, then the payload's hash and the Vulkan header inside it.
    const std::string size = "Vulkan: ignoring invalid pipeline cache file size";
    const std::string header = "Vulkan: ignoring incompatible or truncated pipeline cache";
    const std::string data = "Vulkan: ignoring damaged or incompatible pipeline cache data";
    const VkPhysicalDeviceProperties& adapter = kit.adapters[0].properties;
    // Bytes() takes the stated size from the payload unless a row sets payloadSize, so rows that
    // shorten the payload get past the header check and fail on the data.
    auto file = [&](auto change) {
        PipelineCacheFile f = PipelineCacheFile::For(adapter);
        change(f);
        return f.Bytes();
    };
    // Appended after the header is written, so the header still states the old length.
    auto longer = [&](std::size_t extra) {
        std::vector<std::uint8_t> bytes = PipelineCacheFile::For(adapter).Bytes();
        bytes.insert(bytes.end(), extra, 0);
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string warning;
    };
    // The file's own header takes 32 bytes, so 31 is refused by size while exactly 32 gets through
    // to the data check. Offsets into the payload follow Vulkan's header: size at 0, version at 4,
    // vendor at 8, device at 12, UUID from 16 to 31.
    const Case cases[] = {
        {"shorter than a header", std::vector<std::uint8_t>(31, 0), size},
        {"empty", {}, size},
        {"exactly a header with no payload", file([](auto& f) { f.payload.clear(); }), data},
        {"one byte longer than the header says", longer(1), header},
        {"one byte shorter", file([](auto& f) { f.payloadSize = f.payload.size() + 1; }), header},
        {"wrong magic", file([](auto& f) { f.magic = "ZRVKPC02"; }), header},
        {"another driver version", file([](auto& f) { ++f.driverVersion; }), header},
        {"a 32-bit build's file", file([](auto& f) { f.pointerSize = 4; }), header},
        {"bad hash", file([](auto& f) { ++f.payloadHash.emplace(Engine::Fnv1a64(f.payload)); }), data},
        {"payload shorter than the Vulkan header", file([](auto& f) { f.payload.resize(31); }), data},
        {"Vulkan header size", file([](auto& f) { f.payload[0] = 16; }), data},
        {"Vulkan header version", file([](auto& f) { f.payload[4] = 2; }), data},
        {"another vendor", file([](auto& f) { f.payload[8] ^= 1; }), data},
        {"another device", file([](auto& f) { f.payload[12] ^= 1; }), data},
        {"another cache UUID", file([](auto& f) { f.payload[31] ^= 1; }), data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteCacheFile(kit, c.bytes);
        EXPECT_TRUE(vk::LoadPipelineCache(CacheFile(kit), adapter).empty());
        EXPECT_EQ(TakeLines("[warn]"), std::vector<std::string>{c.warning});
    }
    // Files at the size limit are made sparse: a valid start, extended with zero bytes. A payload of
    // exactly 64 MiB is read; one byte more is refused by its size.
    PipelineCacheFile largest = PipelineCacheFile::For(adapter, 0);
    // The payload so far is the bare 32-byte Vulkan header. The loop carries its hash on over the
    // zeros that resize_file will add, in pieces of 65536 bytes, and cuts the last piece to 65504
    // because 32 bytes were already hashed.
    std::uint64_t hash = Engine::Fnv1a64(largest.payload);
    const std::vector<std::uint8_t> zeros(1 << 16, 0);
    for (std::uint64_t done = largest.payload.size(); done < vk::PipelineCacheMaxPayload;
         done += zeros.size())
        hash = Engine::Fnv1a64(
            std::span(zeros).first(std::min<std::uint64_t>(zeros.size(), vk::PipelineCacheMaxPayload - done)),
            hash);
    // Both fields are set by hand because they must describe the file after it has grown, not the
    // 32 bytes held here.
    largest.payloadSize = vk::PipelineCacheMaxPayload;
    largest.payloadHash = hash;
    WriteCacheFile(kit, largest.Bytes());
    std::filesystem::resize_file(CacheFile(kit), 32 + vk::PipelineCacheMaxPayload);
    EXPECT_EQ(vk::LoadPipelineCache(CacheFile(kit), adapter).size(), vk::PipelineCacheMaxPayload);
    EXPECT_TRUE(TakeLines("[warn]").empty());
    // The header's stated size no longer fits either, yet the warning is about the file size,
    // which shows that the size is judged first.
    std::filesystem::resize_file(CacheFile(kit), 32 + vk::PipelineCacheMaxPayload + 1);
    EXPECT_TRUE(vk::LoadPipelineCache(CacheFile(kit), adapter).empty());
    EXPECT_EQ(TakeLines("[warn]"), std::vector<std::string>{size});
    std::filesystem::remove(CacheFile(kit));
    EXPECT_TRUE(vk::LoadPipelineCache(CacheFile(kit), adapter).empty());
    EXPECT_TRUE(TakeLines("[warn]").empty()) << "a missing file is no warning";
}

TEST_F(PipelineCacheTest, ValidFileIsLoadedAndASaveWithoutChangeWritesNothing) {
    // 100 bytes after the 32-byte Vulkan header make 132. The fake driver returns the same bytes,
    // so the size and hash remembered from the file match at save time.
    const PipelineCacheFile valid = PipelineCacheFile::For(kit.adapters[0].properties, 100);
    WriteCacheFile(kit, valid.Bytes());
    kit.pipelineCacheData = valid.payload;
    ASSERT_TRUE(BringUpDeviceAndCache());
    EXPECT_EQ(kit.initialCacheSizes, std::vector<std::size_t>{132});
    const vk::PipelineCacheState& state = vk::PipelineCache();
    EXPECT_EQ(state.savedSize, 132u);
    EXPECT_EQ(state.savedHash, Engine::Fnv1a64(valid.payload));
    EXPECT_FALSE(state.cacheDirty);
    EXPECT_EQ(TakeLines("[info]").back(), "Vulkan: loaded 132 bytes of pipeline cache");

    const auto written = std::filesystem::last_write_time(CacheFile(kit));
    // An hour back, so a rewrite would show even where file times are coarse.
    std::filesystem::last_write_time(CacheFile(kit), written - std::chrono::hours(1));
    vk::MarkPipelineCacheChanged();
    EXPECT_TRUE(vk::SavePipelineCache(vk::Context()));
    EXPECT_FALSE(state.cacheDirty);
    EXPECT_EQ(std::filesystem::last_write_time(CacheFile(kit)), written - std::chrono::hours(1));
    // One call asks for the size and one for the data: the save had to fetch the data to find it
    // unchanged.
    EXPECT_EQ(kit.Calls("vkGetPipelineCacheData"), 2);
}

TEST_F(PipelineCacheTest, TwoSavesWriteOnceAndADamagedFileIsRewrittenWhole) {
    // 40 bytes get past the size check and fail on the header, so the cache starts empty while the
    // bad file still lies there to be replaced.
    WriteCacheFile(kit, std::vector<std::uint8_t>(40, 0x5A));
    kit.pipelineCacheData = PipelineCacheData(kit.adapters[0].properties, 500);
    ASSERT_TRUE(BringUpDeviceAndCache());
    EXPECT_EQ(kit.initialCacheSizes, std::vector<std::size_t>{0});
    EXPECT_TRUE(vk::SavePipelineCache(vk::Context())) << "nothing new: nothing to save";
    EXPECT_EQ(kit.Calls("vkGetPipelineCacheData"), 0);

    vk::MarkPipelineCacheChanged();
    EXPECT_TRUE(vk::SavePipelineCache(vk::Context()));
    // The mark alone does not cause a write: the second save fetches the same 532 bytes, finds
    // them already saved and leaves the file alone, hence a single saved line in the log.
    vk::MarkPipelineCacheChanged();
    EXPECT_TRUE(vk::SavePipelineCache(vk::Context()));
    const std::vector<std::string> log = TakeLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "[info] Vulkan: saved 532 bytes of pipeline cache"), 1);
    EXPECT_EQ(Lines(log, "[warn]"),
              std::vector<std::string>{"Vulkan: ignoring incompatible or truncated pipeline cache"});
    PipelineCacheFile expected;
    expected.driverVersion = kit.adapters[0].properties.driverVersion;
    expected.payload = kit.pipelineCacheData;
    const std::vector<std::uint8_t> bytes = expected.Bytes();
    EXPECT_EQ(ReadFileBytes(CacheFile(kit)), std::string(bytes.begin(), bytes.end()));
    vk::Shutdown(); // the last save finds nothing new

    // A second start reads back what the first one wrote, which shows that writer and reader agree
    // on the format.
    ASSERT_TRUE(BringUpDeviceAndCache());
    EXPECT_EQ(kit.initialCacheSizes.back(), 532u);
    EXPECT_EQ(TakeLines("[info]").back(), "Vulkan: loaded 532 bytes of pipeline cache");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(CacheFile(kit).parent_path()),
                            std::filesystem::directory_iterator{}),
              1)
        << "no temporary file stays behind";
}

TEST_F(PipelineCacheTest, DriverRejectingTheFileStartsEmpty) {
    WriteCacheFile(kit, PipelineCacheFile::For(kit.adapters[0].properties).Bytes());
    kit.rejectInitialCacheData = true;
    ASSERT_TRUE(BringUpDeviceAndCache());
    // The cache is created twice: with the file's 96 bytes, which the driver refuses, then with
    // none. savedSize stays 0, so the rejected data does not pass for data already saved.
    EXPECT_EQ(kit.initialCacheSizes, (std::vector<std::size_t>{96, 0}));
    EXPECT_EQ(vk::PipelineCache().savedSize, 0u);
    EXPECT_NE(vk::PipelineCache().pipelineCache, nullptr);
    EXPECT_EQ(TakeLines("[warn]"),
              std::vector<std::string>{"Vulkan: driver rejected saved pipeline cache (-3); rebuilding"});
}

// A failed save warns, keeps the cache marked as changed and leaves the old file alone.
TEST_F(PipelineCacheTest, FailedSavesWarnAndTryAgainLater) {
    const VkPhysicalDeviceProperties adapter = kit.adapters[0].properties;
    struct Case {
        const char* name;
        void (*spoil)(FakeVulkan&, const VkPhysicalDeviceProperties&);
        std::string warning;
    };
    // The last two arguments of Fail are the calls to let through and the calls to fail: 0, 1 hits
    // the size query and 1, 1 the data call after it. 67108865 is 64 MiB plus one byte, and byte 9
    // of the payload lies in the vendor id.
    const Case cases[] = {
        {"size query fails",
         [](FakeVulkan& k, auto&) { k.Fail("vkGetPipelineCacheData", VK_ERROR_DEVICE_LOST, 0, 1); },
         "Vulkan: cannot retrieve pipeline cache (-4, 0 bytes)"},
        {"shorter than a header", [](FakeVulkan& k, auto&) { k.pipelineCacheData.assign(31, 1); },
         "Vulkan: cannot retrieve pipeline cache (0, 31 bytes)"},
        {"above 64 MiB", [](FakeVulkan& k, auto&) { k.reportedCacheSize = vk::PipelineCacheMaxPayload + 1; },
         "Vulkan: cannot retrieve pipeline cache (0, 67108865 bytes)"},
        {"incomplete snapshot",
         [](FakeVulkan& k, auto&) { k.Fail("vkGetPipelineCacheData", VK_INCOMPLETE, 1, 1); },
         "Vulkan: incomplete pipeline cache snapshot (5)"},
        {"foreign header",
         [](FakeVulkan& k, auto& a) {
             k.pipelineCacheData = PipelineCacheData(a, 8);
             k.pipelineCacheData[9] ^= 1;
         },
         "Vulkan: driver returned an incompatible pipeline cache header"},
        {"folder cannot be made",
         [](FakeVulkan&, auto&) {
             std::filesystem::remove_all("cache");
             std::ofstream("cache") << "a file where the folder belongs";
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(BringUpDeviceAndCache());
        kit.pipelineCacheData.clear();
        c.spoil(kit, adapter);
        vk::MarkPipelineCacheChanged();
        EXPECT_FALSE(vk::SavePipelineCache(vk::Context()));
        // The mark has to survive the failure, or the save at shutdown would find nothing to do.
        EXPECT_TRUE(vk::PipelineCache().cacheDirty);
        const std::vector<std::string> warnings = TakeLines("[warn]");
        ASSERT_EQ(warnings.size(), 1u);
        // The folder row's message goes on after a fixed start, so only that start is compared.
        if (!c.warning.empty())
            EXPECT_EQ(warnings[0], c.warning);
        else
            EXPECT_EQ(warnings[0].rfind("Vulkan: cannot create pipeline cache directory: ", 0), 0u)
                << warnings[0];
        // Undoes what the rows spoiled, so that the save during Shutdown succeeds and the file
        // appears.
        kit.pipelineCacheData.clear();
        kit.reportedCacheSize.reset();
        std::filesystem::remove_all("cache");
        vk::Shutdown(); // saves what it can now
        EXPECT_TRUE(std::filesystem::exists(CacheFile(kit)));
        // Otherwise the next row would start by loading the file just saved.
        std::filesystem::remove_all("cache");
        TakeLines("[info]");
    }
}

// The mark must survive the failed write, so that the second save writes the file without being
// marked again. The folder's content must also still be there after the failure.
TEST_F(PipelineCacheTest, AFailedWriteWarnsAndTriesAgainLater) {
    ASSERT_TRUE(BringUpDeviceAndCache());
    // A folder in the file's place cannot be replaced by the written file.
    std::filesystem::create_directories(CacheFile(kit) / "kept");
    vk::MarkPipelineCacheChanged();
    EXPECT_FALSE(vk::SavePipelineCache(vk::Context()));
    EXPECT_EQ(TakeLines("[warn]"), std::vector<std::string>{"Vulkan: cannot persist pipeline cache"});
    EXPECT_TRUE(std::filesystem::is_directory(CacheFile(kit) / "kept"));
    EXPECT_TRUE(vk::PipelineCache().cacheDirty);
    std::filesystem::remove_all(CacheFile(kit));
    EXPECT_TRUE(vk::SavePipelineCache(vk::Context()));
    EXPECT_TRUE(std::filesystem::is_regular_file(CacheFile(kit)));
    // Covers both attempts: the failed write must have removed its temporary file as well.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(CacheFile(kit).parent_path()),
                            std::filesystem::directory_iterator{}),
              1)
        << "no temporary file stays behind";
}

} // namespace
