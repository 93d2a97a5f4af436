// The diagnostic log siftkit.log: the level test, the two writers and every
// message the library writes.
//
// Each message is one open-append-close of the file in the system's text
// mode, shared with other readers and writers; a message that cannot be
// written is dropped. Callers test the level before building a message.
#pragma once

#include <string>
#include <string_view>

#include "config/config_state.h"

namespace siftkit {

// Set by the settings loader after each load.
void SetLogLevel(int level);
void SetLogPath(std::u16string_view path);

// True when a message of this level (1, 2 or 3) is to be written. Asked for
// every entry of a listing, so it is a plain read.
inline bool LogEnabled(int level) { return Config().log_level >= level; }

// Each code unit becomes one byte, its low eight bits; then a line end.
void LogWide(std::u16string_view message);
// The bytes unchanged, then a line end.
void LogBytes(std::string_view message);

// ---- the messages ---------------------------------------------------------

// Level 1: a call into a content plug-in raised an exception.
std::u16string PluginErrorMessage(std::u16string_view plugin_file, std::u16string_view function);
// Level 2: every call that reaches the entry-log step.
std::u16string EntryMessage(std::u16string_view given_path, std::u16string_view match_target,
                            std::u16string_view given_filter);
// Level 2: the texts after the dictionary replacement.
std::u16string TransformedMessage(std::u16string_view match_target, std::u16string_view working_filter);
// Level 2: a content plug-in library has been loaded.
std::u16string LoadingLibraryMessage(std::u16string_view plugin_file);
// Level 2, the one 8-bit message: a field of a content plug-in registered,
// its name as the plug-in delivered it.
std::string FieldAddedMessage(std::string_view field_name);
// Level 2: a field value converted to text.
std::u16string FieldValueMessage(std::u16string_view field_name, std::u16string_view plugin_file,
                                 std::u16string_view value_text);
// Level 2: all content plug-ins unloaded.
inline constexpr std::u16string_view kUnloadedMessage = u"Unloaded librarys.\n";
// Level 3: right before each call into a content plug-in.
std::u16string PluginCallMessage(std::u16string_view plugin_file, std::u16string_view function);

}  // namespace siftkit
