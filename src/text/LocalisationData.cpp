#include "text/LocalisationData.h"

#include <algorithm>
#include <stdexcept>

namespace Engine::Text {

std::string NormalizeArchivePath(std::string_view path) {
    std::string out(path);
    for (char& c : out) {
        if (c == '\\')
            c = '/';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::optional<std::string_view> LocalisationData::FindFile(std::string_view path) const {
    const auto found = entries.find(NormalizeArchivePath(path));
    if (found == entries.end())
        return std::nullopt;
    const std::uint64_t total = archive.size();
    const Entry& entry = found->second;
    if (entry.offset > total)
        throw std::out_of_range("data archive entry starts beyond the end of the archive");
    const std::uint64_t length = std::min(entry.size, total - entry.offset);
    return std::string_view(archive.data() + entry.offset, static_cast<std::size_t>(length));
}

} // namespace Engine::Text
