/*
 * Holds one global pointer to the caller's journal vector. The vector is not owned here, so the
 * caller must uninstall it before destroying it.
 */
#include "render/dx9/objects/DrawJournal.h"

namespace Engine::Render::DX9 {

namespace {

std::vector<ObjectDrawRecord>*& InstalledJournal() {
    static std::vector<ObjectDrawRecord>* journal = nullptr;
    return journal;
}

} // namespace

std::vector<ObjectDrawRecord>* SetObjectDrawJournal(std::vector<ObjectDrawRecord>* journal) {
    std::vector<ObjectDrawRecord>* previous = InstalledJournal();
    InstalledJournal() = journal;
    return previous;
}

std::vector<ObjectDrawRecord>* ObjectDrawJournal() {
    return InstalledJournal();
}

} // namespace Engine::Render::DX9
