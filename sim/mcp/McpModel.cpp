/*
 * Plays the two redundant cards in slots 5 and 6 by rewriting integers in the agent's MibStore
 * when certain variables are SET. Install registers a check and an apply step for each such
 * variable; the checks limit the values, and the apply steps hand over to ApplyAdminState,
 * ApplyCommit or ApplyReboot. These keep no state of their own: they read condition bits, states
 * and outcome variables from the store and write the results back, so a changed outcome variable
 * takes effect at the next SET.
 */
#include "sim/mcp/McpModel.h"

namespace k71q::sim::mcp {

namespace {

constexpr int kNoError = 0;
constexpr int kBadValue = 3;

// Appends the tail to the node's fixed prefix, so Node({1, 9, 0}) ends in 1713.1.1.1.1.9.0.
Oid Node(std::initializer_list<std::uint32_t> tail) {
    Oid oid {1, 3, 6, 1, 4, 1, 1713, 1, 1, 1};
    oid.insert(oid.end(), tail.begin(), tail.end());
    return oid;
}

// A missing entry and one of another type both give the default, so each caller picks the default
// that suits an incomplete store.
std::int32_t IntAt(const MibStore& mib, const Oid& oid, std::int32_t def) {
    const Entry* e = mib.Find(oid);
    if (e == nullptr || e->value.type != ValueType::Integer) return def;
    return static_cast<std::int32_t>(e->value.number);
}

// Keeps the entry's access when it exists.
void PutInt(MibStore& mib, const Oid& oid, std::int32_t value) {
    if (Entry* e = mib.Find(oid)) {
        e->value = Value::Int(value);
        return;
    }
    mib.Put(oid, Entry {Value::Int(value), Access::ReadOnly});
}

// The type is tested first because number only counts for integers; both bounds are inclusive.
int CheckInteger(const Value& value, std::int32_t low, std::int32_t high) {
    if (value.type != ValueType::Integer || value.number < low || value.number > high) return kBadValue;
    return kNoError;
}

}  // namespace

Oid CardColumnOid(std::uint32_t column, std::uint32_t slot) { return Node({3, 1, 1, column, 0, slot}); }
Oid CommitMibOid() { return Node({1, 9, 0}); }
Oid CommitStatusOid() { return Node({1, 10, 0}); }
Oid CommitOutcomeOid() { return {1, 3, 6, 1, 4, 1, 99999, 1, 1, 0}; }
Oid RebootOutcomeOid() { return {1, 3, 6, 1, 4, 1, 99999, 1, 2, 0}; }
Oid RebootOid() { return {1, 3, 6, 1, 4, 1, 99999, 1, 3, 0}; }
Oid RebootVersionOid() { return {1, 3, 6, 1, 4, 1, 99999, 1, 4, 0}; }

void ApplyAdminState(std::uint32_t slot, std::int32_t value, MibStore& mib) {
    // Slot 5 pairs with 6; any other slot pairs with 5.
    const std::uint32_t other = slot == 5 ? 6 : 5;
    const Oid cond = CardColumnOid(10, slot);
    const Oid otherCond = CardColumnOid(10, other);
    if (value == 2) {
        PutInt(mib, CardColumnOid(11, slot), 2);
        const std::int32_t mine = IntAt(mib, cond, 0);
        const std::int32_t theirs = IntAt(mib, otherCond, 0);
        // The partner must exist, carry the standby bit and be enabled. A missing operational
        // state reads as 2, disabled, and so prevents the switch-over.
        const bool otherReady = mib.Find(otherCond) != nullptr && (theirs & kStandby) != 0 &&
                                IntAt(mib, CardColumnOid(11, other), 2) == 1;
        // With mine 0x8000 and theirs 0x4000 the two values swap, and other condition bits stay as
        // they were. Without a ready partner the locked card keeps its active bit although its
        // operational state is already 2.
        if ((mine & kActive) != 0 && otherReady) {
            // Switch-over: the enabled standby takes the active role.
            PutInt(mib, otherCond, (theirs & ~kStandby) | kActive);
            PutInt(mib, cond, (mine & ~kActive) | kStandby);
        }
    } else if (value == 1) {
        // A card that failed its restart cannot be enabled.
        const bool failed = (IntAt(mib, cond, 0) & kFailed) != 0;
        PutInt(mib, CardColumnOid(11, slot), failed ? 2 : 1);
    }
}

void ApplyReboot(std::uint32_t slot, MibStore& mib) {
    // The SET hook already limits the value to 5 and 6; this covers direct callers.
    if (slot != 5 && slot != 6) return;
    const std::uint32_t other = slot == 5 ? 6 : 5;
    const Oid cond = CardColumnOid(10, slot);
    const Oid otherCond = CardColumnOid(10, other);
    std::int32_t mine = IntAt(mib, cond, 0);
    const std::int32_t theirs = IntAt(mib, otherCond, 0);
    if ((mine & kActive) != 0 && mib.Find(otherCond) != nullptr && (theirs & kStandby) != 0 &&
        IntAt(mib, CardColumnOid(11, other), 2) == 1) {
        PutInt(mib, otherCond, (theirs & ~kStandby) | kActive);
        // Only the local copy changes here. It reaches the store below, together with the failed
        // bit being set or cleared.
        mine = (mine & ~kActive) | kStandby;
    }
    const bool down = IntAt(mib, RebootOutcomeOid(), 0) == 1;
    const Oid version = CardColumnOid(15, slot);
    if (down) {
        // The role bit survives a failure: a standby at 0x4000 becomes 0x4001.
        PutInt(mib, cond, mine | kFailed);
        PutInt(mib, CardColumnOid(11, slot), 2);
        mib.Put(version, Entry {Value::Text(""), Access::ReadOnly});
        return;
    }
    PutInt(mib, cond, mine & ~kFailed);
    // The administrative state outlasts the reboot: a locked card comes back disabled, and a
    // missing state counts as unlocked.
    PutInt(mib, CardColumnOid(11, slot), IntAt(mib, CardColumnOid(12, slot), 1) == 1 ? 1 : 2);
    if (const Entry* next = mib.Find(RebootVersionOid()); next != nullptr && next->value.type == ValueType::OctetString)
        mib.Put(version, Entry {next->value, Access::ReadOnly});
}

void ApplyCommit(std::int32_t value, MibStore& mib) {
    if (value != 1) return;
    // The commit ends at once in the configured status, or in 3 when none is stored.
    PutInt(mib, CommitStatusOid(), IntAt(mib, CommitOutcomeOid(), 3));
}

void Install(SetHooks& hooks) {
    for (std::uint32_t slot : {5u, 6u}) {
        SetHook admin;
        admin.check = [](const Oid&, const Value& value, const MibStore&) { return CheckInteger(value, 1, 2); };
        // The slot is captured by value because the hook runs long after the loop variable is
        // gone.
        admin.apply = [slot](const Oid&, const Value& value, MibStore& mib) {
            ApplyAdminState(slot, static_cast<std::int32_t>(value.number), mib);
        };
        hooks.Add(CardColumnOid(12, slot), std::move(admin));
    }
    SetHook commit;
    // Any integer is accepted, but ApplyCommit acts on 1 only.
    commit.check = [](const Oid&, const Value& value, const MibStore&) {
        return value.type == ValueType::Integer ? kNoError : kBadValue;
    };
    commit.apply = [](const Oid&, const Value& value, MibStore& mib) {
        ApplyCommit(static_cast<std::int32_t>(value.number), mib);
    };
    hooks.Add(CommitMibOid(), std::move(commit));
    SetHook reboot;
    reboot.check = [](const Oid&, const Value& value, const MibStore&) { return CheckInteger(value, 5, 6); };
    reboot.apply = [](const Oid&, const Value& value, MibStore& mib) {
        ApplyReboot(static_cast<std::uint32_t>(value.number), mib);
    };
    hooks.Add(RebootOid(), std::move(reboot));
}

void Install(Agent& agent) { Install(agent.Hooks()); }

}  // namespace k71q::sim::mcp
