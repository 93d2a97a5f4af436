#include "plugin/plugin_report.h"

#include <string>

#include "config/config_state.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "content/content_host.h"
#include "platform/platform.h"
#include "plugin/library_state.h"
#include "plugin/settings_load.h"

namespace siftkit {

namespace {

std::string TypeName(FieldType type) {
  switch (type) {
    case FieldType::int32: return "integer";
    case FieldType::int64: return "64-bit integer";
    case FieldType::floating: return "floating-point number";
    case FieldType::date: return "date";
    case FieldType::time: return "time";
    case FieldType::boolean: return "true/false";
    case FieldType::choice: return "choice";
    case FieldType::text: return "text";
    case FieldType::full_text: return "full text";
    case FieldType::file_time: return "date and time";
    case FieldType::wide_text: return "text (wide)";
    case FieldType::wide_full_text: return "full text (wide)";
    default: return "type " + std::to_string(std::int32_t(type));
  }
}

std::string Bytes(std::u16string_view text) { return platform::NameToBytes(text); }

}  // namespace

std::string ContentPluginReport(std::u16string_view library_path) {
  // The configuration's state, whose log the load writes to, is the state's.
  Library();
  LocateSettings(library_path);
  const std::u16string& path = SettingsFile().location.settings_path;
  Settings s;
  // As the library's first call reads them, write-backs of missing keys
  // included, so the report shows the settings that call would use.
  platform::BeginProfileBatch(path);
  ReadSettingsKeys(s, path, SettingsLoad::first);
  const ContentConfig config = ContentConfigOf(path, s);
  ContentHost host(s.field_cache_capacity);
  host.LoadContentPlugins(config);
  platform::EndProfileBatch();

  std::string out;
  out += "library: " + Bytes(library_path) + "\n";
  out += "settings: " + (path.empty() ? std::string("(none)") : Bytes(path)) + "\n";
  out += "wdx_groups: " +
         (config.groups.empty() ? std::string("(empty: every plug-in in group 1)") : Bytes(config.groups)) + "\n";
  out += "wdx_cache: " + std::to_string(s.field_cache_capacity) + " (keeps the values of the last " +
         std::to_string(s.field_cache_capacity > 0 ? std::int64_t(s.field_cache_capacity) + 1 : 1) + " entries)\n";
  out += "wdx_separator_char: \"" + Bytes(s.part_separator_char) + "\"\n";
  if (host.plugins.empty())
    out += "content plug-ins: none (no wdx_text_plugin1 in [wdx])\n";
  else
    out += "content plug-ins:\n";
  for (std::size_t p = 0; p < host.plugins.size(); ++p) {
    const ContentPlugin& plugin = host.plugins[p];
    out +=
        "  wdx_text_plugin" + std::to_string(plugin.number) + ": " + Bytes(config.plugin_entry(plugin.number)) + "\n";
    if (plugin.module == nullptr) {
      out += "    not loaded: " + plugin.load_error + "\n";
      continue;
    }
    out += "    loaded: " + Bytes(plugin.path) + "\n";
    if (plugin.get_detect_string == nullptr)
      out += "    detect string: none (asked about every entry)\n";
    else if (!plugin.detect.root)
      out += "    detect string: \"" + plugin.detect_string + "\" (not read: asked about every entry)\n";
    else
      out += "    detect string: " + plugin.detect_string + "\n";
    int fields = 0;
    for (const ContentField& field : host.fields) {
      if (field.plugin_index != std::int32_t(p)) continue;
      out += "    field " + Bytes(field.name) + ": " + TypeName(field.field_type);
      if (!field.units.empty()) out += ", units " + field.units;
      out += "\n";
      ++fields;
    }
    if (fields == 0) out += "    no field registered (none of the listed names is one the plug-in offers)\n";
  }
  const std::string separator = Bytes(s.part_separator_char);
  out += "field groups:\n";
  for (std::size_t g = 0; g < host.groups.size(); ++g) {
    std::string prefix;
    for (std::size_t i = 0; i < g; ++i) prefix += separator;
    out += "  group " + std::to_string(g + 1) + " (" +
           (g == 0 ? std::string("FILTER: the name, then these") : prefix + "FILTER") + "):";
    if (host.groups[g].empty()) out += " no fields";
    for (std::size_t i = 0; i < host.groups[g].size(); ++i) {
      const ContentField& field = host.fields[std::size_t(host.groups[g][i])];
      out +=
          (i == 0 ? " " : ", ") + Bytes(field.name) + "@" + Bytes(host.plugins[std::size_t(field.plugin_index)].name);
    }
    out += "\n";
  }
  return out;
}

}  // namespace siftkit
