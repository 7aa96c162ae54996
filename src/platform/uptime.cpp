/*
 * Turns the boot clock into seconds, and seconds into a signed Duration whose sign tells
 * durationSeconds which unit to undo.
 */
#include "platform/uptime.h"

#include <time.h>

namespace kovra {

double upTimeSeconds() {
  timespec now{};
  // On Linux the fallback clock leaves out time spent suspended.
  if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0) ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

Duration durationOfSeconds(double seconds) {
  // Negated so that NaN gives 0 too.
  if (!(seconds > 0)) return 0;
  const double micros = seconds * 1e6;
  // 2.5 becomes -2500000; 3600 overflows this branch and becomes 3600000.
  if (micros <= static_cast<double>(INT32_MAX)) return -static_cast<Duration>(micros);
  const double millis = seconds * 1e3;
  // The largest double below 2^63 still converts; INT64_MAX itself rounds up.
  if (millis < 9.2e18) return static_cast<Duration>(millis);
  return kDurationForever;
}

Duration upTimeDuration() { return durationOfSeconds(upTimeSeconds()); }

double durationSeconds(Duration duration) {
  if (duration > 0) return duration / 1000.0;
  return duration / -1000000.0;
}

}  // namespace kovra
