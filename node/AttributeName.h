#pragma once
// Display names of attribute ids, used in "Bad value: %s" error lines.
#include <cstddef>
#include <string_view>

namespace k71q::node {

constexpr std::size_t kAttributeNameSize = 46;  // longest name 45 + terminator

// "----" for ids without a name.
std::string_view AttributeName(int attributeId);
// Copies the zero-terminated name into buf (truncated to size).
void AttributeName(int attributeId, char* buf, std::size_t size);

// Number of ids that have a name (for table integrity checks).
int NamedAttributeCount();

}  // namespace k71q::node
