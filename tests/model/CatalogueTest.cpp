// The store facts the game and the store share.
#include <gtest/gtest.h>

#include "model/Catalogue.h"

namespace nl {
namespace {

TEST(CatalogueTest, AGameListsTheCoinPacksButTheLobbysOwn) {
    EXPECT_TRUE(Catalogue::InGameList("com.slots.credit01", true));
    EXPECT_TRUE(Catalogue::InGameList("com.slots.credit09", true));
    EXPECT_FALSE(Catalogue::InGameList("com.slots.credit07", true));
    EXPECT_FALSE(Catalogue::InGameList("com.slots.credit08", true));
    EXPECT_FALSE(Catalogue::InGameList("com.slots.noads", false));
}

}  // namespace
}  // namespace nl
