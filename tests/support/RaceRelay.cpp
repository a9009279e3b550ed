/*
 * Passes race frames between two clients that meet in a room under a code, on one thread that owns
 * the sockets. Each pass of Run accepts newcomers, sends injected messages to the hosts, pumps and
 * answers the connections, then clears out the dead and publishes the counts. Once the thread
 * runs, State belongs to it alone; other threads get in through the atomics and the locked
 * injected_ queue. Rooms hold plain pointers to connections, so a failure only sets dead, and
 * removal waits until the pass has finished answering.
 */
#include "support/RaceRelay.h"

#include "multiplayer/net/FrameCodec.h"
#include "multiplayer/net/Listener.h"
#include "multiplayer/net/NetworkClock.h"
#include "multiplayer/net/StreamConnection.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

namespace Karnwick::Testing {
namespace mp = Engine::Multiplayer;

namespace {

// The longest a closing connection is kept so that its last Notice can still go out.
constexpr std::uint64_t CloseGraceMs = 250;
constexpr std::size_t MessagesPerPump = 64;

enum class Role { None, Host, Guest };

// role leaves None at most once and does not change again; code is set along with it. closing
// means that a final Notice is queued and further input is ignored, dead that the connection goes
// at the end of the pass.
struct RelayConnection {
    mp::StreamConnection stream;
    Role role = Role::None;
    std::string code;          // the room, for a host or a guest
    std::uint64_t guestId = 0; // a guest's id
    std::uint64_t lastMessage = 0;
    bool joinTried = false;
    bool closing = false;
    bool dead = false;
    std::uint64_t closeAt = 0;
};

// Neither pointer owns its connection. The unique_ptrs in State::connections keep the addresses
// stable while that vector grows or shrinks.
struct Room {
    RelayConnection* host = nullptr;
    RelayConnection* guest = nullptr;
};

} // namespace

struct RaceRelay::State {
    CodeSource codes;
    mp::Listener listener;
    std::vector<std::unique_ptr<RelayConnection>> connections;
    std::map<std::string, Room> rooms;
    // Only counts up, so a later guest of the same room gets a different id and data meant for the
    // former one does not match.
    std::uint64_t nextGuestId = 1;
    std::vector<mp::Message> inbox;
    std::string error;
};

namespace {

// Marks a failed connection instead of removing it, because callers still hold references to it.
// Sending to a dead one does nothing.
void Send(RelayConnection& connection, const mp::Message& message) {
    std::string error;
    if (!connection.dead && !connection.stream.Send(message, error))
        connection.dead = true; // its queue is full or it failed: dropped
}

// Leaves the stream open so that the Notice can be flushed. Called at 5000, it lets Run drop the
// connection once flushed, or on the first pass at 5250 or later.
void CloseWith(RelayConnection& connection, const char* text, std::uint64_t now) {
    Send(connection, mp::Notice{true, text});
    connection.closing = true;
    connection.closeAt = now + CloseGraceMs;
}

} // namespace

// The thread starts last, when listener and port_ are ready for it. If listening fails there is no
// thread, and port_ stays 0, which Listening() reports as false.
RaceRelay::RaceRelay(CodeSource codes, std::uint16_t port) : state_(std::make_unique<State>()) {
    state_->codes = std::move(codes);
    if (!state_->listener.Listen({"127.0.0.1", port}, state_->error))
        return;
    port_ = state_->listener.Port();
    thread_ = std::thread([this] { Run(); });
}

// The join comes before the members are destroyed, since Run uses them until it returns.
RaceRelay::~RaceRelay() {
    stop_.store(true);
    if (thread_.joinable())
        thread_.join();
}

// Reads the thread's own CPU clock, which stands still while it sleeps: 2 s and 500000000 ns give
// 2.5. Without a running thread, or on a failed call, the result is 0. The const_cast is there
// because native_handle is not a const method.
double RaceRelay::CpuSeconds() const {
    clockid_t clock{};
    timespec used{};
    if (!thread_.joinable() || ::pthread_getcpuclockid(const_cast<std::thread&>(thread_).native_handle(), &clock) != 0 ||
        ::clock_gettime(clock, &used) != 0)
        return 0.0;
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
}

void RaceRelay::SendToHosts(mp::Message message) {
    std::lock_guard lock(injectMutex_);
    injected_.push_back(std::move(message));
}

void RaceRelay::Run() {
    State& state = *state_;
    while (!stop_.load()) {
        // One reading serves the whole pass, so its deadlines and silence checks agree.
        const std::uint64_t now = mp::NowMs();
        // New connections.
        for (int accepted = 0; accepted < 16 && state.connections.size() < MaxConnections; ++accepted) {
            // Taking at most 16 per pass keeps a burst of newcomers from holding up the open
            // connections.
            mp::StreamConnection stream;
            if (!state.listener.Accept(stream, state.error))
                break;
            auto connection = std::make_unique<RelayConnection>();
            connection->stream = std::move(stream);
            // Silence is counted from acceptance; left at 0, a newcomer could look overdue on its
            // first pass.
            connection->lastMessage = now;
            state.connections.push_back(std::move(connection));
        }
        {
            std::deque<mp::Message> injected;
            {
                // The lock covers only the swap, so SendToHosts does not wait while messages are
                // sent.
                std::lock_guard lock(injectMutex_);
                injected.swap(injected_);
            }
            for (const mp::Message& message : injected)
                for (auto& [code, room] : state.rooms)
                    if (room.host)
                        Send(*room.host, message);
        }
        const bool silent = silent_.load();
        for (std::size_t index = 0; index < state.connections.size(); ++index) {
            RelayConnection& connection = *state.connections[index];
            state.inbox.clear();
            if (!connection.stream.Pump(state.inbox, state.error, MessagesPerPump)) {
                connection.dead = true;
                continue;
            }
            // The Pump above still runs for a closing connection, which lets its Notice out; what
            // it reads is ignored.
            if (connection.closing) {
                if (connection.stream.IsFlushed() || now >= connection.closeAt)
                    connection.dead = true;
                continue;
            }
            // Any message counts as a sign of life, not just a Heartbeat. After one at 1000, a
            // pass at 10999 keeps the connection and one at 11000 drops it.
            if (!state.inbox.empty())
                connection.lastMessage = now;
            else if (now - connection.lastMessage >= SilenceMs)
                connection.dead = true;
            // Comes after the silence check, so idle connections time out even now. Messages read
            // while silent are discarded, not kept for later.
            if (silent)
                continue;
            for (const mp::Message& message : state.inbox) {
                // An earlier message of the same batch may have ended this connection; the rest is
                // then skipped.
                if (connection.closing || connection.dead)
                    break;
                if (const auto* heartbeat = std::get_if<mp::Heartbeat>(&message)) {
                    Send(connection, *heartbeat);
                } else if (std::holds_alternative<mp::RoomCreate>(message) && connection.role == Role::None) {
                    std::string code = state.codes();
                    // A code already in use sends the creator away; no second code is drawn.
                    if (state.rooms.count(code)) {
                        CloseWith(connection, "Room code is taken", now);
                        continue;
                    }
                    connection.role = Role::Host;
                    connection.code = code;
                    state.rooms[code].host = &connection;
                    Send(connection, mp::RoomCreated{code});
                } else if (const auto* join = std::get_if<mp::RoomJoin>(&message);
                           join && connection.role == Role::None && !connection.joinTried) {
                    // One attempt per connection: guessing codes costs a connection each.
                    connection.joinTried = true;
                    const auto room = state.rooms.find(join->inviteCode);
                    if (room == state.rooms.end() || !room->second.host) {
                        ++refusedJoins_;
                        CloseWith(connection, "Room not found", now);
                    } else if (room->second.guest) {
                        ++refusedJoins_;
                        CloseWith(connection, "Room is full", now);
                    } else {
                        connection.role = Role::Guest;
                        connection.code = join->inviteCode;
                        connection.guestId = state.nextGuestId++;
                        room->second.guest = &connection;
                        // Both ends learn the same id here, and RelayData must carry it in either
                        // direction.
                        Send(connection, mp::RoomWelcome{connection.guestId});
                        Send(*room->second.host, mp::RoomGuest{connection.guestId});
                    }
                } else if (const auto* data = std::get_if<mp::RelayData>(&message); data && connection.role != Role::None) {
                    const auto found = state.rooms.find(connection.code);
                    if (found == state.rooms.end()) {
                        ++dropped_;
                        continue;
                    }
                    Room& room = found->second;
                    mp::Message inner;
                    std::string error;
                    // A host must name the guest now in the room, and a guest itself. If guest 1
                    // left and guest 2 took the place, data still addressed to 1 is dropped.
                    const bool fromHost = connection.role == Role::Host;
                    RelayConnection* target = fromHost ? room.guest : room.host;
                    const bool rightGuest = fromHost ? (room.guest && data->guestId == room.guest->guestId)
                                                     : data->guestId == connection.guestId;
                    // The unwrapping serves only as a check: inner is not used, and the data goes
                    // on as it came.
                    if (target && rightGuest && mp::UnwrapRelayData(*data, fromHost, inner, error)) {
                        Send(*target, *data);
                        ++forwarded_;
                    } else {
                        // The sender stays connected, since a host may send before it learns that
                        // its guest has left.
                        ++dropped_;
                    }
                } else {
                    // Also reached by RelayData from a connection without a room, and by a
                    // RoomCreate or RoomJoin from one that already has a role.
                    CloseWith(connection, "Unexpected relay message", now);
                }
            }
        }
        // The dead leave their rooms, then go.
        for (auto& connection : state.connections) {
            if (!connection->dead)
                continue;
            const auto room = state.rooms.find(connection->code);
            if (room == state.rooms.end())
                continue;
            // The pointer comparison matters when a code is given out again: a guest of the old
            // room, still flushing its Notice, must not disturb the new room when it goes.
            if (connection->role == Role::Host && room->second.host == connection.get()) {
                if (RelayConnection* guest = room->second.guest)
                    CloseWith(*guest, "Host left room", now);
                state.rooms.erase(room);
            } else if (connection->role == Role::Guest && room->second.guest == connection.get()) {
                // The room outlives its guest: the place is free again for another join with the
                // same code.
                room->second.guest = nullptr;
                if (room->second.host)
                    Send(*room->second.host, mp::GuestLeft{connection->guestId});
            }
        }
        std::erase_if(state.connections, [](const auto& connection) { return connection->dead; });
        connections_.store(state.connections.size());
        rooms_.store(state.rooms.size());
        // Keeps an idle relay from spinning, and is short enough for stop_ to be noticed soon.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace Karnwick::Testing
