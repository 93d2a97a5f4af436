// The system the tests were built for, as the build knows it: a test that
// must tell the two apart asks this, not the library's own behaviour (its
// path separator, say), which is among the things under test.
#pragma once

namespace siftkit::testing {

inline constexpr bool kIsWindows = SIFTKIT_TESTS_FOR_WINDOWS != 0;
// The filter-part separator a new settings file gets: '/' is part of every
// POSIX path, so there it is ';'.
inline constexpr char16_t kPartSeparator = kIsWindows ? u'/' : u';';

}  // namespace siftkit::testing
