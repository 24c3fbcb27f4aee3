/*
 * Puts a fake engine between the library and the host to see when the class reference is handed to
 * the editor. connect() is given lookup(), which records each name asked for and passes all but
 * the Help function on to the host. load_editor_help() then has to choose by engine version
 * whether to ask at all, and to report whether the text was taken.
 */
#include "engine/editor_help.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/host_values.hpp"
#include "engine/variant.hpp"

namespace {

using namespace std::string_view_literals;
namespace api = engine::api;

constexpr std::string_view help_function = "editor_help_load_xml_from_utf8_chars_and_len";

// An engine in front of the host: it may offer the editor's Help, and writes down every name it
// is asked for.
struct FakeEditor {
  bool offers_help = true;
  std::vector<std::string> asked;
  std::vector<std::string> loaded;
};
// The engine's callbacks are plain function pointers and can't carry a fixture, so they reach it
// through this. It must be set before lookup() or take_help() runs.
FakeEditor* editor = nullptr;

void take_help(const char* data, api::Int size) {
  editor->loaded.emplace_back(data, static_cast<std::size_t>(size));
}

api::InterfaceFunction lookup(const char* name) {
  editor->asked.emplace_back(name);
  if (name == help_function) {
    return editor->offers_help ? reinterpret_cast<api::InterfaceFunction>(&take_help) : nullptr;
  }
  return engine::host_get_proc_address(name);
}

char library_token;

class EditorHelp : public testing::Test {
 protected:
  void connect_to(bool offers_help = true) {
    fake.offers_help = offers_help;
    editor = &fake;
    ASSERT_TRUE(engine::connect(&lookup, &library_token));
    // Connecting may look up names of its own, so the list is emptied to leave what the test
    // causes.
    fake.asked.clear();
  }
  void TearDown() override {
    // Reconnects to the host before the pointer is cleared, because lookup() would otherwise be
    // left in place with a null editor.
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
// Ends in the middle of the buffer with no terminator, so code that ignores the length would read
// on into "and more".
constexpr std::string_view reference = buffer.substr(0, buffer.find("and more"));

TEST_F(EditorHelp, EnginesBefore43AreNotAskedForTheHelp) {
  connect_to();
  EXPECT_FALSE(engine::load_editor_help(reference, 4, 2));
  EXPECT_FALSE(asked_for_help());
  EXPECT_TRUE(fake.loaded.empty());
}

TEST_F(EditorHelp, EnginesFrom43TakeTheWholeReference) {
  // 5.0 has a lower minor number than 4.3, so the major version must be compared first.
  for (const auto& [major, minor] : {std::pair{4, 3}, std::pair{4, 6}, std::pair{5, 0}}) {
    connect_to();
    fake.loaded.clear();
    EXPECT_TRUE(engine::load_editor_help(reference, major, minor)) << major << "." << minor;
    EXPECT_EQ(fake.loaded, std::vector<std::string>{std::string(reference)})
        << major << "." << minor;
  }
}

TEST_F(EditorHelp, AnEngineWithoutTheFunctionTakesNothing) {
  connect_to(false);
  EXPECT_FALSE(engine::load_editor_help(reference, 4, 4));
  // Shows that the refusal came from the null answer and not from the version check.
  EXPECT_TRUE(asked_for_help());
  EXPECT_TRUE(fake.loaded.empty());
}

}  // namespace
