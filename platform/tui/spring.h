// A damped spring, stepped exactly over a fixed time step: what animates a
// value towards a target without overshooting much.
#pragma once

#include <chrono>

namespace tui {

// One frame at 60 frames a second: 16,666,666 ns.
inline constexpr std::chrono::nanoseconds kFrame60{16'666'666};

class Spring {
 public:
  // The step of a damped harmonic oscillator with angular frequency w
  // (radians a second) and damping ratio z over dt; any z >= 0 (below 1 the
  // spring overshoots a little, from 1 on it does not).
  Spring(std::chrono::nanoseconds dt, double angularFrequency, double dampingRatio);

  struct State {
    double Pos = 0;
    double Vel = 0;
  };

  // One time step from s towards target.
  State Step(State s, double target) const;

  // The four coefficients: the new offset from the target is pp x + pv v and
  // the new velocity vp x + vv v, for the old offset x and velocity v.
  double PosPos() const { return pp_; }
  double PosVel() const { return pv_; }
  double VelPos() const { return vp_; }
  double VelVel() const { return vv_; }

 private:
  double pp_ = 1, pv_ = 0, vp_ = 0, vv_ = 1;
};

}  // namespace tui
