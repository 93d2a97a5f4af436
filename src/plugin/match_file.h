// One call of the host: does this entry match the filter typed so far?
#pragma once

#include <string_view>

namespace siftkit {

// 1 when the entry with the given full path matches the filter, else 0.
int MatchFile(std::u16string_view filter, std::u16string_view path);

// The call as the host makes it, with zero-terminated texts (null reads as
// empty): the same call as MatchFile.
int MatchFileUnits(const char16_t* filter, const char16_t* path);

// The option bits reported to the host: 1, 2 and 4 always, 8 when
// allow_empty_result is non-zero.
int MatchOptions();

// The bodies of the two exports: no exception goes past them. A call that
// cannot finish (an allocation failed) answers 0, the options 7, and the
// library forgets what the call left half made, so the next call starts
// clean.
int MatchFileAnswer(const char16_t* filter, const char16_t* path) noexcept;
int MatchOptionsAnswer() noexcept;

}  // namespace siftkit
