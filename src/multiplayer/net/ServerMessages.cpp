// The race server's handling of its guests' messages, trap relaying, disconnection and discovery answers.
#include "multiplayer/net/Server.h"

#include "multiplayer/net/SessionIdentity.h"

namespace Engine::Multiplayer {
namespace {

std::uint8_t PresentPlayers(const RaceSnapshot& snapshot) {
    std::uint8_t count = 0;
    for (const PlayerRecord& player : snapshot.players)
        count = static_cast<std::uint8_t>(count + (player.present ? 1 : 0));
    return count;
}

} // namespace

// The slot decides what a message may be: without one only a Hello is taken, and with one a second
// Hello falls through to the Disconnect at the end.
void Server::HandleMessage(ServerConnection& connection, const Message& message, std::uint64_t now) {
    if (connection.slot == NoSlot) {
        const Hello* hello = std::get_if<Hello>(&message);
        if (!hello || hello->contentId != RaceContentId ||
            hello->contentRevision != config_.rules.contentRevision) {
            Disconnect(connection, "Expected matching course and content revision", now);
            return;
        }
        const std::optional<std::uint8_t> slot = race_.AddPlayer(hello->playerName);
        if (!slot) {
            Disconnect(connection, "Server is full or a race is in progress", now);
            return;
        }
        connection.slot = *slot;
        // Queued ahead of the snapshot that Tick broadcasts after serving the connections, so a
        // guest learns its slot before its first snapshot.
        SendTo(connection, ServerWelcome{*slot});
        snapshotDue_ = true;
        return;
    }
    if (const Heartbeat* heartbeat = std::get_if<Heartbeat>(&message)) {
        SendTo(connection, Heartbeat{heartbeat->value});
        return;
    }
    if (const ClientCommand* command = std::get_if<ClientCommand>(&message)) {
        std::string refusal;
        if (race_.ApplyCommand(connection.slot, *command, now, refusal)) {
            snapshotDue_ = true;
            SendTrapEvents();
        } else {
            SendTo(connection, Notice{false, refusal});
        }
        return;
    }
    Disconnect(connection, "Unexpected client message", now);
}

// The events taken here are held only for this call: one whose slot has no open connection is sent
// to no one.
void Server::SendTrapEvents() {
    const RaceEvents events = race_.TakeEvents();
    if (events.deliveries.empty() && events.acknowledgements.empty())
        return;
    for (ServerConnection& connection : connections_) {
        if (connection.closing || connection.failed || connection.slot == NoSlot)
            continue;
        // `failed` is tested again for each event because SendTo may set it midway; the rest of
        // that guest's events are then skipped.
        for (const TrapEvent& delivery : events.deliveries)
            if (delivery.targetSlot == connection.slot && !connection.failed)
                SendTo(connection, TrapDelivery{delivery});
        for (const TrapAcknowledgement& acknowledgement : events.acknowledgements)
            if (acknowledgement.sourceSlot == connection.slot && !connection.failed)
                SendTo(connection, acknowledgement);
    }
}

// Leaves the connection in connections_, because ServeConnection still holds a reference to it
// when it calls this. A call at 5000 sets the deadline to 5250, and ServeConnection compares later
// rounds against it.
void Server::Disconnect(ServerConnection& connection, std::string_view reason, std::uint64_t now) {
    SendTo(connection, Notice{true, std::string(reason)});
    connection.closing = true;
    connection.closeDeadline = now + CloseGraceMs;
}

void Server::AnswerDiscovery(std::uint64_t now) {
    if (!config_.discoveryEnabled || !discovery_.IsOpen())
        return;
    ServerAddress sender;
    std::string ignored;
    // Dropped and unwanted datagrams use up the count too, so a burst of them cannot hold up the
    // tick.
    for (int datagram = 0; datagram < MaxProbesPerTick; ++datagram) {
        const DatagramReceipt receipt = discovery_.Receive(sender, datagram_);
        if (receipt == DatagramReceipt::None)
            break;
        const DiscoveryProbe* probe = std::get_if<DiscoveryProbe>(&datagram_);
        if (receipt == DatagramReceipt::Dropped || !probe)
            continue;
        const std::optional<SocketAddress> source = ParseAddressLiteral(sender.host, sender.port);
        // The order matters: Allow comes last, so a source refused by the address rule does not
        // reach the limiter.
        if (!source || !IsAnswerableDiscoverySource(*source, interfaces_) || !answered_.Allow(*source, now))
            continue;
        const RaceSnapshot& snapshot = race_.Snapshot();
        // The port is the one the listener reports, not the configured one. The revision is the
        // configured one, the same that HandleMessage compares a Hello against.
        LanAdvertisement advertisement{probe->nonce,
                                       config_.sessionName,
                                       snapshot.rules.courseId,
                                       config_.rules.contentRevision,
                                       ListenPort(),
                                       PresentPlayers(snapshot),
                                       snapshot.phase};
        // A failed answer does not fail the tick; its error text is discarded and the loop goes
        // on.
        discovery_.Send(sender, advertisement, ignored);
    }
}

} // namespace Engine::Multiplayer
