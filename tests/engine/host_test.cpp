#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "engine/host.hpp"

namespace {

using engine::Array;
using engine::Dictionary;
using engine::Host;
using engine::ObjectId;
using engine::OutputLine;
using engine::Variant;

enum class Path { Variant, Typed };

std::string path_name(Path path) { return path == Path::Variant ? "variant call" : "typed call"; }

class ProbeHost : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loaded = Host::load(PROBE_CONFIG, false);
    ASSERT_TRUE(loaded) << loaded.error();
    host = std::move(*loaded);
    host->clear_output();
  }

  ObjectId make(std::string_view class_name = "Probe") {
    auto object = host->instantiate(class_name);
    EXPECT_TRUE(object) << object.error();
    return object.value_or(0);
  }

  std::expected<Variant, engine::CallError> call(Path path, ObjectId object,
                                                 std::string_view method,
                                                 std::vector<Variant> args = {}) {
    return path == Path::Variant ? host->call(object, method, args)
                                 : host->call_typed(object, method, args);
  }

  Variant answer(ObjectId object, std::string_view method) {
    auto result = host->call(object, method, {});
    EXPECT_TRUE(result) << method;
    return result.value_or(Variant());
  }

  std::vector<std::string> errors() const { return host->output_texts(OutputLine::Kind::Error); }
  std::vector<std::string> messages() const {
    return host->output_texts(OutputLine::Kind::Message);
  }

  std::unique_ptr<Host> host;
};

TEST_F(ProbeHost, InitialisesLevelsInOrderAndUnloadsInReverse) {
  host->unload();
  EXPECT_EQ(messages(), (std::vector<std::string>{"deinit 3", "deinit 2", "deinit 1", "deinit 0"}));
  EXPECT_FALSE(host->class_description("Probe"));
  EXPECT_TRUE(host->output_texts(OutputLine::Kind::Warning).empty());

  auto again = Host::load(PROBE_CONFIG, false);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->output_texts(OutputLine::Kind::Message),
            (std::vector<std::string>{"init 0", "init 1", "init 2", "init 3"}));
}

TEST_F(ProbeHost, RegistersClassesWithTheirFlagsAndCallbacks) {
  const auto probe = host->class_description("Probe");
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->base, "Node");
  EXPECT_TRUE(probe->instantiable);
  EXPECT_FALSE(probe->runs_in_editor);
  EXPECT_TRUE(host->class_description("ToolProbe")->runs_in_editor);
  EXPECT_EQ(host->class_names(), (std::vector<std::string>{"Probe", "ToolProbe", "AbstractProbe"}));
  EXPECT_FALSE(host->instantiate("AbstractProbe"));
  EXPECT_FALSE(host->instantiate("Nothing"));

  EXPECT_TRUE(host->implements("Probe", "_process"));
  EXPECT_TRUE(host->implements("Probe", "_exit_tree"));
  EXPECT_FALSE(host->implements("Probe", "_ready"));
  EXPECT_FALSE(host->implements("Probe", "_physics_process"));
}

TEST(HostLoad, RefusesABadConfigurationOrLibrary) {
  struct Case {
    bool probe_library;  // names the built probe library first
    const char* text;
    const char* problem;
  };
  const Case cases[] = {
      {false, "entry_symbol = probe_entry\nlowest_engine_version = 4.1\n", "no library"},
      {false, "library = x.so\nentry_symbol = e\nlowest_engine_version = 4.1\ncolour = blue\n",
       "line 4: unknown key colour"},
      {false, "library = x.so\nentry_symbol = e\nlowest_engine_version = four\n",
       "bad version four"},
      {false, "library = x.so\nentry_symbol\n", "line 2: expected key = value"},
      {false, "library = /nonexistent/x.so\nentry_symbol = e\nlowest_engine_version = 4.1\n",
       "cannot load the library"},
      {true, "entry_symbol = probe_entry\nlowest_engine_version = 9.0\n",
       "the extension needs engine 9.0.0 or later; this is 4.2.0"},
      {true, "entry_symbol = no_such_entry\nlowest_engine_version = 4.1\n",
       "the library has no entry symbol 'no_such_entry'"},
  };
  const auto library = std::filesystem::path(PROBE_CONFIG).parent_path() / "libprobe_ext.so";
  const auto path = std::filesystem::temp_directory_path() / "engine_host_test.extension";
  for (const Case& c : cases) {
    std::ofstream(path) << (c.probe_library ? "library = " + library.string() + "\n" : "")
                        << c.text;
    const auto loaded = Host::load(path, false);
    ASSERT_FALSE(loaded) << c.text;
    EXPECT_NE(loaded.error().find(c.problem), std::string::npos) << loaded.error();
  }
  std::filesystem::remove(path);
}

struct ConversionCase {
  const char* method;
  Variant argument;
  std::optional<Variant> result;  // absent when refused
  const char* problem = "";
};

std::vector<ConversionCase> conversion_cases() {
  Dictionary dict;
  dict.set("k", 1);
  Array dicts;
  dicts.push_back(dict);
  engine::TypedArray<Dictionary> typed_dicts;
  typed_dicts.push_back(dict);
  Array dicts_and_int = dicts;
  dicts_and_int.push_back(3);
  Array texts;
  texts.push_back("a");
  texts.push_back("b");
  Array wide_ints;
  wide_ints.push_back(1);
  wide_ints.push_back(std::int64_t{1} << 40);
  const engine::PackedVector2Array points{{1.0f, 2.0f}};
  return {
      {"echo_bool", true, true},
      {"echo_bool", 2, true},
      {"echo_bool", "yes", std::nullopt, "cannot convert String to bool"},
      {"echo_int32", 7, 7},
      {"echo_int32", 7.0, 7},
      {"echo_int32", true, 1},
      {"echo_int32", -2147483648LL, -2147483648LL},
      {"echo_int32", 2147483648LL, std::nullopt, "2147483648 is out of range for int32"},
      {"echo_int32", 1.5, std::nullopt, "1.5 is not a whole number"},
      {"echo_int32", Variant(), std::nullopt, "cannot convert Nil to int32"},
      {"echo_int", 5000000000LL, 5000000000LL},
      {"echo_int", 1e19, std::nullopt, "1e+19 is out of range for int"},
      {"echo_int", "5", std::nullopt, "cannot convert String to int"},
      {"echo_float32", 0.1, static_cast<double>(0.1f)},
      {"echo_float32", 3, 3.0},
      {"echo_float32", 1e300, std::nullopt, "1e+300 is out of range for float32"},
      {"echo_float", 2, 2.0},
      {"echo_float", true, std::nullopt, "cannot convert bool to float"},
      {"echo_string", "Zoë", "Zoë"},
      {"echo_string", 5, std::nullopt, "cannot convert int to String"},
      {"echo_vector2", engine::Vector2{1.5f, -2.0f}, engine::Vector2{1.5f, -2.0f}},
      {"echo_dictionary", dict, dict},
      {"echo_dictionary", Array(), std::nullopt, "cannot convert Array to Dictionary"},
      {"echo_array", typed_dicts, typed_dicts},
      {"echo_dictionaries", dicts, typed_dicts},
      {"echo_dictionaries", dicts_and_int, std::nullopt,
       "element 1 of Array[Dictionary]: cannot convert int to Dictionary"},
      {"echo_dictionaries", Array(engine::VariantType::Int), std::nullopt,
       "cannot convert Array[int] to Array[Dictionary]"},
      {"echo_strings", texts, engine::PackedStringArray{"a", "b"}},
      {"echo_points", points, points},
      {"echo_int32s", wide_ints, std::nullopt,
       "element 1 of PackedInt32Array: 1099511627776 is out of range for int32"},
      {"echo_int64s", engine::PackedInt64Array{-1}, engine::PackedInt64Array{-1}},
  };
}

TEST_F(ProbeHost, BothCallPathsConvertArgumentsOrRefuseThem) {
  const ObjectId probe = make();
  for (const Path path : {Path::Variant, Path::Typed}) {
    for (const ConversionCase& c : conversion_cases()) {
      SCOPED_TRACE(path_name(path) + " " + c.method + "(" + engine::to_text(c.argument) + ")");
      host->clear_output();
      const auto result = call(path, probe, c.method, {c.argument});
      if (c.result) {
        ASSERT_TRUE(result) << (errors().empty() ? "" : errors().back());
        EXPECT_EQ(*result, *c.result);
        EXPECT_TRUE(errors().empty());
        continue;
      }
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().kind, ENGINE_CALL_INVALID_ARGUMENT);
      EXPECT_EQ(result.error().argument, 0);
      ASSERT_EQ(errors().size(), 1u);
      const std::string where =
          path == Path::Variant
              ? "Probe." + std::string(c.method) + ": refused: argument 1 (v): "
              : "Invalid typed call to Probe." + std::string(c.method) + ": argument 1 (v): ";
      EXPECT_EQ(errors()[0], where + c.problem);
    }
  }
}

TEST_F(ProbeHost, WrongArgumentCountIsRefusedBeforeTheBody) {
  const ObjectId probe = make();
  for (const Path path : {Path::Variant, Path::Typed}) {
    SCOPED_TRACE(path_name(path));
    host->clear_output();
    const auto too_few = call(path, probe, "add", {1});
    ASSERT_FALSE(too_few);
    EXPECT_EQ(too_few.error().kind, ENGINE_CALL_TOO_FEW_ARGUMENTS);
    EXPECT_EQ(too_few.error().expected, 2);
    const auto too_many = call(path, probe, "bump", {1});
    ASSERT_FALSE(too_many);
    EXPECT_EQ(too_many.error().kind, ENGINE_CALL_TOO_MANY_ARGUMENTS);
    EXPECT_EQ(too_many.error().expected, 0);
    EXPECT_EQ(answer(probe, "bumps"), Variant(0));
    ASSERT_EQ(errors().size(), 2u);
    if (path == Path::Variant) {
      EXPECT_EQ(errors()[0], "Probe.add: refused: expected 2 arguments, got 1");
      EXPECT_EQ(errors()[1], "Probe.bump: refused: expected 0 arguments, got 1");
    }
  }
}

TEST_F(ProbeHost, RefusalsPrintNothingWhileErrorPrintingIsOff) {
  const ObjectId probe = make();
  host->set_error_printing(false);
  EXPECT_FALSE(host->call(probe, "add", std::vector<Variant>{1}));
  EXPECT_FALSE(host->call(probe, "echo_int32", std::vector<Variant>{"x"}));
  EXPECT_FALSE(host->call(probe, "fail", std::vector<Variant>{"quiet"}));
  EXPECT_TRUE(errors().empty());
}

TEST_F(ProbeHost, FaultInABodyFailsTheCallAndTheNodeStaysUsable) {
  const ObjectId probe = make();
  for (const Path path : {Path::Variant, Path::Typed}) {
    SCOPED_TRACE(path_name(path));
    host->clear_output();
    const auto failed = call(path, probe, "fail", {"boom"});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, ENGINE_CALL_FAULT);
    const auto odd = call(path, probe, "fail_oddly");
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error().kind, ENGINE_CALL_FAULT);
    EXPECT_EQ(errors(), (std::vector<std::string>{"Probe.fail: fault: boom",
                                                  "Probe.fail_oddly: fault: unknown exception"}));
    EXPECT_TRUE(call(path, probe, "bump"));
  }
  EXPECT_EQ(answer(probe, "bumps"), Variant(4));
}

TEST_F(ProbeHost, FaultInACallbackIsCaught) {
  const ObjectId probe = make();
  host->add_to_tree(probe);
  host->call(probe, "arm_process_fault", {});
  host->frame(0.5);
  EXPECT_EQ(errors(), (std::vector<std::string>{"Probe._process: fault: process fault"}));
  host->frame(0.5);
  EXPECT_EQ(answer(probe, "frames"), Variant(1));
}

TEST_F(ProbeHost, FramesReachOnlyNodesInTheTree) {
  const ObjectId probe = make();
  host->frame(0.1);
  EXPECT_EQ(answer(probe, "frames"), Variant(0));
  ASSERT_TRUE(host->add_to_tree(probe));
  EXPECT_FALSE(host->add_to_tree(probe));
  host->frame(0.25);
  EXPECT_EQ(answer(probe, "frames"), Variant(1));
  EXPECT_EQ(answer(probe, "last_delta"), Variant(0.25));
  ASSERT_TRUE(host->remove_from_tree(probe));
  EXPECT_EQ(answer(probe, "exits"), Variant(1));
  host->frame(0.1);
  EXPECT_EQ(answer(probe, "frames"), Variant(1));
}

TEST_F(ProbeHost, EditorModeRunsOnlyClassesMadeForTheEditor) {
  const ObjectId probe = make();
  const ObjectId tool = make("ToolProbe");
  host->add_to_tree(probe);
  host->add_to_tree(tool);
  host->set_editor_mode(true);
  host->frame(0.1);
  EXPECT_EQ(answer(probe, "frames"), Variant(0));
  EXPECT_EQ(answer(tool, "frames"), Variant(1));
  host->set_editor_mode(false);
  host->frame(0.1);
  EXPECT_EQ(answer(probe, "frames"), Variant(1));
  EXPECT_EQ(answer(tool, "frames"), Variant(2));
}

TEST_F(ProbeHost, FreeingANodeInTheTreeLeavesTheTreeFirst) {
  const ObjectId inside = make();
  host->add_to_tree(inside);
  host->clear_output();
  ASSERT_TRUE(host->free(inside));
  EXPECT_EQ(messages(), (std::vector<std::string>{"Probe exit_tree", "Probe freed"}));
  EXPECT_FALSE(host->exists(inside));

  const ObjectId outside = make();
  host->clear_output();
  ASSERT_TRUE(host->free(outside));
  EXPECT_EQ(messages(), (std::vector<std::string>{"Probe freed"}));
  EXPECT_FALSE(host->free(outside));
}

TEST_F(ProbeHost, CallsToUnknownMethodsAndFreedObjectsAreRefused) {
  const ObjectId probe = make();
  const auto unknown = host->call(probe, "nope", {});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind, ENGINE_CALL_INVALID_METHOD);
  EXPECT_EQ(errors().back(), "Invalid call: Probe has no method 'nope'");
  host->free(probe);
  const auto gone = host->call_typed(probe, "bumps", {});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().kind, ENGINE_CALL_INSTANCE_IS_NULL);
}

TEST_F(ProbeHost, UnloadFreesRemainingNodes) {
  const ObjectId probe = make();
  host->add_to_tree(probe);
  host->clear_output();
  host->unload();
  EXPECT_EQ(messages(), (std::vector<std::string>{"Probe exit_tree", "Probe freed", "deinit 3",
                                                  "deinit 2", "deinit 1", "deinit 0"}));
  EXPECT_FALSE(host->exists(probe));
}

TEST_F(ProbeHost, ReloadGivesLivingNodesFreshInstances) {
  const ObjectId probe = make();
  host->add_to_tree(probe);
  host->call(probe, "bump", {});
  ASSERT_TRUE(host->reload());
  EXPECT_TRUE(host->in_tree(probe));
  EXPECT_EQ(answer(probe, "bumps"), Variant(0));
  host->frame(0.1);
  EXPECT_EQ(answer(probe, "frames"), Variant(1));
  EXPECT_TRUE(errors().empty());
}

TEST_F(ProbeHost, ListsMethodsAsRegistered) {
  const auto methods = host->methods("Probe");
  ASSERT_TRUE(methods);
  ASSERT_GE(methods->size(), 17u);
  EXPECT_EQ(engine::describe((*methods)[0]), "add(a: int, b: int) -> int const");
  EXPECT_EQ(engine::describe((*methods)[2]), "echo_int32(v: int32) -> int32 const");
  EXPECT_EQ(engine::describe((*methods)[15]), "bump() -> nothing");
  EXPECT_FALSE(host->methods("Nothing"));
}

}  // namespace
