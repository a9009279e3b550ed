// The third game's multiplayer pages (menu ids 3 to 9), one class chosen by the id: the root (3, which
// ends any multiplayer activity), solo (4, the six course cells), host (5) and join (6) with their
// Internet and LAN choices, the invite code field (7), the LAN room list (8, four rooms at a time) and the
// lobby (9: the invite code, both players, the course cells and the countdown). The page reads the race
// session only through its client and host views and changes pages only by posting menu commands. A
// connection attempt is followed by the page itself, and after one second by the connecting popup.
#pragma once

#include "ui/widgets/Page.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Engine::UI {

class Button;
class Container;
class CourseSelectionFrame;
class MenuFrame;
class MultiplayerConnectionPopup;
class Text;
class TextInput;

class MultiplayerMenu : public Page {
public:
    // Button slots: the four room buttons, Previous, Next, the footer Back, the six course buttons and
    // their frames.
    static constexpr std::size_t RoomButtons = 4;
    static constexpr std::size_t PreviousSlot = 4;
    static constexpr std::size_t NextSlot = 5;
    static constexpr std::size_t BackSlot = 6;
    static constexpr std::size_t FirstCourseSlot = 7;
    static constexpr std::size_t FirstFrameSlot = 13;

    explicit MultiplayerMenu(int menuId);
    // The lobby stops the session unless a race runs; the room list ends its LAN search; an attempt still
    // followed is dropped (which stops it).
    ~MultiplayerMenu() override;

    // Follows the attempt, searches the LAN (8) or updates the lobby (9), then the page's own update.
    void Update(const FrameState& frame) override;
    // While an attempt is followed only a cancel press and the footer Back button act.
    bool HandleEvent(const Platform::Event& event, Point pointer) override;
    // Drops the attempt; in the lobby with a course chosen sends an empty choice and stays; otherwise
    // posts the back action.
    void Back() override;

    // Hosts on the LAN or through the relay server and follows the attempt.
    void StartHosting(bool useGlobalServer);
    // Joins the relay server's room of the five-character code and follows the attempt.
    void JoinByCode(std::string_view code);
    // Follows the running attempt: shown as the connecting popup after 1 s when `showAfterDelay`.
    void ShowConnecting(bool showAfterDelay);
    // The room list page's status and room buttons from the session's LAN search.
    void RefreshRoomList();

    int MenuId() const { return menuId_; }
    MultiplayerConnectionPopup* PendingConnection() const { return pending_.get(); }
    std::uint64_t FirstRoom() const { return firstRoom_; }
    float CopiedSeconds() const { return copiedSeconds_; }
    Drawable* Slot(std::size_t slot) const { return buttons_[slot]; }
    Button* ButtonAt(std::size_t slot) const;
    CourseSelectionFrame* FrameAt(std::size_t course) const;
    Text* Status() const { return status_; }
    TextInput* CodeField() const { return codeField_; }
    Button* CodeButton() const { return codeButton_; }
    Container* CodeRow() const { return codeRow_; }
    // Per slot: label, name, record, course.
    const std::array<std::array<Text*, 4>, 2>& PlayerTexts() const { return players_; }

private:
    void AddCourseGrid(MenuFrame& frame);
    void AddLobbyWidgets(Container& body);
    void AddRoomList(Container& body);
    void AddCodeEntry(Container& body);
    void InternetAction();
    void LanAction();
    void RoomAction(std::size_t index);
    void CourseAction(std::size_t course);
    void CopyCode();
    void StartLanSearch();
    void FollowAttempt();
    void UpdateLobby(float dt);
    // The lobby's texts, code row, course cells and footer from the state the lobby last read.
    void RefreshLobbyWidgets(bool counting);
    void UpdateCourseButtons(bool enabled);

    struct LobbyScratch;

    int menuId_ = 0;
    std::unique_ptr<LobbyScratch> lobby_; // the lobby's texts and per-frame scratch
    std::unique_ptr<MultiplayerConnectionPopup> pending_;
    TextInput* codeField_ = nullptr;
    Text* status_ = nullptr;
    Button* codeButton_ = nullptr;
    Container* codeRow_ = nullptr;
    std::array<std::array<Text*, 4>, 2> players_{};
    std::array<Drawable*, 19> buttons_{};
    std::uint64_t firstRoom_ = 0;
    float copiedSeconds_ = 0.0f;
    bool searchStarted_ = false;
    bool errorShown_ = false;
};

// Where the room list page searches: port 27031 towards "255.255.255.255". Tests aim it elsewhere (an
// empty host restores the default) and get the previous setting back.
struct LanSearchTarget {
    std::uint16_t port = 27031;
    std::string host = "255.255.255.255";
};
LanSearchTarget SetLanSearchTargetForTesting(LanSearchTarget target);

} // namespace Engine::UI
