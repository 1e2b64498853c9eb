/*
 * Shows the manager's missions and passes collect presses back to it. Row and mission are matched
 * by position, and that position is also the index given to the manager. No mission state is kept
 * here, so each Refresh reads the manager afresh, and progress made elsewhere appears only at the
 * next call.
 */
#include "lobby/MissionList.h"

#include "platform/base/Format.h"
#include "platform/core/Bind.h"

namespace nl {

void MissionList::OnFirstActive() {
    for (size_t i = 0; i < rows.size(); ++i) {
        if (Button* collect = rows[i].collect.Get()) {
            const int index = static_cast<int>(i);
            collect->RemoveAllListeners();
            // The index is captured by value, so each button keeps its own row number after the
            // loop ends.
            collect->AddListener(Bind(this, [index](MissionList& list) { list.Collect(index); }));
        }
    }
    Refresh();
}

void MissionList::Collect(int index) {
    if (MissionManager* manager = missions.Get()) {
        manager->Collect(index);
    }
    // Runs after the manager has handled the press, so the row shows the resulting state.
    Refresh();
}

void MissionList::Refresh() {
    const MissionManager* manager = missions.Get();
    if (manager == nullptr) {
        return;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const bool exists = i < manager->missions.size();
        // A row without a mission keeps its set-up content; missions beyond the last row are not
        // shown.
        if (!exists) {
            continue;
        }
        const Mission& m = manager->missions[i];
        const int index = static_cast<int>(i);
        const int progress = manager->Progress(index);
        if (Text* name = row.name.Get()) {
            name->SetText(m.Name);
        }
        if (Text* text = row.progress.Get()) {
            text->SetText(Format::Grouped(progress) + " / " + Format::Grouped(m.SpinRequire) + "   +" +
                          Format::Grouped(m.Reward));
        }
        if (Image* bar = row.bar.Get()) {
            // 25 of 100 spins fill 0.25; a requirement of zero shows a full bar instead of
            // dividing by it.
            bar->SetFillAmount(
                m.SpinRequire > 0 ? static_cast<float>(progress) / static_cast<float>(m.SpinRequire) : 1.0f);
        }
        if (Button* collect = row.collect.Get()) {
            const bool ready = manager->CanCollect(index);
            collect->interactable = ready;
            if (collect->Obj().ActiveSelf() != ready) {
                collect->Obj().SetActive(ready);
            }
        }
        if (Text* done = row.done.Get()) {
            if (done->Obj().ActiveSelf() != m.State) {
                done->Obj().SetActive(m.State);
            }
        }
    }
}

}  // namespace nl
