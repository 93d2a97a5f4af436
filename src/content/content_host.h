// The content plug-in host: the loaded plug-ins, the fields chosen from them,
// the numbered field groups the filter parts address, the value texts of the
// current entry and the cache of recent ones. One object owns it all; the
// settings loader replaces it at every load.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "content/detect_string.h"
#include "content/field_value_cache.h"
#include "content/value_text.h"
#include "platform/content_abi.h"
#include "platform/platform.h"

namespace siftkit {

struct ContentPlugin {
  // The library's file name, for the log.
  std::u16string name;
  // The number of its key, wdx_text_plugin<number>.
  int number = 0;
  // The library as the settings name it, and why it did not load (the
  // loader's message; empty when it loaded or was never tried).
  std::u16string path;
  std::string load_error;
  // Null when the library did not load; such a slot is skipped from then on.
  platform::LibraryHandle module = nullptr;
  ContentSetDefaultParamsFn set_default_params = nullptr;
  ContentGetSupportedFieldFn get_supported_field = nullptr;
  ContentGetValueFn get_value = nullptr;
  ContentGetValueWFn get_value_w = nullptr;
  ContentSendStateInformationFn send_state_information = nullptr;
  ContentSendStateInformationWFn send_state_information_w = nullptr;
  ContentPluginUnloadingFn plugin_unloading = nullptr;
  ContentGetDetectStringFn get_detect_string = nullptr;
  // What ContentGetDetectString gave, and that text read; a plug-in without
  // one, or with one we cannot read, is asked about every entry.
  std::string detect_string;
  DetectExpression detect;
  // Whether the current entry is one the plug-in is asked about; worked out
  // at the first value asked of it for the entry.
  enum class Wants : std::uint8_t { unknown, yes, no } wants_entry = Wants::unknown;
};

struct ContentField {
  // The value for current_path, meaningful only while fetched is set.
  std::u16string value_text;
  std::u16string name;
  std::int32_t plugin_index = 0;
  // The plug-in's own number of the field.
  std::int32_t field_index = 0;
  FieldType field_type = FieldType::none;
  // The units the plug-in offers for the field, "|"-separated; for reports.
  std::string units;
  bool fetched = false;
};

// Global field numbers, in registration order.
using FieldGroup = std::vector<std::int32_t>;

// What the settings file says about content plug-ins.
struct ContentConfig {
  // The value of wdx_text_plugin<number>: "Field|Field@library path".
  std::function<std::u16string(int number)> plugin_entry;
  std::u16string groups;               // wdx_groups
  std::u16string host_settings_dir;    // where contplug.ini lies, with its separator
  std::int32_t cache_capacity = 1000;  // wdx_cache
};

// A plug-in that raises for every field index would be enumerated for ever;
// this many raising indices in a row end the enumeration.
inline constexpr int kMaxRaisingFieldIndices = 32;
// The pieces of a full text are asked for at unit indices 0, 32767, 65534, ...
inline constexpr std::int32_t kFullTextPieceUnits = 32767;
// and those of a wide full text at 0, 16383, 32766, ...: the unit index counts
// characters, and a piece is what the value buffer holds before its terminator.
inline constexpr std::int32_t kWideFullTextPieceUnits = 16383;
// A plug-in that answers a full text for every unit index would be asked for
// ever; a full text has at most this many pieces.
inline constexpr int kMaxFullTextPieces = 1024;

class ContentHost {
 public:
  explicit ContentHost(std::int32_t cache_capacity = 1000);
  ~ContentHost();
  ContentHost(const ContentHost&) = delete;
  ContentHost& operator=(const ContentHost&) = delete;

  void LoadContentPlugins(const ContentConfig& config);
  // -1 when the key is missing or empty, else the number of fields it
  // registered (the last that many of fields).
  std::int32_t LoadContentPlugin(const ContentConfig& config, int number);

  // Makes path the current entry; once per MatchFileW call, before any value.
  // attributes are those MatchFileW read for it: a special file (a named pipe,
  // a socket, a device) is never handed to a plug-in, and a cached value
  // serves only while size and modification time are still the ones it was
  // fetched with.
  void BeginFile(std::u16string_view path, bool case_sensitive, const platform::PathInfo& attributes);
  // The text of field number f for the current entry.
  const std::u16string& GetFieldValueText(std::int32_t f);
  // One call of the value function: its type number (FieldType), or negative
  // for no value.
  std::int32_t QueryFieldValue(std::int32_t f, std::int32_t unit_index);

  // Tells each plug-in and releases its library; safe to call twice.
  void UnloadContentPlugins();
  // The same while the library itself is being unloaded, as far as the
  // platform allows there.
  void UnloadAtDetach();

  std::int32_t field_count = 0;
  std::vector<FieldGroup> groups;
  std::u16string last_directory;
  std::u16string current_path;
  platform::PathInfo current_attributes;
  bool case_sensitive = false;
  std::vector<ContentField> fields;
  std::vector<ContentPlugin> plugins;
  FieldValueCache cache;

 private:
  void Unload(bool tell, bool release);
  // Registers the fields of the plug-in that field_list names; answers how
  // many.
  void AskDetectString(ContentPlugin& plugin);
  std::int32_t RegisterFields(const ContentPlugin& plugin, std::int32_t plugin_index, std::u16string_view field_list);
  // Makes the directory of path the current one; when it is another than
  // last time, the cached values go and every plug-in is told.
  void EnterDirectoryOf(std::u16string_view path);
  // Whether the plug-in is to be asked about the current entry.
  bool PluginWantsEntry(ContentPlugin& plugin);
  // The text of a full text (8-bit or wide) of field f, whose first piece is in
  // the value buffer.
  std::u16string FullText(std::int32_t f, FieldType type);

  // Shared by every call into a plug-in, one call at a time.
  std::vector<unsigned char> value_buffer_;
  std::u16string wide_path_;
  std::string ansi_path_;
  std::string name_buffer_;
  std::string units_buffer_;
  bool unloaded_ = false;
};

}  // namespace siftkit
