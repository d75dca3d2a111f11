/*
 * A complex value type giving the FFT its arithmetic: adding in place, multiplying, subtracting
 * and magnitude.
 */
#pragma once
// A complex number of the FFT used by the histogram-spectrum feature.
#include <cmath>

namespace ocr {

template <typename T>
class CComplex {
public:
    CComplex(T re = 0, T im = 0) : re_(re), im_(im) {}
    CComplex(const CComplex&) = default;
    CComplex& operator=(const CComplex&) = default;
    virtual ~CComplex() = default;

    T Re() const { return re_; }
    T Im() const { return im_; }
    CComplex& operator+=(const CComplex& o) {
        re_ += o.re_;
        im_ += o.im_;
        return *this;
    }
    CComplex& operator*=(const CComplex& o) {
        // The new real part is held in a temporary because the imaginary part must still be
        // computed from the old re_.
        const T re = re_ * o.re_ - im_ * o.im_;
        im_ = re_ * o.im_ + im_ * o.re_;
        re_ = re;
        return *this;
    }
    CComplex operator-(const CComplex& o) const { return CComplex(re_ - o.re_, im_ - o.im_); }
    CComplex operator*(const CComplex& o) const {
        CComplex r(*this);
        r *= o;
        return r;
    }
    // For example, 3 + 4i has magnitude 5.
    T Magnitude() const { return std::sqrt(re_ * re_ + im_ * im_); }

private:
    T re_;
    T im_;
};

}  // namespace ocr
