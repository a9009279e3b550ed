// A page factory double for tests of the menu controller: while it lives, every menu id whose condition
// holds builds a plain page that records its build and its destruction ("build 21", "destroy 21") in one
// journal, in order. A page builder callback may add widgets to each page as it is built; ids listed as
// refused build no page.
//
//   CountingPages pages;
//   Engine::Menu::OpenMenu(21, Engine::Menu::OpenMode::Forward);
//   ... ticks ...
//   EXPECT_EQ(pages.Journal(), (std::vector<std::string>{"build 2", "build 21", "destroy 2"}));
#pragma once

#include "menus/PageFactory.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace Karnwick::Testing {

class CountingPages {
public:
    CountingPages();
    ~CountingPages();
    CountingPages(const CountingPages&) = delete;
    CountingPages& operator=(const CountingPages&) = delete;

    const std::vector<std::string>& Journal() const;
    void Clear();
    // Called with each page built, and its id.
    std::function<void(Engine::UI::Page& page, int id)> onBuild;
    std::set<int> refused;

private:
    static std::unique_ptr<Engine::UI::Page> Build(int id);

    Engine::Menu::PageBuilder previous_;
};

} // namespace Karnwick::Testing
