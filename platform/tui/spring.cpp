/*
 * Solves the damped oscillator once, in the constructor, into a 2x2 matrix for one time step; Step
 * then only multiplies, with no integration error to build up over many steps.
 */
#include "platform/tui/spring.h"

#include <cmath>

namespace tui {

Spring::Spring(std::chrono::nanoseconds dt, double w, double z) {
  const double t = std::chrono::duration<double>(dt).count();
  if (z < 0) z = 0;
  // With w = 0 the divisions by zb or a below would give NaN.
  if (w <= 0 || t <= 0) return;  // no spring: the identity step

  constexpr double kEpsilon = 1e-4;
  // The other two forms divide by a root that vanishes at z = 1, so ratios within 1e-4 of it take
  // the critical form.
  if (z > 1 + kEpsilon) {
    // Over-damped: two real decay rates.
    const double za = -w * z;
    const double zb = w * std::sqrt(z * z - 1);
    const double z1 = za - zb;
    const double z2 = za + zb;
    const double e1 = std::exp(z1 * t);
    const double e2 = std::exp(z2 * t);
    const double inv = 1 / (2 * zb);
    const double e1i = e1 * inv;
    const double e2i = e2 * inv;
    const double z1e1i = z1 * e1i;
    const double z2e2i = z2 * e2i;
    pp_ = e1i * z2 - z2e2i + e2;
    pv_ = -e1i + e2i;
    vp_ = (z1e1i - z2e2i + e2) * z2;
    vv_ = -z1e1i + z2e2i;
  } else if (z < 1 - kEpsilon) {
    // Under-damped: a decaying oscillation.
    const double a = w * std::sqrt(1 - z * z);
    const double e = std::exp(-w * z * t);
    const double c = std::cos(a * t);
    const double s = std::sin(a * t);
    const double k = e * w * z * s / a;
    pp_ = e * c + k;
    pv_ = e * s / a;
    vp_ = -e * s * a - w * z * k;
    vv_ = e * c - k;
  } else {
    // Critically damped.
    const double e = std::exp(-w * t);
    pp_ = e * (1 + w * t);
    pv_ = e * t;
    vp_ = -w * w * t * e;
    vv_ = e * (1 - w * t);
  }
}

Spring::State Spring::Step(State s, double target) const {
  // The matrix acts on the offset from target, so target may change between steps while the
  // velocity carries over.
  const double x = s.Pos - target;
  return {target + pp_ * x + pv_ * s.Vel, vp_ * x + vv_ * s.Vel};
}

}  // namespace tui
