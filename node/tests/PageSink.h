#pragma once
// Collects the page descriptors an object hands out, for the tests of its page lists.
#include <utility>
#include <vector>

#include "node/UiHost.h"

namespace k71q::node::testing {

struct Sink : IPageSink {
    void AddPage(PageDescriptor page) override { pages.push_back(std::move(page)); }
    winmsg::WindowHandle Window() override { return window; }
    std::vector<PageDescriptor> pages;
    winmsg::WindowHandle window = winmsg::kNoWindow;
};

}  // namespace k71q::node::testing
