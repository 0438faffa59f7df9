#include "pages/PageFactory.h"

#include <map>

#include "node/PageKinds.h"
#include "pages/EquipmentPages.h"
#include "pages/StatusPage.h"

namespace k71q::pages {
namespace {

std::map<int, PageBuilder>& Builders() {
    static std::map<int, PageBuilder> builders;
    return builders;
}

}  // namespace

void RegisterPageBuilder(int kind, PageBuilder builder) { Builders()[kind] = std::move(builder); }

std::unique_ptr<CObjectPage> MakePage(const node::PageDescriptor& d) {
    node::CManagedObject* object = d.object.get();
    if (auto it = Builders().find(d.kind); it != Builders().end() && it->second) return it->second(d);
    switch (d.kind) {
        case node::kSystemPage: return std::make_unique<CSystemPage>(object);
        case node::kSystemConfigPage: return std::make_unique<CSystemConfigPage>(object);
        case node::kEquipmentConfigPage: return std::make_unique<CEquipmentConfigPage>(object);
        case node::kSubsystemVersionsPage: return std::make_unique<CSubsystemVersionsPage>(object);
        case node::kObjectStatusPage: return std::make_unique<CObjectStatusPage>(object, d.argument);
        default: return nullptr;
    }
}

}  // namespace k71q::pages
