#pragma once
// The dotted OID under which an object's attribute lives on the node, as the
// object builds it: what a test names to k71q-sim's control socket and log.
#include <cstdint>
#include <string>

namespace k71q::node {
class CManagedObject;
}

namespace k71q::testsupport {

std::string OidOf(node::CManagedObject& object, std::uint32_t attributeId);

}  // namespace k71q::testsupport
