/*
 * Shows one payline as a grid by adding a copy of the placed dot for each cell, row by row, and
 * colouring it by whether the line crosses there.
 */
#include "content/ItemLine.h"

#include <string>

#include "model/PayData.h"
#include "platform/ui/Image.h"

namespace nl {

void ItemLine::UpdateData(int line) {
    SceneObject* dot = pointLine.Get();
    if (dot == nullptr || line < 0 || line >= PayData::kPaylines) {
        return;
    }
    if (Text* label = number.Get()) {
        label->SetText("LINE " + std::to_string(line + 1));
    }
    const auto& rows = PayData::line[static_cast<size_t>(line)];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < PayData::kColumns; ++c) {
            SceneObject* copy = pointLineRecipe.Instantiate(dot->Parent());
            if (copy == nullptr) {
                return;
            }
            copy->SetActive(true);
            if (Image* image = copy->GetComponent<Image>()) {
                // The line holds one row number per column: a 1 for column 0 lights only the copy
                // with r = 1 and c = 0.
                image->color = rows[static_cast<size_t>(c)] == r ? colorEnable : colorDisable;
            }
        }
    }
    dot->SetActive(false);
}

}  // namespace nl
