// The system's up-time as the dialing reads it: a monotonic clock that
// keeps counting while the machine sleeps, so a connection's age survives
// a suspend.
#ifndef KOVRA_PLATFORM_UPTIME_H
#define KOVRA_PLATFORM_UPTIME_H

#include <cstdint>

namespace kovra {

// Seconds since boot.
double upTimeSeconds();

// A duration in the platform's form: a positive value counts milliseconds,
// a negative one microseconds (negated). Microseconds while they fit, then
// milliseconds, and kDurationForever once those no longer fit (after about
// 24.8 days).
using Duration = int32_t;
constexpr Duration kDurationForever = INT32_MAX;

Duration upTimeDuration();
Duration durationOfSeconds(double seconds);
// The duration back in seconds.
double durationSeconds(Duration duration);

}  // namespace kovra

#endif
