/*
 * Chooses which streamed record a full decode of a key works from. It first scans the records
 * already read, then reads on through the pack, pumping after each record, until a second match
 * turns up or nothing more can be read.
 */
#include "resources/textures/StreamedTextureRead.h"

#include "resources/textures/TextureHeader.h"

namespace Engine::Resource::Textures {
namespace {

// An unmarked header does not count, even when its type is 7.
bool IsMarkedReference(const std::vector<std::uint8_t>& bytes, std::uint32_t key) {
    TextureHeader header;
    return ParseTextureHeader(bytes, key, header) && header.marked && header.type == 7;
}

} // namespace

bool ReadStreamedTexture(StreamedRecords& records, std::uint32_t key, std::vector<std::uint8_t>& out) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < records.Count(); ++i) {
        if (records.KeyAt(i) == key)
            found.push_back(i);
    }
    if (found.size() >= 2)
        return records.PayloadAt(found[1], out);
    // The candidate's payload is taken when it is found: a record read here is the one read last.
    std::vector<std::uint8_t> candidate;
    bool haveCandidate = false;
    if (found.size() == 1) {
        haveCandidate = records.PayloadAt(found[0], candidate);
        // A marked reference is enough by itself, so the rest of the pack is not read for it here.
        if (haveCandidate && IsMarkedReference(candidate, key)) {
            out = std::move(candidate);
            return true;
        }
    }
    while (found.size() < 2 && records.CanReadMore()) {
        if (!records.ReadNext())
            break;
        // With no records this wraps around, so the next line tests Count() before using the
        // index.
        const std::size_t last = records.Count() - 1;
        if (records.Count() > 0 && records.KeyAt(last) == key) {
            found.push_back(last);
            haveCandidate = records.PayloadAt(last, candidate);
        }
        records.Pump();
    }
    if (!haveCandidate) {
        out.clear();
        return false;
    }
    out = std::move(candidate);
    return true;
}

} // namespace Engine::Resource::Textures
