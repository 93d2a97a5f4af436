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

// A control byte in the log: a line feed or carriage return in a name would
// start a line of its own (a forged record), an ESC would reach whoever views
// the log in a terminal.
bool ControlByte(unsigned byte) { return byte < 0x20 || byte == 0x7F; }

// A text of the caller's (a name, a filter, a value) as it may go into the
// log. Each unit is written as its low byte, so a unit whose low byte is a
// control byte (U+011B, say, whose low byte is ESC) becomes "?" too.
std::u16string Text(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& unit : out)
    if (ControlByte(unit & 0xFF)) unit = u'?';
  return out;
}

}  // namespace

void SetLogLevel(int level) {
  Config().log_level = Config().silent ? 0 : level;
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
  return Join({u"Error in Plugin: \"", Text(plugin_file), u"\" calling \"", function, u"\""});
}

std::u16string FilterGivenUpMessage(std::u16string_view filter, std::u16string_view why) {
  return Join({u"Filter given up: \"", filter, u"\": ", why});
}

std::u16string DescriptionTooLargeMessage(std::u16string_view path) {
  return Join({u"Description file not read: \"", path, u"\" is larger than 64 MiB; its entries have no description"});
}

std::u16string EntryMessage(std::u16string_view given_path, std::u16string_view match_target,
                            std::u16string_view given_filter) {
  return Join({u"\nEntry: \"", Text(given_path), u"\"\nFilename: \"", Text(match_target), u"\"\nFilter: \"",
               Text(given_filter), u"\""});
}

std::u16string TransformedMessage(std::u16string_view match_target, std::u16string_view working_filter) {
  return Join(
      {u"\nTransformed File: \"", Text(match_target), u"\"\nTransformed Filter: \"", Text(working_filter), u"\""});
}

std::u16string LoadingLibraryMessage(std::u16string_view plugin_file) {
  return Join({u"\nLoading library: \"", Text(plugin_file), u"\""});
}

std::string LibraryNotLoadedMessage(std::string_view library_path, std::string_view reason) {
  return "Library not loaded: \"" + std::string(library_path) + "\": " + std::string(reason);
}

std::string FieldAddedMessage(std::string_view field_name) {
  std::string name(field_name);
  for (char& byte : name)
    if (ControlByte(static_cast<unsigned char>(byte))) byte = '?';
  return std::string(" +Field added: \"").append(name).append("\"");
}

std::u16string FieldValueMessage(std::u16string_view field_name, std::u16string_view plugin_file,
                                 std::u16string_view value_text) {
  return Join({u" >\"", Text(field_name), u"@", Text(plugin_file), u"\": \"", Text(value_text), u"\""});
}

std::u16string PluginCallMessage(std::u16string_view plugin_file, std::u16string_view function) {
  return Join({u"Plugin: \"", Text(plugin_file), u"\" calls Function: \"", function, u"\""});
}

std::u16string SettingsNotUsedMessage(std::string_view reason) {
  return Join({u"Settings not used: ", Text(platform::BytesToName(reason))});
}

std::u16string SettingsNotSavedMessage(std::u16string_view text) { return Text(text); }

}  // namespace siftkit
