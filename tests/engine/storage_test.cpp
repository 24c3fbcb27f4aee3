// The host's storage as a library sees it through the interface functions: the engine's sharing
// rules, its comparisons, its text handling and its reactions to misuse.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/host_values.hpp"
#include "engine/interface.hpp"
#include "engine/variant.hpp"

namespace {

namespace api = engine::api;
using engine::Array;
using engine::Dictionary;
using engine::PackedInt32Array;
using engine::PackedStringArray;
using engine::String;
using engine::StringName;
using engine::TypedArray;
using engine::Variant;

// The cast is unchecked, so Function must be the interface type that belongs to name. A missing
// function records a failure and still returns null, so lookups expected to fail call the host
// directly.
template <class Function>
Function fetch(const char* name) {
  auto function = reinterpret_cast<Function>(engine::host_get_proc_address(name));
  EXPECT_NE(function, nullptr) << name;
  return function;
}

// The hash is a separate argument, so a test can ask for a known method with a wrong hash. Returns
// null when the host finds no match.
api::PtrBuiltInMethod builtin(const api::BuiltinMethod& method, api::Int hash) {
  const StringName name(method.name);
  return fetch<api::VariantGetPtrBuiltinMethod>("variant_get_ptr_builtin_method")(
      method.type, name.native(), hash);
}

TEST(HostStorage, LookupAnswersOnlyTheInterfaceItImplements) {
  EXPECT_EQ(engine::host_get_proc_address("variant_get_ptr_utility_function"), nullptr);
  EXPECT_EQ(engine::host_get_proc_address("print_error_with_message"), nullptr);
  EXPECT_EQ(engine::host_get_proc_address(""), nullptr);
  const auto from = fetch<api::GetVariantFromTypeConstructor>("get_variant_from_type_constructor");
  const auto make = fetch<api::VariantGetPtrConstructor>("variant_get_ptr_constructor");
  const auto destroy = fetch<api::VariantGetPtrDestructor>("variant_get_ptr_destructor");
  EXPECT_EQ(from(static_cast<api::Type>(20)), nullptr);  // Color: the host stores no colours
  // The number picks one of the type's constructors. Dictionary has one at 1 but none at 2, and an
  // unknown number gives null.
  EXPECT_NE(make(api::Type::Dictionary, 1), nullptr);
  EXPECT_EQ(make(api::Type::Dictionary, 2), nullptr);
  EXPECT_NE(destroy(api::Type::PackedVector2Array), nullptr);
  EXPECT_EQ(destroy(api::Type::Vector2), nullptr);  // plain bytes, as in the engine
}

// Type, name and hash must all match: a hash one too high or an unknown name such as "sort" finds
// nothing.
TEST(HostStorage, BuiltinMethodsNeedTheEnginesHash) {
  EXPECT_NE(builtin(api::dictionary_keys_method, api::dictionary_keys_method.hash), nullptr);
  EXPECT_EQ(builtin(api::dictionary_keys_method, api::dictionary_keys_method.hash + 1), nullptr);
  EXPECT_EQ(builtin({api::Type::Dictionary, "sort", 0}, 0), nullptr);
  EXPECT_NE(builtin({api::Type::PackedInt64Array, "resize", api::packed_array_resize_hash},
                    api::packed_array_resize_hash),
            nullptr);
}

TEST(HostStorage, DictionariesAndArraysAreSharedPackedArraysAreCopiedOnWrite) {
  Dictionary original;
  Dictionary copy = original;
  copy.set("k", 1);
  // The entry was set through copy only, and the original sees it.
  EXPECT_EQ(original.size(), 1u);
  Array list;
  Array list_copy = list;
  list_copy.push_back(2);
  EXPECT_EQ(list.size(), 1u);

  PackedInt32Array packed{1, 2};
  PackedInt32Array packed_copy = packed;
  // Writes through a raw pointer instead of a method of the wrapper. The copy must get its own
  // storage before the pointer is handed out, or the 9 would appear in packed as well.
  const auto index = fetch<api::PackedInt32ArrayOperatorIndex>("packed_int32_array_operator_index");
  *index(packed_copy.native(), 0) = 9;
  packed_copy.push_back(3);
  EXPECT_EQ(packed, (PackedInt32Array{1, 2}));
  EXPECT_EQ(packed_copy, (PackedInt32Array{9, 2, 3}));
  // A Variant holding a packed array is a copy too.
  Variant held(packed);
  packed.push_back(4);
  EXPECT_EQ(held.as<PackedInt32Array>()->size(), 2u);
}

TEST(HostStorage, DictionaryValuesStayPutWhileKeysAreAddedAndRemoved) {
  Dictionary d;
  const auto index = fetch<api::DictionaryOperatorIndex>("dictionary_operator_index");
  const Variant first("first");
  // Looking up a missing key inserts it, and the pointer leads to the new entry's value. It is
  // kept across all the changes below, so the dictionary may not move its values while it grows or
  // shrinks.
  Variant* value = static_cast<Variant*>(index(d.native(), first.native()));
  *value = Variant(1);
  for (int i = 0; i < 100; ++i) d.set(i, i * 10);
  *value = Variant(2);
  for (int i = 0; i < 100; i += 2) EXPECT_TRUE(d.erase(i));
  // One first key plus 100 numbers, less the 50 even ones, leaves 51. Order of insertion survives
  // the removals: "first" is at 0, key 1 at 1 and key 99 at 50.
  ASSERT_EQ(d.size(), 51u);
  EXPECT_EQ(*d.find("first"), Variant(2));
  EXPECT_EQ(*d.find(99), Variant(990));
  EXPECT_EQ(d.find(98), nullptr);
  EXPECT_EQ(d.keys()[1], Variant(1));
  EXPECT_EQ(d.keys()[50], Variant(99));
}

// Valid indexes run from 0 to size - 1. Both the size itself and -1 must give null without
// stopping the process.
TEST(HostStorage, IndexOutOfRangeIsNull) {
  Array list;
  list.push_back(1);
  const PackedStringArray texts{"a"};
  EXPECT_NE(fetch<api::ArrayOperatorIndex>("array_operator_index")(list.native(), 0), nullptr);
  EXPECT_EQ(fetch<api::ArrayOperatorIndex>("array_operator_index")(list.native(), 1), nullptr);
  EXPECT_EQ(fetch<api::ArrayOperatorIndexConst>("array_operator_index_const")(list.native(), -1),
            nullptr);
  EXPECT_EQ(fetch<api::PackedStringArrayOperatorIndexConst>(
                "packed_string_array_operator_index_const")(texts.native(), 1),
            nullptr);
}

TEST(HostStorage, NamesAreInternedAndReleasedWithTheirLastUser) {
  const auto before = engine::host_value_counts().names;
  {
    const StringName a("host_storage_name");
    // Joined at run time, so equality with a cannot come from sharing one string literal.
    const StringName b(std::string("host_storage_") + "name");
    const StringName other("host_storage_other");
    // Equal names hold the same handle, so comparing the raw bytes is enough and the text is never
    // read.
    EXPECT_EQ(std::memcmp(a.native(), b.native(), api::string_name_size), 0);
    EXPECT_NE(std::memcmp(a.native(), other.native(), api::string_name_size), 0);
    // Three names but two distinct texts, so the count rises by 2. It is compared with an earlier
    // count because other names may be alive already.
    EXPECT_EQ(engine::host_value_counts().names, before + 2);
  }
  EXPECT_EQ(engine::host_value_counts().names, before);
}

TEST(HostStorage, StringNameKeysAreStringKeys) {
  Dictionary d;
  const auto index = fetch<api::DictionaryOperatorIndex>("dictionary_operator_index");
  const auto from = fetch<api::GetVariantFromTypeConstructor>("get_variant_from_type_constructor");
  StringName name("key");
  Variant key;
  // The interface function constructs into raw memory, so the existing value is ended first.
  // Afterwards key is a live object again and its own destructor releases it.
  key.~Variant();
  from(api::Type::StringName)(key.native(), name.native());
  Variant::from_native(index(d.native(), key.native())) = Variant(1);
  EXPECT_EQ(d.size(), 1u);
  ASSERT_TRUE(d.has("key"));
  // The key was given as a StringName but is stored as a String, which is why plain text finds it
  // above.
  EXPECT_EQ(d.keys()[0].type(), engine::VariantType::String);
}

TEST(HostStorage, MissingKeyInsertsNilThroughTheIndexAndStopsTheProcessThroughTheConstIndex) {
  Dictionary d;
  const Variant key("absent");
  const auto index = fetch<api::DictionaryOperatorIndex>("dictionary_operator_index");
  EXPECT_TRUE(Variant::from_native(index(d.native(), key.native())).is_nil());
  EXPECT_EQ(d.size(), 1u);
  const auto index_const =
      fetch<api::DictionaryOperatorIndexConst>("dictionary_operator_index_const");
  // A second dictionary is needed because the lookup above has already inserted the key into d.
  // The fatal lookup runs in a child process, so the test itself goes on.
  Dictionary empty;
  EXPECT_DEATH(index_const(empty.native(), key.native()), "has no key \"absent\"");
}

TEST(HostStorage, EqualityFollowsTheEngine) {
  Array ints, floats, nested_ints, nested_floats;
  ints.push_back(1);
  floats.push_back(1.0);
  nested_ints.push_back(ints);
  nested_floats.push_back(floats);
  TypedArray<Dictionary> typed;
  Dictionary ab, ba, a_float;
  ab.set("a", 1);
  ab.set("b", 2);
  ba.set("b", 2);
  ba.set("a", 1);
  a_float.set("a", 1.0);
  Dictionary a_int;
  a_int.set("a", 1);
  struct Case {
    Variant a, b;
    // valid tells whether the two types can be compared at all; equal counts only when it is true.
    bool valid, equal;
  };
  // Numbers compare by value on their own, so 1 equals 1.0, but inside containers the types must
  // match too, so [1] differs from [1.0]. Nil against 0 is a valid comparison that gives false,
  // while text against a number is not valid. An empty typed array equals an empty plain one.
  const Case cases[] = {
      {1, 1.0, true, true},
      {1.5, 1, true, false},
      {Variant(), 0, true, false},
      {Variant(), Variant(), true, true},
      {"a", 1, false, false},
      {true, 1, false, false},
      {ints, floats, true, false},  // elements keep their types
      {nested_ints, nested_floats, true, false},
      {ab, ba, true, true},  // keys in any order
      {a_int, a_float, true, false},
      {typed, Array(), true, true},
      {PackedInt32Array{1}, PackedInt32Array{1}, true, true},
      {PackedInt32Array{1}, engine::PackedInt64Array{1}, false, false},
      {ints, PackedInt32Array{1}, false, false},
  };
  const auto evaluate = fetch<api::VariantEvaluate>("variant_evaluate");
  for (const Case& c : cases) {
    SCOPED_TRACE(engine::to_text(c.a) + " == " + engine::to_text(c.b));
    for (const api::Operator op : {api::Operator::Equal, api::Operator::NotEqual}) {
      Variant result;
      // evaluate constructs its result in place, so the value there is ended first.
      result.~Variant();
      api::Bool valid = 2;
      evaluate(op, c.a.native(), c.b.native(), result.native(), &valid);
      EXPECT_EQ(valid, c.valid ? 1 : 0);
      if (c.valid) {
        // NotEqual must give the reverse: for 1.5 and 1, Equal gives false and NotEqual gives
        // true.
        EXPECT_EQ(result, Variant((op == api::Operator::Equal) == c.equal));
      } else {
        EXPECT_TRUE(result.is_nil());
      }
    }
  }
  // Checked outside the table because a Variant holding a StringName is made here through the
  // interface. Text and name with the same characters are equal.
  const Variant text("a");
  const StringName name("a");
  Variant name_variant;
  name_variant.~Variant();
  fetch<api::GetVariantFromTypeConstructor>("get_variant_from_type_constructor")(
      api::Type::StringName)(name_variant.native(), const_cast<void*>(name.native()));
  Variant result;
  result.~Variant();
  api::Bool valid = 0;
  evaluate(api::Operator::Equal, text.native(), name_variant.native(), result.native(), &valid);
  EXPECT_EQ(result, Variant(true));
}

TEST(HostStorage, TextIsUtf8InWithInvalidSequencesReplaced) {
  const auto make = fetch<api::StringNewWithUtf8CharsAndLen>("string_new_with_utf8_chars_and_len");
  struct Case {
    std::string bytes;
    std::string text;
  };
  // Each broken sequence becomes a single replacement character, even when it spans two or three
  // bytes. The last case passes its length of 5 explicitly, so the bytes after the NUL do reach
  // the function and must be ignored.
  const Case cases[] = {
      {"Zo\xc3\xab", "Zoë"},
      {"a\xffz", "a\xef\xbf\xbdz"},      // a stray byte
      {"\xe2\x82", "\xef\xbf\xbd"},      // cut off
      {"\xc0\xaf", "\xef\xbf\xbd"},      // overlong
      {"\xed\xa0\x80", "\xef\xbf\xbd"},  // a surrogate
      {std::string("ab\0cd", 5), "ab"},  // the engine stops at NUL
  };
  for (const Case& c : cases) {
    String text;
    text.~String();
    make(text.native(), c.bytes.data(), static_cast<api::Int>(c.bytes.size()));
    EXPECT_EQ(text.utf8(), c.text);
  }
  const String zoe("Zoë");
  const auto to_utf8 = fetch<api::StringToUtf8Chars>("string_to_utf8_chars");
  // Without a buffer the call only measures: Z and o take one byte each and ë takes two, giving 4.
  EXPECT_EQ(to_utf8(zoe.native(), nullptr, 0), 4);
  char buffer[8] = "xxxxxxx";
  // The limit of 3 cuts ë in half, yet the result is still the full length of 4. The x bytes that
  // remain show that nothing is written past the limit, not even a terminator.
  EXPECT_EQ(to_utf8(zoe.native(), buffer, 3), 4);
  EXPECT_EQ(std::string(buffer), "Zo\xc3xxxx");
}

TEST(HostStorage, DroppedValuesLeaveNoStorageBehind) {
  const auto before = engine::host_value_counts();
  {
    Dictionary outer;
    for (int i = 0; i < 20; ++i) {
      Dictionary inner;
      inner.set("name", "npc " + std::to_string(i));
      inner.set("points", engine::PackedVector2Array{{1.0f, 2.0f}});
      TypedArray<Dictionary> list;
      list.push_back(inner);
      // Added after inner went into list. Both share one dictionary, so the new entry must be
      // released along with the list.
      inner.set("self_free_list", PackedStringArray{"a", "b"});
      outer.set(i, list);
    }
    // These three hold further references to the same storage, so it may go only when the last of
    // them ends.
    const Dictionary shared = outer;
    Variant held(outer);
    Array keys = outer.keys();
    // Shows that the counters do move while values live; otherwise the equality after the block
    // would prove nothing.
    EXPECT_GT(engine::host_value_counts().dictionaries, before.dictionaries);
  }
  EXPECT_EQ(engine::host_value_counts(), before);
}

}  // namespace
