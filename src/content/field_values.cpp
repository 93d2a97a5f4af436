// The current entry: its directory, its field values and their texts.
#include <algorithm>

#include "config/config_state.h"
#include "config/replacement_tables.h"
#include "content/content_host.h"
#include "content/plugin_call.h"
#include "content/plugin_text.h"
#include "content/value_text.h"
#include "match/replacements.h"
#include "text/path_text.h"

namespace siftkit {

namespace {

// QueryFieldValue's answer when no plug-in function gave one: the plug-in
// exports no value function, or the call raised. Negative, as a plug-in's own
// no-value answers are, so it is taken as one of them: an empty text, and the
// field fetched for the entry.
constexpr std::int32_t kNoAnswerFromPlugin = -7;

// The one state ContentSendStateInformation is told: the listing moved to
// another directory, whose path comes with it.
constexpr std::int32_t kDirectoryChangedState = 1;

void CopyTerminated(std::u16string_view text, std::u16string& buffer) {
  const std::size_t n = std::min(text.size(), buffer.size() - 1);
  std::copy_n(text.begin(), n, buffer.begin());
  buffer[n] = u'\0';
}

void CopyTerminated(std::string_view text, std::string& buffer) {
  const std::size_t n = std::min(text.size(), buffer.size() - 1);
  std::copy_n(text.begin(), n, buffer.begin());
  buffer[n] = '\0';
}

siftkit_plugin_char* PluginChars(std::u16string& buffer) {
  return reinterpret_cast<siftkit_plugin_char*>(buffer.data());
}

// A path as an 8-bit plug-in is handed it: on POSIX the name's own bytes.
std::string PluginPath(std::u16string_view path) {
  std::string out;
  if (platform::NarrowPathToCodePage(path, out, 32767)) return out;
  return ToPluginText(path);
}

FileStamp StampOf(const platform::PathInfo& attributes) { return {attributes.size, attributes.modification_time}; }

}  // namespace

void ContentHost::EnterDirectoryOf(std::u16string_view path) {
  const std::size_t last = LastSeparator(path);
  const std::u16string_view directory = last == std::u16string_view::npos ? path : path.substr(0, last);
  if (directory == last_directory) return;
  last_directory = directory;
  ClearFieldValues(cache);
  for (const ContentPlugin& plugin : plugins) {
    if (plugin.module == nullptr) continue;
    if (plugin.send_state_information_w != nullptr) {
      CopyTerminated(last_directory, wide_path_);
      const auto send = plugin.send_state_information_w;
      CallPlugin(plugin, u"ContentSendStateInformationW",
                 [&] { send(kDirectoryChangedState, PluginChars(wide_path_)); });
    } else if (plugin.send_state_information != nullptr) {
      CopyTerminated(PluginPath(last_directory), ansi_path_);
      const auto send = plugin.send_state_information;
      CallPlugin(plugin, u"ContentSendStateInformation", [&] { send(kDirectoryChangedState, ansi_path_.data()); });
    }
  }
}

void ContentHost::BeginFile(std::u16string_view path, bool case_flag, const platform::PathInfo& attributes) {
  EnterDirectoryOf(path);
  StoreFieldValues(cache, current_path, StampOf(current_attributes), fields);
  for (ContentField& field : fields) field.fetched = false;
  for (ContentPlugin& plugin : plugins) plugin.wants_entry = ContentPlugin::Wants::unknown;
  current_path = path;
  current_attributes = attributes;
  case_sensitive = case_flag;
}

bool ContentHost::PluginWantsEntry(ContentPlugin& plugin) {
  if (plugin.wants_entry == ContentPlugin::Wants::unknown) {
    // A named pipe, a socket or a device may block whoever opens it, or never
    // end: no plug-in is handed one.
    bool wants = !current_attributes.special;
    if (wants && plugin.detect.root) {
      const std::u16string_view path = current_path;
      // A folder counts as empty, whatever size the system gives it.
      const bool folder = current_attributes.directory;
      const DetectSubject subject{AfterLastSeparator(path), folder ? 0 : current_attributes.size, folder, [path] {
                                    std::string bytes;
                                    platform::ReadFileStart(path, bytes, kDetectBytes);
                                    return bytes;
                                  }};
      wants = DetectHolds(plugin.detect, subject);
    }
    plugin.wants_entry = wants ? ContentPlugin::Wants::yes : ContentPlugin::Wants::no;
  }
  return plugin.wants_entry == ContentPlugin::Wants::yes;
}

std::u16string ContentHost::FullText(std::int32_t f, FieldType type) {
  const bool wide = type == FieldType::wide_full_text;
  const std::int32_t step = wide ? kWideFullTextPieceUnits : kFullTextPieceUnits;
  std::u16string text = ValueText(type, value_buffer_.data());
  for (int piece = 1; piece < kMaxFullTextPieces; ++piece) {
    if (FieldType(QueryFieldValue(f, piece * step)) != type) break;
    text += ValueText(type, value_buffer_.data());
  }
  return text;
}

const std::u16string& ContentHost::GetFieldValueText(std::int32_t f) {
  ContentField& field = fields[std::size_t(f)];
  if (field.fetched) return field.value_text;
  if (const std::u16string* cached = LookupFieldValue(cache, current_path, StampOf(current_attributes), std::size_t(f)))
    return *cached;
  field.value_text.clear();
  field.fetched = true;
  // An entry the plug-in is not asked about has no value, as when it answers
  // none.
  if (!PluginWantsEntry(plugins[std::size_t(field.plugin_index)])) return field.value_text;
  std::fill(value_buffer_.begin(), value_buffer_.end(), 0);
  const std::int32_t type = QueryFieldValue(f, 0);
  if (type < 0) return field.value_text;
  if (FieldType(type) == FieldType::full_text || FieldType(type) == FieldType::wide_full_text)
    field.value_text = FullText(f, FieldType(type));
  else
    field.value_text = ValueText(FieldType(type), value_buffer_.data());
  if (!case_sensitive) platform::LowerInPlace(field.value_text.data(), field.value_text.size());
  if (LogEnabled(2)) {
    LogWide(FieldValueMessage(field.name, plugins[std::size_t(field.plugin_index)].name, field.value_text));
  }
  if (!ActiveCharReplaceTable().empty()) ApplyCharReplaceTable(field.value_text, ActiveCharReplaceTable());
  return field.value_text;
}

std::int32_t ContentHost::QueryFieldValue(std::int32_t f, std::int32_t unit_index) {
  const ContentField& field = fields[std::size_t(f)];
  const ContentPlugin& plugin = plugins[std::size_t(field.plugin_index)];
  std::int32_t result = kNoAnswerFromPlugin;
  const std::int32_t size = std::int32_t(value_buffer_.size());
  if (plugin.get_value_w != nullptr) {
    CopyTerminated(current_path, wide_path_);
    const auto get_value = plugin.get_value_w;
    if (!CallPlugin(plugin, u"ContentGetValueW", [&] {
          result = get_value(PluginChars(wide_path_), field.field_index, unit_index, value_buffer_.data(), size, 0);
        })) {
      return kNoAnswerFromPlugin;
    }
  } else if (plugin.get_value != nullptr) {
    std::u16string short_path;
    CopyTerminated(PluginPath(platform::ShortPath(current_path, short_path) ? short_path : current_path), ansi_path_);
    const auto get_value = plugin.get_value;
    if (!CallPlugin(plugin, u"ContentGetValue", [&] {
          result = get_value(ansi_path_.data(), field.field_index, unit_index, value_buffer_.data(), size, 0);
        })) {
      return kNoAnswerFromPlugin;
    }
  }
  return result;
}

}  // namespace siftkit
