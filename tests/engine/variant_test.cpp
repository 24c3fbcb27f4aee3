/*
 * Checks the engine's value types from outside: strings, insertion-ordered dictionaries, arrays
 * with a fixed element type, and the Variant that wraps them. Values go in through set and
 * push_back and are read back through find, entries, operator== or to_text. Type is part of
 * identity throughout, so an int and a float of equal value differ both as keys and as values.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/variant.hpp"

namespace {

using engine::Array;
using engine::Dictionary;
using engine::PackedInt32Array;
using engine::PackedStringArray;
using engine::TypedArray;
using engine::Variant;
using engine::VariantType;
using engine::Vector2;

// The engine's UTF-8 readers stop at a NUL; a text holding NULs still crosses whole, as values
// and inside containers.
TEST(String, KeepsNulCharactersWhole) {
  // The lengths are spelled out because a string_view built from a plain literal ends at its first
  // NUL: "abc\0def" would shrink to "abc".
  for (const std::string_view text :
       {std::string_view("abc\0def", 7), std::string_view("\0", 1), std::string_view("\0\0x\0", 4),
        std::string_view("Hostile\0Target \xc3\xa9", 17)}) {
    const engine::String made(text);
    EXPECT_EQ(made.utf8(), text);
    EXPECT_EQ(Variant(std::string(text)).as<engine::String>()->utf8(), text);
    PackedStringArray list{made};
    EXPECT_EQ(list[0].utf8(), text);
  }
  EXPECT_FALSE(engine::String(std::string_view("\0", 1)) == engine::String(""));
}

TEST(Dictionary, KeepsInsertionOrderAndReplacesInPlace) {
  Dictionary d;
  d.set("b", 1);
  d.set(2, "two");
  d.set("a", true);
  d.set("b", 10);
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d.entries()[0].key, Variant("b"));
  EXPECT_EQ(d.entries()[0].value, Variant(10));
  EXPECT_EQ(d.entries()[1].key, Variant(2));
  EXPECT_EQ(d.entries()[2].key, Variant("a"));
  EXPECT_TRUE(d.erase(2));
  EXPECT_FALSE(d.erase(2));
  // Erasing closes the gap without reordering, and "b" still leads although its value was replaced
  // last.
  EXPECT_EQ(engine::to_text(d), R"({"b": 10, "a": true})");
}

TEST(Dictionary, KeysOfDifferentTypesAreDifferentKeys) {
  Dictionary d;
  d.set(1, "int");
  d.set(1.0, "float");
  d.set("1", "text");
  d.set(true, "bool");
  EXPECT_EQ(d.size(), 4u);
  ASSERT_NE(d.find(1.0), nullptr);
  EXPECT_EQ(*d.find(1.0), Variant("float"));
  EXPECT_EQ(d.find(2), nullptr);
}

TEST(Variant, EqualityNeedsTheSameTypeButNotTheSameOrder) {
  EXPECT_NE(Variant(1), Variant(1.0));
  EXPECT_NE(Variant(PackedInt32Array{1}), Variant(engine::PackedInt64Array{1}));
  // Both arrays are empty, so the element type alone makes them differ.
  EXPECT_NE(Array(), TypedArray<Dictionary>());
  Dictionary ab, ba, a_float;
  ab.set("a", 1);
  ab.set("b", 2);
  ba.set("b", 2);
  ba.set("a", 1);
  a_float.set("a", 1.0);
  a_float.set("b", 2);
  EXPECT_EQ(ab, ba);
  EXPECT_EQ(Variant(ab), Variant(ba));
  EXPECT_NE(ab, a_float);
}

TEST(Variant, TypedArrayRefusesOtherElements) {
  TypedArray<Dictionary> typed;
  typed.push_back(Dictionary());
  // The base reference hides the element type from the compiler, so the refusal of 5 has to happen
  // at run time.
  Array& plain = typed;
  EXPECT_THROW(plain.push_back(5), std::invalid_argument);
  EXPECT_EQ(typed.size(), 1u);
  EXPECT_EQ(typed.element_type(), VariantType::Dictionary);
}

TEST(Variant, TextIsAReadableLiteral) {
  Dictionary inner;
  inner.set("pos", Vector2{1.5f, -2.0f});
  inner.set("hp", 100);
  Array list;
  list.push_back(Variant());
  list.push_back(64.0);
  list.push_back(0.1);
  list.push_back(inner);
  TypedArray<Dictionary> typed;
  typed.push_back(Dictionary());
  Dictionary outer;
  outer.set("list", list);
  outer.set(7, PackedStringArray{"a\"b\n"});
  outer.set("typed", typed);
  // A whole float keeps its ".0", so 64.0 can't be mistaken for the int 64.
  EXPECT_EQ(engine::to_text(outer),
            R"({"list": [null, 64.0, 0.1, {"pos": Vector2(1.5, -2.0), "hp": 100}], )"
            R"(7: PackedStringArray(["a\"b\n"]), "typed": Array[Dictionary]([{}])})");
}

}  // namespace
