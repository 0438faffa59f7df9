#pragma once
// Turns the page descriptors that managed objects hand out into pages.
#include <functional>
#include <memory>

#include "node/UiHost.h"
#include "pages/ObjectPage.h"

namespace k71q::pages {

using PageBuilder = std::function<std::unique_ptr<CObjectPage>(const node::PageDescriptor&)>;

// A page of the descriptor's kind, or null when no page class builds it.
std::unique_ptr<CObjectPage> MakePage(const node::PageDescriptor& descriptor);

// Lets another page module build a kind (GUI thread, before windows open).
void RegisterPageBuilder(int kind, PageBuilder builder);

}  // namespace k71q::pages
