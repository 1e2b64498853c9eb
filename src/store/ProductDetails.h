#pragma once

#include <string>

#include "store/Store.h"

namespace nl {

// A product's identifier at one store, where it differs from the catalogue's own.
struct ProductDetails {
    nl::Store Store = nl::Store::GooglePlay;
    std::string ID;
};

}  // namespace nl
