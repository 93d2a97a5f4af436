// One call of the host: does this entry match the filter typed so far?
#pragma once

#include <string_view>

namespace siftkit {

// 1 when the entry with the given full path matches the filter, else 0.
int MatchFile(std::u16string_view filter, std::u16string_view path);

// The option bits reported to the host: 1, 2 and 4 always, 8 when
// allow_empty_result is non-zero.
int MatchOptions();

}  // namespace siftkit
