#include "text/split_off.h"

#include "text/unit_search.h"

namespace siftkit {

void SplitOff(std::u16string_view& token, std::u16string_view& text, std::u16string_view separator) {
  // Every separator of the filter language is one unit: search for it
  // directly, as this runs several times for every entry.
  const std::size_t at = separator.size() == 1 ? FindUnit(text, separator[0]) : text.find(separator);
  if (at == std::u16string_view::npos) {
    token = text;
    text = {};
    return;
  }
  token = text.substr(0, at);
  text = text.substr(at + separator.size());
}

void SplitOff(std::u16string& token, std::u16string& text, std::u16string_view separator) {
  std::u16string_view t, rest = text;
  SplitOff(t, rest, separator);
  std::u16string cut_token(t), cut_rest(rest);
  token = std::move(cut_token);
  text = std::move(cut_rest);
}

}  // namespace siftkit
