/*
 * Holds one log level and one log path for the whole process, and builds the message texts that go
 * with them. The log calls don't look at the level, so a caller asks LogEnabled first. Both of
 * them end in Append, which does nothing while the path is empty.
 */
#include "content/content_log.h"

#include <cstdio>

#include "platform/platform.h"

namespace siftkit {

namespace {
int log_level = 0;
std::u16string log_path;

void Append(std::string_view bytes) {
  if (log_path.empty()) return;
  std::string data(bytes);
  data += '\n';
  // The log is written back whole, with the new line behind what was read.
  std::string existing;
  platform::ReadWholeFile(log_path, existing, std::size_t(1) << 30);
  platform::WriteNewFile(log_path, existing + data);
}
}  // namespace

void SetLogLevel(int level) { log_level = level; }
void SetLogPath(std::u16string_view path) { log_path = path; }
// A higher level lets more through: at level 2, LogEnabled(2) holds and LogEnabled(3) does not.
bool LogEnabled(int level) { return log_level >= level; }

void LogWide(std::u16string_view message) {
  std::string bytes;
  // U+0141, for example, is logged as byte 0x41, "A".
  for (char16_t c : message) bytes += char(c & 0xFF);
  Append(bytes);
}

void LogBytes(std::string_view message) { Append(message); }

std::u16string PluginErrorMessage(std::u16string_view plugin_file, std::u16string_view function) {
  return u"Error in Plugin: \"" + std::u16string(plugin_file) + u"\" calling \"" + std::u16string(function) + u"\"";
}
std::u16string LoadingLibraryMessage(std::u16string_view plugin_file) {
  return u"\nLoading library: \"" + std::u16string(plugin_file) + u"\"";
}
// Narrow, unlike the other messages, so it fits LogBytes and not LogWide.
std::string FieldAddedMessage(std::string_view field_name) {
  return " +Field added: \"" + std::string(field_name) + "\"";
}
std::u16string FieldValueMessage(std::u16string_view field_name, std::u16string_view plugin_file,
                                 std::u16string_view value_text) {
  return u" >\"" + std::u16string(field_name) + u"@" + std::u16string(plugin_file) + u"\": \"" +
         std::u16string(value_text) + u"\"";
}
std::u16string PluginCallMessage(std::u16string_view plugin_file, std::u16string_view function) {
  return u"Plugin: \"" + std::u16string(plugin_file) + u"\" calls Function: \"" + std::u16string(function) + u"\"";
}

}  // namespace siftkit
