// What the matchers need of the settings and the tables, handed to them by
// the caller rather than read from the settings: one small record per
// settings generation.
#pragma once

#include "config/replacement_tables.h"
#include "config/settings.h"

namespace siftkit {

struct MatchContext {
  bool case_sensitive = false;
  bool pinyin = false;  // use_pinyin
  bool korean = false;  // use_korean
  // allow_empty_result 0: a regex term still being typed (unbalanced) holds.
  bool unbalanced_regex_holds = false;
  const CharReplaceTable* char_table = nullptr;
  const Dictionary* dictionary = nullptr;
};

inline MatchContext MatchContextOf(const Settings& s, const CharReplaceTable& char_table,
                                   const Dictionary& dictionary) {
  return MatchContext{s.case_sensitive != 0,     s.use_pinyin != 0, s.use_korean != 0,
                      s.allow_empty_result == 0, &char_table,       &dictionary};
}

}  // namespace siftkit
