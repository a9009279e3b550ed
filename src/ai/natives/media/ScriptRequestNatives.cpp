// The natives of the media group that are not media records: the scripts' dialog request (a question
// of the front end answered at once, or the dialog page), a read of the running script's own call stack,
// moving the calling object into another object's home world, and the nearest object of a token list.
#include "ai/natives/media/MediaNativeRows.h"

#include "ai/machine/Calls.h"
#include "ai/machine/IdMap.h"
#include "ai/machine/ValueTypes.h"
#include "ai/natives/Adapter.h"
#include "ai/objects/ObjectLookups.h"
#include "core/AppState.h"
#include "menus/Menus.h"
#include "menus/ScriptMenus.h"
#include "resources/GameResourceLoader.h"
#include "world/containers/ObjectLists.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <cmath>
#include <cstring>

namespace Engine::AI::Natives {
namespace {

constexpr std::uint32_t FrontEndQuestions = 0x0B00411F;
constexpr std::int32_t DialogPage = 46;

bool IsFrontEndQuestion(const char* text) {
    if (Core::CurrentGame() != 0 || !text)
        return false;
    const Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    for (const std::uint32_t index : {19u, 17u}) {
        const char* question = loader ? loader->FindString(FrontEndQuestions, index) : nullptr;
        if (question && std::strcmp(text, question) == 0)
            return true;
    }
    return false;
}

const char* OrEmpty(const char* text) {
    return text ? text : "";
}

std::int32_t ScriptDialog(Text text, Dropped, std::int32_t choice, Text option1, Text option2, Text option3) {
    Menu::ScriptRequest& requests = Menu::ScriptRequests();
    const std::uint32_t token = Menu::BeginScriptRequest();
    if (IsFrontEndQuestion(text.text)) {
        Menu::AnswerScriptRequest(token, 1);
        return static_cast<std::int32_t>(token);
    }
    if (token == 0)
        return 0;
    requests.message.text = OrEmpty(text.text);
    requests.message.choice[0] = OrEmpty(option1.text);
    requests.message.choice[1] = OrEmpty(option2.text);
    requests.message.choice[2] = OrEmpty(option3.text);
    requests.message.defaultChoice = choice;
    if (Menu::OpenMenu(DialogPage, Menu::OpenMode::Forward))
        return static_cast<std::int32_t>(token);
    Menu::CancelScriptRequest(token);
    requests.message = Menu::ScriptMessage{};
    return 0;
}

// The natives whose call marks the constant after the remembered node as the script's wait length.
bool ReadsWaitLength(std::int32_t id) {
    return id == 12505 || id == 12518 || id == 12524;
}

// The running calls from the innermost out: in each function, the first native call other than 6000;
// when it is one of the wait natives, the operand of the node after the last operator before it (the
// function's first node when there is none) is the answer.
float CallStackWaitLength() {
    const std::int32_t depth = std::min(Regs.callDepth, StackCapacity);
    for (std::int32_t d = depth; d-- > 0;) {
        const FunctionDescriptor* call = DescriptorStack[d];
        if (!call || !call->body || !call->codeBlock)
            continue;
        const Node* end = call->codeBlock->nodes.data() + call->codeBlock->nodes.size();
        const Node* first = call->body + 1;
        const Node* remembered = first;
        for (const Node* node = first; node < end; ++node) {
            if (node->kind == Kind::FunctionEnd || node->kind == Kind::EndOfBlock)
                break;
            if (node->kind == Kind::Operator) {
                remembered = node + 1;
                continue;
            }
            if (node->kind != Kind::Library)
                continue;
            const std::int32_t id = IdOfSlot(LibraryTableNumber, node->b);
            if (id == 6000)
                continue;
            if (!ReadsWaitLength(id))
                break;
            return remembered + 1 < end ? AsFloat(remembered[1].a) : -1.0f;
        }
    }
    return -1.0f;
}

void RehomeCaller(Selected caller, std::int32_t token) {
    vur::ziz::GameObject* object = World::Objects::LivePointer(caller.object);
    const vur::ziz::GameObject* other = ObjectFromToken(static_cast<std::uint32_t>(token));
    if (object && other)
        World::RehomeObject(object, other);
}

std::int32_t NearestObject(RefArray<std::int32_t> tokens, std::int32_t count, Math::Vec3 point) {
    if (count <= 0 || !tokens.at)
        return -1;
    const std::uint32_t n = std::min(static_cast<std::uint32_t>(count), tokens.count);
    std::int32_t best = -1;
    float bestDistance = 3.4028220e38f;
    for (std::uint32_t i = 0; i < n; ++i) {
        const auto token = static_cast<std::uint32_t>(tokens.Get(i));
        if (token == 0 || token == 0xFFFFFFFFu)
            continue;
        const vur::ziz::GameObject* o = World::Objects::FromToken(token);
        if (!o)
            continue;
        const Math::Vec3 at = o->worldTransform.matrix.Translation();
        const float dx = at.x - point.x, dy = at.y - point.y, dz = at.z - point.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<std::int32_t>(i);
        }
    }
    return best;
}

constexpr NativeRow ScriptRequestTable[] = {
    Row<ScriptDialog>(16183),
    Row<CallStackWaitLength, Selection::Reset>(18053),
    Row<RehomeCaller, Selection::Reset>(8475),
    Row<NearestObject>(10500),
};

} // namespace

NativeRows ScriptRequestRows() {
    return ScriptRequestTable;
}

} // namespace Engine::AI::Natives
