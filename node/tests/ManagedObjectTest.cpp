/*
 * Exercises CManagedObject without a node: the static column and interface-index helpers are
 * called directly, while a StandIn object takes hand-made answers through StoreAnswer that the
 * tests read back with the typed getters. Answers land in the value list by position, so what a
 * getter finds depends on the batches stored so far and on the replace flag set before each. The
 * MIB version and the request thread are shared by the whole process, so a test that changes
 * either one puts it back before it ends.
 */
#include <gtest/gtest.h>

#include "node/ManagedObject.h"
#include "node/SnmpThread.h"
#include "StandIns.h"

using namespace k71q::node;
using k71q::node::testing::Columns;
using k71q::node::testing::StandIn;
namespace snmp = k71q::snmp;

namespace {

// The counter behind `deletions` must outlive the last Ref, since only a pointer to it is handed
// over.
Ref<StandIn> MakeStandIn(std::vector<AttributeColumn> columns, std::atomic<int>* deletions = nullptr) {
    StandIn::Options o;
    o.columns = std::move(columns);
    o.deletions = deletions;
    return MakeObject<StandIn>(std::move(o));
}

// The OID is the same for each value because StoreAnswer files by position: Int(1), Int(2) fill
// the first and second column.
snmp::VarBind Int(std::int32_t v) { return {{1, 3, 6}, snmp::Integer{v}}; }

TEST(ManagedObject, IfIndexEncodesTheActiveTrunkAsSlot21) {
    // The index is (shelf - 1) * 1000 + slot * 10 + port, with slots 4 and 5 of shelf 1 both
    // written as 21: 0 + 210 + 2 = 212.
    EXPECT_EQ(CManagedObject::EncodeIfIndex(1, 4, 2), 212);
    EXPECT_EQ(CManagedObject::EncodeIfIndex(1, 5, 2), 212);
    EXPECT_EQ(CManagedObject::EncodeIfIndex(3, 7, 1), 2071);
    EXPECT_EQ(CManagedObject::EncodeIfIndex(2, 4, 1), 1041);  // only the control shelf maps
    int shelf = -1, slot = -1, port = -1;
    // Two slots share 212, so decoding has to settle on one and gives slot 5. The return value is
    // the shelf counted from 0, one less than EncodeIfIndex takes.
    EXPECT_EQ(CManagedObject::DecodeIfIndex(212, shelf, slot, port), 0);
    EXPECT_EQ(slot, 5);
    EXPECT_EQ(port, 2);
    EXPECT_EQ(CManagedObject::DecodeIfIndex(2071, shelf, slot, port), 2);
    EXPECT_EQ(slot, 7);
    EXPECT_EQ(port, 1);
    CManagedObject::DecodeIfIndex(1211, shelf, slot, port);  // slot 21 of a line shelf stays 21
    EXPECT_EQ(slot, 21);
}

TEST(ManagedObject, ColumnsFollowTheMibVersion) {
    SetMibVersion(kInitialMibVersion);
    // The second field is the lowest version a column needs, the fourth the version from which it
    // is gone; 0 sets no limit. At version 101 this leaves 1002, 1003 and 1004.
    const AttributeColumn table[] = {
        {1001, 400, 0, 0, 0}, {1002, 101, 0, 0, 0}, {1003, 101, 0, 0, 0}, {1004, 0, 0, 0, 0}, {1005, 0, 1, 101, 0},
    };
    EXPECT_FALSE(CManagedObject::IsColumnActive(table[0]));
    EXPECT_TRUE(CManagedObject::IsColumnActive(table[1]));
    EXPECT_TRUE(CManagedObject::IsColumnActive(table[3]));
    EXPECT_FALSE(CManagedObject::IsColumnActive(table[4]));  // maximum is exclusive
    EXPECT_EQ(CManagedObject::CountActive(table), 3);
    // The result is the position among the active columns, not the table row: 1003 is in row 2,
    // but 1001 is skipped, which gives 1.
    EXPECT_EQ(CManagedObject::FindActiveIndex(1003, table, 3), 1);
    EXPECT_EQ(CManagedObject::FindActiveIndex(1001, table, 3), -1);
    EXPECT_EQ(CManagedObject::FindActiveIndex(1004, table, 2), -1);  // beyond the active count
    EXPECT_EQ(CManagedObject::FindActiveIndex(1002, table, -1), -1);

    std::uint32_t ids[8] = {};
    // Two ids count as already present, so writing starts at ids[2] and the return value is the
    // next free position, 2 + 3 = 5.
    EXPECT_EQ(CManagedObject::CollectActiveIds(ids, table, 3, 2), 5);
    EXPECT_EQ(ids[2], 1002u);
    EXPECT_EQ(ids[4], 1004u);
    // A count larger than the table stops at its end.
    EXPECT_EQ(CManagedObject::CollectActiveIds(ids, table, 50, 0), 3);
    EXPECT_EQ(CManagedObject::CollectActiveIds(nullptr, table, 3, 0), 0);

    SetMibVersion(500);
    EXPECT_TRUE(CManagedObject::IsColumnActive(table[0]));
    EXPECT_EQ(CManagedObject::FindActiveIndex(1003, table, 4), 2);
    SetMibVersion(kInitialMibVersion);
}

TEST(ManagedObject, AccessorsReadOnlyAnsweredValues) {
    auto object = MakeStandIn(Columns({5001, 5002, 5003, 5004}));
    object->SetReplaceOnNextGet(true);
    object->StoreAnswer({Int(7), {{1}, snmp::OctetString{{'a', 'b', 0, 'c'}}}});
    EXPECT_EQ(object->GetInt(5001), 7);
    EXPECT_EQ(object->GetString(5002), "ab");  // ends at the zero byte
    EXPECT_EQ(object->GetInt(5002), 0);        // not a number
    EXPECT_EQ(object->GetInt(9999), 0);        // not an attribute of the object
    EXPECT_EQ(object->GetString(5003), "");

    // Append the later batch, then replace: entries past the answered count
    // read as 0 although the list once held values there.
    object->SetReplaceOnNextGet(false);
    object->StoreAnswer({{{1}, snmp::Counter32{0xFFFFFFFFu}}, {{1}, snmp::IpAddress{{10, 1, 2, 3}}}});
    // The unsigned counter comes back through a signed int, so its largest value reads as -1.
    EXPECT_EQ(object->GetInt(5003), -1);
    int a, b, c, d;
    object->GetIpAddress(5004, a, b, c, d);
    EXPECT_EQ((std::array{a, b, c, d}), (std::array{10, 1, 2, 3}));
    object->SetReplaceOnNextGet(true);
    object->StoreAnswer({Int(9)});
    EXPECT_EQ(object->GetInt(5001), 9);
    EXPECT_EQ(object->GetInt(5003), 0);
    object->GetIpAddress(5004, a, b, c, d);
    EXPECT_EQ((std::array{a, b, c, d}), (std::array{0, 0, 0, 0}));
}

TEST(ManagedObject, AnswersNeverWritePastTheValueList) {
    auto object = MakeStandIn(Columns({5001, 5002}));
    object->SetReplaceOnNextGet(true);
    object->StoreAnswer({Int(1), Int(2), Int(3)});
    EXPECT_EQ(object->AnsweredCount(), 2);
    object->SetReplaceOnNextGet(false);
    // The list is full, so the appended 4 is dropped and 5002 keeps its 2.
    object->StoreAnswer({Int(4)});
    EXPECT_EQ(object->AnsweredCount(), 2);
    EXPECT_EQ(object->GetInt(5002), 2);
    // Blanking the list forgets every answer.
    object->AllocValues();
    EXPECT_EQ(object->AnsweredCount(), 0);
    EXPECT_EQ(object->GetInt(5001), 0);
}

TEST(ManagedObject, LastReleaseDeletes) {
    std::atomic<int> deletions{0};
    {
        // Locals are destroyed in reverse order: `second` takes the count to 1, then `object`
        // takes it to 0 and the deletion is counted.
        auto object = MakeStandIn({}, &deletions);
        EXPECT_EQ(object->RefCount(), 1);
        Ref<CManagedObject> second = object;
        EXPECT_EQ(object->RefCount(), 2);
        object->BeginDisplay();
        EXPECT_TRUE(object->IsDisplayed());
        object->EndDisplay();
        EXPECT_FALSE(object->IsDisplayed());
        EXPECT_EQ(object->RefCount(), 2);
    }
    EXPECT_EQ(deletions.load(), 1);
}

TEST(ManagedObject, QueueingWithoutRequestThreadDoesNothing) {
    ASSERT_EQ(GetSnmpThread(), nullptr);
    auto object = MakeStandIn(Columns({5001}));
    EXPECT_EQ(object->QueueSetInt(5001, 1), -1);
    EXPECT_EQ(object->QueueSetString(5001, ""), -1);
    EXPECT_EQ(object->QueueRefresh(), -1);
    object->AttachWindow(42);
    EXPECT_TRUE(object->Windows().empty());
}

TEST(ManagedObject, DetachingATwiceAttachedWindowLeavesOneRegistration) {
    StartSnmpThread("", 1);  // no node address: no sessions, no traffic
    auto object = MakeStandIn(Columns({5001}));
    object->AttachWindow(7);
    object->AttachWindow(8);
    object->AttachWindow(7);
    EXPECT_EQ(GetSnmpThread()->PollRegistrations(object.get()), 3);
    // One call removes the window from the list although it was attached twice, but takes back a
    // single poll registration: 3 becomes 2.
    object->DetachWindow(7);
    EXPECT_EQ(object->Windows(), std::vector<k71q::winmsg::WindowHandle>{8});
    EXPECT_EQ(GetSnmpThread()->PollRegistrations(object.get()), 2);
    object->DetachWindow(8);
    object->DetachWindow(7);  // no longer attached, still unregisters once
    EXPECT_EQ(GetSnmpThread()->PollRegistrations(object.get()), 0);
    EXPECT_EQ(object->RefCount(), 1);
    StopSnmpThread();
    EXPECT_EQ(GetSnmpThread(), nullptr);
}

}  // namespace
