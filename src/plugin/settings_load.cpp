#include "plugin/settings_load.h"

#include <memory>
#include <string>

#include "config/config_state.h"
#include "config/debug_log.h"
#include "config/replacement_tables.h"
#include "config/settings_file.h"
#include "content/content_host.h"
#include "platform/platform.h"
#include "plugin/library_state.h"

namespace siftkit {

ContentConfig ContentConfigOf(std::u16string_view settings_path, const Settings& s) {
  const std::u16string path(settings_path);
  return ContentConfig{[path](int n) {
                         return platform::ProfileReadString(
                             u"wdx", u"wdx_text_plugin" + platform::Utf8ToUtf16(std::to_string(n)), u"", path);
                       },
                       platform::ProfileReadString(u"wdx", u"wdx_groups", u"", path),
                       SettingsFile().location.host_settings_dir, s.field_cache_capacity};
}

void LoadSettings(SettingsLoad load) {
  Settings& s = ActiveSettings();
  const std::u16string& path = SettingsFile().location.settings_path;
  // One read of the file serves every key below, and the write-backs become
  // one replace at the end.
  platform::BeginProfileBatch(path);

  ReadSettingsKeys(s, path, load);
  // Now that the log level is known.
  if (load == SettingsLoad::first && LogEnabled(1))
    for (const std::string& reason : SettingsFile().refusals) LogWide(SettingsNotUsedMessage(reason));

  ActiveCharReplaceTable() = BuildCharReplaceTable([&](int n) {
    return platform::ProfileReadString(u"replace", u"chars" + platform::Utf8ToUtf16(std::to_string(n)), u"", path);
  });
  // The old host unloads its plug-ins before the new one loads them, so a
  // plug-in listed again is loaded afresh.
  std::unique_ptr<ContentHost>& host = Library().content_host;
  host.reset();
  host = std::make_unique<ContentHost>(s.field_cache_capacity);
  // A stand-in loads no plug-in: the library already holds them, and one
  // plug-in asked by two hosts in one process would mix their files.
  if (!Library().stand_in) host->LoadContentPlugins(ContentConfigOf(path, s));
  LoadDictionary();

  // The time of the text loaded, write-backs included, so they cause no
  // reload, while a change by someone else since the read still does.
  SettingsFile().settings_mtime = platform::EndProfileBatch();

  // Whatever a call reads may have changed: plans made before are stale.
  SettingsChanged();

  // The loaded library started it already for a host whose own copy stands
  // in for it.
  if (load == SettingsLoad::first && s.override_search != 0 && !Library().stand_in) StartCompanionProgram(path);
}

void ReloadIfChanged() {
  if (platform::SettingsFileTime(SettingsFile().location.settings_path) != SettingsFile().settings_mtime)
    LoadSettings(SettingsLoad::reload);
}

}  // namespace siftkit
