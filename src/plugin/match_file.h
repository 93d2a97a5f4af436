// One call of the host: does this entry match the filter typed so far?
#pragma once

#include <string_view>

namespace siftkit {

// 1 when the entry with the given full path matches the filter, else 0.
int MatchFile(std::u16string_view filter, std::u16string_view path);

// The same after the first load and the Escape test: the general path every
// filter and setting can take.
int MatchFileSteps(std::u16string_view filter, std::u16string_view path);

// The call as the host makes it, with zero-terminated texts (null reads as
// empty): the same answers as MatchFile, through the plan of the filter
// where its settings allow.
int MatchFileUnits(const char16_t* filter, const char16_t* path);

// The option bits reported to the host: 1, 2 and 4 always, 8 when
// allow_empty_result is non-zero.
int MatchOptions();

}  // namespace siftkit
