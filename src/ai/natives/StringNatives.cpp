// String and debug-format natives, the two points of an instance's linked record, and the member-access
// operators (auxiliary 512-523) that turn a reference to a script record into a reference to a member.
//
//   6505 empty string   4204 ignore labelled   4250 format float   4251 format int   4252 format vector
//   8484 accept string  13601 string length    16000, 16001 set linked point A, B
//   16003, 16004 linked point A, B             aux 512-523 member access
#include "ai/instances/Instance.h"
#include "ai/machine/HandlerTables.h"
#include "ai/natives/Adapter.h"
#include "ai/natives/Rows.h"

#include <cstdio>
#include <cstring>

namespace Engine::AI::Natives {
namespace {

const char EmptyText[1] = {0};

// Each format native owns its buffer: its result lasts until it runs again.
template <int N> char* FormatBuffer() {
    static char buffer[256];
    return buffer;
}

const char* LabelOf(Text label) {
    return label.text ? label.text : "";
}

Text ReturnEmptyString(Dropped, Dropped) {
    return {EmptyText};
}

void IgnoreLabelledValue(Text, Dropped) {}

Text FormatLabelledFloat(Text label, float value) {
    char* out = FormatBuffer<0>();
    std::snprintf(out, 256, "%s %0.3f", LabelOf(label), static_cast<double>(value));
    return {out};
}

Text FormatLabelledInt(Text label, std::int32_t value) {
    char* out = FormatBuffer<1>();
    std::snprintf(out, 256, "%s %d", LabelOf(label), value);
    return {out};
}

Text FormatLabelledVector(Text label, Math::Vec3 value) {
    char* out = FormatBuffer<2>();
    std::snprintf(out, 256, "%s (%0.3f %0.3f %0.3f)", LabelOf(label), static_cast<double>(value.x),
                  static_cast<double>(value.y), static_cast<double>(value.z));
    return {out};
}

std::int32_t AcceptString(Dropped, Text) {
    return 1;
}

std::int32_t GetStringLength(Text text) {
    return text.text ? static_cast<std::int32_t>(std::strlen(text.text)) : 0;
}

// The linked record of the instance while it exists and is active (held for the call).
std::shared_ptr<LinkedRecord> ActiveRecord(const Instance* instance) {
    std::shared_ptr<LinkedRecord> record = instance ? instance->linked.lock() : nullptr;
    return record && record->active ? record : nullptr;
}

template <bool B> void SetLinkedPoint(Math::Vec3 point, Selected selected) {
    if (const std::shared_ptr<LinkedRecord> record = ActiveRecord(selected.instance)) {
        float* target = B ? record->pointB : record->pointA;
        target[0] = point.x;
        target[1] = point.y;
        target[2] = point.z;
        (B ? record->pointBSet : record->pointASet) = 1;
    }
}

template <bool B> Math::Vec3 GetLinkedPoint(Selected selected) {
    const std::shared_ptr<LinkedRecord> record = ActiveRecord(selected.instance);
    if (!record)
        return {};
    const float* p = B ? record->pointB : record->pointA;
    return {p[0], p[1], p[2]};
}

// The top item, a reference to a record, becomes a reference to the member at Offset: its address moves
// on, it takes the member's type, and its slot gets the member's value (unless only the type changes).
template <std::uint32_t Offset, std::uint16_t MemberType, std::uint32_t Copied>
Node* ReferToMember(Node* node) {
    StackOps::RequireItems(1);
    ValueItem& item = StackOps::Item(0);
    constexpr std::uint32_t MemberBytes = MemberType == Type::Vec3 ? 12 : 4;
    if (!item.value || item.room < Offset + MemberBytes)
        FatalVMError(AuxiliaryTableNumber, node->b, node, "member access outside its record");
    item.value += Offset;
    item.room -= Offset;
    item.type = MemberType;
    if constexpr (Copied > 0)
        std::memmove(StackOps::Slot(0), item.value, Copied);
    return node + 1;
}

constexpr NativeRow MemberAccessTable[] = {
    HandRow(512, ReferToMember<0, Type::Float, 0>),  HandRow(513, ReferToMember<4, Type::Float, 4>),
    HandRow(514, ReferToMember<8, Type::Float, 4>),  HandRow(515, ReferToMember<0, Type::ObjectRef, 0>),
    HandRow(516, ReferToMember<48, Type::Int, 4>),   HandRow(517, ReferToMember<8, Type::Vec3, 12>),
    HandRow(518, ReferToMember<20, Type::Vec3, 12>), HandRow(519, ReferToMember<32, Type::Float, 4>),
    HandRow(520, ReferToMember<36, Type::Float, 4>), HandRow(521, ReferToMember<4, Type::ObjectRef, 4>),
    HandRow(522, ReferToMember<40, Type::Int, 4>),   HandRow(523, ReferToMember<44, Type::Int, 4>),
};

constexpr NativeRow StringTable[] = {
    Row<ReturnEmptyString>(6505),
    Row<IgnoreLabelledValue>(4204, Game2),
    Row<FormatLabelledFloat>(4250, Game2),
    Row<FormatLabelledInt>(4251, Game2),
    Row<FormatLabelledVector>(4252, Game2),
    Row<AcceptString, Selection::Reset>(8484),
    Row<GetStringLength>(13601),
    Row<SetLinkedPoint<false>, Selection::Reset>(16000),
    Row<SetLinkedPoint<true>, Selection::Reset>(16001),
    Row<GetLinkedPoint<false>, Selection::Reset>(16003),
    Row<GetLinkedPoint<true>, Selection::Reset>(16004),
};

} // namespace

NativeRows MemberAccessRows() {
    return MemberAccessTable;
}

NativeRows StringRows() {
    return StringTable;
}

} // namespace Engine::AI::Natives
