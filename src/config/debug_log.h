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
//
// Every text of a caller's that goes into a message (names, filters, values,
// paths) has its control characters (below 0x20, and 0x7F, as each unit's low
// byte is written) as "?", so a name cannot start a line of its own.

// Level 1: a call into a content plug-in raised an exception.
std::u16string PluginErrorMessage(std::u16string_view plugin_file, std::u16string_view function);
// Level 1: a filter whose work went beyond what one entry or the listing may
// take; why says which, and what the entries beyond it answer.
std::u16string FilterGivenUpMessage(std::u16string_view filter, std::u16string_view why);
// Level 1: a descript.ion over the size the description search reads.
std::u16string DescriptionTooLargeMessage(std::u16string_view path);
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
// Level 3, 8-bit: a content plug-in library that did not load, with the
// loader's reason.
std::string LibraryNotLoadedMessage(std::string_view library_path, std::string_view reason);
// Level 3: right before each call into a content plug-in.
std::u16string PluginCallMessage(std::u16string_view plugin_file, std::u16string_view function);
// Level 1, at the first load: a settings file or directory passed over (one
// another user owns or may write), with the reason.
std::u16string SettingsNotUsedMessage(std::string_view reason);
// Level 1, at unload: values that could not be saved, as the settings-file
// layer tells it.
std::u16string SettingsNotSavedMessage(std::u16string_view text);

}  // namespace siftkit
