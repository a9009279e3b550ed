/*
 * Loads and unloads named bank sets of the session's catalog and reports their state. Outside
 * callers address a set by a 1-based index into the session's bankSets list, with 0 for none, so
 * the result of SetBankSetLoaded can be passed to BankSetStateAt. LoadContentBankSet names a set
 * after a content id, defines it from the tables below if the catalog does not know it, unloads
 * the previous content's set, loads the new one and can wait for both. Changes asked of the
 * catalog take effect through RebindBanks.
 */
#include "audio/session/Session.h"
#include "audio/session/SessionRecord.h"

#include "core/AppState.h"
#include "core/Log.h"
#include "core/strings/TextCase.h"
#include "profiles/RaceRecords.h"

#include <algorithm>
#include <cstdio>

namespace Engine::Audio {
namespace {

using SessionDetail::Record;

// The third game's world packs whose sounds are the race banks.
constexpr std::uint32_t RaceContentIds[] = {
    0x010006aa, 0x0700f677, 0x0700f679, 0x0700f67a, 0x0700f684, 0x0700f8b3, 0x0700f92c, 0x0700f92e,
    0x0700f930, 0x0700f932, 0x0700faf1, 0x01000d51, 0x01000d6f, 0x01000d84, 0x02000182, 0x02000184,
    0x020001c9, 0x020001cb, 0x0200174d, 0x020017de, 0x020017e0, 0x020017e2, 0x020017fb, 0x02001885,
    0x02000d8e, 0x02000d90, 0x02000d92, 0x02000d94, 0x02000d96, 0x02000d98, 0x02000dd0, 0x02000e24,
    0x02000e26, 0x02000e28, 0x0c0202b7, 0x0c0202b9, 0x0c0202bb, 0x0c0202bd, 0x0c0202bf, 0x0c0202c1};
constexpr const char* RaceBankNames[] = {"000", "001", "00q", "00t", "003", "00l", "00k",
                                         "03s", "03t", "004", "005", "00a", "047"};
// The third game's multiplayer-map packs; the second form of each is the first's class byte and low
// half under 0xFF000000.
constexpr std::uint32_t MultiplayerMapIds[] = {
    0x04001d93, 0x0700f506, 0x01000501, 0x020000d9, 0x01000dd0, 0x010004df, 0x010004e1, 0x010004e3,
    0x010004e5, 0x0200162c, 0x04001efe, 0x04001f00, 0x0400201c, 0x04002088, 0x01000a71, 0x01000a72,
    0x01000a73, 0x01000a74, 0x0c003281, 0x020007be, 0x0200086e, 0x09003f04, 0x09003f05, 0x09003f06,
    0x0c003229, 0x0c00322b, 0x0c00322d, 0x0c00322f, 0x0c003233};

// Moves the top byte to bits 16 to 23 and keeps the low half; the old bits 16 to 23 are dropped.
// 0x0c003281 becomes 0xff0c3281.
constexpr std::uint32_t SecondForm(std::uint32_t id) {
    return 0xFF000000u | (((id >> 24) & 0xFFu) << 16) | (id & 0xFFFFu);
}
static_assert(SecondForm(0x04001d93) == 0xff041d93 && SecondForm(0x0700f506) == 0xff07f506);

bool IsRaceContent(std::uint32_t id) {
    return std::find(std::begin(RaceContentIds), std::end(RaceContentIds), id) != std::end(RaceContentIds);
}

// Accepts either form of a table id, so 0x0c003281 and 0xff0c3281 match the same entry.
bool IsMultiplayerMapContent(std::uint32_t id) {
    return std::any_of(std::begin(MultiplayerMapIds), std::end(MultiplayerMapIds),
                       [id](std::uint32_t first) { return id == first || id == SecondForm(first); });
}

// The first match wins, ignoring case. The result is 0-based; callers add 1 before handing it out.
std::optional<std::size_t> FindBankSet(const Record& session, std::string_view name) {
    for (std::size_t i = 0; i < session.bankSets.size(); ++i)
        if (Text::EqualsIgnoringCase(session.bankSets[i], name))
            return i;
    return std::nullopt;
}

// Only the two transitional states count; every other state, Unknown included, is settled.
bool Pending(std::uint32_t state) {
    return state == static_cast<std::uint32_t>(Assets::BankSetStatus::Loading) ||
           state == static_cast<std::uint32_t>(Assets::BankSetStatus::Unloading);
}

// Defines the content bank set from the race and multiplayer-map tables when the project lacks it.
void DefineContentBankSet(Record& session, const std::string& name, std::uint32_t id) {
    // The tables belong to the third game, for which CurrentGame() is 2, so in the others the set
    // stays undefined.
    if (Core::CurrentGame() != 2)
        return;
    std::vector<std::string> banks;
    if (Profiles::ChariotRacesAvailable && IsRaceContent(id))
        banks.assign(std::begin(RaceBankNames), std::end(RaceBankNames));
    if (Profiles::MultiplayerMapsPresent && IsMultiplayerMapContent(id))
        banks.insert(banks.end(), Profiles::MultiplayerMapNames.begin(), Profiles::MultiplayerMapNames.end());
    // The name joins bankSets only if the catalog accepts the definition; without that entry
    // FindBankSet could not find the new set.
    if (!banks.empty() && session.catalog->DefineBankSet(name, std::move(banks)))
        session.bankSets.push_back(name);
}

// Waits while the current set loads or the previous one unloads, at most the wait limit.
void WaitForContentSets(const std::string& name, std::int32_t current, std::int32_t previous) {
    using Status = Assets::BankSetStatus;
    // The result is not used: after a timeout LoadContentBankSet notices the failure from the
    // state of the current set. RebindBanks runs after each sleep, so changes are also applied
    // while this call blocks.
    SessionDetail::WaitWithWarnings(
        [&] {
            return Session::BankSetStateAt(current) != static_cast<std::uint32_t>(Status::Loading) &&
                   Session::BankSetStateAt(previous) != static_cast<std::uint32_t>(Status::Unloading);
        },
        [] { Session::RebindBanks(); }, "bank set '" + name + "'");
}

} // namespace

void Session::RebindBanks() {
    Record* session = SessionDetail::Usable();
    if (!session)
        return;
    // Each bank the catalog returns is dropped from the scheduler too, which keeps the two in
    // step.
    for (const std::shared_ptr<const Assets::Bank>& bank : session->catalog->ApplyBankSetChanges())
        session->scheduler->ForgetBank(bank);
}

// Returns the 1-based index, or 0 if there is no usable session, the name is unknown or the
// catalog refuses. With defer set, the caller must run RebindBanks itself afterwards.
std::int32_t Session::SetBankSetLoaded(std::string_view name, bool load, bool defer) {
    Record* session = SessionDetail::Usable();
    if (!session)
        return 0;
    const std::optional<std::size_t> index = FindBankSet(*session, name);
    if (!index)
        return 0;
    const std::string& found = session->bankSets[*index];
    const std::uint32_t state = session->catalog->BankSetState(found);
    using Status = Assets::BankSetStatus;
    // A set already in the wanted state or on its way there is not asked again, but its index is
    // still returned. A load request for an Unloading set does reach the catalog.
    const bool ask = load ? state != static_cast<std::uint32_t>(Status::Loading) &&
                                state != static_cast<std::uint32_t>(Status::Loaded)
                          : state != static_cast<std::uint32_t>(Status::Unloading) &&
                                state != static_cast<std::uint32_t>(Status::Unloaded);
    if (ask && !session->catalog->LoadBankSet(found, load))
        return 0;
    if (!defer)
        RebindBanks();
    return static_cast<std::int32_t>(*index + 1);
}

// Index 1 reads bankSets[0]; zero, a negative index or one past the end gives 0.
std::uint32_t Session::BankSetStateAt(std::int32_t index) {
    const Record* session = SessionDetail::Usable();
    if (!session || index <= 0 || static_cast<std::size_t>(index) > session->bankSets.size())
        return 0;
    return session->catalog->BankSetState(session->bankSets[static_cast<std::size_t>(index) - 1]);
}

// Sets being unloaded count as well as those being loaded.
bool Session::IsBankSetLoading() {
    const Record* session = SessionDetail::Usable();
    if (!session)
        return false;
    return std::any_of(
        session->bankSets.begin(), session->bankSets.end(),
        [session](const std::string& name) { return Pending(session->catalog->BankSetState(name)); });
}

// Returns a copy, in the order the 1-based indices refer to.
std::vector<std::string> Session::BankSetNames() {
    const Record* session = SessionDetail::Usable();
    return session ? session->bankSets : std::vector<std::string>{};
}

void Session::LoadContentBankSet(std::uint32_t contentId, bool wait) {
    Record* session = SessionDetail::Usable();
    if (!session || (session->hasContent && session->contentId == contentId))
        return;
    // The name is ten characters plus the terminator: id 0x0700f677 gives the set name
    // "0x0700f677".
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08x", contentId);
    const std::string name = buffer;
    using Status = Assets::BankSetStatus;
    if (session->catalog->BankSetState(name) == static_cast<std::uint32_t>(Status::Unknown))
        DefineContentBankSet(*session, name, contentId);
    // Recorded before the set is known to exist, so a second call with the same id returns early
    // and the warning is not repeated. If the set is absent, the previous content's set stays as
    // it is.
    session->contentId = contentId;
    session->hasContent = true;
    if (session->catalog->BankSetState(name) == static_cast<std::uint32_t>(Status::Unknown)) {
        Log::WarnFormatted("Audio bank set '%s' is absent from gamesnd.sp0", name.c_str());
        return;
    }
    std::int32_t previous = 0;
    // The unload is deferred so that it and the load below are applied together by the one
    // RebindBanks call.
    if (!session->contentBankSet.empty())
        previous = SetBankSetLoaded(session->contentBankSet, false, true);
    std::int32_t current = 0;
    if (const std::optional<std::size_t> index = FindBankSet(*session, name)) {
        const std::uint32_t state = session->catalog->BankSetState(session->bankSets[*index]);
        const bool loadingOrLoaded = state == static_cast<std::uint32_t>(Status::Loading) ||
                                     state == static_cast<std::uint32_t>(Status::Loaded);
        if (loadingOrLoaded || session->catalog->LoadBankSet(session->bankSets[*index], true))
            current = static_cast<std::int32_t>(*index + 1);
    }
    // Remembered so that the next content change knows which set to unload.
    session->contentBankSet = name;
    RebindBanks();
    if (!wait)
        return;
    WaitForContentSets(name, current, previous);
    // The session may have gone while the banks were applied (nothing here destroys it, but stay safe).
    session = SessionDetail::Usable();
    // After a failure or timeout the stored name is cleared, so the next change of content does
    // not ask to unload this set. The content id stays recorded.
    if (BankSetStateAt(current) != static_cast<std::uint32_t>(Status::Loaded)) {
        Log::WarnFormatted("Audio bank set '%s' failed to load", name.c_str());
        if (session)
            session->contentBankSet.clear();
    }
}

} // namespace Engine::Audio
