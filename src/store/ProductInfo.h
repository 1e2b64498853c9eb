#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/assets/Sprite.h"
#include "platform/purchase/PurchaseTypes.h"
#include "store/Modification.h"
#include "store/ProductDetails.h"

namespace nl {

// One entry of the store's catalogue. An empty ID marks a free entry that is not sold.
struct ProductInfo {
    std::string Name;
    std::string ID;
    std::vector<ProductDetails> DetailProductID;
    SpritePtr Sprite;
    nl::ProductType ProductType = nl::ProductType::Consumable;
    std::string Description;
    float Price = 0;  // dollars, shown while the store gives no price
    nl::Modification Modification = nl::Modification::None;
    uint64_t Quantity = 0;  // coins granted
};

}  // namespace nl
