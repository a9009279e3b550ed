/*
 * Finds out whether an event can lead to audio streamed from a file. Session resolves the event id
 * through the catalog to a bank and an index, and the walk goes depth first from there through
 * events and items, into other banks where a switch points to them. It stops at the first streamed
 * item. A shared set of visited nodes ends loops, and a branch that can't be followed counts as
 * not streamed. The slot and voice line code use the answer to choose a route or to hold a line
 * back.
 */
#include "audio/session/Session.h"
#include "audio/session/SessionRecord.h"

#include "audio/requests/ItemFields.h"
#include "audio/vusk/Payload.h"
#include "core/LittleEndian.h"

#include <set>
#include <tuple>

namespace Engine::Audio {
namespace {

// Walks an event graph from one event for audio streamed from a file, visiting each event and item of
// a bank once (graphs may loop).
class StreamedWalk {
public:
    explicit StreamedWalk(const SessionDetail::EventLookup& lookup) : lookup_(lookup) {}

    bool Event(const Assets::Bank& bank, std::uint64_t index) {
        // A second visit can return false safely for the result: had the first found streamed
        // audio, the walk would be over. A loop from A to B and back to A ends here.
        if (index >= bank.events.size() || !visited_.insert({&bank, 1, index}).second)
            return false;
        const Vusk::Event& node = bank.events[index];
        switch (node.nodeType) {
        case 1:
        case 5:
        case 6:
        case 7:
        case 9:
            return Item(bank, node.index);
        case 4:
            // This type holds no item of its own but leads to another event of the same bank; a
            // negative index ends the chain.
            return node.nextIndex >= 0 && Event(bank, static_cast<std::uint64_t>(node.nextIndex));
        case 11:
            return Switch(bank, node);
        default:
            return false;
        }
    }

private:
    // The condition of the switch is not evaluated: every case counts as possible, and the default
    // target is tried when no case reaches streamed audio.
    bool Switch(const Assets::Bank& bank, const Vusk::Event& node) {
        if (node.caseTableOffset >= 0 && node.caseCount > 0 && bank.residentPayload) {
            // Entries are 8 bytes long and begin with an event id, so three cases are read at
            // bytes 0, 8 and 16.
            const std::optional<Vusk::ByteSpan> table =
                Vusk::PayloadTable(*bank.residentPayload, static_cast<std::uint32_t>(node.caseTableOffset),
                                   static_cast<std::uint32_t>(node.caseCount), 8);
            if (table)
                for (std::size_t i = 0; i < table->size(); i += 8) {
                    const std::optional<Assets::Catalog::EventReference> target =
                        lookup_(LoadU32(table->data() + i));
                    // The target may lie in another bank, so its own bank goes along with its
                    // index. An id the lookup can't resolve is passed over.
                    if (target && target->bank && Event(*target->bank, target->index))
                        return true;
                }
        }
        return node.defaultTargetIndex >= 0 &&
               Event(bank, static_cast<std::uint64_t>(node.defaultTargetIndex));
    }

    // The child items of a table of the bank's payload whose entries begin with the item index.
    bool PayloadChildren(const Assets::Bank& bank, std::int32_t offset, std::int32_t count,
                         std::size_t stride) {
        // Without a resident payload the table can't be read, and the item counts as having no
        // streamed child.
        if (offset < 0 || count <= 0 || !bank.residentPayload)
            return false;
        const std::optional<Vusk::ByteSpan> table =
            Vusk::PayloadTable(*bank.residentPayload, static_cast<std::uint32_t>(offset),
                               static_cast<std::uint32_t>(count), stride);
        if (!table)
            return false;
        for (std::size_t i = 0; i < table->size(); i += stride)
            if (Item(bank, LoadU32(table->data() + i)))
                return true;
        return false;
    }

    bool Item(const Assets::Bank& bank, std::uint64_t index) {
        // The 0 marks items and the 1 in Event marks events, so that item 5 and event 5 of one
        // bank don't hide each other.
        if (index >= bank.items.size() || !visited_.insert({&bank, 0, index}).second)
            return false;
        const Vusk::Item& item = bank.items[index];
        switch (item.kind) {
        case 1:
            return Requests::Fields::SampleStreamed(item);
        // Kinds 2, 3 and 5 read their children from the payload and differ in entry size; kinds 4
        // and 7 have them at hand as lists.
        case 2:
            return PayloadChildren(bank, static_cast<std::int32_t>(item.tableOffset), item.count, 4);
        case 3:
            return PayloadChildren(bank, static_cast<std::int32_t>(item.tableOffset), item.count, 8);
        case 5:
            return PayloadChildren(bank, Requests::Fields::ThemePartTableOffset(item),
                                   Requests::Fields::ThemeEntryCount(item), 20);
        case 4:
            for (const Vusk::TableEntry& entry : item.tableEntries)
                if (Item(bank, entry.childItemIndex))
                    return true;
            return false;
        case 7:
            for (const Vusk::ChildEntry& child : item.children)
                if (Item(bank, child.itemIndex))
                    return true;
            return false;
        case 6:
            return item.location == static_cast<std::uint32_t>(Vusk::DataLocation::NamedFile);
        default:
            return false;
        }
    }

    // Held by reference, so the lookup has to outlive the walk; EventReachesStreamedAudio uses the
    // walk up within one expression.
    const SessionDetail::EventLookup& lookup_;
    std::set<std::tuple<const Assets::Bank*, int, std::uint64_t>> visited_;
};

} // namespace

bool SessionDetail::EventReachesStreamedAudio(const Assets::Bank& bank, std::uint64_t event,
                                              const EventLookup& lookup) {
    return StreamedWalk(lookup).Event(bank, event);
}

bool Session::KnowsEvent(std::uint32_t id) {
    const SessionDetail::Record* session = SessionDetail::Global().get();
    return session && session->catalog && session->catalog->FindEvent(id).has_value();
}

bool Session::IsStreamedEvent(std::uint32_t eventId) {
    const SessionDetail::Record* session = SessionDetail::Global().get();
    if (!session || !session->catalog)
        return false;
    const Assets::Catalog& catalog = *session->catalog;
    const std::optional<Assets::Catalog::EventReference> event = catalog.FindEvent(eventId);
    // An unknown event counts as not streamed, so callers take their ordinary route.
    if (!event || !event->bank)
        return false;
    // Captures the catalog by reference, which is enough because the lookup isn't used after this
    // call.
    const SessionDetail::EventLookup lookup = [&catalog](std::uint32_t id) { return catalog.FindEvent(id); };
    return SessionDetail::EventReachesStreamedAudio(*event->bank, event->index, lookup);
}

} // namespace Engine::Audio
