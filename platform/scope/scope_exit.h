// A scope guard: runs a function when the scope that holds it ends, on every way
// out. Used to release native resources in reverse order of acquisition.
#pragma once

#include <utility>

namespace scope {

template <class F>
class [[nodiscard]] ScopeExit {
 public:
  explicit ScopeExit(F fn) : fn_(std::move(fn)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() {
    if (active_) fn_();
  }
  // Keep the resource: the function will not run.
  void Release() { active_ = false; }

 private:
  F fn_;
  bool active_ = true;
};

}  // namespace scope
