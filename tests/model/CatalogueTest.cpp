// The store facts the game and the store share.
#include <gtest/gtest.h>

#include "model/Catalogue.h"

namespace nl {
namespace {

// Every offered pack has one place in the list; a product not offered has none.
TEST(CatalogueTest, EachOfferedPackStandsOnceInTheList) {
    for (size_t i = 0; i < Catalogue::kShown.size(); ++i) {
        EXPECT_EQ(Catalogue::ShownAt(Catalogue::kShown[i]), i) << Catalogue::kShown[i];
    }
    EXPECT_EQ(Catalogue::ShownAt("com.slots.credit07"), std::nullopt);
    EXPECT_EQ(Catalogue::ShownAt(""), std::nullopt);
}

}  // namespace
}  // namespace nl
