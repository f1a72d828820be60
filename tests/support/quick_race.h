#pragma once
// Test support: how long a bots' race a test reports at once may last. The relay refuses a report
// that comes sooner after its seed was handed out (or its race started) than the race it records
// could have been played, less a small allowance: a race this short is within it.

namespace tavro::testing {

constexpr double QUICK_RACE_S = 2.0;

}  // namespace tavro::testing
