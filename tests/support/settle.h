#pragma once
// Test support: reading a state that is reached asynchronously (a count the server updates when a
// socket's close reaches it, a row a writer thread commits). A single reading taken right after
// the action races with it; `settle` reads again until the reading is the one expected or the
// time is up, and returns the last reading, so the test's assertion shows what was really there.

#include <chrono>
#include <thread>

namespace tavro::testing {

template <class Read, class T>
auto settle(Read read, const T& want, std::chrono::milliseconds limit = std::chrono::seconds(15))
    -> decltype(read()) {
  const auto end = std::chrono::steady_clock::now() + limit;
  auto got = read();
  while (!(got == want) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    got = read();
  }
  return got;
}

}  // namespace tavro::testing
