/*
 * Builds the client states and sheets that the view tests start from, and reads values back out of
 * the engine's variants. The reading helpers record a test failure and return an empty value on a
 * missing key, wrong type or bad index, so the test runs on and reports its other checks too.
 */
#include "view_fixture.hpp"

#include <gtest/gtest.h>

#include "shared/zones.hpp"

namespace views_test {

client_ext::NetClientState town_state() {
  // Loaded on the first call only and kept for the life of the process, so tests can ask for many
  // states cheaply.
  static const std::vector<shared::Map> zones = shared::zones::load_all();
  client_ext::NetClientState state;
  state.zones = zones;
  return state;
}

shared::CharacterSheet sheet(std::uint8_t level, shared::Class cls) {
  auto s = shared::CharacterSheet::make_default();
  s.level = level;
  s.cls = cls;
  return s;
}

void set_window(client_ext::NetClientState& state, shared::Snapshot older, shared::Snapshot newer,
                float t) {
  // The ticks are read before the snapshots are moved away. Ticks 100 and 104 with t = 0.5 put the
  // render clock at 102.
  const auto from = static_cast<float>(older.tick);
  const auto span = static_cast<float>(newer.tick - older.tick);
  state.snapshots = {std::move(older), std::move(newer)};
  state.render_tick = from + span * t;
}

std::vector<std::string> key_types(const Dictionary& d) {
  std::vector<std::string> out;
  for (const auto& entry : d) {
    const auto key = entry.key.as<engine::String>();
    out.push_back((key ? key->utf8() : engine::to_text(entry.key)) + ": " +
                  std::string(engine::type_name(entry.value.type())));
  }
  return out;
}

Variant at(const Dictionary& d, const Variant& key) {
  const Variant* value = d.find(key);
  EXPECT_NE(value, nullptr) << "no key " << engine::to_text(key) << " in " << engine::to_text(d);
  return value ? *value : Variant();
}

Dictionary dict(const Variant& v) {
  auto d = v.as<Dictionary>();
  EXPECT_TRUE(d.has_value()) << engine::to_text(v) << " is not a Dictionary";
  return d ? std::move(*d) : Dictionary();
}

Array array(const Variant& v) {
  auto a = v.as<Array>();
  EXPECT_TRUE(a.has_value()) << engine::to_text(v) << " is not an Array";
  return a ? std::move(*a) : Array();
}

Dictionary dict_at(const Array& a, std::size_t i) {
  EXPECT_LT(i, a.size());
  return i < a.size() ? dict(a[i]) : Dictionary();
}

std::string text(const Variant& v) {
  const auto s = v.as<engine::String>();
  EXPECT_TRUE(s.has_value()) << engine::to_text(v) << " is not a String";
  return s ? s->utf8() : std::string();
}

}  // namespace views_test
