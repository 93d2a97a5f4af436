// A content plug-in's detect string: the small expression it offers through
// ContentGetDetectString to say which files it can answer for, such as
// EXT="DEB" | EXT="UDEB" or SIZE>1024 & FIND("RIFF").
//
// Read here: EXT, SIZE, FORCE, MULTIMEDIA, numbers, double-quoted texts, the
// byte at an offset [n], the comparisons = != < > <= >=, FIND("text") and
// FINDI("text") (case-insensitive for ASCII) in the first kDetectBytes bytes,
// ! & | and parentheses. Texts compare without regard to ASCII case, as file
// name extensions do. Anything else makes the whole string unreadable, and an
// unreadable string means "ask the plug-in about every entry".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace siftkit {

// FIND and [n] look into this many bytes at the start of the file.
inline constexpr std::size_t kDetectBytes = 8192;

struct DetectNode;

struct DetectExpression {
  // Null when there is no expression or it could not be read: ask always.
  std::shared_ptr<const DetectNode> root;
  // Whether evaluating needs the file's first bytes.
  bool reads_content = false;
};

// What an expression is evaluated against.
struct DetectSubject {
  std::u16string_view name;  // the entry's name, without its directory
  std::uint64_t size = 0;
  bool directory = false;
  // The first kDetectBytes bytes (fewer for a short file, none when it cannot
  // be read); called at most once, only when the expression needs them.
  std::function<std::string()> read_start;
};

DetectExpression ParseDetectString(std::string_view text);
// Whether the plug-in should be asked about the subject.
bool DetectHolds(const DetectExpression& expression, const DetectSubject& subject);

}  // namespace siftkit
