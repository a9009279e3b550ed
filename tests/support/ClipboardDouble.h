// The clipboard for tests of text fields and copy buttons: installs itself as the platform's clipboard
// source and sink while it lives (no window system needed) and puts the previous ones back. Copies land in
// its text (and its list of copies) unless it is set to refuse them.
//
//   ClipboardDouble clipboard("pasted text");
//   clipboard.Set("other text");
#pragma once

#include "core/platform/Clipboard.h"

#include <string>
#include <vector>

namespace Karnwick::Testing {

class ClipboardDouble {
public:
    explicit ClipboardDouble(std::string text = {});
    ~ClipboardDouble();
    ClipboardDouble(const ClipboardDouble&) = delete;
    ClipboardDouble& operator=(const ClipboardDouble&) = delete;

    void Set(std::string text);
    // How many times the clipboard was read.
    int Reads() const;
    // The texts copied, in order (refused ones left out).
    const std::vector<std::string>& Copies() const;
    void SetRefusing(bool refusing);

private:
    Engine::Platform::ClipboardSource previous_ = nullptr;
    Engine::Platform::ClipboardSink previousSink_ = nullptr;
};

} // namespace Karnwick::Testing
