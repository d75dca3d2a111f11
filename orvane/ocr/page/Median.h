#pragma once
// The middle value of a list (the upper one of an even count); the list must not be empty.
#include <algorithm>
#include <vector>

namespace ocr {

template <typename T>
T Median(std::vector<T> values) {
    const auto middle = values.begin() + static_cast<ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

}  // namespace ocr
