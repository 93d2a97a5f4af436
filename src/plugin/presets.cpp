#include "plugin/presets.h"

#include "config/config_state.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "platform/platform.h"
#include "plugin/library_state.h"
#include "text/split_off.h"
#include "text/unit_search.h"

namespace siftkit {

namespace {

// Names the settings file cannot hold as keys: "=" ends the key; a blank is
// trimmed away; a line starting with "[" reads back as a section header and
// one starting with ";" as a comment, so the saved filter would be lost and
// the keys after a bogus header would move into another section.
bool StorableName(std::u16string_view name) {
  return name.size() == 1 && name != u"=" && name != u" " && name != u"\t" && name != u"[" && name != u";";
}

// A line break in the value would end it there and turn the rest into lines
// of their own: keys, sections, comments the user never wrote.
bool StorableText(std::u16string_view text) { return text.find_first_of(u"\r\n") == std::u16string_view::npos; }

}  // namespace

std::optional<int> ApplyPresets(std::u16string& working_filter, bool save) {
  const Settings& s = ActiveSettings();
  LibraryState& state = Library();
  const std::u16string& path = SettingsFile().location.settings_path;
  const bool refusing = s.allow_empty_result == 0 && s.filter_files_and_folders == 3;

  if (!working_filter.empty() && IsChar(s.preset_activate_char, working_filter[0])) {
    if (working_filter.size() == 1) return 1;
    if (working_filter.size() >= 3 && refusing) return 0;
    const std::u16string_view name = std::u16string_view(working_filter).substr(1, 1);
    // Read again whenever the file's time or size moved: a text read while
    // an editor was part-way through its save must not stay in force.
    const platform::FileStamp stamp = platform::StampOf(path);
    if (name != state.last_preset_name || stamp != state.preset_stamp) {
      state.last_preset_name = std::u16string(name);
      state.preset_stamp = stamp;
      state.preset_text = platform::ProfileReadString(u"presets", name, u"", path);
    }
    working_filter = state.preset_text;
    if (working_filter.empty()) return 0;
  }

  if (s.preset_activate_char.size() != 1 || FindUnit(working_filter, s.preset_activate_char[0]) == std::u16string::npos)
    return std::nullopt;
  std::u16string name = working_filter;
  SplitOff(working_filter, name, s.preset_activate_char);
  if (!name.empty() && !StorableName(name) && refusing) return 0;
  if (save && StorableName(name) && !working_filter.empty() && StorableText(working_filter)) {
    // The same save comes with every entry of the listing; while the file is
    // as our last save left it, it already holds this value. One that did
    // not land is pending (tried again at the following calls) and is not
    // written again for this filter text, but it is not remembered as done:
    // typed again, it is written again.
    const bool same = name == state.last_saved_name && working_filter == state.last_saved_text;
    const bool already_saved =
        same && (state.last_save_landed ? platform::ModificationTime(path) == SettingsFile().settings_mtime
                                        : state.last_save_filter == state.filter_texts);
    if (!already_saved) {
      state.last_save_landed = WriteSettingsValue(u"presets", name, working_filter);
      state.last_saved_name = name;
      state.last_saved_text = working_filter;
      state.last_save_filter = state.filter_texts;
    }
    if (name == state.last_preset_name) state.preset_text = working_filter;
  }
  return std::nullopt;
}

}  // namespace siftkit
