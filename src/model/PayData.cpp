#include "model/PayData.h"

namespace nl {

const int32_t PayData::totalFreeSpins = 10;

const float PayData::timeShowChoise = 8.0f;

// Runs of one or two pay nothing in every row, which makes three the least paying count.
// Row 8 pays the same as the wild's row 0.
const std::array<std::array<int32_t, PayData::kColumns>, PayData::kPayRows> PayData::table = {{
    {0, 0, 80, 100, 150},
    {0, 0, 5, 8, 15},
    {0, 0, 8, 15, 25},
    {0, 0, 10, 18, 35},
    {0, 0, 15, 25, 50},
    {0, 0, 20, 30, 60},
    {0, 0, 30, 50, 80},
    {0, 0, 50, 80, 120},
    {0, 0, 80, 100, 150},
    {0, 0, 120, 150, 180},
    {0, 0, 150, 180, 220},
    {0, 0, 180, 220, 250},
    {0, 0, 220, 250, 280},
    {0, 0, 250, 280, 300},
    {0, 0, 280, 300, 320},
    {0, 0, 300, 320, 350},
}};

// Row 1 is the middle row; payline 0 runs along it and is played whenever anything is.
const std::array<std::array<int32_t, PayData::kColumns>, PayData::kPaylines> PayData::line = {{
    {1, 1, 1, 1, 1},
    {0, 0, 0, 0, 0},
    {2, 2, 2, 2, 2},
    {0, 1, 2, 1, 0},
    {2, 1, 0, 1, 2},
    {0, 0, 1, 2, 2},
    {2, 2, 1, 0, 0},
    {1, 0, 0, 0, 1},
    {1, 2, 2, 2, 1},
}};

// The top level is twenty times the one below it.
const std::array<int64_t, PayData::kBetLevels> PayData::betline = {
    5000, 10000, 20000, 50000, 100000, 200000, 500000, 10000000,
};

}  // namespace nl
