/*
 * Joins the arcs the object reports with dots, so 1, 3, 6 becomes "1.3.6"; a count of zero gives
 * an empty string.
 */
#include "testsupport/ObjectOid.h"

#include "node/ManagedObject.h"

namespace k71q::testsupport {

std::string OidOf(node::CManagedObject& object, std::uint32_t attributeId) {
    node::OidArcs arcs{};
    const int n = object.BuildVarBindOid(attributeId, arcs);
    std::string out;
    for (int i = 0; i < n; ++i) out.append(i ? "." : "").append(std::to_string(arcs[static_cast<std::size_t>(i)]));
    return out;
}

}  // namespace k71q::testsupport
