#include "support/ClipboardDouble.h"

namespace Karnwick::Testing {
namespace {

std::string clipboardText;
int clipboardReads = 0;

std::string ReadDouble() {
    ++clipboardReads;
    return clipboardText;
}

} // namespace

ClipboardDouble::ClipboardDouble(std::string text) {
    clipboardText = std::move(text);
    clipboardReads = 0;
    Engine::Platform::SetClipboardSourceForTesting(ReadDouble);
}

ClipboardDouble::~ClipboardDouble() {
    Engine::Platform::SetClipboardSourceForTesting(previous_);
    clipboardText.clear();
}

void ClipboardDouble::Set(std::string text) {
    clipboardText = std::move(text);
}

int ClipboardDouble::Reads() const {
    return clipboardReads;
}

} // namespace Karnwick::Testing
