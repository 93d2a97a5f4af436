/*
 * Turns a detect string into a tree of nodes and evaluates that tree against one directory entry.
 * ParseDetectString runs a Reader over the text, where | binds loosest, then &, then ! and
 * parentheses, with comparisons and FIND at the bottom. The tree is kept only when the whole text
 * was read; otherwise the root stays null and DetectHolds answers true. Each DetectHolds call
 * walks the tree with a new Evaluation, which fetches the file's first bytes only when a node
 * needs them.
 */
#include "content/detect_string.h"

#include <cctype>
#include <optional>
#include <vector>

namespace siftkit {

enum class DetectKind { any_of, all_of, negation, comparison, find, find_folded, always };
enum class Operand { ext, size, byte_at, number, text };
enum class Comparison { equal, not_equal, less, greater, less_equal, greater_equal };

struct DetectOperand {
  Operand kind = Operand::number;
  std::int64_t number = 0;  // the literal, or the offset of [n]
  std::string text;         // a literal, upper-cased
};

// The kind decides which members count: children for any_of, all_of and negation (exactly one
// there), left and right for a comparison, text for the two finds.
struct DetectNode {
  // This default lets DetectNode{} stand for FORCE and MULTIMEDIA.
  DetectKind kind = DetectKind::always;
  std::vector<DetectNode> children;
  Comparison comparison = Comparison::equal;
  DetectOperand left, right;
  std::string text;  // what FIND looks for
};

namespace {

std::string Upper(std::string_view text) {
  std::string out(text);
  // toupper is undefined for negative values, which a plain char above 0x7F may have.
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A recursive-descent reader; any surprise leaves ok false.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::optional<DetectNode> Whole(bool& reads_content) {
    std::optional<DetectNode> node = AnyOf();
    Blanks();
    // Text left over after a complete expression makes the whole string unreadable, as in SIZE>1
    // 2.
    if (!node || at_ != text_.size()) return std::nullopt;
    reads_content = reads_content_;
    return node;
  }

 private:
  void Blanks() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
  }
  // On a mismatch only blanks have been passed, so the caller can try another token at the same
  // place.
  bool Take(std::string_view token) {
    Blanks();
    if (text_.substr(at_, token.size()) != token) return false;
    at_ += token.size();
    return true;
  }
  std::string Word() {
    Blanks();
    const std::size_t start = at_;
    while (at_ < text_.size() && std::isalpha(static_cast<unsigned char>(text_[at_]))) ++at_;
    return Upper(text_.substr(start, at_ - start));
  }
  std::optional<std::int64_t> Number() {
    Blanks();
    const std::size_t start = at_;
    std::int64_t value = 0;
    // Stopping once the value reaches 2^50 keeps the multiplication from overflowing. Digits left
    // unread then match no token that may follow, so the whole string is refused.
    while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])) && value < (1LL << 50))
      value = value * 10 + (text_[at_++] - '0');
    if (at_ == start) return std::nullopt;
    return value;
  }
  std::optional<std::string> Quoted() {
    if (!Take("\"")) return std::nullopt;
    // There is no escape character: the next quote ends the text, and blanks before it are kept.
    const std::size_t end = text_.find('"', at_);
    if (end == std::string_view::npos) return std::nullopt;
    std::string out(text_.substr(at_, end - at_));
    at_ = end + 1;
    return out;
  }

  std::optional<DetectNode> AnyOf() { return Joined('|', DetectKind::any_of, &Reader::AllOf); }
  std::optional<DetectNode> AllOf() { return Joined('&', DetectKind::all_of, &Reader::Unary); }

  // Reads one or more operands of the next tighter level into a single flat node: A | B | C
  // becomes one any_of with three children. A doubled && fails, because the second & cannot start
  // an operand.
  std::optional<DetectNode> Joined(char op, DetectKind kind, std::optional<DetectNode> (Reader::*next)()) {
    std::optional<DetectNode> first = (this->*next)();
    if (!first) return std::nullopt;
    DetectNode joined;
    joined.kind = kind;
    joined.children.push_back(std::move(*first));
    while (Take(std::string_view(&op, 1))) {
      std::optional<DetectNode> more = (this->*next)();
      if (!more) return std::nullopt;
      joined.children.push_back(std::move(*more));
    }
    // A lone operand is passed up unwrapped, so EXT="DEB" comes out of both levels as a bare
    // comparison.
    if (joined.children.size() == 1) return std::move(joined.children[0]);
    return joined;
  }

  std::optional<DetectNode> Unary() {
    // Deep nesting is no detect string a plug-in means; it must not exhaust
    // the stack either.
    if (++depth_ > kMaxDepth) return std::nullopt;
    std::optional<DetectNode> node = UnaryBody();
    // Each ! or ( comes back through Unary, so depth_ is the current nesting, not a total. The
    // early return above skips this step, which does no harm since a nullopt ends the whole read.
    --depth_;
    return node;
  }

  std::optional<DetectNode> UnaryBody() {
    if (Take("!")) {
      // The ! covers the whole comparison behind it: !SIZE>5 means !(SIZE>5).
      std::optional<DetectNode> inner = Unary();
      if (!inner) return std::nullopt;
      DetectNode negation;
      negation.kind = DetectKind::negation;
      negation.children.push_back(std::move(*inner));
      return negation;
    }
    if (Take("(")) {
      std::optional<DetectNode> inner = AnyOf();
      if (!inner || !Take(")")) return std::nullopt;
      return inner;
    }
    // EXT and SIZE are words too, so the position is put back for Compared to read them again.
    const std::size_t before = at_;
    const std::string word = Word();
    if (word == "FORCE" || word == "MULTIMEDIA") return DetectNode{};
    if (word == "FIND" || word == "FINDI") {
      std::optional<std::string> sought;
      if (!Take("(") || !(sought = Quoted()) || !Take(")")) return std::nullopt;
      DetectNode find;
      find.kind = word == "FIND" ? DetectKind::find : DetectKind::find_folded;
      // FINDI's text is upper-cased once here, to match the upper-cased bytes in Holds; FIND's
      // stays exact.
      find.text = word == "FIND" ? *sought : Upper(*sought);
      reads_content_ = true;
      return find;
    }
    at_ = before;
    return Compared();
  }

  std::optional<DetectOperand> Value() {
    DetectOperand operand;
    if (Take("[")) {
      const std::optional<std::int64_t> offset = Number();
      if (!offset || !Take("]")) return std::nullopt;
      operand.kind = Operand::byte_at;
      operand.number = *offset;
      reads_content_ = true;
      return operand;
    }
    Blanks();
    if (at_ < text_.size() && text_[at_] == '"') {
      const std::optional<std::string> text = Quoted();
      if (!text) return std::nullopt;
      operand.kind = Operand::text;
      operand.text = Upper(*text);
      return operand;
    }
    if (const std::optional<std::int64_t> number = Number()) {
      // The kind is already number by default.
      operand.number = *number;
      return operand;
    }
    const std::string word = Word();
    if (word == "EXT")
      operand.kind = Operand::ext;
    else if (word == "SIZE")
      operand.kind = Operand::size;
    else
      return std::nullopt;
    return operand;
  }

  std::optional<DetectNode> Compared() {
    DetectNode node;
    node.kind = DetectKind::comparison;
    std::optional<DetectOperand> left = Value();
    if (!left) return std::nullopt;
    // Two-character operators first, so "<=" is not read as "<".
    static constexpr std::pair<std::string_view, Comparison> operators[] = {
        {"!=", Comparison::not_equal}, {"<=", Comparison::less_equal}, {">=", Comparison::greater_equal},
        {"=", Comparison::equal},      {"<", Comparison::less},        {">", Comparison::greater},
    };
    bool found = false;
    for (const auto& [token, comparison] : operators) {
      if (Take(token)) {
        node.comparison = comparison;
        found = true;
        break;
      }
    }
    if (!found) return std::nullopt;
    std::optional<DetectOperand> right = Value();
    if (!right) return std::nullopt;
    node.left = std::move(*left);
    node.right = std::move(*right);
    return node;
  }

  static constexpr int kMaxDepth = 64;
  std::string_view text_;
  std::size_t at_ = 0;
  int depth_ = 0;
  bool reads_content_ = false;
};

// Lives for one DetectHolds call and only refers to the subject. The cached start is shared by all
// FIND and [n] nodes of the tree.
struct Evaluation {
  const DetectSubject& subject;
  std::optional<std::string> start;

  const std::string& Start() {
    // A directory, or a subject without a reader, gets an empty start. That is stored as well, so
    // read_start is not called again even when it gave nothing.
    if (!start) start = subject.read_start && !subject.directory ? subject.read_start() : std::string();
    return *start;
  }

  // A number or a text; nullopt for a byte beyond the file's start.
  struct Resolved {
    bool is_text = false;
    std::int64_t number = 0;
    std::string text;
  };
  std::optional<Resolved> Resolve(const DetectOperand& operand) {
    switch (operand.kind) {
      case Operand::ext: {
        // Only the last dot counts: "a.tar.gz" gives GZ, and a name without a dot gives an empty
        // text.
        const std::size_t dot = subject.name.rfind(u'.');
        std::string ext;
        if (dot != std::u16string_view::npos) {
          // A code unit outside ASCII becomes 0x7F instead of losing its high byte, which could
          // turn it into an unrelated letter.
          for (char16_t c : subject.name.substr(dot + 1)) ext.push_back(c < 0x80 ? char(c) : '\x7f');
        }
        return Resolved{true, 0, Upper(ext)};
      }
      case Operand::size: return Resolved{false, std::int64_t(subject.size), {}};
      case Operand::byte_at: {
        const std::string& bytes = Start();
        if (operand.number < 0 || std::uint64_t(operand.number) >= bytes.size()) return std::nullopt;
        // Through unsigned char the byte is 0 to 255, so [0]=255 can hold where char is signed.
        return Resolved{false, static_cast<unsigned char>(bytes[std::size_t(operand.number)]), {}};
      }
      case Operand::number: return Resolved{false, operand.number, {}};
      case Operand::text: return Resolved{true, 0, operand.text};
    }
    return std::nullopt;
  }

  bool Holds(const DetectNode& node) {
    switch (node.kind) {
      case DetectKind::always: return true;
      case DetectKind::any_of:
        for (const DetectNode& child : node.children)
          if (Holds(child)) return true;
        return false;
      case DetectKind::all_of:
        for (const DetectNode& child : node.children)
          if (!Holds(child)) return false;
        return true;
      case DetectKind::negation: return !Holds(node.children[0]);
      case DetectKind::find: return Start().find(node.text) != std::string::npos;
      case DetectKind::find_folded: return Upper(Start()).find(node.text) != std::string::npos;
      case DetectKind::comparison: {
        const std::optional<Resolved> left = Resolve(node.left), right = Resolve(node.right);
        // A missing byte or a number set against a text fails under every operator, even !=. For a
        // 3-byte file [5]!=0 is false, while !([5]=0) is true.
        if (!left || !right || left->is_text != right->is_text) return false;
        // Both kinds reduce to a sign, negative, zero or positive, so one switch serves texts and
        // numbers.
        const int order = left->is_text ? left->text.compare(right->text)
                                        : (left->number < right->number ? -1 : left->number > right->number);
        switch (node.comparison) {
          case Comparison::equal: return order == 0;
          case Comparison::not_equal: return order != 0;
          case Comparison::less: return order < 0;
          case Comparison::greater: return order > 0;
          case Comparison::less_equal: return order <= 0;
          case Comparison::greater_equal: return order >= 0;
        }
      }
    }
    return true;
  }
};

}  // namespace

DetectExpression ParseDetectString(std::string_view text) {
  DetectExpression expression;
  Reader reader(text);
  bool reads_content = false;
  if (std::optional<DetectNode> root = reader.Whole(reads_content)) {
    expression.root = std::make_shared<const DetectNode>(std::move(*root));
    expression.reads_content = reads_content;
  }
  return expression;
}

bool DetectHolds(const DetectExpression& expression, const DetectSubject& subject) {
  if (!expression.root) return true;
  Evaluation evaluation{subject, std::nullopt};
  return evaluation.Holds(*expression.root);
}

}  // namespace siftkit
