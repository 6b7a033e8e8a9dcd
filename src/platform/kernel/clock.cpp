// Clock and time of the stand-in layer: the tick counter (real or frozen for
// tests), the host's wall clock, and FILETIME <-> SYSTEMTIME conversion on
// the proleptic Gregorian calendar.

#include <sched.h>
#include <time.h>

#include <atomic>
#include <cerrno>

#include "platform/base/reset.h"
#include "platform/kernel/kernel.h"

namespace {

// While g_fake_clock is true, GetTickCount64 reads g_fake_ticks and Sleep adds to it instead of
// blocking. The wall-clock functions ignore both variables and keep reading the host.
std::atomic<bool> g_fake_clock{false};
std::atomic<uint64_t> g_fake_ticks{0};

// Milliseconds of the host's monotonic clock: shared by every process of the
// host, as the Windows tick count is.
uint64_t RealTicks() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

constexpr uint64_t kTicksPerMillisecond = 10'000;
constexpr uint64_t kTicksPerSecond = 10'000'000;
constexpr uint64_t kTicksPerDay = 86'400 * kTicksPerSecond;
// 100 ns units from 1601-01-01 to 1970-01-01.
constexpr uint64_t kUnixEpochTicks = 116'444'736'000'000'000ull;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochDays = 134'774;
// The last FILETIME Windows converts (the sign bit must stay clear).
constexpr uint64_t kLargestFileTime = 0x7FFFFFFFFFFFFFFFull;

// Days since 1970-01-01 of a Gregorian date; counts in 400-year eras of
// 146097 days with the year starting in March so that the leap day is last.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  // January and February count as months 10 and 11 of the year before. For 2000-02-29 the year
  // becomes 1999, so era is 4 and year_of_era 399.
  year -= month <= 2 ? 1 : 0;
  // Division truncates toward zero, so negative years are shifted first to round down: year -1
  // lands in era -1 as year 399 of it.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned month_from_march = month > 2 ? month - 3 : month + 9;
  // From March, months run in groups of five with 153 days, and the rounding places the 31s: 1
  // July (month 4) gives 614 / 5 = 122, the days of March to June.
  const unsigned day_of_year = (153 * month_from_march + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // The shift makes 1970-01-01 day 0. 2000-02-29 has day_of_era 146096, the last of its era, and
  // yields 4 * 146097 + 146096 - 719468 = 11016.
  return era * 146097 + static_cast<int64_t>(day_of_era) - 719468;
}

// Inverse of DaysFromCivil, through the same eras and March-based years. SplitTicks passes
// negative days for dates before 1970.
void CivilFromDays(int64_t days, int64_t* year, unsigned* month, unsigned* day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  // Leap days are taken out before dividing by 365, so that the last day of a leap year does not
  // spill into the next: day 1460 gives 1459 / 365 = 3, not 4. The last term does the same for day
  // 146096, which stays in year 399.
  const unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned month_from_march = (5 * day_of_year + 2) / 153;
  *day = day_of_year - (153 * month_from_march + 2) / 5 + 1;
  *month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
  *year = static_cast<int64_t>(year_of_era) + era * 400 + (*month <= 2 ? 1 : 0);
}

bool IsLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, as it indexes the table unchecked; SystemTimeToFileTime tests it
// first.
unsigned DaysInMonth(unsigned year, unsigned month) {
  static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

uint64_t ToTicks(const FILETIME& time) {
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME FromTicks(uint64_t ticks) {
  return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

// Splits a FILETIME value (at most kLargestFileTime) into calendar fields.
SYSTEMTIME SplitTicks(uint64_t ticks) {
  const auto days_since_1601 = static_cast<int64_t>(ticks / kTicksPerDay);
  // Time within the day, in 100 ns units. It reaches nearly 864,000,000,000, too large for 32
  // bits; each step below takes one field and keeps the remainder.
  uint64_t rest = ticks % kTicksPerDay;
  int64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  CivilFromDays(days_since_1601 - kUnixEpochDays, &year, &month, &day);
  SYSTEMTIME out{};
  out.wYear = static_cast<WORD>(year);
  out.wMonth = static_cast<WORD>(month);
  out.wDay = static_cast<WORD>(day);
  out.wDayOfWeek = static_cast<WORD>((days_since_1601 + 1) % 7);  // 1601-01-01 was a Monday
  out.wHour = static_cast<WORD>(rest / (3600 * kTicksPerSecond));
  rest %= 3600 * kTicksPerSecond;
  out.wMinute = static_cast<WORD>(rest / (60 * kTicksPerSecond));
  rest %= 60 * kTicksPerSecond;
  out.wSecond = static_cast<WORD>(rest / kTicksPerSecond);
  rest %= kTicksPerSecond;
  out.wMilliseconds = static_cast<WORD>(rest / kTicksPerMillisecond);
  return out;
}

// Current UTC time as a FILETIME value, fractions of 100 ns dropped. now_out receives the same
// clock reading, for callers that need the seconds and nanoseconds themselves.
uint64_t HostNowTicks(timespec* now_out = nullptr) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (now_out != nullptr) *now_out = now;
  return kUnixEpochTicks + static_cast<uint64_t>(now.tv_sec) * kTicksPerSecond +
         static_cast<uint64_t>(now.tv_nsec) / 100u;
}

void ResetClock() { standin::UseRealClock(); }

// The variable exists for its initializer, which registers the hook during static initialization;
// its value is not read here.
[[maybe_unused]] const bool g_reset_registered = standin::RegisterResetHook(ResetClock);

}  // namespace

extern "C" {

ULONGLONG GetTickCount64() {
  return g_fake_clock.load(std::memory_order_acquire) ? g_fake_ticks.load(std::memory_order_acquire) : RealTicks();
}

// Keeps the low 32 bits, so the count wraps to 0 after 2^32 ms, about 49.7 days. Unsigned
// subtraction of two counts still gives the right interval across one wrap.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64() & 0xFFFFFFFFu); }

void Sleep(DWORD milliseconds) {
  if (g_fake_clock.load(std::memory_order_acquire)) {
    standin::AdvanceFakeClock(milliseconds);
    return;
  }
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  // Split because tv_nsec must stay below one second: 1500 ms becomes 1 s and 500,000,000 ns.
  timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1'000'000L};
  // An interrupted nanosleep writes the unslept time back to left, so a retry waits only for the
  // remainder. Any other error ends the wait.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void GetSystemTime(SYSTEMTIME* time) {
  if (time == nullptr) return;
  *time = SplitTicks(HostNowTicks());
}

void GetSystemTimeAsFileTime(FILETIME* time) {
  if (time == nullptr) return;
  *time = FromTicks(HostNowTicks());
}

void GetLocalTime(SYSTEMTIME* time) {
  if (time == nullptr) return;
  timespec now{};
  // Called for the timespec alone: the calendar fields and the milliseconds must come from one
  // reading.
  HostNowTicks(&now);
  tm local{};
  // If the host cannot convert to local time, the caller gets UTC fields instead.
  if (localtime_r(&now.tv_sec, &local) == nullptr) {
    *time = SplitTicks(HostNowTicks());
    return;
  }
  time->wYear = static_cast<WORD>(local.tm_year + 1900);
  time->wMonth = static_cast<WORD>(local.tm_mon + 1);
  time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  time->wDay = static_cast<WORD>(local.tm_mday);
  time->wHour = static_cast<WORD>(local.tm_hour);
  time->wMinute = static_cast<WORD>(local.tm_min);
  time->wSecond = static_cast<WORD>(local.tm_sec > 59 ? 59 : local.tm_sec);  // no leap seconds
  time->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1'000'000L);
}

BOOL FileTimeToSystemTime(const FILETIME* file_time, SYSTEMTIME* system_time) {
  // Null pointers are tested before ToTicks dereferences file_time. On failure the output stays
  // untouched.
  if (file_time == nullptr || system_time == nullptr || ToTicks(*file_time) > kLargestFileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *system_time = SplitTicks(ToTicks(*file_time));
  return TRUE;
}

// wDayOfWeek is neither checked nor used. The range tests stop at the first failure, so
// DaysInMonth sees only a valid month.
BOOL SystemTimeToFileTime(const SYSTEMTIME* system_time, FILETIME* file_time) {
  if (system_time == nullptr || file_time == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const SYSTEMTIME& t = *system_time;
  // 30827 is the last full year a FILETIME holds.
  bool valid = t.wYear >= 1601 && t.wYear <= 30827 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
               t.wDay <= DaysInMonth(t.wYear, t.wMonth) && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 &&
               t.wMilliseconds < 1000;
  if (!valid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Not negative, as years before 1601 were rejected. 1970-01-01 gives 0 + 134774 days, which
  // times kTicksPerDay equals kUnixEpochTicks.
  const auto days = static_cast<uint64_t>(DaysFromCivil(t.wYear, t.wMonth, t.wDay) + kUnixEpochDays);
  uint64_t ticks = days * kTicksPerDay + t.wHour * 3600ull * kTicksPerSecond + t.wMinute * 60ull * kTicksPerSecond +
                   t.wSecond * kTicksPerSecond + t.wMilliseconds * kTicksPerMillisecond;
  *file_time = FromTicks(ticks);
  return TRUE;
}

// A null pointer compares as time 0, so two nulls are equal and a null sorts before any nonzero
// time.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  uint64_t x = a == nullptr ? 0 : ToTicks(*a);
  uint64_t y = b == nullptr ? 0 : ToTicks(*b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

}  // extern "C"

namespace standin {

void UseFakeClock(uint32_t start_ticks) {
  // The start value is stored before the flag, so a thread that sees the flag set by this call
  // also sees its ticks.
  g_fake_ticks.store(start_ticks, std::memory_order_release);
  g_fake_clock.store(true, std::memory_order_release);
}

// The addition is atomic, so the times of threads sleeping at once add up. The counter is 64 bits
// wide and passes 2^32 without wrapping.
void AdvanceFakeClock(uint32_t milliseconds) { g_fake_ticks.fetch_add(milliseconds, std::memory_order_acq_rel); }

// The fake count is left in place but no longer read; the next UseFakeClock overwrites it.
void UseRealClock() { g_fake_clock.store(false, std::memory_order_release); }

bool IsFakeClockInUse() { return g_fake_clock.load(std::memory_order_acquire); }

}  // namespace standin
