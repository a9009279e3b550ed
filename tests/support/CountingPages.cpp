/*
 * Swaps the menu's page builder for one that makes journalling pages, and puts the previous one
 * back on destruction. Build is static, so it reaches the living instance's settings through the
 * file-level active pointer, and pages write to a journal that outlives them.
 */
#include "support/CountingPages.h"

#include "ui/widgets/Page.h"

#include <memory>
#include <utility>

namespace Karnwick::Testing {
namespace {

CountingPages* active = nullptr;
std::vector<std::string> journal;

class CountedPage : public Engine::UI::Page {
public:
    explicit CountedPage(int id) : id_(id) { journal.push_back("build " + std::to_string(id)); }
    ~CountedPage() override { journal.push_back("destroy " + std::to_string(id_)); }

private:
    int id_;
};

} // namespace

CountingPages::CountingPages() : previous_(Engine::Menu::SetPageBuilderForTesting(Build)) {
    active = this;
    journal.clear();
}

CountingPages::~CountingPages() {
    Engine::Menu::SetPageBuilderForTesting(previous_);
    active = nullptr;
    journal.clear();
}

const std::vector<std::string>& CountingPages::Journal() const {
    return journal;
}

void CountingPages::Clear() {
    journal.clear();
}

std::unique_ptr<Engine::UI::Page> CountingPages::Build(int id) {
    // A refused id returns before a page is constructed, so it leaves no journal entry.
    if (active && active->refused.contains(id))
        return nullptr;
    auto page = std::make_unique<CountedPage>(id);
    if (active && active->onBuild)
        active->onBuild(*page, id);
    return page;
}

} // namespace Karnwick::Testing
