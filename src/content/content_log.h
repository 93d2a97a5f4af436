// The debug log calls of the content plug-in host, until the settings file
// hands the library its log level and path.
#pragma once

#include <string>
#include <string_view>

namespace siftkit {

void SetLogLevel(int level);
void SetLogPath(std::u16string_view path);
bool LogEnabled(int level);
// Each code unit becomes its low byte; then a line end.
void LogWide(std::u16string_view message);
void LogBytes(std::string_view message);

std::u16string PluginErrorMessage(std::u16string_view plugin_file, std::u16string_view function);
std::u16string LoadingLibraryMessage(std::u16string_view plugin_file);
std::string FieldAddedMessage(std::string_view field_name);
std::u16string FieldValueMessage(std::u16string_view field_name, std::u16string_view plugin_file,
                                 std::u16string_view value_text);
inline constexpr std::u16string_view kUnloadedMessage = u"Unloaded librarys.\n";
std::u16string PluginCallMessage(std::u16string_view plugin_file, std::u16string_view function);

}  // namespace siftkit
