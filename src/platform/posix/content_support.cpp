// What the content plug-in host needs from POSIX: UTF-8 as the 8-bit code
// page, no short paths, and local calendar time.
#include <ctime>

#include "platform/platform.h"

namespace siftkit::platform {

bool NarrowToCodePage(std::u16string_view text, std::string& out, std::size_t max_bytes) {
  out.clear();
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = '?';  // an unpaired surrogate has no UTF-8 form
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
    if (out.size() > max_bytes) {
      out.clear();
      return false;
    }
  }
  return true;
}

std::u16string WidenFromCodePage(std::string_view bytes) { return Utf8ToUtf16(bytes); }

bool ShortPath(std::u16string_view, std::u16string& out) {
  out.clear();
  return false;
}

bool FileTimeToLocalCalendar(std::uint64_t file_time, CalendarTime& out) {
  // The largest value the Windows conversion accepts; beyond it both fail.
  if (file_time > 0x7FFFFFFFFFFFFFFFull) return false;
  const std::time_t now = std::time(nullptr);
  std::tm local_now{};
  if (::localtime_r(&now, &local_now) == nullptr) return false;
  const std::int64_t unix_seconds = std::int64_t(file_time / 10000000u) - 11644473600LL;
  const std::time_t shifted = std::time_t(unix_seconds + local_now.tm_gmtoff);
  std::tm t{};
  if (::gmtime_r(&shifted, &t) == nullptr) return false;
  out.year = std::uint16_t(t.tm_year + 1900);
  out.month = std::uint16_t(t.tm_mon + 1);
  out.day = std::uint16_t(t.tm_mday);
  out.hour = std::uint16_t(t.tm_hour);
  out.minute = std::uint16_t(t.tm_min);
  out.second = std::uint16_t(t.tm_sec);
  return true;
}

}  // namespace siftkit::platform
