#pragma once

namespace nl {

// The stores a product can have its own identifier at; the names are the keys the purchase
// service's identifier tables use.
enum class Store {
    GooglePlay = 0,
    AppleAppStore = 1,
    MacAppStore = 2,
    WinRT = 3,
    AmazonApps = 4,
    TizenStore = 5,
    SamsungApps = 6,
    FacebookStore = 7,
    XiaomiMiPay = 8,
    MoolahAppStore = 9
};

inline const char* StoreName(Store s) {
    switch (s) {
        case Store::GooglePlay:
            return "GooglePlay";
        case Store::AppleAppStore:
            return "AppleAppStore";
        case Store::MacAppStore:
            return "MacAppStore";
        case Store::WinRT:
            return "WinRT";
        case Store::AmazonApps:
            return "AmazonApps";
        case Store::TizenStore:
            return "TizenStore";
        case Store::SamsungApps:
            return "SamsungApps";
        case Store::FacebookStore:
            return "FacebookStore";
        case Store::XiaomiMiPay:
            return "XiaomiMiPay";
        case Store::MoolahAppStore:
            return "MoolahAppStore";
    }
    return "GooglePlay";
}

}  // namespace nl
