#pragma once
// A camera probe that lists fixed YUY2 sizes and records which cameras it was asked about.
#include <string>
#include <utility>
#include <vector>

#include "dialogs/SettingsRules.h"

namespace apptest {

using Sizes = std::vector<std::pair<int, int>>;

class FakeCameraSizeProbe : public ICameraSizeProbe {
public:
    // count: the answer to the count question (default: the number of sizes).
    explicit FakeCameraSizeProbe(Sizes sizes, int count = -100) : sizes_(std::move(sizes)), count_(count) {}

    int GetYuy2FormatCount(const std::string& vendorId, const std::string& productId, int index) override {
        asked.push_back(vendorId + ":" + productId + ":" + std::to_string(index));
        return count_ == -100 ? static_cast<int>(sizes_.size()) : count_;
    }
    int GetYuy2FormatSize(int i, int* width, int* height) override {
        if (i == failingIndex || i < 0 || i >= static_cast<int>(sizes_.size())) return -6;
        *width = sizes_[i].first;
        *height = sizes_[i].second;
        return 0;
    }

    std::vector<std::string> asked;
    int failingIndex = -1;

private:
    Sizes sizes_;
    int count_;
};

}  // namespace apptest
