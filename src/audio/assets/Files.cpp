/*
 * Looks a name up on disk below the folder, then in the archives in list order, and returns the
 * first hit.
 */
#include "audio/assets/Files.h"

#include "audio/assets/Names.h"
#include "core/Files.h"

namespace Engine::Audio::Assets {

std::optional<Extent> Files::Resolve(std::string_view name) const {
    if (!folder.empty() && name.find('\0') == std::string_view::npos && WidenPath(name)) {
        if (const std::optional<std::filesystem::path> path =
                Engine::Files::FindCaseInsensitive(folder, name)) {
            std::error_code error;
            if (std::filesystem::is_regular_file(*path, error)) {
                const std::uintmax_t size = std::filesystem::file_size(*path, error);
                // If the size cannot be read, the search goes on to the archives, as for a path
                // that is no regular file.
                if (!error) {
                    // Extent::size has 32 bits: a file of exactly 2^32 bytes would be cast to 0.
                    if (size >= (std::uintmax_t{1} << 32))
                        return std::nullopt;
                    auto file = std::make_shared<Streaming::File>(*path, size);
                    return Extent{nullptr, std::move(file), 0, static_cast<std::uint32_t>(size)};
                }
            }
        }
    }
    for (const std::shared_ptr<const Archive>& archive : archives)
        if (archive)
            if (std::optional<Extent> extent = archive->Find(name))
                return extent;
    return std::nullopt;
}

} // namespace Engine::Audio::Assets
