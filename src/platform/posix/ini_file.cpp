/*
 * Splits INI text into lines that hold byte offsets and views into the caller's buffer, then reads
 * a value from them or builds a new text around them. Reading and writing share the same two
 * steps, Lines and then Locate, so a write changes the very key that a read would find. Because
 * the offsets and names refer to the content passed in, that buffer has to stay alive and
 * unchanged until the result is built. LeadingInteger stands apart and works on a value already
 * extracted.
 */
#include "platform/posix/ini_file.h"

#include <optional>
#include <vector>

#include "platform/platform.h"

namespace siftkit::platform::ini {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::u16string Folded(std::u16string_view s) {
  std::u16string out(s);
  LowerInPlace(out.data(), out.size());
  return out;
}

// The second argument must already be folded; only the bytes from the file are folded here, so
// Locate folds each wanted name just once.
bool SameName(std::string_view bytes, std::u16string_view folded_name) {
  return Folded(Utf8ToUtf16(bytes)) == folded_name;
}

// One line of the file: [begin, end) is its text, next the start of the
// following line (after its line end).
struct Line {
  std::size_t begin = 0, end = 0, next = 0;
  enum Kind { other, section, key } kind = other;
  std::string_view name;     // section or key name, trimmed
  std::size_t value_at = 0;  // key: the first byte after "="
};

std::vector<Line> Lines(std::string_view content) {
  std::vector<Line> lines;
  std::size_t at = content.substr(0, kBom.size()) == kBom ? kBom.size() : 0;
  // Text ending in a line feed yields no extra empty line, and empty content yields no lines. Each
  // recorded line therefore covers at least one byte, which SetValue relies on when it looks at
  // next - 1.
  while (at < content.size()) {
    Line line;
    line.begin = at;
    std::size_t lf = content.find('\n', at);
    line.next = lf == std::string_view::npos ? content.size() : lf + 1;
    line.end = lf == std::string_view::npos ? content.size() : lf;
    if (line.end > at && content[line.end - 1] == '\r') --line.end;
    const std::string_view text = Trim(content.substr(at, line.end - at));
    if (!text.empty() && text.front() == '[') {
      line.kind = Line::section;
      const std::size_t close = text.find(']');
      // Text after "]" is ignored, and without a "]" the rest of the line is the name: "[ab] x"
      // has close = 3, so two characters are taken, "ab".
      line.name = Trim(text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    } else if (!text.empty() && text.front() != ';') {
      const std::size_t eq = text.find('=');
      if (eq != std::string_view::npos) {
        line.kind = Line::key;
        line.name = Trim(text.substr(0, eq));
        // Trimming moved the start of text, so the offset is rebuilt from the pointers: in a first
        // line "  k = v", text starts at 2 and "=" is at 2 within it, giving 5.
        line.value_at = std::size_t(text.data() - content.data()) + eq + 1;
      }
    }
    lines.push_back(line);
    at = line.next;
  }
  return lines;
}

struct Found {
  std::optional<std::size_t> key_line;      // the key's line
  std::optional<std::size_t> section_last;  // last non-blank line of the first matching section
};

Found Locate(const std::vector<Line>& lines, std::string_view content, std::u16string_view section,
             std::u16string_view key) {
  const std::u16string want_section = Folded(section), want_key = Folded(key);
  Found found;
  bool inside = false, first_section_done = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (line.kind == Line::section) {
      // A second header of the same name also ends the first section, so section_last stays in the
      // first one while the key search goes on through later ones.
      if (inside) first_section_done = true;
      inside = SameName(line.name, want_section);
      if (inside && !first_section_done) found.section_last = i;
      continue;
    }
    if (!inside) continue;
    // Comments count as non-blank here, blank lines do not, so an added key lands before the blank
    // lines that separate two sections.
    if (!first_section_done && !Trim(content.substr(line.begin, line.end - line.begin)).empty()) found.section_last = i;
    if (line.kind == Line::key && SameName(line.name, want_key)) {
      found.key_line = i;
      return found;
    }
  }
  return found;
}

// The line end the file already uses; a line feed for a file without one.
std::string_view LineEnd(std::string_view content) {
  const std::size_t lf = content.find('\n');
  return lf != std::string_view::npos && lf > 0 && content[lf - 1] == '\r' ? "\r\n" : "\n";
}

}  // namespace

bool FindValue(std::string_view content, std::u16string_view section, std::u16string_view key, std::u16string& value) {
  const std::vector<Line> lines = Lines(content);
  const Found found = Locate(lines, content, section, key);
  if (!found.key_line) return false;
  const Line& line = lines[*found.key_line];
  std::string_view text = Trim(content.substr(line.value_at, line.end - line.value_at));
  // The size check keeps a value that is a single quote character from being taken as both its
  // opening and closing quote.
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
    text = text.substr(1, text.size() - 2);
  Utf8ToUtf16(text, value);
  if (value.size() > kMaxValueUnits) value.resize(kMaxValueUnits);
  return true;
}

std::string SetValue(std::string_view content, std::u16string_view section, std::u16string_view key,
                     std::u16string_view value) {
  const std::vector<Line> lines = Lines(content);
  const Found found = Locate(lines, content, section, key);
  const std::string_view eol = LineEnd(content);
  const std::string value_bytes = Utf16ToUtf8(value);
  std::string out;
  if (found.key_line) {
    // Everything up to "=" stays as it was: the key keeps its spelling.
    const Line& line = lines[*found.key_line];
    out.append(content.substr(0, line.value_at));
    out.append(value_bytes);
    // Resuming at end rather than next keeps the old line end, including a missing one; blanks and
    // quotes around the old value are replaced with it.
    out.append(content.substr(line.end));
    return out;
  }
  const std::string key_line = Utf16ToUtf8(key) + "=" + value_bytes;
  if (found.section_last) {
    const Line& last = lines[*found.section_last];
    // With "[a]", "k=1", a blank line and "[b]", a new key x for section a goes right after "k=1",
    // and the blank line still precedes "[b]".
    out.append(content.substr(0, last.next));
    // The file ended without a line feed (maybe after a lone CR, which is no
    // line end here): the key would join that line.
    if (content[last.next - 1] != '\n') out.append(eol);
    out.append(key_line).append(eol);
    out.append(content.substr(last.next));
    return out;
  }
  out.append(content);
  // A file holding just the byte order mark gets no line end first, so the header follows the mark
  // directly.
  if (!out.empty() && out.back() != '\n' && out != kBom) out.append(eol);
  out.append("[").append(Utf16ToUtf8(section)).append("]").append(eol);
  out.append(key_line).append(eol);
  return out;
}

std::int32_t LeadingInteger(std::u16string_view value) {
  value = value.substr(0, kMaxIntegerUnits);
  std::size_t i = 0;
  while (i < value.size() && value[i] <= u' ') ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == u'+' || value[i] == u'-')) negative = value[i++] == u'-';
  std::uint32_t base = 10;
  // A prefix needs a character after the zero: "-0x1F" gives -31, "09" stays in base 10 and gives
  // 9, and "0x" alone gives 0.
  if (i + 1 < value.size() && value[i] == u'0') {
    const char16_t prefix = value[i + 1];
    base = prefix == u'x' ? 16 : prefix == u'o' ? 8 : prefix == u'b' ? 2 : 10;
    if (base != 10) i += 2;
  }
  std::uint32_t total = 0;
  for (; i < value.size(); ++i) {
    const char16_t c = value[i];
    const std::uint32_t digit = c >= u'0' && c <= u'9'   ? c - u'0'
                                : c >= u'a' && c <= u'z' ? c - u'a' + 10
                                : c >= u'A' && c <= u'Z' ? c - u'A' + 10
                                                         : 99;
    if (digit >= base) break;
    total = total * base + digit;
  }
  // Negating while still unsigned keeps the wrap at 32 bits well defined; "4294967297" has already
  // wrapped to 1 in total.
  return std::int32_t(negative ? 0u - total : total);
}

}  // namespace siftkit::platform::ini
