// The in-memory tree of one hive and its text form (the registry-export format).
#pragma once

#include "platform/registry/Registry.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace k71q::registry {

// Bounds on what a hive may hold, so that a damaged or hostile file cannot
// exhaust memory or the stack.
constexpr std::size_t kMaxHiveBytes = 16u * 1024u * 1024u;
constexpr std::size_t kMaxKeyDepth = 512;
constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxValueNameLength = 16383;

struct HiveNode {
    std::string name;  // first spelling
    // Keyed by the case-folded name, so lookups ignore case and output is ordered.
    std::map<std::string, std::unique_ptr<HiveNode>> keys;
    std::map<std::string, std::pair<std::string, RegistryValue>> values;
};

std::string FoldName(std::string_view name);

// "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE".
std::string_view RootName(Hive hive);

// Splits a key path at '\'; empty components are skipped. False when a
// component is not a valid key name or the path is too deep.
bool SplitKeyPath(std::string_view path, std::vector<std::string>& parts);
bool IsValidKeyName(std::string_view name);
bool IsValidValueName(std::string_view name);
// The key at parts below root; with create, missing keys are made on the way.
HiveNode* FindKey(HiveNode& root, const std::vector<std::string>& parts, bool create);

// Parses the text of a hive whose keys lie below rootName. An empty text is an
// empty hive. On error returns false with the reason and line in error.
bool ParseHive(std::string_view text, std::string_view rootName, HiveNode& root, std::string& error);
// The text of a hive; ParseHive reads it back to the same tree.
std::string FormatHive(const HiveNode& root, std::string_view rootName);

}  // namespace k71q::registry
