// The scripts' two menu-controller objects for menu tests, as the menu bridge (ai/objects/MenuBridge.h)
// finds them: an object registered here under the in-game or the front end's key receives the bridge's
// accepted requests in its inbox, where they read back in order; with a key left unregistered the bridge
// refuses the requests for it with its error line. The registrations last as long as the loader's index.
//
//   MenuBridgeDouble bridge(loader);
//   vur::ziz::GameObject& frontEnd = bridge.Register(MenuBridgeDouble::FrontEndKey, Scripted(...));
//   ... a page posts StartNewGame(1) ...
//   EXPECT_EQ(MenuBridgeDouble::Requests(frontEnd), (std::vector<MenuBridgeDouble::Request>{{999, 1}}));
#pragma once

#include <cstdint>
#include <vector>

namespace Engine::Resource {
class GameResourceLoader;
}
namespace vur::ziz {
struct GameObject;
}

namespace Karnwick::Testing {

class MenuBridgeDouble {
public:
    static constexpr std::uint32_t InGameKey = 0x0E0001F6;
    static constexpr std::uint32_t FrontEndKey = 0x0B0044CA;

    // A request as it landed: the command and the argument the script gets.
    struct Request {
        std::uint32_t id = 0;
        std::uint32_t argument = 0;
        bool operator==(const Request&) const = default;
    };

    explicit MenuBridgeDouble(Engine::Resource::GameResourceLoader& loader) : loader_(loader) {}

    // The object (a registered world object with a message inbox, such as a scripted one) becomes the
    // controller of the key.
    vur::ziz::GameObject& Register(std::uint32_t key, vur::ziz::GameObject& object);
    // How many messages the object's inbox holds, and the menu requests among them in order.
    static std::uint32_t Delivered(const vur::ziz::GameObject& object);
    static std::vector<Request> Requests(const vur::ziz::GameObject& object);

private:
    Engine::Resource::GameResourceLoader& loader_;
};

} // namespace Karnwick::Testing
