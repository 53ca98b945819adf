// The thread start behind parallel::For, replaceable so that tests can make it fail.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>

namespace parallel::detail {

// Starts a thread that runs fn. May throw as std::jthread's constructor does
// (std::system_error when the system has no thread to give, std::bad_alloc).
using Starter = std::function<std::jthread(std::function<void()>)>;

std::jthread StartThread(std::function<void()> fn);

// parallel::For with the given way of starting threads.
void ForWith(std::size_t pieces, unsigned threads, const std::function<void(std::size_t)>& work,
             const Starter& start);

}  // namespace parallel::detail
