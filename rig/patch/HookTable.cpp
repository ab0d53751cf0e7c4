#include "HookTable.h"

#include <algorithm>

namespace rig {

HookTable::HookTable(HMODULE module, const std::vector<Hook>& hooks) {
    for (const Hook& hook : hooks) {
        auto patch = std::make_unique<ImportPatch>(module, hook.dll, hook.function, hook.replacement);
        if (!patch->applied()) {
            missing_.emplace_back(hook.function);
            continue;
        }
        if (hook.original != nullptr) *hook.original = patch->original<void*>();
        patched_.emplace_back(hook.function);
        patches_.push_back(std::move(patch));
    }
}

// Given back in the reverse order, so that two entries on one slot leave it
// as it was.
HookTable::~HookTable() {
    while (!patches_.empty()) patches_.pop_back();
}

bool HookTable::applied(const char* function) const {
    return std::find(patched_.begin(), patched_.end(), function) != patched_.end();
}

std::string HookTable::missing() const {
    std::string text;
    for (const std::string& name : missing_) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace rig
