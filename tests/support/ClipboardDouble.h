// The clipboard for tests of text fields: installs itself as the platform's clipboard source while it
// lives (no window system needed) and puts the previous source back.
//
//   ClipboardDouble clipboard("pasted text");
//   clipboard.Set("other text");
#pragma once

#include "core/platform/Clipboard.h"

#include <string>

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

private:
    Engine::Platform::ClipboardSource previous_ = nullptr;
};

} // namespace Karnwick::Testing
