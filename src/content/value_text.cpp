/*
 * Decodes the raw bytes of a value buffer by their type number and formats them as UTF-16 text.
 * ValueText picks the layout, Read takes each number from its byte offset, and small helpers write
 * numbers, dates and times.
 */
#include "content/value_text.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "content/plugin_text.h"
#include "platform/platform.h"

namespace siftkit {

namespace {

template <class T>
T Read(const unsigned char* buffer, std::size_t offset) {
  T value;
  // Copying avoids any demand on the buffer's alignment.
  std::memcpy(&value, buffer + offset, sizeof value);
  return value;
}

std::u16string Ascii(std::string_view s) { return std::u16string(s.begin(), s.end()); }

// Fixed separators and a point: never the regional settings or the C locale.
std::u16string Decimal(long long value) { return Ascii(std::to_string(value)); }

std::u16string Fixed3(double value) {
  // Room for the largest double: a sign, 309 digits, the point and 3 decimals make 314 characters.
  char text[400];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
  return Ascii(std::string_view(text, std::size_t(result.ptr - text)));
}

std::u16string TwoDigits(unsigned value) {
  char text[16];
  // Two is a minimum width: 5 gives "05", 123 stays "123".
  std::snprintf(text, sizeof text, "%02u", value);
  return Ascii(text);
}

std::u16string Date(unsigned year, unsigned month, unsigned day) {
  return TwoDigits(day) + u"." + TwoDigits(month) + u"." + Decimal(year);
}

std::u16string Time(unsigned hour, unsigned minute, unsigned second) {
  // The hour is not padded: 9, 5, 0 gives "9:05:00".
  return Decimal(hour) + u":" + TwoDigits(minute) + u":" + TwoDigits(second);
}

}  // namespace

std::u16string ValueText(FieldType type, const unsigned char* buffer) {
  switch (type) {
    case FieldType::int32: return Decimal(Read<std::int32_t>(buffer, 0));
    case FieldType::int64: return Decimal(Read<std::int64_t>(buffer, 0));
    case FieldType::floating: return Fixed3(Read<double>(buffer, 0));
    case FieldType::date:
      return Date(Read<std::uint16_t>(buffer, 0), Read<std::uint16_t>(buffer, 2), Read<std::uint16_t>(buffer, 4));
    case FieldType::time:
      return Time(Read<std::uint16_t>(buffer, 0), Read<std::uint16_t>(buffer, 2), Read<std::uint16_t>(buffer, 4));
    case FieldType::boolean: return Read<std::int32_t>(buffer, 0) == 0 ? u"false" : u"true";
    case FieldType::choice:
    case FieldType::text:
    case FieldType::full_text:
      return FromPluginText(TerminatedText(reinterpret_cast<const char*>(buffer), kValueBufferBytes));
    case FieldType::file_time: {
      platform::CalendarTime t;
      // A time the platform cannot convert gives an empty text.
      if (!platform::FileTimeToLocalCalendar(Read<std::uint64_t>(buffer, 0), t)) return {};
      return Time(t.hour, t.minute, t.second) + u" " + Date(t.year, t.month, t.day);
    }
    case FieldType::wide_text:
    case FieldType::wide_full_text: {
      char16_t wide[kValueBufferBytes / 2];
      std::memcpy(wide, buffer, sizeof wide);
      // The text is copied out, since the view points into the local array.
      return std::u16string(TerminatedText(wide, kValueBufferBytes / 2));
    }
    default: return {};
  }
}

}  // namespace siftkit
