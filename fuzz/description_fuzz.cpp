// The descript.ion decoder and line parser on arbitrary file contents.
#include "config/config_state.h"
#include "config/settings.h"
#include "fuzz_input.h"
#include "match/description_search.h"
#include "plugin/library_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  siftkit::fuzzing::FuzzInput in(data, size);
  siftkit::Library();
  siftkit::ActiveSettings().case_sensitive = in.Byte() & 1;
  siftkit::DescriptionCacheEntry entry;
  entry.filter = siftkit::fuzzing::Units(in.Piece("\n\n"));
  const std::u16string text = siftkit::DecodeDescriptionFile(in.Rest());
  siftkit::CollectDescribedNames(text, entry,
                                 siftkit::MatchContextOf(siftkit::ActiveSettings(), siftkit::ActiveCharReplaceTable(),
                                                         siftkit::ActiveDictionary()));
  // Every collected name is a piece of one line of the text.
  for (const std::u16string& name : entry.names)
    if (name.find(u'\n') != std::u16string::npos) __builtin_trap();
  return 0;
}
