/*
 * Lets the texture and palette code read through a GameResourceLoader. The free functions and
 * GameResourceLoader::LoadTexture each wrap the loader in a short-lived LoaderResourceReader and
 * call the function that takes a reader. Full-mode texture reads walk the loader's streamed
 * records, while other reads go through ReadResource, which reads from the streaming pack up to a
 * stop key or, with no pack streaming, directly by key. The adapters hold a plain reference, so
 * the loader must outlive them.
 */
#include "resources/textures/LoaderTextures.h"

#include "core/LoadHooks.h"
#include "resources/GameResourceLoader.h"
#include "resources/textures/Palettes.h"
#include "resources/textures/StreamedTextureRead.h"
#include "resources/textures/TextureDecoder.h"

namespace Engine::Resource::Textures {
namespace {

// The loader's streamed records of the current load, as the streamed texture read walks them.
class LoaderStreamedRecords final : public StreamedRecords {
public:
    explicit LoaderStreamedRecords(GameResourceLoader& loader) : loader_(loader) {}
    // Count and KeyAt ask the loader on each call and keep no copy, so a walk can go on after
    // ReadNext.
    std::size_t Count() const override { return loader_.StreamedRecords().size(); }
    std::uint32_t KeyAt(std::size_t index) const override { return loader_.StreamedRecords()[index].key; }
    bool PayloadAt(std::size_t index, std::vector<std::uint8_t>& out) override {
        return loader_.ReadStreamedPayload(index, out);
    }
    bool CanReadMore() const override { return loader_.IsStreaming() && !loader_.IsExhausted(); }
    bool ReadNext() override { return loader_.ReadNextPackRecord(); }
    void Pump() override { Core::LoadingScreen::CallPumpHook(); }

private:
    GameResourceLoader& loader_;
};

// Restores the loader's stop key even when the read throws.
class StopKeyScope {
public:
    StopKeyScope(GameResourceLoader& loader, std::uint32_t key) : loader_(loader) {
        loader_.SetStopFlag(false);
        loader_.SetStopKey(static_cast<std::int32_t>(key));
    }
    // Sets -1 rather than the previous key, so these scopes must not be nested on one loader.
    ~StopKeyScope() { loader_.SetStopKey(-1); }
    StopKeyScope(const StopKeyScope&) = delete;
    StopKeyScope& operator=(const StopKeyScope&) = delete;

private:
    GameResourceLoader& loader_;
};

} // namespace

bool LoaderResourceReader::ReadTexture(std::uint32_t key, DecodeMode mode, std::vector<std::uint8_t>& out) {
    if (mode == DecodeMode::Full) {
        LoaderStreamedRecords records(loader_);
        return ReadStreamedTexture(records, key, out);
    }
    return ReadResource(key, out);
}

bool LoaderResourceReader::ReadResource(std::uint32_t key, std::vector<std::uint8_t>& out) {
    if (loader_.IsStreaming()) {
        // The scope must stay a named local: it holds the key until ReadStreamed has returned.
        StopKeyScope scope(loader_, key);
        return loader_.ReadStreamed(out);
    }
    return loader_.ReadKey(key, out);
}

void DecodeTextureResource(GameResourceLoader& loader, std::uint32_t key, DecodeMode mode) {
    LoaderResourceReader reader(loader);
    // The reader argument selects the other overload, so this is not recursion.
    DecodeTextureResource(reader, key, mode);
}

bool LoadPalette(GameResourceLoader& loader, std::uint32_t key) {
    LoaderResourceReader reader(loader);
    return LoadPalette(reader, key);
}

bool ApplyPalette(GameResourceLoader& loader, Texture& record) {
    LoaderResourceReader reader(loader);
    return ApplyPalette(reader, record);
}

} // namespace Engine::Resource::Textures

namespace Engine::Resource {

bool GameResourceLoader::LoadTexture(std::uint32_t key) {
    Textures::LoaderResourceReader reader(*this);
    return Textures::LoadTextureSlot(reader, key);
}

} // namespace Engine::Resource
