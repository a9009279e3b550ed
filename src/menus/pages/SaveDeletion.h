// Deleting a saved game from the load and save pages: a Yes/No question ("SaveDeleteConfirm"); Yes
// removes the file at once and lets the page refresh, a failure closes the question and shows
// "DeleteFailed_ReadOnly" with nothing else changed.
#pragma once

#include <filesystem>
#include <functional>

namespace Engine::Menu {

// Posts the question for the save at path; onDeleted runs after a successful delete (the page refreshes
// and posts what follows).
void PostDeleteConfirmation(std::filesystem::path path, std::function<void()> onDeleted);

} // namespace Engine::Menu
