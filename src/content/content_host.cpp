/*
 * Loads the content plug-ins the configuration names and collects their chosen fields in one list,
 * whose positions are the global field numbers kept in groups. For each plug-in the library is
 * opened, its functions are resolved, it is told its parameters, asked for its detect string and
 * finally asked for its fields. A plug-in that fails to load keeps its slot, so the indices of the
 * others hold. Calls into plug-ins go through CallPlugin, and a false result means that what the
 * call left behind is not used. Unloading takes effect once per host.
 */
#include "content/content_host.h"

#include <algorithm>
#include <cstring>

#include "content/plugin_call.h"
#include "content/plugin_text.h"
#include "content/value_text.h"
#include "platform/platform.h"
#include "text/path_text.h"
#include "text/split_off.h"

namespace siftkit {

namespace {

constexpr std::size_t kBufferSize = 32768;

// The usual decimal conversion: leading white space, a sign, digits up to the
// first other character; 0 when there are none.
long long DecimalPrefix(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && platform::IsWhiteSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  long long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    // The cap keeps a long run of digits from overflowing: 2^40 times 10 plus 9 still fits. It
    // also lies above 0x7FFFFFFF, so the caller turns such a number down instead of cutting it to
    // an int.
    value = std::min(value * 10 + (text[i] - u'0'), 1LL << 40);
  }
  return negative ? -value : value;
}

template <class Fn>
void Resolve(const ContentPlugin& plugin, const char* name, Fn& entry) {
  // The callers test the pointer for null before using it, as a plug-in need not export each
  // function.
  entry = reinterpret_cast<Fn>(platform::FindSymbol(plugin.module, name));
}

// A [wdx] entry: the field list, "@", the plug-in's path; without "@" all of
// it is the field list and there is no path.
void SplitPluginEntry(std::u16string_view value, std::u16string_view& field_list, std::u16string_view& path) {
  // The first "@" divides, so a path may contain more of them but a field name may not:
  // "Name|Size@C:\a@b\x.wdx" gives the path "C:\a@b\x.wdx".
  const std::size_t at = value.find(u'@');
  field_list = value.substr(0, at);
  // The test is needed because npos + 1 wraps to 0, which would make the whole value the path.
  path = at == std::u16string_view::npos ? std::u16string_view() : value.substr(at + 1);
}

void ResolveFunctions(ContentPlugin& plugin) {
  Resolve(plugin, "ContentSetDefaultParams", plugin.set_default_params);
  Resolve(plugin, "ContentGetSupportedField", plugin.get_supported_field);
  Resolve(plugin, "ContentGetValue", plugin.get_value);
  Resolve(plugin, "ContentGetValueW", plugin.get_value_w);
  Resolve(plugin, "ContentSendStateInformation", plugin.send_state_information);
  Resolve(plugin, "ContentSendStateInformationW", plugin.send_state_information_w);
  Resolve(plugin, "ContentPluginUnloading", plugin.plugin_unloading);
  Resolve(plugin, "ContentGetDetectString", plugin.get_detect_string);
}

// The plug-in is told the version and where contplug.ini lies. A longer
// path has no room in the record: it is cut after the last whole character
// that fits, never inside one.
void TellDefaultParams(const ContentPlugin& plugin, const std::u16string& host_settings_dir) {
  // Zeroed first: the copy below brings no terminator of its own and relies on the zero byte after
  // it.
  DefaultParams params{};
  params.size = sizeof(DefaultParams);
  params.version_low = 0;
  params.version_high = 2;
  const std::u16string wide_ini = host_settings_dir + u"contplug.ini";
  std::string ini = ToPluginText(wide_ini);
  // The limit is in bytes but the cut is made in code units, so each pass drops one unit and
  // converts again until at least one byte is left for the terminator.
  for (std::size_t keep = std::min(wide_ini.size(), sizeof params.ini_path); ini.size() >= sizeof params.ini_path;) {
    --keep;
    // A high surrogate at the end has just lost its partner, so it goes too.
    if (keep > 0 && wide_ini[keep - 1] >= 0xD800 && wide_ini[keep - 1] < 0xDC00) --keep;
    ini = ToPluginText(std::u16string_view(wide_ini).substr(0, keep));
  }
  std::memcpy(params.ini_path, ini.data(), ini.size());
  const auto set_default_params = plugin.set_default_params;
  CallPlugin(plugin, u"ContentSetDefaultParams", [&] { set_default_params(&params); });
}

}  // namespace

ContentHost::ContentHost(std::int32_t cache_capacity)
    : value_buffer_(kValueBufferBytes),
      wide_path_(kBufferSize, u'\0'),
      ansi_path_(kBufferSize, '\0'),
      name_buffer_(kBufferSize, '\0'),
      units_buffer_(kBufferSize, '\0') {
  cache.capacity = cache_capacity;
}

// Does nothing more when the host was already unloaded, since Unload remembers that.
ContentHost::~ContentHost() { UnloadContentPlugins(); }

void ContentHost::LoadContentPlugins(const ContentConfig& config) {
  // Group 0 exists even when no plug-in is configured.
  groups.assign(1, FieldGroup{});
  const auto append_to = [this](std::size_t group, std::int32_t registered) {
    // The new fields are the last ones in the list: with 7 fields of which 3 were just registered,
    // 4, 5 and 6 are added. A missing key's -1 counts as 0.
    for (std::int32_t i = std::int32_t(fields.size()) - std::max(registered, 0); i < std::int32_t(fields.size()); ++i) {
      groups[group].push_back(i);
    }
  };
  if (config.groups.empty()) {
    // Only a missing or empty key ends the count. A library that does not load answers 0, so the
    // numbers after it are still tried.
    for (int number = 1;; ++number) {
      const std::int32_t registered = LoadContentPlugin(config, number);
      if (registered < 0) break;
      append_to(0, registered);
    }
  } else {
    std::u16string rest = config.groups;
    std::u16string item;
    std::u16string number_text;
    // "1,2|3" puts the fields of plug-ins 1 and 2 into group 0 and those of plug-in 3 into group
    // 1. A number named twice is loaded into a second slot with fields of its own.
    for (std::size_t g = 0; !rest.empty(); ++g) {
      if (groups.size() <= g) groups.resize(g + 1);
      SplitOff(item, rest, u"|");
      while (!item.empty()) {
        SplitOff(number_text, item, u",");
        const long long number = DecimalPrefix(number_text);
        // Checked before the narrowing to int; text without digits gives 0 and is passed over.
        if (number > 0 && number <= 0x7FFFFFFF) append_to(g, LoadContentPlugin(config, int(number)));
      }
    }
  }
  field_count = std::int32_t(fields.size());
}

std::int32_t ContentHost::LoadContentPlugin(const ContentConfig& config, int number) {
  const std::u16string value = config.plugin_entry ? config.plugin_entry(number) : std::u16string();
  // Returns before a slot is made, so a missing key leaves no trace in plugins.
  if (value.empty()) return -1;
  const std::int32_t plugin_index = std::int32_t(plugins.size());
  plugins.emplace_back();
  std::u16string_view field_list, path;
  SplitPluginEntry(value, field_list, path);
  // The reference holds only while plugins does not grow; nothing called below may add a slot.
  ContentPlugin& plugin = plugins.back();
  plugin.number = number;
  plugin.path = path;
  if (path.empty()) {
    plugin.load_error = "no library named: the value has no \"@\"";
    return 0;
  }
  const platform::LibraryHandle module = platform::OpenLibrary(plugin.path, &plugin.load_error);
  if (module == nullptr) {
    if (plugin.load_error.empty()) plugin.load_error = "the library did not load";
    if (LogEnabled(3)) LogBytes(LibraryNotLoadedMessage(platform::NameToBytes(plugin.path), plugin.load_error));
    return 0;
  }
  plugin.module = module;
  plugin.name.assign(AfterLastSeparator(path));
  if (LogEnabled(2)) LogWide(LoadingLibraryMessage(plugin.name));
  ResolveFunctions(plugin);
  // The parameters go first, so the plug-in knows its ini path before it is asked anything.
  if (plugin.set_default_params != nullptr) TellDefaultParams(plugin, config.host_settings_dir);
  if (plugin.get_detect_string != nullptr) AskDetectString(plugin);
  return plugin.get_supported_field != nullptr ? RegisterFields(plugin, plugin_index, field_list) : 0;
}

// What the plug-in says of the files it handles, read once at load.
void ContentHost::AskDetectString(ContentPlugin& plugin) {
  std::fill(name_buffer_.begin(), name_buffer_.end(), '\0');
  const auto get_detect_string = plugin.get_detect_string;
  // The buffer's last byte stays a terminator whatever the plug-in does.
  if (CallPlugin(plugin, u"ContentGetDetectString",
                 [&] { get_detect_string(name_buffer_.data(), std::int32_t(kBufferSize - 1)); })) {
    plugin.detect_string = TerminatedText(name_buffer_.data(), kBufferSize);
    plugin.detect = ParseDetectString(plugin.detect_string);
  }
}

std::int32_t ContentHost::RegisterFields(const ContentPlugin& plugin, std::int32_t plugin_index,
                                         std::u16string_view field_list) {
  // The bars at both ends make the search match whole names: "|Name|Size|" contains "|Size|" but
  // not "|Siz|".
  std::string selection = "|";
  selection += ToPluginText(field_list);
  selection += '|';
  std::string wanted;
  std::int32_t registered = 0;
  int raising_in_a_row = 0;
  // Ends at the first index answered with type none, or after kMaxRaisingFieldIndices failed calls
  // in a row. A single failing index is skipped, and the next answer sets the count back to 0.
  for (std::int32_t index = 0; raising_in_a_row < kMaxRaisingFieldIndices; ++index) {
    // Cleared for each index, or a plug-in that leaves a buffer unwritten would seem to repeat the
    // previous field's text.
    std::fill(name_buffer_.begin(), name_buffer_.end(), '\0');
    std::fill(units_buffer_.begin(), units_buffer_.end(), '\0');
    std::int32_t type = std::int32_t(FieldType::none);
    const auto get_supported_field = plugin.get_supported_field;
    if (!CallPlugin(plugin, u"ContentGetSupportedField", [&] {
          type = get_supported_field(index, name_buffer_.data(), units_buffer_.data(), std::int32_t(kBufferSize));
        })) {
      ++raising_in_a_row;
      continue;
    }
    raising_in_a_row = 0;
    if (type == std::int32_t(FieldType::none)) break;
    const std::string_view name = TerminatedText(name_buffer_.data(), kBufferSize);
    wanted.clear();
    wanted += '|';
    wanted += name;
    wanted += '|';
    if (selection.find(wanted) == std::string::npos) continue;
    if (LogEnabled(2)) LogBytes(FieldAddedMessage(name));
    ContentField field;
    field.name = FromPluginText(name);
    field.plugin_index = plugin_index;
    // Counts the fields not selected as well: if a plug-in offers Name and Size and only Size is
    // wanted, this is 1 while the global number may be 0.
    field.field_index = index;
    field.field_type = FieldType(type);
    field.units = TerminatedText(units_buffer_.data(), kBufferSize);
    fields.push_back(std::move(field));
    ++registered;
  }
  return registered;
}

void ContentHost::UnloadContentPlugins() { Unload(true, true); }

void ContentHost::UnloadAtDetach() {
  Unload(platform::MayCallLibrariesAtDetach(), platform::MayReleaseLibrariesAtDetach());
  // What could not be released stays with the process; the destructor must
  // not try again.
  for (ContentPlugin& plugin : plugins) plugin.module = nullptr;
}

void ContentHost::Unload(bool tell, bool release) {
  if (unloaded_) return;
  // Set before the first plug-in is called, so a second call returns at once and no plug-in is
  // told twice.
  unloaded_ = true;
  for (ContentPlugin& plugin : plugins) {
    if (plugin.module == nullptr) continue;
    if (tell && plugin.plugin_unloading != nullptr) {
      const auto unloading = plugin.plugin_unloading;
      // The result is ignored: a failed call does not keep the library from being released.
      CallPlugin(plugin, u"ContentPluginUnloading", [&] { unloading(); });
    }
    if (!release) continue;
    platform::CloseLibrary(plugin.module);
    plugin.module = nullptr;
  }
  if (LogEnabled(2)) LogWide(kUnloadedMessage);
  // The entries of fields and groups stay; only the count drops to 0.
  field_count = 0;
}

}  // namespace siftkit
