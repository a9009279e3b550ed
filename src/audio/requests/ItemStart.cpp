// Starting the items of an event graph: the node tree of a request, and a playback input for every item
// that sounds.
#include "audio/playback/Aliases.h"
#include "audio/requests/ItemFields.h"
#include "audio/requests/Scheduler.h"
#include "audio/requests/VoiceParameters.h"
#include "core/LittleEndian.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Engine::Audio::Requests {
namespace {

using Vusk::ItemKind;

// Bounds the recursion of StartItem, whose path holds the items from the root down to the current
// one.
constexpr std::size_t DeepestPath = 128;
constexpr std::uint64_t MostLayeredChildren = 16;

bool IsKind(const Vusk::Item& item, ItemKind kind) {
    return item.kind == static_cast<std::uint32_t>(kind);
}

// Pops the path entry a start pushed, on every return.
struct PathEntry {
    std::vector<std::uint64_t>& path;
    ~PathEntry() { path.pop_back(); }
};

// Whether count entries of the size fit at the offset of the bank's table data.
bool TableFits(const Assets::Bank& bank, std::int64_t offset, std::int64_t count, std::int64_t entryBytes) {
    // Negative values have to go before the casts to unsigned below, where they would turn into
    // huge numbers. With offset 16, three entries and 8 bytes per entry, the payload must hold at
    // least 40 bytes.
    if (offset < 0 || count < 0 || !bank.residentPayload)
        return false;
    return static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(count * entryBytes) <=
           bank.residentPayload->size();
}

// Bit and parameter indexes must lie in 0 to 31, and a curve needs two points or more with x never
// falling. Equal neighbouring x values pass, and so does an entry without curves.
bool ValidCurves(const Vusk::ChildEntry& entry) {
    if (entry.hasMuteBit && entry.muteBit > 31)
        return false;
    for (const Vusk::Curve& curve : entry.curves) {
        if (curve.layerValueIndex > 31 || curve.points.size() < 2)
            return false;
        for (std::size_t i = 1; i < curve.points.size(); ++i)
            if (curve.points[i].x < curve.points[i - 1].x)
                return false;
    }
    return true;
}

} // namespace

// The pointer leads into the bank's event list, so it must not outlive the bank. Null stands for a
// request without an event, without a bank or with an index out of range; Priority then falls back
// to 0.
const Vusk::Event* Request::Event() const {
    if (!hasEvent || !bank || eventIndex >= bank->events.size())
        return nullptr;
    return &bank->events[eventIndex];
}

std::int32_t Request::Priority() const {
    const Vusk::Event* event = Event();
    return event ? event->priority : 0;
}

// Adds the item's 16.16 offset in dB and floors the sum at -96. A stored -393216 is -6 dB, so a
// volume of -3 becomes -9. There is no upper limit here.
float ItemVolume(float volume, const Vusk::Item& item, std::uint32_t version) {
    double offset = Fields::VolumeOffset(item) / 65536.0;
    // For this kind the offset can lower the volume but not raise it.
    if (IsKind(item, ItemKind::Kind5))
        offset = std::min(offset, 0.0);
    // Limiting the offset before the addition matters when the volume is above 0: a volume of 10
    // with an offset of -100 gives -86 here, but -90 in version 2.
    if (IsKind(item, ItemKind::Kind3) && version != 2)
        offset = std::max(offset, -96.0);
    return static_cast<float>(std::max(-96.0, volume + offset));
}

VoiceSettings ApplyItemVolume(VoiceSettings settings, const Vusk::Item& item, std::uint32_t version) {
    settings.volume = ItemVolume(settings.volume, item, version);
    return settings;
}

// Converts volume and pitch to 16.16, lets the entry's curves work on them and converts the
// results back. The settings are written only after every check has passed, so a false return
// leaves them as they were.
bool ApplyChildEntry(VoiceSettings& settings, const Vusk::ChildEntry& entry,
                     const EvaluationPart& evaluation) {
    if (!ValidCurves(entry))
        return false;
    const double volume = static_cast<double>(settings.volume) * 65536.0;
    const double pitch = static_cast<double>(settings.pitch) * 65536.0;
    // The range is checked before the casts, because converting a floating-point value that does
    // not fit an int32 is undefined behaviour.
    if (!std::isfinite(volume) || volume < -2147483648.0 || volume > 2147483647.0)
        return false;
    if (!std::isfinite(pitch) || !(pitch > 0.0) || pitch > 2147483647.0)
        return false;
    // The third field starts with all bits set, which reads as -1 below and means no pan unless
    // Evaluate replaces it.
    Vusk::CurveTriple triple{static_cast<std::int32_t>(volume), static_cast<std::int32_t>(pitch),
                             0xFFFFFFFFu};
    if (!entry.Evaluate(evaluation.present ? &evaluation.inputs : nullptr, triple))
        return false;
    settings.volume = static_cast<float>(triple.level / 65536.0);
    // A factor of zero or less falls back to normal pitch; StartSampleItem would turn away a pitch
    // that is not above zero.
    settings.pitch = triple.factor >= 1 ? static_cast<float>(triple.factor / 65536.0) : 1.0f;
    const auto pan = static_cast<std::int32_t>(triple.byteValue);
    // Pan runs from 0 to 128: 0 becomes -1.0, 64 becomes 0.0 and 128 becomes 1.0, with larger
    // values held at 128. Panning and positional placement exclude each other, so setting one
    // clears the other.
    if (pan >= 0) {
        settings.panning = true;
        settings.positional = false;
        settings.pan = static_cast<float>(std::min(pan, 128) / 64.0 - 1.0);
    }
    return true;
}

bool ApplyChildEntry(VoiceSettings& settings, const Vusk::ChildEntry& entry, const GraphContext& context) {
    return ApplyChildEntry(settings, entry, context.evaluation);
}

// Looks up the context's switch value in the item's table and returns the item index with a code.
// An index of -1 together with Ok means nothing was chosen, which StartItem turns into a node that
// is finished at once.
std::pair<std::int32_t, std::int32_t> Scheduler::SelectSwitchItem(const Request& request,
                                                                  const Vusk::Item& item,
                                                                  const GraphContext& context) const {
    const std::int32_t index = Fields::SwitchIndex(item);
    const std::uint32_t version = Version();
    // The number of usable switch slots depends on the version. It does not exceed the ten
    // elements of switchValues, so the index is in range for the read below.
    const std::int32_t limit = version == 0 ? 2 : version == 1 ? 8 : 10;
    if (index < 0 || index >= limit)
        return {-1, StartCode::Invalid};
    const std::int32_t count = item.count;
    const auto offset = static_cast<std::int32_t>(item.tableOffset);
    // An entry takes 8 bytes: the item index, then the value it answers to. An empty table skips
    // the bounds check because nothing is read from it.
    if (count < 0 || (count > 0 && !TableFits(*request.bank, offset, count, 8)))
        return {-1, StartCode::Invalid};
    // Without a valid context the switch acts as if its value were 0.
    const std::int32_t value = context.valid ? context.switchValues[static_cast<std::size_t>(index)] : 0;
    // The first matching entry wins. A miss gives -2 rather than -1, so an entry that matches but
    // stores -1 counts as found and does not lead to the default.
    const auto find = [&](std::int32_t wanted) -> std::int32_t {
        for (std::int32_t i = 0; i < count; ++i) {
            const std::uint8_t* entry = request.bank->residentPayload->data() + offset + 8 * i;
            if (static_cast<std::int32_t>(LoadU32(entry + 4)) == wanted)
                return static_cast<std::int32_t>(LoadU32(entry));
        }
        return -2;
    };
    // The default is another value to look up in the same table, not an item index.
    std::int32_t found = find(value);
    if (found == -2 && Fields::SwitchDefault(item) != -1)
        found = find(Fields::SwitchDefault(item));
    return {found == -2 ? -1 : found, StartCode::Ok};
}

// Scales a draw of 0 to 32767 to 0 to 65536 in steps of 256: 16384 becomes 32768, and 32767
// becomes exactly 65536. The failed flag lets StartItem tell a bad random source from a malformed
// list.
std::int32_t Scheduler::DrawRandom(bool& failed) const {
    if (!randomSource) {
        failed = true;
        return -1;
    }
    const std::int32_t value = randomSource();
    if (value < 0 || value > 32767) {
        failed = true;
        return -1;
    }
    return static_cast<std::int32_t>((std::int64_t{value} * 65536 / 32767) & ~std::int64_t{255});
}

// Picks an entry by weight, or in shuffle mode goes through the whole list before an entry
// returns. True with out at -1 means silence was picked; false means the list, the memory or the
// draw was unusable.
bool SelectRandomItem(RandomSelection& selection, const RandomList& list,
                      const std::function<std::int32_t(std::int32_t)>& random, std::int32_t& out) {
    out = -1;
    if (!list.entries)
        return false;
    const std::vector<Vusk::TableEntry>& entries = *list.entries;
    const std::uint64_t n = entries.size();
    if (n == 0 || n > 2147483647u || !random)
        return false;
    // Remembered positions are used as indexes below, so memory left from a longer list is
    // rejected.
    if ((selection.hasLast && selection.last >= n) ||
        (selection.hasPrevious && selection.previousCycleLast >= n))
        return false;
    // The upper end 65536 is a possible draw, which the shuffle branch has to handle separately.
    const std::int32_t r = random(65536);
    if (r < 0 || r > 65536)
        return false;
    const auto weight = [&](std::uint64_t i) {
        return static_cast<std::int64_t>(static_cast<std::int32_t>(entries[i].value));
    };

    if (!list.shuffle) {
        // An entry's flag permits it to follow itself; without the flag the last pick is passed
        // over.
        const bool excludeLast = selection.hasLast && !entries[selection.last].flag;
        const bool silenceAllowed = !(selection.mode == 1 && !list.silenceMayRepeat);
        // Silence takes the low end of the range: with a share of 16384, draws from 0 to 16383
        // give silence, a quarter of the range.
        if (silenceAllowed && r < list.silenceShare) {
            selection.mode = 1;
            return true;
        }
        // Walks the list, taking off weights until the rest of the draw fits in one. With weights
        // 20000 and 45536, no silence share and a draw of 30000, entry 0 leaves 10000 and entry 1
        // is picked. An excluded entry's weight is still taken off, so its share falls to the next
        // entry.
        std::int64_t h = std::int64_t{r} - list.silenceShare;
        std::uint64_t i = 0;
        while (i < n && (weight(i) < h || (excludeLast && i == selection.last))) {
            h -= weight(i);
            ++i;
        }
        // The walk can run off the end when the weights sum to less than the draw or the final
        // entry is excluded. Entry 0 then steps in, unless it was itself the last pick and may not
        // repeat, in which case the result is silence.
        if (i == n) {
            if (selection.hasLast && selection.last == 0 && !entries[0].flag) {
                selection.mode = 1;
                return true;
            }
            i = 0;
        }
        selection.mode = 2;
        selection.last = i;
        selection.hasLast = true;
        out = static_cast<std::int32_t>(entries[i].childItemIndex);
        return true;
    }

    // A new cycle begins after the old one was used up, or when the list's size no longer matches
    // the memory. Weights and the silence share play no part in this mode.
    if (selection.used.size() != n || selection.needsReset) {
        selection.used.assign(n, false);
        selection.needsReset = false;
        selection.remaining = n;
    }
    if (selection.remaining == 0 || selection.remaining > n)
        return false;
    // k counts among the unused entries only. With 4 remaining, a draw of 40000 gives 2; a draw of
    // 65536 would give 4, one too many, and is moved back to 3.
    std::uint64_t k = selection.remaining * static_cast<std::uint64_t>(r) / 65536;
    if (r == 65536)
        k -= 1;
    // At the start of a cycle nothing is used, so k is also the list index and can be compared
    // with the entry that ended the previous cycle. A match moves on by one, wrapping to 0; a list
    // of one entry still repeats.
    if (selection.remaining == n && selection.hasPrevious && k == selection.previousCycleLast)
        k = k + 1 == n ? 0 : k + 1;
    // Finds the unused entry at position k by skipping the used ones, which relies on remaining
    // matching the number of false elements in used.
    std::uint64_t index = 0;
    for (std::uint64_t unused = 0; index < n; ++index) {
        if (selection.used[index])
            continue;
        if (unused++ == k)
            break;
    }
    if (index == n)
        return false;
    selection.used[index] = true;
    // The reset is only marked here and carried out on the next pick. The final entry is kept so
    // that the next cycle does not open with it.
    if (--selection.remaining == 0) {
        selection.previousCycleLast = index;
        selection.hasPrevious = true;
        selection.needsReset = true;
    }
    out = static_cast<std::int32_t>(entries[index].childItemIndex);
    return true;
}

// Builds the node for one item and calls itself for the items it refers to. Settings and context
// are copies for each branch, while path and budget are shared by the whole tree. A failure below
// the first checks leaves a partly built node in the slot.
std::int32_t Scheduler::StartItem(Request& request, std::unique_ptr<ItemNode>& slot, std::uint64_t item,
                                  VoiceSettings settings, GraphContext context,
                                  std::vector<std::uint64_t>& path, std::uint64_t& budget) {
    const Assets::Bank& bank = *request.bank;
    if (item >= bank.items.size())
        return StartCode::Missing;
    // An item found among its own ancestors would recurse without end. The same item in two
    // sibling branches is fine, because its path entry is popped when the first branch returns.
    if (path.size() >= DeepestPath || std::find(path.begin(), path.end(), item) != path.end())
        return StartCode::Invalid;
    // One unit is spent per node, which bounds trees that stay shallow but branch widely.
    if (budget == 0)
        return StartCode::Refused;
    --budget;
    slot = NewItemNode();
    ItemNode& node = *slot;
    node.itemIndex = item;
    node.evaluation = context.evaluation;
    path.push_back(item);
    const PathEntry pop{path};
    const Vusk::Item& it = bank.items[item];

    // This branch comes before ApplyItemVolume, so StartTheme receives the settings without this
    // item's own offset.
    if (IsKind(it, ItemKind::Kind5))
        return StartTheme(request, node, settings, context.themeKey);
    settings = ApplyItemVolume(settings, it, Version());

    std::int32_t chosen = -1;
    switch (static_cast<ItemKind>(it.kind)) {
    case ItemKind::Sample:
    case ItemKind::Kind8:
        return StartSampleItem(request, node, settings);
    case ItemKind::Multichannel:
        return StartMultichannelItem(request, node, settings);
    case ItemKind::Layered: {
        // Items below a layered item do not receive the theme key; switch and random picks do pass
        // it on.
        context.themeKey = 0;
        const std::uint64_t count = it.children.size();
        if (count < 1 || count > MostLayeredChildren || it.count < 0 ||
            count != static_cast<std::uint64_t>(it.count))
            return StartCode::Invalid;
        node.children.resize(count);
        for (std::uint64_t i = 0; i < count; ++i) {
            const Vusk::ChildEntry& entry = it.children[i];
            // An entry without an item leaves its child slot null, which keeps child positions in
            // step with the entries.
            if (entry.itemIndex == 0xFFFFFFFFu)
                continue;
            // Starting again from the parent's settings keeps one child's curves from affecting
            // the next child.
            VoiceSettings child = settings;
            if (!ApplyChildEntry(child, entry, context))
                return StartCode::Invalid;
            // The first child that fails ends the start; children started before it remain in the
            // node.
            const std::int32_t code =
                StartItem(request, node.children[i], entry.itemIndex, child, context, path, budget);
            if (code != StartCode::Ok)
                return code;
        }
        return StartCode::Ok;
    }
    case ItemKind::Kind2: {
        context.themeKey = 0;
        const std::int32_t count = it.count;
        const auto offset = static_cast<std::int32_t>(it.tableOffset);
        // A sequence table holds one 4-byte item index per step.
        if (count < 1 || !TableFits(bank, offset, count, 4))
            return StartCode::Invalid;
        // The loop end is inclusive: in a sequence of four steps 3 is the highest valid end, and a
        // loop of one step has equal start and end.
        if (Fields::SequenceHasLoop(it) && (Fields::SequenceLoopEnd(it) < Fields::SequenceLoopStart(it) ||
                                            Fields::SequenceLoopEnd(it) >= static_cast<std::uint32_t>(count)))
            return StartCode::Invalid;
        node.sequencePosition = 0;
        node.loopRepetitions = 0;
        node.loopExhausted = false;
        node.isSequence = true;
        // This copy has to be taken before the presence flag is cleared below, so that the node
        // keeps the evaluation as it was handed in.
        node.saved = {context.switchValues, context.valid, context.evaluation};
        if (Version() != 2)
            context.evaluation.present = false;
        // Only the first step is started here; sequencePosition stays at 0 to match it.
        chosen = static_cast<std::int32_t>(LoadU32(bank.residentPayload->data() + offset));
        break;
    }
    case ItemKind::Kind3: {
        const auto [pick, code] = SelectSwitchItem(request, it, context);
        if (code != StartCode::Ok)
            return code;
        chosen = pick;
        break;
    }
    case ItemKind::Kind4: {
        // The memory belongs to the scheduler, not to the node, so picks carry over from one start
        // of the item to the next. The weak pointer in the key does not keep the bank alive.
        RandomSelection& selection = randomSelections[std::weak_ptr<const Assets::Bank>(request.bank)][item];
        bool failed = false;
        const RandomList list{&Fields::RandomEntries(it), Fields::SilenceShare(it),
                              Fields::SilenceMayRepeat(it), Fields::ShuffleMode(it)};
        // The requested range is ignored because DrawRandom already delivers 0 to 65536.
        const std::function<std::int32_t(std::int32_t)> random = [this, &failed](std::int32_t) {
            return DrawRandom(failed);
        };
        if (!SelectRandomItem(selection, list, random, chosen))
            return failed ? StartCode::BadParameters : StartCode::Invalid;
        break;
    }
    default:
        return StartCode::Unhandled;
    }

    node.children.resize(1);
    // A sequence must have a first step, so -1 is an error there. For a switch without a match or
    // a random silence it is a normal result, and the node finishes without a child.
    if (chosen == -1) {
        if (node.isSequence)
            return StartCode::Missing;
        node.finished = true;
        return StartCode::Ok;
    }
    // Other negative values become very large when cast to unsigned and then fail the item bounds
    // check as Missing.
    const std::int32_t code = StartItem(request, node.children[0], static_cast<std::uint32_t>(chosen),
                                        settings, context, path, budget);
    if (code != StartCode::Ok)
        return code;
    // A switch or random node ends with its one child, for instance a silence of zero length. A
    // sequence is left open because its first step does not decide its end.
    if (!node.isSequence)
        node.finished = node.children[0] && node.children[0]->finished;
    return StartCode::Ok;
}

// Counts frames at 48000 per second and drops the fraction, so 0.5 seconds gives 24000. Negative,
// non-finite and oversized lengths give no value, which callers must tell apart from a valid 0.
std::optional<std::uint64_t> SilenceFrames(double seconds) {
    const double frames = seconds * 48000.0;
    if (!std::isfinite(frames) || frames < 0.0 || frames > 2147483647.0)
        return std::nullopt;
    return static_cast<std::uint64_t>(frames);
}

// Turns a sample or a silence into a single-part playback input. Sources and parameters are
// checked first, so an input is requested only for a complete description.
std::int32_t Scheduler::StartSampleItem(Request& request, ItemNode& node, const VoiceSettings& settings) {
    const Assets::Bank& bank = *request.bank;
    const Vusk::Item& it = bank.items[node.itemIndex];
    const bool silence = IsKind(it, ItemKind::Kind8);
    // The limit matters only for samples that are neither compressed nor streamed; -1 still
    // passes.
    if (IsKind(it, ItemKind::Sample) && !Fields::SampleCompressed(it) && !Fields::SampleStreamed(it) &&
        Fields::SampleInstanceLimit(it) <= -2)
        return StartCode::Invalid;
    Playback::PartSpec spec;
    if (silence) {
        const std::optional<std::uint64_t> frames = SilenceFrames(it.duration);
        if (!frames)
            return StartCode::Invalid;
        // A length below one frame needs no playback input: the node counts as played and the
        // start succeeds.
        if (*frames == 0) {
            node.finished = true;
            return StartCode::Ok;
        }
        Assets::PartSource part;
        part.codecKind = static_cast<std::uint32_t>(Assets::CodecKind::Silence);
        part.channels = 1;
        part.sampleRate = 48000;
        part.silenceLength = *frames;
        spec.sources.push_back(std::move(part));
    } else {
        std::optional<Assets::Bank::SampleDescription> description = bank.DescribeSampleItem(node.itemIndex);
        if (!description)
            return StartCode::Missing;
        spec.sources = std::move(description->sources);
        spec.looping = description->looping;
        spec.loopStartIndex = description->loopStartIndex;
    }
    const Output::SourceParameters parameters = BuildVoiceParameters(settings, silence);
    node.lastParameters = parameters;
    // Pan is checked only while panning is enabled, as it has no effect on the voice otherwise.
    if (!std::isfinite(parameters.gain) || parameters.gain < 0.0f || !std::isfinite(parameters.pitch) ||
        !(parameters.pitch > 0.0f) ||
        (parameters.panningEnabled && (!std::isfinite(parameters.pan) || std::fabs(parameters.pan) > 1.0f)))
        return StartCode::BadParameters;
    // A node that already has a serial keeps it when it gets another input.
    if (node.serial == 0)
        node.serial = NextSerial();
    const float loss = BuildSourceParameters(settings, settings.distances, settings.listener.position,
                                             settings.listener.velocity)
                           .distanceLoss;
    const Playback::InstanceParameters header{request.Priority(), loss, node.serial, true};
    // The spec is moved into the call and cannot be used afterwards. A key of 0 means no input was
    // created.
    node.inputKey = Playback::CreateVoiceInput(std::move(spec), parameters, header);
    node.playbackState = 1;
    if (node.inputKey == 0)
        return StartCode::Refused;
    ClassifyVoice(request, node, settings);
    return StartCode::Ok;
}

// Prepares one layer per source, has BuildPartParameters work out each part's level and placement,
// then hands all parts over as one input.
std::int32_t Scheduler::StartMultichannelItem(Request& request, ItemNode& node,
                                              const VoiceSettings& settings) {
    const Assets::Bank& bank = *request.bank;
    const Vusk::Item& it = bank.items[node.itemIndex];
    std::optional<std::vector<Assets::PartSource>> sources = bank.DescribeMultichannelItem(node.itemIndex);
    if (!sources)
        return StartCode::Missing;
    const std::size_t count = sources->size();
    // The layers must exist before BuildPartParameters runs, since it produces at most one result
    // per layer. If the item lists fewer channel parts than there are sources, the size check
    // after it catches the difference.
    node.partLayers.resize(count);
    node.serial = NextSerial();
    ClassifyVoice(request, node, settings);
    // Levels kept for this layer group seed the parts' own fades; parts beyond the end of the kept
    // list retain their default level.
    if (const auto kept = layerLevels.find(Fields::LayerGroupId(it)); kept != layerLevels.end())
        for (std::size_t i = 0; i < count && i < kept->second.size(); ++i)
            node.partLayers[i].own.Start(kept->second[i], {});
    BuildPartParameters(bank, &request.parts, node, settings, true, nullptr, partScratch_);
    if (!partScratch_.valid || partScratch_.parts.size() != count)
        return StartCode::BadParameters;
    bool anyPositional = false;
    for (const Vusk::ChannelPart& part : Fields::ChannelParts(it))
        anyPositional = anyPositional || Fields::PartPositional(part);
    const bool looping = Fields::MultichannelLooping(it);
    // Looping is requested in one place only: on each part in version 2 when a part is positional,
    // otherwise through the last argument of CreateMultichannelInput.
    const bool perPartLooping = looping && Version() == 2 && anyPositional;
    std::vector<Playback::PartRequest> parts(count);
    for (std::size_t i = 0; i < count; ++i) {
        parts[i].spec.sources.push_back(std::move((*sources)[i]));
        if (perPartLooping) {
            parts[i].spec.looping = true;
            parts[i].spec.loopStartIndex = 0;
        }
        parts[i].parameters = partScratch_.parts[i];
        node.partLayers[i].last = partScratch_.parts[i];
    }
    if (count > 0)
        node.lastParameters = partScratch_.parts[0];
    const Playback::InstanceParameters header{request.Priority(), partScratch_.loudestLoss, node.serial,
                                              true};
    node.playbackState = 1;
    if (count < 2)
        return StartCode::Refused;
    node.inputKey =
        Playback::CreateMultichannelInput(std::move(parts), header, looping && !perPartLooping ? 1 : 0);
    return node.inputKey != 0 ? StartCode::Ok : StartCode::Refused;
}

// Works out gain, placement and distance loss for each part from the node's layers and the given
// settings. Callers must check out.valid: an early return leaves it false, possibly with some
// parts already in the list.
void Scheduler::BuildPartParameters(const Assets::Bank& bank, const std::array<PartPlacement, 8>* parts,
                                    const ItemNode& node, const VoiceSettings& settings,
                                    bool includePartOffsets, const std::vector<LevelFade>* linked,
                                    PartParameters& out) const {
    out.parts.clear();
    out.valid = false;
    out.loudestLoss = -96.0f;
    if (node.itemIndex >= bank.items.size())
        return;
    const Vusk::Item& it = bank.items[node.itemIndex];
    const std::vector<Vusk::ChannelPart>& channelParts = Fields::ChannelParts(it);
    bool positionalParts = false;
    bool anyMultichannel = false;
    for (const Vusk::ChannelPart& part : channelParts) {
        positionalParts = positionalParts || (Version() == 2 && Fields::PartPositional(part));
        anyMultichannel = anyMultichannel || part.channels > 1;
    }
    // Without positional parts the loss comes from the settings as a whole; otherwise it is the
    // highest loss among the listed parts, starting from the -96 floor.
    if (node.positionalParts.empty())
        out.loudestLoss = BuildSourceParameters(settings, settings.distances, settings.listener.position,
                                                settings.listener.velocity)
                              .distanceLoss;
    const std::size_t count = std::min(node.partLayers.size(), channelParts.size());
    for (std::size_t i = 0; i < count; ++i) {
        const Vusk::ChannelPart& part = channelParts[i];
        VoiceSettings s = settings;
        // When parts are not placed separately, pitch may not exceed 1.0, and a pan is centred if
        // a part has more than one channel.
        if (!positionalParts) {
            s.pitch = std::min(s.pitch, 1.0f);
            if (anyMultichannel && s.panning)
                s.pan = 0.0f;
        } else {
            s.ownVelocity = false;
            s.positional = settings.positional && Fields::PartPositional(part);
            const PartPlacement* placement = parts && i < parts->size() ? &(*parts)[i] : nullptr;
            if (s.positional) {
                if (placement && placement->hasPosition)
                    s.position = placement->position;
                // Parts past the eighth share the last occlusion value.
                s.occlusion = settings.partOcclusion[std::min<std::size_t>(i, 7)];
            }
            const DistanceSettings& base =
                placement && placement->hasDistances ? placement->distances : settings.distances;
            // From here on -1 stands for an unset distance, so values from three sources can be
            // merged in one array.
            std::array<double, 4> v{base.minimum, base.hasMaximum ? base.maximum : -1.0,
                                    base.hasFade ? base.fadeStart : -1.0, base.hasFade ? base.fadeEnd : -1.0};
            if (Fields::PartHasDistances(part)) {
                const std::array<std::int32_t, 4> own = Fields::PartDistances(part);
                for (std::size_t f = 0; f < 4; ++f) {
                    // In 16.16, -65536 is -1 and keeps the inherited value, while -131072 is -2
                    // and takes the project default. Others are plain distances: 327680 becomes
                    // 5.0.
                    if (own[f] == -65536)
                        continue;
                    v[f] = own[f] == -131072 ? static_cast<double>(project.distanceDefaults[f])
                                             : own[f] / 65536.0;
                }
            }
            for (const double value : v)
                if (!std::isfinite(value) || (value < 0.0 && value != -1.0))
                    return;
            DistanceSettings d;
            d.minimum = v[0] == -1.0 ? 0.0f : static_cast<float>(v[0]);
            d.hasMaximum = v[1] != -1.0;
            d.maximum = d.hasMaximum ? static_cast<float>(v[1]) : 0.0f;
            // A fade needs a start of at least 0 that lies below its end: 10 to 50 is kept, while
            // 50 to 50 and an unset start are dropped.
            d.hasFade = v[2] >= 0.0 && v[2] < v[3];
            d.fadeStart = d.hasFade ? static_cast<float>(v[2]) : 0.0f;
            d.fadeEnd = d.hasFade ? static_cast<float>(v[3]) : 0.0f;
            s.distances = d;
        }
        const SourcePlacement placed = BuildVoicePlacement(s, false);
        Output::SourceParameters p = placed.parameters;
        if (std::find(node.positionalParts.begin(), node.positionalParts.end(), i) !=
            node.positionalParts.end())
            out.loudestLoss = std::max(out.loudestLoss, placed.distanceLoss);
        const double e = Fields::PartVolume(part) / 65536.0;
        const PartLayer& layer = node.partLayers[i];
        // A linked list passed in replaces the layers' own linked fades, and parts it does not
        // cover get 0 dB.
        const float linkedLevel = linked ? (i < linked->size() ? (*linked)[i].QueryLinked().current : 0.0f)
                                         : layer.linked.QueryLinked().current;
        const double level = std::clamp(e + layer.own.current + linkedLevel, -96.0, 0.0);
        // Without includePartOffsets the part's own volume is taken out again, leaving just the
        // fades. With a part volume of -6 and an own fade of -3, the gain changes by -9 dB when
        // offsets are included and by -3 dB when they are not.
        const double l = includePartOffsets ? 0.0 : std::clamp(e, -96.0, 0.0);
        p.gain = static_cast<float>(p.gain * std::pow(10.0, (level - l) / 20.0));
        out.parts.push_back(p);
    }
    out.valid = true;
}

} // namespace Engine::Audio::Requests
