#pragma once

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "progress/MissionManager.h"

namespace nl {

// The lobby's mission list: one row per mission with its name, "spins / needed", a bar, and
// a collect button that shows once the mission is done and goes once it has paid.
class MissionList : public Component {
public:
    struct Row {
        Ref<Text> name;
        Ref<Text> progress;
        Ref<Image> bar;
        Ref<Button> collect;
        Ref<Text> done;  // "DONE" once paid
    };

    Ref<MissionManager> missions;
    std::vector<Row> rows;

    void OnFirstActive() override;
    // Writes every row from the manager's missions.
    void Refresh();
    void Collect(int index);
};

}  // namespace nl
