/*
 * Makes the bytes of the AI and script resources that tests feed to the readers. Free functions
 * write the simple layouts in one go. VariableSetWriter gathers variables and overrides through
 * chained calls and lays them out only in Build(), so most calls may come in any order before it;
 * DescriptorOffset must precede the variable it is for, and of Header and RewindRanges the later
 * call wins. ScriptResources collects finished bytes under their keys and passes them on to a
 * BigWriter or a PackWriter.
 */
#include "support/AiResources.h"

#include "archive/BlockChain.h"
#include "support/BlockChainWriter.h"
#include "support/ByteWriter.h"
#include "support/ScriptAssembler.h"

#include <cstring>
#include <stdexcept>

namespace Karnwick::Testing {
namespace {

// How far the values of a type code move the running position: a pair 8 bytes, types the stream does not
// store nothing, the others their stream bytes.
bool IsPair(std::uint16_t code) {
    return code == 51;
}
bool HasNoStreamValues(std::uint16_t code) {
    return code == 50 || (code >= 124 && code <= 131) || code == 133;
}

} // namespace

// The record count comes first, then for each record 24 fixed bytes followed by its carried bytes,
// which may differ in length from record to record.
std::vector<std::uint8_t> FunctionTableBytes(std::span<const FunctionRecord> records) {
    ByteWriter w;
    w.U32(static_cast<std::uint32_t>(records.size()));
    for (const FunctionRecord& r : records)
        w.U32(0).U32(r.id).U32(r.modelKey).U32(r.fileKey).U64(0).Bytes(r.carried);
    return w.Take();
}

std::vector<std::uint8_t> FunctionTableBytes(std::initializer_list<FunctionRecord> records) {
    // The span points into the list's own array, which lives until the call is over.
    return FunctionTableBytes(std::span<const FunctionRecord>(records.begin(), records.size()));
}

std::vector<std::uint8_t> ModelItemsBytes(const std::vector<ModelItem>& items) {
    ByteWriter w;
    for (const ModelItem& item : items) {
        // Items are 8 bytes each with nothing between them, so a tag of another length would shift
        // every item after it.
        if (item.tag.size() != 4)
            throw std::invalid_argument("an item tag has four bytes");
        w.U32(item.key).Bytes(item.tag);
    }
    return w.Take();
}

std::vector<std::uint8_t> AiResourceBytes(std::uint32_t modelKey, std::uint32_t ownKey) {
    return ByteWriter().U32(modelKey).U32(ownKey).Take();
}

VariableSetWriter& VariableSetWriter::Variable(std::uint32_t name, std::uint16_t typeCode,
                                               std::uint32_t count, std::vector<std::uint32_t> headerWords,
                                               std::vector<std::uint8_t> elements, std::uint8_t flags) {
    // The number of header words is kept in the top two bits of the count word, which can hold 3
    // at most.
    if (headerWords.size() > 3)
        throw std::invalid_argument("a variable has at most three header words");
    ByteWriter stream;
    for (std::uint32_t word : headerWords)
        stream.U32(word);
    stream.Bytes(elements);
    // A given offset serves for this one variable only. The running position goes on as if it had
    // not been given, so the variables after it keep their usual offsets.
    const std::uint32_t offset = nextOffset_.value_or(position_);
    nextOffset_.reset();
    // Three elements with one header word give the count word 0x40000003. The count itself has to
    // stay below 2^30, or it would run into those two bits.
    variables_.push_back({offset, count | static_cast<std::uint32_t>(headerWords.size()) << 30, typeCode,
                          flags, name, stream.Take()});
    // Header words always count with 4 bytes each, whatever the type. An IntArray of three values
    // moves the position by 4 + 12 = 16 bytes.
    position_ += static_cast<std::uint32_t>(4 * headerWords.size());
    if (IsPair(typeCode))
        position_ += 8;
    else if (!HasNoStreamValues(typeCode))
        position_ += static_cast<std::uint32_t>(elements.size());
    return *this;
}

VariableSetWriter& VariableSetWriter::Int(std::uint32_t name, std::int32_t value, std::uint8_t flags) {
    return Variable(name, 33, 1, {}, ByteWriter().I32(value).Take(), flags);
}

VariableSetWriter& VariableSetWriter::Float(std::uint32_t name, float value, std::uint8_t flags) {
    return Variable(name, 34, 1, {}, ByteWriter().F32(value).Take(), flags);
}

VariableSetWriter& VariableSetWriter::IntArray(std::uint32_t name, std::vector<std::int32_t> values,
                                               std::uint8_t flags) {
    ByteWriter elements;
    for (std::int32_t v : values)
        elements.I32(v);
    const auto count = static_cast<std::uint32_t>(values.size());
    // The length stands twice, in the count word and as a header word; the header word is what
    // tells an array of one value from a plain Int.
    return Variable(name, 33, count, {count}, elements.Take(), flags);
}

VariableSetWriter& VariableSetWriter::Reference(std::uint32_t name, std::uint16_t typeCode,
                                                std::uint32_t key) {
    // The key is always kept as four bytes, but for a type code such as 50 the position does not
    // move.
    return Variable(name, typeCode, 1, {}, ByteWriter().U32(key).Take());
}

VariableSetWriter& VariableSetWriter::Track(int track, std::uint32_t key) {
    // at() throws for a track that does not exist; a negative number becomes a huge index and
    // throws too.
    tracks_.at(static_cast<std::size_t>(track)) = key;
    return *this;
}

VariableSetWriter& VariableSetWriter::Handlers(std::vector<std::uint32_t> keys) {
    // An empty list still writes a count of 0, while without this call no handler section is
    // written at all.
    handlers_ = std::move(keys);
    return *this;
}

VariableSetWriter& VariableSetWriter::Header(std::uint32_t header) {
    header_ = header;
    // A header given directly stands alone, so ranges set earlier are dropped and no pairs follow
    // it.
    ranges_.clear();
    return *this;
}

VariableSetWriter&
VariableSetWriter::RewindRanges(std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges) {
    ranges_ = std::move(ranges);
    // The top bit says that ranges follow and the low bits say how many: two ranges give
    // 0x80000002. The size is taken from ranges_, as the argument has been moved from.
    header_ = 0x80000000u | static_cast<std::uint32_t>(ranges_.size());
    return *this;
}

VariableSetWriter& VariableSetWriter::DescriptorOffset(std::uint32_t offset) {
    nextOffset_ = offset;
    return *this;
}
VariableSetWriter& VariableSetWriter::DescriptorBytes(std::uint32_t bytes) {
    // Changes only the size that is declared; Build() still writes every descriptor, so the two
    // can be made to disagree.
    descriptorBytes_ = bytes;
    return *this;
}
VariableSetWriter& VariableSetWriter::NameCapacity(std::uint32_t capacity) {
    nameCapacity_ = capacity;
    return *this;
}
VariableSetWriter& VariableSetWriter::ValueBytes(std::uint32_t bytes) {
    valueBytes_ = bytes;
    return *this;
}
VariableSetWriter& VariableSetWriter::Trailing(std::vector<std::uint8_t> bytes) {
    trailing_ = std::move(bytes);
    return *this;
}

std::uint32_t VariableSetWriter::OffsetOf(std::uint32_t name) const {
    // If a name occurs twice, the first variable counts. The result is the offset as written,
    // including one set through DescriptorOffset.
    for (const Entry& v : variables_)
        if (v.name == name)
            return v.offset;
    throw std::invalid_argument("no variable of that name");
}

std::vector<std::uint8_t> VariableSetWriter::Build() const {
    ByteWriter w;
    w.U32(header_);
    for (const auto& [offset, length] : ranges_)
        w.U32(offset).U32(length);
    // A descriptor is 12 bytes long: offset 4, count word 4, type 2, flags 1 and a zero byte.
    w.U32(descriptorBytes_.value_or(static_cast<std::uint32_t>(12 * variables_.size())));
    for (const Entry& v : variables_)
        w.U32(v.offset).U32(v.countWord).U16(v.type).U8(v.flags).U8(0);
    w.U32(nameCapacity_.value_or(static_cast<std::uint32_t>(variables_.size())));
    for (const Entry& v : variables_)
        w.U32(v.name);
    const std::uint32_t valueBytes = valueBytes_.value_or(position_);
    w.U32(valueBytes);
    // With a declared size of 0 the values are left out altogether; any other size, right or
    // wrong, is followed by all of them.
    if (valueBytes > 0)
        for (const Entry& v : variables_)
            w.Bytes(v.stream);
    // Every track slot is written, set or not, so this section always has the same length.
    for (std::uint32_t key : tracks_)
        w.U32(key);
    if (handlers_) {
        w.U32(static_cast<std::uint32_t>(handlers_->size()));
        for (std::uint32_t key : *handlers_)
            w.U32(key);
    }
    w.Bytes(trailing_);
    return w.Take();
}

ScriptResources& ScriptResources::Add(std::uint32_t key, std::vector<std::uint8_t> bytes) {
    // Keys are not checked for duplicates, and the resources keep the order in which they were
    // added.
    resources_.emplace_back(key, std::move(bytes));
    return *this;
}

ScriptResources& ScriptResources::Code(std::uint32_t key, std::string_view text, std::uint32_t functionId) {
    return Add(key, Script::Ofc(text, functionId));
}

ScriptResources& ScriptResources::Table(std::uint32_t key, std::initializer_list<FunctionRecord> records) {
    return Add(key, FunctionTableBytes(records));
}

ScriptResources& ScriptResources::Variables(std::uint32_t key, const VariableSetWriter& set) {
    // The set is laid out now, so later changes to it do not reach this resource.
    return Add(key, set.Build());
}

ScriptResources& ScriptResources::Items(std::uint32_t key, const std::vector<ModelItem>& items) {
    return Add(key, ModelItemsBytes(items));
}

ScriptResources& ScriptResources::Resource(std::uint32_t key, std::uint32_t modelKey, std::uint32_t ownKey) {
    return Add(key, AiResourceBytes(modelKey, ownKey));
}

void ScriptResources::AddTo(BigWriter& big) const {
    for (const auto& [key, bytes] : resources_) {
        // Stored bytes that happen to scan as a block chain are taken for one by every read: such a
        // resource is stored as a chain of verbatim blocks, so that it reads back as written.
        if (vur::Archive::ScanBlockChain(bytes.data(), bytes.size()).valid)
            big.Entry(key, BlockChainWriter::Chain(bytes, BlockKind::Verbatim));
        else
            big.Entry(key, bytes);
    }
}

PackWriter ScriptResources::Pack() const {
    PackWriter pack;
    // Unlike in AddTo, the bytes go in as they are, with no test for a block chain.
    for (const auto& [key, bytes] : resources_)
        pack.Record(key, bytes);
    return pack;
}

} // namespace Karnwick::Testing
