/*
 * Holds two lists of captured texts for the whole program, filled by StoreCapturedText and emptied
 * by TakeCapturedTexts, with the text itself identifying an entry.
 */
#include "ui/gametext/CaptureSlots.h"

#include <utility>

namespace Engine::Text {

std::array<CaptureSlot, 2>& CaptureSlots() {
    static std::array<CaptureSlot, 2> slots;
    return slots;
}

void StoreCapturedText(std::size_t slot, CapturedText text) {
    if (slot >= CaptureSlots().size())
        return;
    std::vector<CapturedText>& texts = CaptureSlots()[slot].texts;
    for (CapturedText& entry : texts)
        if (entry.text == text.text) {
            entry = std::move(text);
            return;
        }
    texts.push_back(std::move(text));
}

void TakeCapturedTexts(std::size_t slot, std::vector<CapturedText>& out) {
    // Cleared before the swap so that the slot receives an empty list.
    out.clear();
    if (slot >= CaptureSlots().size())
        return;
    std::vector<CapturedText>& texts = CaptureSlots()[slot].texts;
    out.swap(texts);
}

} // namespace Engine::Text
