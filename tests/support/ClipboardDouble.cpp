/*
 * Keeps the fake clipboard's text, read count and copies in file-level variables, because the two
 * functions handed to the platform carry no object. All instances share that state, so a second
 * one alive at the same time would overwrite the first one's.
 */
#include "support/ClipboardDouble.h"

namespace Karnwick::Testing {
namespace {

std::string clipboardText;
int clipboardReads = 0;
std::vector<std::string> clipboardCopies;
bool clipboardRefusing = false;

std::string ReadDouble() {
    ++clipboardReads;
    return clipboardText;
}

// A refusal returns before anything changes, so the text and the list of copies keep what they
// held.
bool WriteDouble(const std::string& text) {
    if (clipboardRefusing)
        return false;
    clipboardText = text;
    clipboardCopies.push_back(text);
    return true;
}

} // namespace

ClipboardDouble::ClipboardDouble(std::string text) {
    clipboardText = std::move(text);
    // Clears what an earlier test left in the shared variables.
    clipboardReads = 0;
    clipboardCopies.clear();
    clipboardRefusing = false;
    Engine::Platform::SetClipboardSourceForTesting(ReadDouble);
    previousSink_ = Engine::Platform::SetClipboardSinkForTesting(WriteDouble);
}

ClipboardDouble::~ClipboardDouble() {
    Engine::Platform::SetClipboardSourceForTesting(previous_);
    Engine::Platform::SetClipboardSinkForTesting(previousSink_);
    clipboardText.clear();
    clipboardCopies.clear();
}

void ClipboardDouble::Set(std::string text) {
    clipboardText = std::move(text);
}

int ClipboardDouble::Reads() const {
    return clipboardReads;
}

} // namespace Karnwick::Testing

namespace Karnwick::Testing {

const std::vector<std::string>& ClipboardDouble::Copies() const {
    return clipboardCopies;
}

void ClipboardDouble::SetRefusing(bool refusing) {
    clipboardRefusing = refusing;
}

} // namespace Karnwick::Testing
