// A parallel for: independent pieces of work spread over a few threads.
#pragma once

#include <cstddef>
#include <functional>

namespace parallel {

// The number of threads the machine runs at once (at least 1).
unsigned HardwareThreads();

// Runs work(0) .. work(pieces - 1), each exactly once, and returns when all have
// run. Pieces are handed out one at a time to whichever thread is free, so the
// order in which they run is not fixed. Up to `threads` threads take part, the
// calling thread among them (0: HardwareThreads()); never more than there are
// pieces. A thread that cannot be started is no failure: the pieces are then
// shared by the threads already running, in the last resort by the calling
// thread alone. `work` must not throw.
void For(std::size_t pieces, unsigned threads, const std::function<void(std::size_t)>& work);

}  // namespace parallel
