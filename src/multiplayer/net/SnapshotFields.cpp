/*
 * Converts a race snapshot to and from its wire fields: rules, one route per slot, race state,
 * then the players. Reader and writer must keep the same field order, since nothing on the wire
 * names a field. The reader checks the rules first, because they give the length of the routes and
 * the limits of each player's progress. Both directions put routes through the same check, and a
 * refusal leaves as an exception.
 */
#include "multiplayer/net/SnapshotFields.h"

#include "multiplayer/CourseTable.h"

#include <stdexcept>

namespace Engine::Multiplayer {
namespace {

void CheckSnapshotRoute(const RaceRules& rules, std::span<const std::uint8_t> route) {
    if (!IsSnapshotRoute(rules, route))
        throw std::invalid_argument("Invalid course route");
}

// Reads the presence flag and, for a present player, the remaining fields in WritePlayer's order.
// `rules` must already be validated, as the progress limits come from it.
void ReadPlayer(WireReader& in, const RaceRules& rules, PlayerRecord& player) {
    if (!in.Bool()) {
        // An absent player's record is the default one; its strings keep their storage.
        std::string name = std::move(player.name);
        std::string course = std::move(player.selectedCourse);
        player = PlayerRecord{};
        name.clear();
        course.clear();
        player.name = std::move(name);
        player.selectedCourse = std::move(course);
        return;
    }
    player.present = true;
    in.String(player.name, MaxPlayerNameLength);
    player.wins = in.U32();
    player.losses = in.U32();
    in.OptionalString(player.selectedCourse, MaxCourseIdLength);
    // An empty id means no course is selected; any other id must be in the course table.
    if (!player.selectedCourse.empty() && !FindCourse(player.selectedCourse))
        throw std::invalid_argument("Invalid selected course");
    player.loaded = in.Bool();
    player.finished = in.Bool();
    player.forfeited = in.Bool();
    player.checkpoint = in.U16();
    player.sectionProgress = in.U16();
    player.finishTimeMs = in.U64();
    // A checkpoint is an index into the route: with 12 sections 0 to 11 pass and 12 is refused.
    // Without a route only 0 passes. Section progress may equal sectionSteps, so that limit is
    // inclusive.
    const bool checkpointFits =
        rules.routeLength == 0 ? player.checkpoint == 0 : player.checkpoint < rules.routeLength;
    if (!checkpointFits || player.sectionProgress > rules.sectionSteps)
        throw std::invalid_argument("Invalid snapshot progress");
}

void WritePlayer(WireWriter& out, const PlayerRecord& player) {
    // For an absent player the flag is the whole record; ReadPlayer likewise stops after it.
    out.Bool(player.present);
    if (!player.present)
        return;
    out.String(player.name, MaxPlayerNameLength);
    out.U32(player.wins);
    out.U32(player.losses);
    out.OptionalString(player.selectedCourse, MaxCourseIdLength);
    out.Bool(player.loaded);
    out.Bool(player.finished);
    out.Bool(player.forfeited);
    out.U16(player.checkpoint);
    out.U16(player.sectionProgress);
    out.U64(player.finishTimeMs);
}

} // namespace

bool IsSnapshotRoute(const RaceRules& rules, std::span<const std::uint8_t> route) {
    // The length is compared first, so a route that is valid for the course but differs from the
    // announced length is still refused. An unknown course id makes the result false.
    if (route.size() != rules.routeLength)
        return false;
    if (rules.courseId.empty())
        return route.empty();
    const Course* course = FindCourse(rules.courseId);
    return course && IsValidRoute(*course, route);
}

// Fills `snapshot` as it reads, so after an exception it holds a mix of new and old fields and
// must not be used.
void ReadSnapshot(WireReader& in, RaceSnapshot& snapshot) {
    RaceRules& rules = snapshot.rules;
    in.OptionalString(rules.courseId, MaxCourseIdLength);
    rules.contentRevision = in.U32();
    rules.routeLength = in.U16();
    rules.sectionSteps = in.U16();
    rules.countdownMs = in.U32();
    rules.loadingTimeoutMs = in.U32();
    rules.raceTimeLimitMs = in.U32();
    // This has to come before the routes: routeLength is the number of bytes read for each of
    // them.
    if (!IsValidRaceRules(rules))
        throw std::invalid_argument("Invalid race rules");
    for (std::vector<std::uint8_t>& route : snapshot.routes) {
        const std::span<const std::uint8_t> bytes = in.Bytes(rules.routeLength);
        CheckSnapshotRoute(rules, bytes);
        route.assign(bytes.begin(), bytes.end());
    }
    snapshot.raceId = in.U32();
    snapshot.phase = static_cast<RacePhase>(in.Enum(MaxRacePhase));
    snapshot.winner = in.Enum(MaxRaceWinner);
    snapshot.endReason = static_cast<RaceEndReason>(in.Enum(MaxRaceEndReason));
    snapshot.serverTimeMs = in.U64();
    snapshot.countdownEndMs = in.U64();
    snapshot.raceStartMs = in.U64();
    // Loading and racing need a course; in the other phases the course id may be empty.
    if ((snapshot.phase == RacePhase::Loading || snapshot.phase == RacePhase::Racing) &&
        rules.courseId.empty())
        throw std::invalid_argument("Active race has no course");
    for (PlayerRecord& player : snapshot.players)
        ReadPlayer(in, rules, player);
}

void WriteSnapshot(WireWriter& out, const RaceSnapshot& snapshot) {
    const RaceRules& rules = snapshot.rules;
    out.OptionalString(rules.courseId, MaxCourseIdLength);
    out.U32(rules.contentRevision);
    out.U16(rules.routeLength);
    out.U16(rules.sectionSteps);
    out.U32(rules.countdownMs);
    out.U32(rules.loadingTimeoutMs);
    out.U32(rules.raceTimeLimitMs);
    for (const std::vector<std::uint8_t>& route : snapshot.routes) {
        // A refused route throws when the rules are already in `out`, so the caller has to discard
        // what was written.
        CheckSnapshotRoute(rules, route);
        out.Bytes(route);
    }
    out.U32(snapshot.raceId);
    out.U8(static_cast<std::uint8_t>(snapshot.phase));
    out.U8(snapshot.winner);
    out.U8(static_cast<std::uint8_t>(snapshot.endReason));
    out.U64(snapshot.serverTimeMs);
    out.U64(snapshot.countdownEndMs);
    out.U64(snapshot.raceStartMs);
    for (const PlayerRecord& player : snapshot.players)
        WritePlayer(out, player);
}

} // namespace Engine::Multiplayer
