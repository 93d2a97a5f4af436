#include "config/debug_log.h"

#include <initializer_list>

#include "config/config_state.h"
#include "platform/platform.h"

namespace siftkit {

namespace {

std::u16string& LogPath() { return Config().log_path; }

std::u16string Join(std::initializer_list<std::u16string_view> pieces) {
  std::u16string out;
  for (std::u16string_view p : pieces) out.append(p);
  return out;
}

}  // namespace

void SetLogLevel(int level) {
  Config().log_level = level;
  SettingsChanged();
}
void SetLogPath(std::u16string_view path) { LogPath().assign(path); }

void LogBytes(std::string_view message) {
  std::string line(message);
  line.push_back('\n');
  platform::AppendText(LogPath(), line);
}

void LogWide(std::u16string_view message) {
  std::string line;
  line.reserve(message.size() + 1);
  for (char16_t unit : message) line.push_back(char(unit & 0xFF));
  line.push_back('\n');
  platform::AppendText(LogPath(), line);
}

std::u16string PluginErrorMessage(std::u16string_view plugin_file, std::u16string_view function) {
  return Join({u"Error in Plugin: \"", plugin_file, u"\" calling \"", function, u"\""});
}

std::u16string FilterGivenUpMessage(std::u16string_view filter, std::u16string_view why) {
  return Join({u"Filter given up: \"", filter, u"\": ", why});
}

std::u16string DescriptionTooLargeMessage(std::u16string_view path) {
  return Join({u"Description file not read: \"", path, u"\" is larger than 64 MiB; its entries have no description"});
}

std::u16string EntryMessage(std::u16string_view given_path, std::u16string_view match_target,
                            std::u16string_view given_filter) {
  return Join({u"\nEntry: \"", given_path, u"\"\nFilename: \"", match_target, u"\"\nFilter: \"", given_filter, u"\""});
}

std::u16string TransformedMessage(std::u16string_view match_target, std::u16string_view working_filter) {
  return Join({u"\nTransformed File: \"", match_target, u"\"\nTransformed Filter: \"", working_filter, u"\""});
}

std::u16string LoadingLibraryMessage(std::u16string_view plugin_file) {
  return Join({u"\nLoading library: \"", plugin_file, u"\""});
}

std::string LibraryNotLoadedMessage(std::string_view library_path, std::string_view reason) {
  return "Library not loaded: \"" + std::string(library_path) + "\": " + std::string(reason);
}

std::string FieldAddedMessage(std::string_view field_name) {
  return std::string(" +Field added: \"").append(field_name).append("\"");
}

std::u16string FieldValueMessage(std::u16string_view field_name, std::u16string_view plugin_file,
                                 std::u16string_view value_text) {
  return Join({u" >\"", field_name, u"@", plugin_file, u"\": \"", value_text, u"\""});
}

std::u16string PluginCallMessage(std::u16string_view plugin_file, std::u16string_view function) {
  return Join({u"Plugin: \"", plugin_file, u"\" calls Function: \"", function, u"\""});
}

}  // namespace siftkit
