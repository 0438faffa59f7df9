/*
 * Lets a SET of a configured card type create a card at an empty position. The create hook accepts
 * the variable if its OID names a valid shelf and slot and its value a known card type. Once the
 * SET is stored, the apply hook builds the card through the scenario loader and merges its
 * variables into the store.
 */
#include "sim/CardCreation.h"

#include <string>

#include "sim/Scenario.h"

namespace k71q::sim {
namespace {

const Oid kE1 = {1, 3, 6, 1, 4, 1, 1713, 1, 1, 1};
constexpr std::uint32_t kConfiguredTypeColumn = 6;
constexpr std::uint32_t kActualTypeColumn = 7;

Oid CardColumn(std::uint32_t column) {
    Oid oid = kE1;
    oid.insert(oid.end(), {3, 1, 1, column});
    return oid;
}

// The position a card-type OID names: shelf index (0 the control shelf) and slot.
bool Position(const Oid& oid, std::uint32_t& shelf, std::uint32_t& slot) {
    const Oid prefix = CardColumn(kConfiguredTypeColumn);
    // The OID must be the column plus exactly two arcs, shelf and slot; this also makes the two
    // reads below stay in range.
    if (oid.size() != prefix.size() + 2 || !HasPrefix(oid, prefix)) return false;
    shelf = oid[prefix.size()];
    slot = oid[prefix.size() + 1];
    // The control shelf takes slots 3 to 20, shelves 1 to 12 take slots 1 to 25. So shelf 0 slot 2
    // is refused while shelf 1 slot 2 is accepted.
    if (shelf == 0) return slot >= 3 && slot <= 20;
    return shelf <= 12 && slot >= 1 && slot <= 25;
}

bool Creatable(const Oid& oid, const Value& value) {
    std::uint32_t shelf = 0, slot = 0;
    if (!Position(oid, shelf, slot) || value.type != ValueType::Integer) return false;
    const char* name = CardTypeName(static_cast<int>(value.number));
    return std::string(name) != "unknown";
}

}  // namespace

void InstallCardCreation(SetHooks& hooks) {
    SetHook hook;
    hook.create = [](const Oid& oid, const Value& value, const MibStore&) { return Creatable(oid, value); };
    hook.apply = [](const Oid& oid, const Value& value, MibStore& mib) {
        std::uint32_t shelf = 0, slot = 0;
        if (!Position(oid, shelf, slot)) return;
        Oid actual = CardColumn(kActualTypeColumn);
        actual.insert(actual.end(), {shelf, slot});
        if (mib.Find(actual)) return;  // an existing card only changes its configured type
        // Lay the card out as the scenario's %card line does, then merge it.
        const std::string line = "%card " + (shelf == 0 ? std::string("MCS") : "LCS" + std::to_string(shelf)) + " " +
                                 std::to_string(slot) + " " + std::to_string(value.number) + "\n";
        // Loaded into a scratch scenario first, so a line the loader rejects adds nothing to the
        // live store. Shelf 2, slot 5 gives a line starting "%card LCS2 5".
        Scenario card;
        try {
            LoadScenarioText(line, "card creation", ".", card);
        } catch (const ScenarioError&) {
            return;
        }
        for (const auto& [name, entry] : card.mib.All()) mib.Put(name, entry);
    };
    hooks.Add(CardColumn(kConfiguredTypeColumn), std::move(hook));
}

void InstallCardCreation(Agent& agent) { InstallCardCreation(agent.Hooks()); }

}  // namespace k71q::sim
