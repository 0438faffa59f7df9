/*
 * Picks the widget class that shows a managed object, from the kind in its page descriptor.
 * Builders registered by page modules are asked first, then a fixed switch, then the queue manager
 * and PM kinds, which share one cast of the object. The builder table is filled the first time
 * either public function runs. A kind without a class, or an object of the wrong dynamic type for
 * a cast made here, ends in a null page that the caller must expect.
 */
#include "pages/PageFactory.h"

#include <map>

#include "node/PageKinds.h"
#include "node/Port.h"
#include "node/Provisioning.h"
#include "node/Queue.h"
#include "pages/EnvAlarmPage.h"
#include "pages/ConnectionPages.h"
#include "pages/DslPages.h"
#include "pages/ActualsPages.h"
#include "pages/EquipmentPages.h"
#include "pages/IdslPages.h"
#include "pages/PmPages.h"
#include "pages/QueuePages.h"
#include "pages/StatusPage.h"
#include "pages/TestPages.h"
#include "pages/TrunkPages.h"

namespace k71q::pages {
namespace {

// A function-local static, so the map exists before its first use whatever the order of static
// initialisation in the program.
std::map<int, PageBuilder>& Builders() {
    static std::map<int, PageBuilder> builders;
    return builders;
}

// The builders of the page modules that register theirs, once, before any
// other registration (GUI thread only).
bool g_modulesRegistered = false;
// The flag is set before the modules run because RegisterPageBuilder calls back into this
// function; set afterwards, a module that registers through it would recurse without end.
void RegisterModuleBuilders() {
    if (g_modulesRegistered) return;
    g_modulesRegistered = true;
    RegisterDslPageBuilders();
    RegisterTrunkPageBuilders();
}

}  // namespace

// Module builders go in first, so a later registration of the same kind replaces theirs instead of
// being overwritten by it.
void RegisterPageBuilder(int kind, PageBuilder builder) {
    RegisterModuleBuilders();
    Builders()[kind] = std::move(builder);
}

std::unique_ptr<CObjectPage> MakePage(const node::PageDescriptor& d) {
    RegisterModuleBuilders();
    node::CManagedObject* object = d.object.get();
    // An empty builder falls through to the switch, since calling an empty std::function throws. A
    // builder that is present has the last word: even its null result is returned as it is.
    if (auto it = Builders().find(d.kind); it != Builders().end() && it->second) return it->second(d);
    switch (d.kind) {
        case node::kSystemPage: return std::make_unique<CSystemPage>(object);
        case node::kSystemConfigPage: return std::make_unique<CSystemConfigPage>(object);
        case node::kEquipmentConfigPage: return std::make_unique<CEquipmentConfigPage>(object);
        case node::kSubsystemVersionsPage: return std::make_unique<CSubsystemVersionsPage>(object);
        case node::kObjectStatusPage: return std::make_unique<CObjectStatusPage>(object, d.argument);
        case node::kEnvAlarmPage: return std::make_unique<CEnvAlarmPage>(object);
        case node::kProtectionGroupPage: return std::make_unique<CProtectionGroupPage>(object);
        case node::kConnectionPage: return std::make_unique<CConnectionPage>(object);
        case node::kPortConnectionsPage: return std::make_unique<CPortConnectionsPage>(object);
        case node::kLinkConfigPage: return std::make_unique<CLinkConfigPage>(object);
        case node::kOamConfigPage: return std::make_unique<COamConfigPage>(object);
        // CLineActualsPage takes the derived type, so the object is cast first; a null object
        // fails the cast as well and gives a null page.
        case node::kLineActualsPage:
            if (auto* actuals = dynamic_cast<node::CPortActuals*>(object))
                return std::make_unique<CLineActualsPage>(actuals, d.argument);
            return nullptr;
        case node::kCapActualsPage:
            if (auto* actuals = dynamic_cast<node::CCapActuals*>(object)) return std::make_unique<CCapActualsPage>(actuals);
            return nullptr;
        case node::kTestPage:
            // The provisioning object's port, or the CAP2 port itself.
            if (auto* prov = dynamic_cast<node::CInterfaceProvisioning*>(object))
                return prov->OwnerPort() ? std::make_unique<CTestPage>(prov->OwnerPort(), object) : nullptr;
            if (auto* port = dynamic_cast<node::CPort*>(object)) return std::make_unique<CTestPage>(port, object);
            return nullptr;
        // Both conditions must hold: a provisioning object that has no owner port gives no page.
        case node::kIdslPage:
            if (auto* prov = dynamic_cast<node::CInterfaceProvisioning*>(object); prov && prov->OwnerPort())
                return std::make_unique<CIdslPage>(object, prov->OwnerPort());
            return nullptr;
        case node::kChannelsPage:
            if (auto* port = dynamic_cast<node::CIdslPort*>(object)) return std::make_unique<CChannelsPage>(port);
            return nullptr;
        // Queue and PM kinds leave the switch here for the shared casts below.
        default: break;
    }
    // A queue page reaches its port as the manager's owner.
    if (auto* manager = dynamic_cast<node::CQueueManager*>(object)) {
        if (d.kind == node::kQueueManagerPage) return std::make_unique<CQueueManagerPage>(manager, manager->Port());
        if (d.kind == node::kQueueCongestionPage) return std::make_unique<CQueueCongestionPage>(manager, manager->Port());
    }
    // The PM pages need their PM object.
    auto* pm = dynamic_cast<node::CPm*>(object);
    // Any kind still unmatched with an object that is not a CPm, or with no object, stops here.
    if (!pm) return nullptr;
    switch (d.kind) {
        case node::kAtmPmPage: return std::make_unique<CAtmPmPage>(pm);
        case node::kCapPmPage: return std::make_unique<CCapPmPage>(pm);
        case node::kDs3PmPage: return std::make_unique<CDs3PmPage>(pm);
        case node::kOc3PmPage: return std::make_unique<COc3PmPage>(pm);
        case node::kLinePmPage: return std::make_unique<CLinePmPage>(pm);
        case node::kQueueCongestionPmPage: return std::make_unique<CQueueCongestionPmPage>(pm);
        default: return nullptr;
    }
}

}  // namespace k71q::pages
