/*
 * Turns a variable resource into a set of descriptors, names and initial values, and queues the
 * code blocks it names. Parsing works on a set the loader does not yet know and throws on
 * malformed input, so a failed load leaves no half-filled set behind. Counts from the stream are
 * checked against the bytes that remain, or against what the descriptors can reach, before storage
 * is made for them. After parsing, the loader adopts the set and the track and handler keys are
 * queued with its slots as targets.
 */
#include "ai/code/VariableSet.h"

#include "ai/code/CodeBlock.h"
#include "ai/code/Model.h"
#include "ai/instances/Instance.h"
#include "ai/machine/IdMap.h"
#include "ai/machine/ValueTypes.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "resources/GameResourceLoader.h"
#include "resources/Requests.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace Engine::AI {
namespace {

namespace Requests = Resource::Requests;

// A forward cursor over the payload. It refers to the vector without copying it, so the vector
// must outlive the reader and stay unchanged while pointers from Take are in use.
class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

    std::uint32_t U32() {
        std::uint32_t v;
        std::memcpy(&v, Take(4), 4);
        return v;
    }
    // The length is 64 bits wide so that callers can pass a 32-bit count times its element size
    // without wrapping. A request for more than is left throws and does not move the cursor.
    const std::uint8_t* Take(std::uint64_t n) {
        if (n > Left())
            throw std::runtime_error("truncated payload");
        const std::uint8_t* at = bytes_.data() + at_;
        at_ += static_cast<std::size_t>(n);
        return at;
    }
    // Take does not let the position pass the end, so this difference cannot wrap below zero.
    std::uint64_t Left() const { return bytes_.size() - at_; }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_ = 0;
};

// How the stream stores a type's defaults: elements of `element` bytes; a pair keeps one 8-byte value
// (the last of count); some types store nothing. False for a code that is not a value type.
struct StreamForm {
    std::uint32_t element = 0;
    bool pair = false;
};
bool FormOf(std::uint16_t code, StreamForm& form) {
    switch (code) {
    case 32:
    case 33:
    case 34:
    case 38:
    case 39:
    case 40:
    case 42:
    case 43:
    case 45:
    case 46:
    case 47:
    case 48:
    case 49:
    case 52:
    case 132:
        form = {4, false};
        return true;
    case 37:
        form = {12, false};
        return true;
    case 41:
        form = {52, false};
        return true;
    case 44:
        form = {8, false};
        return true;
    case 51:
        form = {8, true};
        return true;
    case 50:
    case 124:
    case 125:
    case 126:
    case 127:
    case 128:
    case 129:
    case 130:
    case 131:
    case 133:
        form = {0, false};
        return true;
    default:
        return false;
    }
}

// The table size of a type code (0 for a code that is not a value type).
std::uint32_t SizeOfCode(std::uint16_t code) {
    // The stream's code is checked first and then mapped to the type index that the size table
    // uses. This size can differ from the element size of the stored form.
    StreamForm form;
    return FormOf(code, form) ? TypeSize(IdMapEntry(code)) : 0;
}

// The sum is formed in 64 bits, so a large offset or count cannot wrap round to a small end that
// would pass the check. Offset 16 with three values of 4 bytes ends at 28 plus the header bytes.
std::uint64_t VariableEnd(const VariableDescriptor& d) {
    return static_cast<std::uint64_t>(d.offset) + d.HeaderBytes() +
           static_cast<std::uint64_t>(SizeOfCode(d.type)) * d.Count();
}

// Values are copied one after another in descriptor order, not to each descriptor's offset. The
// position in the buffer and the one in the stream move separately, since a pair reads more than
// it keeps.
void ReadValues(Reader& in, VariableSet& set) {
    const std::uint64_t size = set.values.size();
    std::uint64_t at = 0;
    for (const VariableDescriptor& d : set.descriptors) {
        StreamForm form;
        if (!FormOf(d.type, form))
            throw std::runtime_error("unknown variable type");
        // The values must land inside the buffer both where the stream puts them and where the
        // descriptor says the variable lies.
        if (VariableEnd(d) > size)
            throw std::runtime_error("variable descriptors exceed value buffer");
        // The position does not exceed the size at this point, so the subtraction cannot wrap; the
        // same holds for the checks below.
        if (d.HeaderBytes() > size - at)
            throw std::runtime_error("variable descriptors exceed value buffer");
        std::memcpy(set.values.data() + at, in.Take(d.HeaderBytes()), d.HeaderBytes());
        at += d.HeaderBytes();
        if (form.pair) {
            // Room for one pair is enough whatever the count, because the loop writes to the same
            // 8 bytes. A count of 3 reads 24 bytes from the stream, keeps the last 8 and advances
            // the buffer by 8. A count of 0 reads nothing but still takes up 8 bytes.
            if (size - at < 8)
                throw std::runtime_error("pair variable exceeds value buffer");
            for (std::uint32_t i = 0; i < d.Count(); ++i)
                std::memcpy(set.values.data() + at, in.Take(8), 8);
            at += 8;
            continue;
        }
        // For types that store nothing this is 0: the stream and the buffer position stay where
        // they are after the header.
        const std::uint64_t bytes = static_cast<std::uint64_t>(form.element) * d.Count();
        if (bytes > size - at)
            throw std::runtime_error("variable descriptors exceed value buffer");
        std::memcpy(set.values.data() + at, in.Take(bytes), static_cast<std::size_t>(bytes));
        at += bytes;
    }
}

// The bytes of the value buffer that the descriptors can reach: their variables laid end to end, each its
// header words and the larger of what the stream stores and what the table holds of it, rounded up to 64
// bytes (room for padding). A variable at a far offset lies past it. What the stream stores must be there.
std::uint64_t ValueReach(const VariableSet& set, std::uint64_t streamLeft) {
    // Two sums are kept because a pair counts once in the buffer but count times in the stream.
    // The first bounds the buffer; the second is compared with the remaining payload inside the
    // loop, so an impossible count is refused at its own descriptor.
    std::uint64_t reach = 0;
    std::uint64_t streamedAll = 0;
    for (const VariableDescriptor& d : set.descriptors) {
        StreamForm form;
        if (!FormOf(d.type, form))
            throw std::runtime_error("unknown variable type");
        const std::uint64_t streamed = form.pair ? 8 : static_cast<std::uint64_t>(form.element) * d.Count();
        const std::uint64_t held = static_cast<std::uint64_t>(SizeOfCode(d.type)) * d.Count();
        reach += d.HeaderBytes() + std::max(streamed, held);
        streamedAll += d.HeaderBytes() + (form.pair ? 8 * static_cast<std::uint64_t>(d.Count()) : streamed);
        if (streamedAll > streamLeft)
            throw std::runtime_error("truncated payload");
    }
    // Rounds up to whole blocks of 64: 70 becomes 128, 64 stays 64, and 0 stays 0.
    return (reach + 63) / 64 * 64;
}

} // namespace

void ParseVariables(const std::vector<std::uint8_t>& bytes, VariableSet& set, VariableKeys& keys, int game) {
    // The keys are reset before the empty test, so an empty payload gives empty keys and leaves
    // the set as it was passed in.
    keys = {};
    if (bytes.empty())
        return;
    Reader in(bytes);
    const std::uint32_t header = in.U32();
    // In game 2 the top bit marks a list, and the low 31 bits count its 8-byte ranges: 0x80000002
    // is followed by two ranges in 16 bytes. Otherwise a nonzero header is itself the second
    // member of a single range whose first is 0.
    if (game == 2 && (header & 0x80000000u) != 0) {
        const std::uint32_t ranges = header & 0x7FFFFFFFu;
        // Taking the bytes before the resize makes a false count fail here, before memory is
        // reserved for it.
        const std::uint8_t* at = in.Take(static_cast<std::uint64_t>(ranges) * 8);
        set.rewindRanges.resize(ranges);
        if (ranges != 0)
            std::memcpy(set.rewindRanges.data(), at, static_cast<std::size_t>(ranges) * 8);
    } else if (header != 0) {
        set.rewindRanges.push_back({0, header});
    }

    const std::uint32_t descriptorBytes = in.U32();
    if (descriptorBytes % 12 != 0)
        throw std::runtime_error("invalid variable descriptor size");
    const std::uint32_t count = descriptorBytes / 12;
    const std::uint8_t* descriptors = in.Take(descriptorBytes);
    set.descriptors.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        VariableDescriptor& d = set.descriptors[i];
        // The 12 bytes are two 4-byte words, a 2-byte type and two single bytes. Copying field by
        // field does not depend on the alignment of the payload.
        const std::uint8_t* p = descriptors + 12 * static_cast<std::size_t>(i);
        std::memcpy(&d.offset, p, 4);
        std::memcpy(&d.countWord, p + 4, 4);
        std::memcpy(&d.type, p + 8, 2);
        d.flags = p[10];
        d.unused = p[11];
    }

    set.nameCapacity = in.U32();
    // The capacity may exceed the number of descriptors, but just one name id per descriptor
    // follows in the stream.
    if (set.nameCapacity < count)
        throw std::runtime_error("variable name allocation is too small");
    const std::uint8_t* names = in.Take(static_cast<std::uint64_t>(count) * 4);
    set.nameIds.resize(count);
    if (count != 0)
        std::memcpy(set.nameIds.data(), names, static_cast<std::size_t>(count) * 4);

    const std::uint32_t valueBytes = in.U32();
    // A buffer larger than the descriptors can reach holds nothing they describe: refused before it is
    // made (and before the instances make two more of its size).
    if (valueBytes > ValueReach(set, in.Left()))
        throw std::runtime_error("value buffer exceeds variable descriptors");
    if (valueBytes > 0) {
        // Filling with zeros gives a defined value to whatever the stream does not store, such as
        // the contents of types without stored defaults.
        set.values.assign(valueBytes, 0);
        ReadValues(in, set);
    }

    for (std::uint32_t& track : keys.tracks)
        track = in.U32();
    // The handler section may be absent: a payload that ends after the track keys is complete.
    // When it is present, it must use up the rest exactly.
    if (in.Left() != 0) {
        set.handlerCount = in.U32();
        const std::uint8_t* handlerKeys = in.Take(static_cast<std::uint64_t>(set.handlerCount) * 4);
        if (in.Left() != 0)
            throw std::runtime_error("unexpected data after variable resource");
        keys.handlers.resize(set.handlerCount);
        if (set.handlerCount != 0)
            std::memcpy(keys.handlers.data(), handlerKeys, keys.handlers.size() * 4);
        // The slots match the keys one for one, and they are sized here so that their addresses
        // stay put once requests point at them.
        set.handlers.assign(set.handlerCount, nullptr);
    }
}

void* LoadVariables(Resource::GameResourceLoader& loader, std::uint32_t identity) {
    const std::uint32_t key = Requests::CurrentKey();
    auto set = std::make_unique<VariableSet>();
    VariableKeys keys;
    // Parse errors are thrown again with the resource key in front, since the messages from
    // parsing do not say which resource failed.
    try {
        std::vector<std::uint8_t> bytes;
        if (!loader.ReadResource(identity, bytes))
            throw std::runtime_error("resource stream read failed");
        ParseVariables(bytes, *set, keys, Core::CurrentGame());
    } catch (const std::exception& error) {
        throw std::runtime_error(Log::Format("AI variables %08X: ", key) + error.what());
    }
    VariableSet* adopted = loader.Adopt(std::move(set));
    // Queuing waits until the loader owns the set, because the requests keep addresses inside it.
    for (std::size_t i = 0; i < keys.tracks.size(); ++i)
        Requests::Enqueue(keys.tracks[i], &adopted->tracks[i], LoadFunctionCode);
    for (std::size_t i = 0; i < keys.handlers.size(); ++i)
        Requests::Enqueue(keys.handlers[i], &adopted->handlers[i], LoadFunctionCode);
    return adopted;
}

// There is no use count; the models and instances in the loader's lists are searched instead. A
// caller giving up its own use must clear its pointer first, as ReleaseModel does, or the set is
// kept.
void ReleaseVariableSet(Resource::GameResourceLoader& loader, VariableSet* set) {
    if (!set || !loader.Owns(set))
        return;
    for (const auto& model : loader.Owned<Model>())
        if (model->variableSet == set)
            return;
    for (const auto& instance : loader.Owned<Instance>())
        if (instance->ownVariables == set)
            return;
    loader.Unregister(set);
    loader.Destroy(set);
}

} // namespace Engine::AI
