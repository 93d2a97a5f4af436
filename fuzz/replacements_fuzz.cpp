// The [replace] table builder, the siftkit.dic parser and both rewritings.
#include <vector>

#include "config/config_state.h"
#include "config/replacement_tables.h"
#include "fuzz_input.h"
#include "match/replacements.h"
#include "plugin/library_state.h"

// Cuts the input at double line feeds into table values, a text and dictionary bytes, installs
// both parsed tables as the active ones, traps on a dictionary entry that is empty or longer than
// the recorded maximum, then runs the text through both rewritings.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace siftkit;
  fuzzing::FuzzInput in(data, size);
  Library();
  std::vector<std::u16string> values;
  fuzzing::FuzzInput block(in.Piece("\n\n"));
  while (!block.Rest().empty()) values.push_back(fuzzing::Units(block.Piece("\n")));
  // Numbers start at 1; the first one past the list reads as empty, which ends the builder's loop.
  ActiveCharReplaceTable() = BuildCharReplaceTable(
      [&](int n) { return std::size_t(n) <= values.size() ? values[std::size_t(n) - 1] : std::u16string(); });
  const std::u16string text = fuzzing::Units(in.Piece("\n\n"));
  ActiveDictionary() = ParseDictionary(in.Rest());

  const Dictionary& d = ActiveDictionary();
  for (const auto& [key, replacement] : d.entries)
    if (key.empty() || replacement.empty() || key.size() > d.max_key_length) __builtin_trap();

  std::u16string rewritten = ApplyDictionary(text, ActiveDictionary());
  ApplyCharReplaceTable(rewritten, ActiveCharReplaceTable());
  return 0;
}
