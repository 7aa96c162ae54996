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
// a negative one microseconds (negated). Microseconds while they fit the
// platform's 32 bits (about 35.8 minutes), then milliseconds. The value is
// 64 bits wide here: in 32 bits the milliseconds would stop at about 24.8
// days of up-time, and every connection time read after that would be wrong.
using Duration = int64_t;
constexpr Duration kDurationForever = INT64_MAX;

Duration upTimeDuration();
Duration durationOfSeconds(double seconds);
// The duration back in seconds.
double durationSeconds(Duration duration);

}  // namespace kovra

#endif
