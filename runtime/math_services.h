// Double-precision ln, exp and power of the run time, and the floating-point
// check point that turns invalid operations, divisions by zero and overflows
// into run-time errors. Underflow and inexact results are never faults.
#pragma once

#include <string_view>

namespace decayfit {

// Invalid-argument error for v <= 0.
double ln(double v);
// Overflow error when the result lies beyond the double range.
double exp(double v);
double power(double base, double exponent);

// Collects the first fault among the values computed since the last check()
// and raises it there. All inputs are finite, so a value that comes out
// infinite or NaN is exactly an exception flag being raised.
class CheckPoint {
public:
    // Records a double intermediate (NaN: invalid, infinity: overflow).
    double note(double v);
    // a / b, recording division by zero or invalid operation (0 / 0).
    double divide(double a, double b);
    // Rounds to single; a finite value beyond the single range overflows.
    float store(double v);
    // Raises the first recorded fault, naming what was being computed.
    void check(std::string_view what)
    {
        if (first_ != Fault::None)
            raise(what);
    }

private:
    enum class Fault { None, Invalid, DivisionByZero, Overflow };
    void record(Fault fault);
    void raise(std::string_view what);

    Fault first_ = Fault::None;
};

}  // namespace decayfit
