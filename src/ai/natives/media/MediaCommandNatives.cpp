// The natives that drive the media manager's channels and check its marker slots: the first game's
// engine menus of a channel, closing the top channel, the selection and the highlight, and whether a
// menu page is open.
#include "ai/natives/media/MediaNativeRows.h"

#include "ai/machine/Fatal.h"
#include "ai/machine/IdMap.h"
#include "ai/machine/StackOps.h"
#include "ai/natives/Adapter.h"
#include "core/AppState.h"
#include "menus/MenuHooks.h"
#include "menus/Menus.h"
#include "menus/ScriptMenus.h"
#include "render/nodes/media/MediaManager.h"
#include "render/nodes/media/MediaTick.h"

namespace Engine::AI::Natives {
namespace {

namespace M = Media;

std::int32_t MenuOpen() {
    return Menu::IsActive() ? 1 : 0;
}

// The channel is checked in every game, but only game 0 goes on to open a menu, and only while no
// other is open. The two dropped arguments still leave the stack.
void OpenChannelMenu(std::int32_t channel, Dropped, Dropped) {
    const M::Slot* c = M::ActiveChannel(channel);
    if (!c)
        M::LogInactiveSlot(channel);
    if (Core::CurrentGame() != 0 || Menu::IsActive())
        return;
    // The kind comes from the channel's name, by way of ChannelKind when the channel was made. A
    // channel whose name matched nothing has kind 0 and opens no menu.
    switch (c->kind) {
    case 1:
        OpenStartMenu();
        break;
    case 2:
        Menu::OpenInGameMenu();
        break;
    case 3:
        Menu::OpenMenu(14, Menu::OpenMode::Forward);
        break;
    case 4:
        Menu::OpenSaveMenu(channel);
        break;
    default:
        break;
    }
}

// Channel -1 means the top of the channel stack: with a stack of 2, 5 it closes 5. On an empty
// stack it stays -1.
void CloseMediaChannel(std::int32_t channel, std::int32_t cascade) {
    const std::vector<std::int32_t>& stack = M::Manager().channelStack;
    if (channel == -1)
        channel = stack.empty() ? -1 : stack.back();
    // Only a channel whose state is Active is closed; one in another state is left alone without
    // an error.
    if (const M::Slot* c = M::ActiveChannel(channel); c && c->state == M::Active)
        M::CloseChannel(channel, cascade, -1, 1);
}

// Gives the position of the channel's selected item, or 0 when there are no items or none matches.
std::int32_t SelectedIndex(std::int32_t channel) {
    const M::MediaManager& m = M::Manager();
    if (m.items.empty())
        return 0;
    const M::Slot* c = M::ActiveChannel(channel);
    if (!c)
        M::LogInactiveSlot(channel);
    for (std::size_t i = 0; i < m.items.size(); ++i) {
        // An inactive item compares as -1. With selectedItem 2 the answer is 2 if item 2 is
        // active; with selectedItem -1 it is the first inactive item's index.
        const std::int32_t v = m.items[i].active ? static_cast<std::int32_t>(i) : -1;
        if (v == c->selectedItem)
            return static_cast<std::int32_t>(i);
    }
    return 0;
}

void SelectChannelItem(std::int32_t channel, std::int32_t item) {
    const M::Slot* c = M::ActiveChannel(channel);
    if (!c)
        M::LogInactiveSlot(channel);
    // Item -1 asks for the channel's default. An inactive item is passed on as -1 and does not
    // fall back to the default.
    M::SelectItem(channel, item == -1 ? c->defaultItem : (M::ActiveItem(item) ? item : -1));
}

// The item itself must be active, but it need not have a marker: without an active render-node
// slot nothing is marked.
void MarkItem(std::int32_t item, std::int32_t on) {
    const M::Slot* i = M::ActiveItem(item);
    if (!i)
        M::LogInactiveSlot(item);
    if (M::Slot* marker = M::ActiveRenderNodeSlot(i->renderNodeSlot))
        marker->marked = on != 0;
}

void CheckRenderNodeSlot(std::int32_t slot, Dropped, Text) {
    if (!M::ActiveRenderNodeSlot(slot))
        M::LogInactiveSlot(slot);
}

// The slot under the top `above` items, taken with them; a command on an inactive slot is a fatal error.
void CheckCommandSlot(Node* node, std::int32_t above, const char* message) {
    // The drop must come first, as the slot lies below those items. With 8 above, the slot is the
    // ninth item from the top and nine items are consumed in all.
    StackOps::Drop(above);
    if (!M::ActiveRenderNodeSlot(TakeInt()))
        FatalVMError(LibraryTableNumber, node->b, node, message);
}

// Serves both 16160 and 16161. Beyond resetting the selection it only checks the slot; the eight
// other arguments are discarded.
Node* RenderNodeCommand(Node* node) {
    ResetSelection();
    CheckCommandSlot(node, 8, "invalid MediaManager +0x64 command slot");
    return node + 1;
}

Node* RenderNodeSlotCheck(Node* node) {
    CheckCommandSlot(node, 1, "invalid MediaManager +0x64 render-node slot");
    return node + 1;
}

Node* ChannelIndexCheck(Node* node) {
    // Channel first, then index, both taken before either check. Nothing is pushed.
    const std::int32_t channel = TakeInt();
    const std::int32_t index = TakeInt();
    if (!M::ActiveChannel(channel))
        FatalVMError(LibraryTableNumber, node->b, node, "invalid MediaManager +0x04 channel source slot");
    if (index < 0)
        FatalVMError(LibraryTableNumber, node->b, node, "negative MediaManager channel index");
    return node + 1;
}

// Row adapts a function with typed parameters, while HandRow takes one that works the stack and
// the node itself.
constexpr NativeRow MediaCommandTable[] = {
    Row<MenuOpen, Selection::Reset>(16101),
    Row<OpenChannelMenu>(16130),
    Row<CloseMediaChannel>(16131),
    HandRow(16160, RenderNodeCommand),
    HandRow(16161, RenderNodeCommand),
    HandRow(16162, RenderNodeSlotCheck),
    Row<CheckRenderNodeSlot>(16164),
    Row<SelectedIndex, Selection::Reset>(16169),
    Row<SelectChannelItem>(16180),
    Row<MarkItem>(16181),
    HandRow(16182, ChannelIndexCheck),
};

} // namespace

// Reached from OpenChannelMenu for kind 1. It is declared in the header, so it stays outside the
// unnamed namespace.
void OpenStartMenu() {}

NativeRows MediaCommandRows() {
    return MediaCommandTable;
}

} // namespace Engine::AI::Natives
