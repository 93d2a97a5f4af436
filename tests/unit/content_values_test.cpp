// Value texts from the value buffer, and the first-in-first-out value cache.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "content/content_host.h"
#include "content/field_value_cache.h"
#include "content/value_text.h"

namespace siftkit {
namespace {

// Starts as kValueBufferBytes zeros, so whatever a case does not Put reads as 0: the plain
// Buffer() is the false boolean, and a short text finds its terminator in the untouched bytes.
struct Buffer {
  std::vector<unsigned char> bytes = std::vector<unsigned char>(kValueBufferBytes, 0);
  // T alone decides how many bytes are written, hence the explicit std::uint16_t(3) or
  // std::int32_t(7) at the callers. Nothing checks the range: offset + sizeof value must stay
  // within the buffer. The returned reference lets several Puts chain on one temporary, which each
  // Case copies before the temporary ends.
  template <class T>
  Buffer& Put(std::size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
    return *this;
  }
};

TEST(ValueText, EveryFixedSizeType) {
  struct Case {
    FieldType type;
    Buffer buffer;
    std::u16string text;
  };
  // Date and time are three 16-bit numbers at offsets 0, 2 and 4: 2023, 3, 5 gives 05.03.2023, and
  // 9, 5, 7 gives 9:05:07, the hour unpadded. Floating values round to three decimals and keep
  // their sign, so -0.0004 gives -0.000. 0x00620061 lies in little-endian memory as 61 00 62 00,
  // the units "a" and "b". Types 13 and -1 must give an empty text although the buffer holds a 7.
  const Case cases[] = {
      {FieldType::int32, Buffer().Put(0, std::int32_t(-5)), u"-5"},
      {FieldType::int64, Buffer().Put(0, std::int64_t(1) << 40), u"1099511627776"},
      {FieldType::int64, Buffer().Put(0, std::int64_t(INT64_MIN)), u"-9223372036854775808"},
      {FieldType::floating, Buffer().Put(0, 2.0), u"2.000"},
      {FieldType::floating, Buffer().Put(0, 1234.5678), u"1234.568"},
      {FieldType::floating, Buffer().Put(0, -0.0004), u"-0.000"},
      {FieldType::date, Buffer().Put(0, std::uint16_t(2023)).Put(2, std::uint16_t(3)).Put(4, std::uint16_t(5)),
       u"05.03.2023"},
      {FieldType::time, Buffer().Put(0, std::uint16_t(9)).Put(2, std::uint16_t(5)).Put(4, std::uint16_t(7)),
       u"9:05:07"},
      {FieldType::boolean, Buffer().Put(0, std::int32_t(2)), u"true"},
      {FieldType::boolean, Buffer(), u"false"},
      {FieldType::none, Buffer().Put(0, std::int32_t(7)), u""},
      {FieldType(13), Buffer().Put(0, std::int32_t(7)), u""},
      // A piece of a wide full text reads as a wide text.
      {FieldType::wide_full_text, Buffer().Put(0, std::uint32_t(0x00620061)), u"ab"},
      {FieldType(-1), Buffer().Put(0, std::int32_t(7)), u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ValueText(c.type, c.buffer.bytes.data()), c.text) << "type " << std::int32_t(c.type);
}

TEST(ValueText, TextsStopAtTheTerminatorOrTheBufferEnd) {
  Buffer terminated;
  // Seven bytes: "Abc", the zero and "def". The tail behind the zero must not show up in the text.
  std::memcpy(terminated.bytes.data(), "Abc\0def", 7);
  for (const FieldType type : {FieldType::choice, FieldType::text, FieldType::full_text})
    EXPECT_EQ(ValueText(type, terminated.bytes.data()), u"Abc");

  // With no zero anywhere, only the buffer size can end the text; a reader looking just for a
  // terminator would run past the vector.
  Buffer full;
  std::fill(full.bytes.begin(), full.bytes.end(), 'a');
  for (const FieldType type : {FieldType::choice, FieldType::text, FieldType::full_text})
    EXPECT_EQ(ValueText(type, full.bytes.data()).size(), kValueBufferBytes);
  // Wide text: 16384 code units fill the buffer.
  EXPECT_EQ(ValueText(FieldType::wide_text, full.bytes.data()), std::u16string(kValueBufferBytes / 2, u'\u6161'));

  Buffer wide;
  // Eight bytes are four UTF-16 units: W, U+00FC, the zero and an x that must not be read.
  std::memcpy(wide.bytes.data(), u"W\u00FC\0x", 8);
  EXPECT_EQ(ValueText(FieldType::wide_text, wide.bytes.data()), u"W\u00FC");
}

// One fetched field, found under index 0. The tests pass the path as its text, so a value looked
// up tells which path it was stored for.
std::vector<ContentField> Fetched(std::u16string text) {
  ContentField field;
  field.value_text = std::move(text);
  field.fetched = true;
  return {field};
}

TEST(FieldValueCache, DropsTheOldestPathFirstAndHoldsCapacityPlusOne) {
  FieldValueCache cache;
  cache.capacity = 2;
  // Capacity 2 still holds three paths; only the fourth store, D, pushes out A. The {} stamp is
  // the same in stores and lookups, so here only the path decides.
  for (const char16_t* path : {u"A", u"B", u"C"}) StoreFieldValues(cache, path, {}, Fetched(path));
  EXPECT_EQ(cache.order, (std::deque<std::u16string>{u"A", u"B", u"C"}));
  StoreFieldValues(cache, u"D", {}, Fetched(u"D"));
  EXPECT_EQ(cache.order, (std::deque<std::u16string>{u"B", u"C", u"D"}));
  EXPECT_EQ(LookupFieldValue(cache, u"A", {}, 0), nullptr);
  ASSERT_NE(LookupFieldValue(cache, u"B", {}, 0), nullptr);
  EXPECT_EQ(*LookupFieldValue(cache, u"B", {}, 0), u"B");
  // Letter case makes another path.
  EXPECT_EQ(LookupFieldValue(cache, u"b", {}, 0), nullptr);
}

// 0 and every negative wdx_cache keep the one path; the first store finds the
// list empty and must not evict from it.
TEST(FieldValueCache, CapacityOfZeroOrLessKeepsOnePath) {
  // A negative capacity compared with an unsigned size would turn into a huge number and evict
  // nothing; INT32_MIN is the far end of that range.
  for (const std::int32_t capacity : {0, -1, INT32_MIN}) {
    SCOPED_TRACE(capacity);
    FieldValueCache cache;
    cache.capacity = capacity;
    for (const char16_t* path : {u"A", u"B", u"C", u"D"}) {
      StoreFieldValues(cache, path, {}, Fetched(path));
      EXPECT_EQ(cache.order, (std::deque<std::u16string>{path}));
      // Checked beside order, since an eviction has to drop the values as well as the path.
      EXPECT_EQ(cache.entries.size(), 1u);
    }
    ASSERT_NE(LookupFieldValue(cache, u"D", {}, 0), nullptr);
    EXPECT_EQ(LookupFieldValue(cache, u"C", {}, 0), nullptr);
  }
}

TEST(FieldValueCache, MergesLaterFetchesAndKeepsEmptyAnswers) {
  FieldValueCache cache;
  std::vector<ContentField> fields(2);
  fields[0].fetched = true;  // no value from the plug-in: empty, still valid
  StoreFieldValues(cache, u"A", {}, fields);
  ASSERT_NE(LookupFieldValue(cache, u"A", {}, 0), nullptr);
  EXPECT_EQ(*LookupFieldValue(cache, u"A", {}, 0), u"");
  // A null answer means not fetched yet, unlike the pointer to an empty text that field 0 gives.
  EXPECT_EQ(LookupFieldValue(cache, u"A", {}, 1), nullptr);

  // Field 0 is now marked unfetched, so the second store must leave its earlier empty answer alone
  // and add only field 1.
  fields[0].fetched = false;
  fields[1].value_text = u"later";
  fields[1].fetched = true;
  StoreFieldValues(cache, u"A", {}, fields);
  EXPECT_EQ(*LookupFieldValue(cache, u"A", {}, 0), u"");
  EXPECT_EQ(*LookupFieldValue(cache, u"A", {}, 1), u"later");
  EXPECT_EQ(cache.order.size(), 1u);
}

// A file replaced under the same name (moved over it, rewritten) has another
// size or time: its old values are never served, and the next store keeps only
// what was fetched for the new one.
TEST(FieldValueCache, ServesAValueOnlyForTheFileItWasFetchedFor) {
  // Each of the other two stamps differs from old_file in one member, so both members have to be
  // compared.
  const FileStamp old_file{100, 5}, resized{101, 5}, touched{100, 6};
  FieldValueCache cache;
  std::vector<ContentField> fields(2);
  for (ContentField& field : fields) {
    field.value_text = u"old";
    field.fetched = true;
  }
  StoreFieldValues(cache, u"A", old_file, fields);
  ASSERT_NE(LookupFieldValue(cache, u"A", old_file, 0), nullptr);
  EXPECT_EQ(LookupFieldValue(cache, u"A", resized, 0), nullptr);
  EXPECT_EQ(LookupFieldValue(cache, u"A", touched, 0), nullptr);

  fields[0].value_text = u"new";
  // The text "old" is still in this field; only the cleared flag keeps the store from taking it
  // over. With the stamp changed, the value stored earlier must go too, instead of being merged as
  // for an unchanged file.
  fields[1].fetched = false;
  StoreFieldValues(cache, u"A", touched, fields);
  ASSERT_NE(LookupFieldValue(cache, u"A", touched, 0), nullptr);
  EXPECT_EQ(*LookupFieldValue(cache, u"A", touched, 0), u"new");
  EXPECT_EQ(LookupFieldValue(cache, u"A", touched, 1), nullptr);
  EXPECT_EQ(LookupFieldValue(cache, u"A", old_file, 0), nullptr);
  EXPECT_EQ(cache.order.size(), 1u);
}

}  // namespace
}  // namespace siftkit
