// The strategy module's state: its namespace and what the offline estimates keep.
#pragma once

#include "../common/module_state.h"
#include "offline/offline_state.h"

namespace corvane {

struct StrategyState final : ModuleState {
    offline::OfflineState offline;

    int traverse(visitproc visit, void* arg) const override {
        if (const int visited = ModuleState::traverse(visit, arg)) return visited;
        return offline.traverse(visit, arg);
    }
};

}  // namespace corvane
