// The signals that end a process by default and that a handler can see
// (SIGKILL and SIGSTOP aside, which none can): the requests to end (hangup,
// interrupt, quit, terminate), the ones that only end it (user signals,
// timers, resource limits, a write to a closed pipe) and the crashes. The
// layers that must act before a process ends (restore the terminal, remove
// their temporary files) all take their list from here, so none misses one.
#pragma once

#include <signal.h>

namespace process {

inline constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGUSR1, SIGUSR2, SIGALRM,
                                         SIGXCPU, SIGXFSZ, SIGPIPE, SIGVTALRM, SIGPROF, SIGSEGV, SIGBUS,
                                         SIGFPE,  SIGILL,  SIGABRT, SIGTRAP,   SIGSYS};

}  // namespace process
