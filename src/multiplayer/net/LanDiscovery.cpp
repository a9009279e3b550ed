/*
 * Searches for race servers without blocking: Start opens a socket and sends the first probe, then
 * repeated calls of Poll send further probes and collect replies until the deadline. A reply
 * counts only if it returns the nonce drawn by Start, which keeps answers to earlier searches out
 * of the list. searchEnd_ is both the deadline and the sign that a search runs.
 */
#include "multiplayer/net/LanDiscovery.h"

#include "multiplayer/net/NetworkClock.h"

#include <random>
#include <utility>

namespace Engine::Multiplayer {

std::uint64_t RandomDeviceNonce() {
    std::random_device device;
    const std::uint64_t high = device();
    // high is already 64 bits wide, so the shift loses nothing: draws of 1 and 2 give 0x100000002.
    // Drawing it in its own statement fixes which value comes first.
    return high << 32 | device();
}

LanDiscovery::LanDiscovery(NonceSource nonces, std::string bindHost)
    : nonces_(std::move(nonces)), bindHost_(std::move(bindHost)) {}

bool LanDiscovery::Start(std::uint16_t discoveryPort, std::string& error, const std::string& targetHost) {
    // The old search and its rooms are gone even if this start is refused below.
    socket_.Close();
    searchEnd_ = 0;
    error.clear();
    rooms_.clear();
    if (discoveryPort == 0) {
        error = "Discovery port must be nonzero";
        return false;
    }
    DatagramOptions options;
    options.broadcast = true;
    if (!socket_.Open({bindHost_, 0}, options, error))
        return false;
    nonce_ = nonces_();
    target_ = {targetHost, discoveryPort};
    // The first probe must be sent for the search to start; failures of the later ones and of the
    // loopback probe are ignored.
    if (!socket_.Send(target_, DiscoveryProbe{nonce_}, error)) {
        socket_.Close();
        searchEnd_ = 0;
        return false;
    }
    if (targetHost == BroadcastHost) {
        std::string ignored;
        socket_.Send({"127.0.0.1", discoveryPort}, DiscoveryProbe{nonce_}, ignored);
    }
    const std::uint64_t now = NowMs();
    searchEnd_ = now + SearchMs;
    nextProbe_ = now + ProbeIntervalMs;
    return true;
}

void LanDiscovery::Poll() {
    if (searchEnd_ == 0)
        return;
    const std::uint64_t now = NowMs();
    // Checked before anything is sent or read. A search started at 1000 can probe again from 1500
    // and 2000, and the first poll at 2500 or later closes it, leaving waiting replies unread.
    if (now >= searchEnd_) {
        Stop();
        return;
    }
    if (now >= nextProbe_) {
        std::string ignored;
        socket_.Send(target_, DiscoveryProbe{nonce_}, ignored);
        // Counted from now rather than from the missed time, so a long frame is not followed by a
        // burst of probes.
        nextProbe_ = now + ProbeIntervalMs;
    }
    ServerAddress sender;
    for (int datagram = 0; datagram < MaxDatagramsPerPoll; ++datagram) {
        const DatagramReceipt receipt = socket_.Receive(sender, received_);
        if (receipt == DatagramReceipt::None)
            break;
        // A dropped datagram still uses up one of this poll's receipts, which bounds the work per
        // frame.
        if (receipt == DatagramReceipt::Dropped)
            continue;
        const auto* advertisement = std::get_if<LanAdvertisement>(&received_);
        if (advertisement && advertisement->nonce == nonce_)
            Take(sender, *advertisement);
    }
}

void LanDiscovery::Stop() {
    socket_.Close();
    searchEnd_ = 0;
}

void LanDiscovery::Take(const ServerAddress& sender, const LanAdvertisement& advertisement) {
    // A server answers several probes, so a known host and game port is updated in place instead
    // of being listed again.
    LanRoom* room = nullptr;
    for (LanRoom& listed : rooms_)
        if (listed.host == sender.host && listed.port == advertisement.gamePort)
            room = &listed;
    if (!room) {
        // A full list takes no new servers, but those already in it keep being refreshed.
        if (rooms_.size() == MaxRooms)
            return;
        room = &rooms_.emplace_back();
        room->host = sender.host;
        room->port = advertisement.gamePort;
    }
    room->nonce = advertisement.nonce;
    room->sessionName = advertisement.sessionName;
    room->courseId = advertisement.courseId;
    room->contentRevision = advertisement.contentRevision;
    room->gamePort = advertisement.gamePort;
    room->playerCount = advertisement.playerCount;
    room->phase = advertisement.phase;
}

} // namespace Engine::Multiplayer
