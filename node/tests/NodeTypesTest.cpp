#include <gtest/gtest.h>

#include <set>

#include "node/NodeTypes.h"

namespace k71q::node {
namespace {

// Only the MLA variants with their own line interface end the line shelf below them;
// every other type, MLA or not, must keep its line shelf.
TEST(NodeTypes, LineInterfaceMlaTypesAreExactlyTheMlaCardsWithOwnLineInterface) {
    const std::set<int> expected{kCardOc3l, kCardDs3l, kCardE3l};
    for (int type = 0; type <= kCardTypeLast + 1; ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(IsLineInterfaceMlaType(type), expected.count(type) == 1);
        if (IsLineInterfaceMlaType(type)) {
            EXPECT_TRUE(IsMlaFamilyType(type));
        }
    }
    EXPECT_EQ(kCardOc3l, 27);
    EXPECT_EQ(kCardDs3l, 28);
    EXPECT_EQ(kCardE3l, 29);
}

}  // namespace
}  // namespace k71q::node
