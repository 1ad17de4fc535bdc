#pragma once

// Sines of time for animations. Scene times are seconds since 2001 (some 8·10⁸), so w·t reaches
// 10⁹ radians and more, where the C library reduces every angle the slow, exact way. These split
// the time at a local origin instead: t = t0 + τ, with t0 a whole multiple of 1024 s, so τ and
// everything taken of it stay small, and the sine and cosine at t0 are worked out once per
// origin. The result is the sine of w·t itself (to rounding), the same curve as std::sin(w * t).

namespace vm {

// sin(w·t + phase).
double waveSin(double w, double t, double phase = 0);
// cos(w·t + phase).
double waveCos(double w, double t, double phase = 0);

} // namespace vm
