// A one-dimensional array of singles with bounds 0..upper, every element 0
// and every access checked against the bounds.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace decayfit {

class SingleArray {
public:
    // Bounds error when upper < 0 (the upper bound below the lower bound 0).
    explicit SingleArray(std::int16_t upper);

    // Checked at every access, in line: the fit reads each sample so.
    float& at(int index)
    {
        if (index < 0 || index > upperBound())
            outOfBounds(index);
        return data_[static_cast<std::size_t>(index)];
    }
    const float& at(int index) const
    {
        if (index < 0 || index > upperBound())
            outOfBounds(index);
        return data_[static_cast<std::size_t>(index)];
    }

    // Elements 1 to the upper bound, where a run keeps its samples.
    std::span<const float> fromOne() const noexcept
    {
        return std::span<const float>(data_).subspan(1);
    }

private:
    int upperBound() const noexcept { return static_cast<int>(data_.size()) - 1; }
    [[noreturn]] void outOfBounds(int index) const;

    std::vector<float> data_;
};

}  // namespace decayfit
