#include "engine/editor_help.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/host_values.hpp"
#include "engine/variant.hpp"

namespace {

using namespace std::string_view_literals;
namespace api = engine::api;

constexpr std::string_view help_function = "editor_help_load_xml_from_utf8_chars_and_len";

// An engine of a given version in front of the host: it answers the version, may offer the
// editor's Help, and writes down every name it is asked for.
struct FakeEditor {
  api::GodotVersion version{};
  bool offers_help = true;
  std::vector<std::string> asked;
  std::vector<std::string> loaded;
};
FakeEditor* editor = nullptr;

void answer_version(api::GodotVersion* version) { *version = editor->version; }

void take_help(const char* data, api::Int size) {
  editor->loaded.emplace_back(data, static_cast<std::size_t>(size));
}

api::InterfaceFunction lookup(const char* name) {
  editor->asked.emplace_back(name);
  if (name == "get_godot_version"sv) {
    return reinterpret_cast<api::InterfaceFunction>(&answer_version);
  }
  if (name == help_function) {
    return editor->offers_help ? reinterpret_cast<api::InterfaceFunction>(&take_help) : nullptr;
  }
  return engine::host_get_proc_address(name);
}

char library_token;

class EditorHelp : public testing::Test {
 protected:
  void connect_to(api::GodotVersion version, bool offers_help = true) {
    fake.version = version;
    fake.offers_help = offers_help;
    editor = &fake;
    ASSERT_TRUE(engine::connect(&lookup, &library_token));
    fake.asked.clear();
  }
  void TearDown() override {
    engine::connect(&engine::host_get_proc_address, &library_token);
    editor = nullptr;
  }
  bool asked_for_help() const {
    return std::find(fake.asked.begin(), fake.asked.end(), help_function) != fake.asked.end();
  }

  FakeEditor fake;
};

// Bytes beyond ASCII, and more text after the reference than it holds: its length counts, not a
// terminator.
constexpr std::string_view buffer = "<class name=\"NetClient\">é</class>and more";
constexpr std::string_view reference = buffer.substr(0, buffer.find("and more"));

TEST_F(EditorHelp, EnginesBefore43AreNotAskedForTheHelp) {
  connect_to({4, 2, 3, "4.2.3"});
  EXPECT_FALSE(engine::load_editor_help(reference));
  EXPECT_FALSE(asked_for_help());
  EXPECT_TRUE(fake.loaded.empty());
}

TEST_F(EditorHelp, EnginesFrom43TakeTheWholeReference) {
  for (const api::GodotVersion version :
       {api::GodotVersion{4, 3, 0, "4.3"}, api::GodotVersion{4, 6, 3, "4.6.3"},
        api::GodotVersion{5, 0, 0, "5.0"}}) {
    connect_to(version);
    fake.loaded.clear();
    EXPECT_TRUE(engine::load_editor_help(reference)) << version.string;
    EXPECT_EQ(fake.loaded, std::vector<std::string>{std::string(reference)}) << version.string;
  }
}

TEST_F(EditorHelp, AnEngineWithoutTheFunctionTakesNothing) {
  connect_to({4, 4, 0, "4.4"}, false);
  EXPECT_FALSE(engine::load_editor_help(reference));
  EXPECT_TRUE(asked_for_help());
  EXPECT_TRUE(fake.loaded.empty());
}

}  // namespace
