/*
 * Checks the spring against the closed-form motion, step by step and coefficient by coefficient,
 * then checks where it ends up for damping ratios from none to heavy.
 */
#include "platform/tui/spring.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tui {
namespace {

// The closed form of an under-damped oscillator released at x0 with velocity
// v0: the position at time t, relative to the target.
double analytic(double w, double z, double x0, double v0, double t) {
  // Real and nonzero only for z below 1.
  const double a = w * std::sqrt(1 - z * z);
  return std::exp(-z * w * t) * (x0 * std::cos(a * t) + (v0 + z * w * x0) / a * std::sin(a * t));
}

TEST(Spring, StepsFollowTheExactMotion) {
  const Spring s(kFrame60, 6.0, 0.7);
  Spring::State st{0, 0};
  // The truncated step of kFrame60, not 1/60: the 0.67 ns lost each step would add up to more than
  // the 1e-9 tolerance while the spring moves fast.
  const double dt = 16'666'666e-9;
  for (int i = 1; i <= 120; ++i) {
    st = s.Step(st, 1.0);
    EXPECT_NEAR(st.Pos, 1.0 + analytic(6.0, 0.7, -1.0, 0.0, i * dt), 1e-9) << "step " << i;
  }
}

TEST(Spring, CoefficientsOfTheDisplaySpring) {
  // w = 6, z = 0.7, t = 1/60 s, computed independently of the code.
  const double w = 6, z = 0.7, t = 16'666'666e-9;
  const double a = w * std::sqrt(1 - z * z), e = std::exp(-w * z * t), c = std::cos(a * t),
               sn = std::sin(a * t);
  const double k = e * w * z * sn / a;
  const Spring s(kFrame60, w, z);
  EXPECT_DOUBLE_EQ(s.PosPos(), e * c + k);
  EXPECT_DOUBLE_EQ(s.PosVel(), e * sn / a);
  EXPECT_DOUBLE_EQ(s.VelPos(), -e * sn * a - w * z * k);
  EXPECT_DOUBLE_EQ(s.VelVel(), e * c - k);
}

TEST(Spring, EveryDampingComesToRestAtTheTarget) {
  for (double z : {0.0, 0.3, 0.7, 1.0, 1.5, 4.0}) {
    const Spring s(kFrame60, 6.0, z);
    Spring::State st{0, 0};
    double peak = 0;
    // Twenty seconds, enough for the slowest case: at z = 4 the offset decays by about 0.76 a
    // second in the exponent, which leaves roughly 1.2e-7, under the 1e-6 allowed.
    for (int i = 0; i < 60 * 20; ++i) {
      st = s.Step(st, 0.5);
      peak = std::max(peak, st.Pos);
    }
    // Without damping the motion never rests, so only its peak is checked.
    if (z == 0.0) {
      EXPECT_NEAR(peak, 1.0, 1e-3) << "undamped swings to twice the target";
      continue;
    }
    EXPECT_NEAR(st.Pos, 0.5, 1e-6) << "z=" << z;
    EXPECT_NEAR(st.Vel, 0.0, 1e-6) << "z=" << z;
    if (z >= 1.0) {
      EXPECT_LE(peak, 0.5 + 1e-9) << "no overshoot from critical damping on, z=" << z;
    }
  }
}

}  // namespace
}  // namespace tui
