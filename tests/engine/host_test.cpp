/*
 * Runs a host inside the test process against a real shared library, the probe extension, and
 * checks what the host returns, refuses and prints. The ProbeHost fixture loads the library afresh
 * for each of its tests, creates objects by id and reads their counters back through ordinary
 * method calls. Many tests repeat the same steps over two call paths, one passing Variants and one
 * passing typed arguments, since both must give the same outcome. Output is captured by the host,
 * so a test clears it before a step whose printed lines it compares. A library can be held by one
 * host at a time, so the HostLoad tests work without the fixture.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "engine/host.hpp"
#include "engine/host_values.hpp"

namespace {

namespace api = engine::api;
using engine::Array;
using engine::CallError;
using engine::Dictionary;
using engine::Host;
using engine::ObjectId;
using engine::OutputLine;
using engine::Variant;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;

// Selects which of the host's two call functions a test uses. Looping over both values holds them
// to one set of expectations.
enum class Path { Variant, Typed };

std::string path_name(Path path) { return path == Path::Variant ? "variant call" : "typed call"; }

class ProbeHost : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so tests may use host without a null
  // check. Loading prints the init lines and the refusal of Orphan; clearing them lets a test
  // compare the whole of its own output.
  void SetUp() override {
    auto loaded = Host::load(PROBE_CONFIG, false);
    ASSERT_TRUE(loaded) << loaded.error();
    host = std::move(*loaded);
    host->clear_output();
  }

  // On failure this records the error and returns 0 instead of stopping the test, because ASSERT
  // cannot be used in a function that returns a value. Creating a Probe prints "Probe created", so
  // tests that compare exact warnings clear the output after calling it.
  ObjectId make(std::string_view class_name = "Probe") {
    auto object = host->instantiate(class_name);
    EXPECT_TRUE(object) << object.error();
    return object.value_or(0);
  }

  // Forwards to the chosen path and hands back its result unchecked, so it serves both for calls
  // that must succeed and for calls that must be refused.
  std::expected<Variant, CallError> call(Path path, ObjectId object, std::string_view method,
                                         std::vector<Variant> args = {}) {
    return path == Path::Variant ? host->call(object, method, args)
                                 : host->call_typed(object, method, args);
  }

  // Reads a value through the Variant path with no arguments. A refused call records a failure and
  // gives a default Variant, which then also fails the caller's comparison with a number.
  Variant answer(ObjectId object, std::string_view method) {
    auto result = host->call(object, method, {});
    EXPECT_TRUE(result) << method;
    return result.value_or(Variant());
  }

  std::vector<std::string> errors() const { return host->output_texts(OutputLine::Kind::Error); }
  std::vector<std::string> warnings() const {
    return host->output_texts(OutputLine::Kind::Warning);
  }

  // Destroyed with the fixture after each test, which releases the library so that the next test
  // can load it.
  std::unique_ptr<Host> host;
};

TEST_F(ProbeHost, InitialisesEveryLevelInOrderAndUnloadsInReverse) {
  // The library names Scene as its minimum level, yet the host still runs all four levels.
  EXPECT_EQ(host->initialized_levels().size(), 4u);
  host->unload();
  // No Probe was created, so the deinit lines are the whole output since SetUp cleared it.
  EXPECT_EQ(warnings(), (std::vector<std::string>{"deinit 3", "deinit 2", "deinit 1", "deinit 0"}));
  EXPECT_FALSE(host->class_description("Probe"));
  EXPECT_TRUE(host->initialized_levels().empty());

  // The first host still exists but has unloaded, so the library is free to load again. A new host
  // is needed to see the init lines, since SetUp wiped those of the first.
  auto again = Host::load(PROBE_CONFIG, false);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ((*again)->output_texts(OutputLine::Kind::Warning),
            (std::vector<std::string>{"init 0", "init 1", "init 2", "init 3"}));
  // One refused class does not end the loading: the levels after it still run, and the load as a
  // whole succeeds.
  EXPECT_THAT((*again)->output_texts(OutputLine::Kind::Error),
              Contains("Attempt to register an extension class 'Orphan' using non-existing parent "
                       "class 'NoSuchBase'."));
}

TEST_F(ProbeHost, RegistersClassesOnBuiltinAndRegisteredBases) {
  const auto probe = host->class_description("Probe");
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->base, "Node");
  EXPECT_TRUE(probe->instantiable);
  EXPECT_FALSE(probe->hidden);
  EXPECT_EQ(host->class_description("ChildProbe")->base, "Probe");
  // Names come in registration order. Probe has to be registered before ChildProbe, which uses it
  // as its base, and the refused Orphan leaves no entry.
  EXPECT_EQ(host->class_names(), (std::vector<std::string>{"Probe", "ChildProbe", "PlainProbe"}));
  EXPECT_FALSE(host->instantiate("Orphan"));

  // Its frame and exit steps run from notifications, not from callbacks a script could replace.
  EXPECT_FALSE(host->implements("Probe", "_process"));
  EXPECT_FALSE(host->implements("Probe", "_exit_tree"));

  EXPECT_TRUE(host->class_description("ChildProbe")->instantiable);
  ASSERT_TRUE(host->methods("ChildProbe"));
  // Only the class's own method, depth, is listed; the 24 methods of its base Probe are not
  // repeated here.
  EXPECT_EQ(host->methods("ChildProbe")->size(), 1u);
  const ObjectId plain = make("PlainProbe");
  EXPECT_FALSE(host->add_to_tree(plain)) << "an Object is no Node";
  EXPECT_EQ(answer(plain, "answer"), Variant(42));
}

// The fixture's host already holds the library, so this load of the same configuration must fail.
TEST_F(ProbeHost, ASecondHostOfTheSameLibraryIsRefused) {
  const auto second = Host::load(PROBE_CONFIG, false);
  ASSERT_FALSE(second);
  EXPECT_THAT(second.error(), HasSubstr("is already loaded"));
}

// Builds the library's path from the folder of the configuration file, so it holds whatever the
// working directory is.
std::filesystem::path probe_library() {
  return std::filesystem::path(PROBE_CONFIG).parent_path() / "bin" / "libprobe_ext.so";
}

// Each case breaks one thing and expects the message for it, running roughly in the order a load
// proceeds: reading the file, checking the version, picking and resolving the library, opening it,
// finding its entry.
TEST(HostLoad, RefusesABadExtensionFileOrLibrary) {
  // The path is absolute, so cases using this section need no project folder to resolve it.
  const std::string library =
      "[libraries]\nlinux.debug.x86_64 = \"" + probe_library().string() + "\"\n";
  const std::string configuration = "[configuration]\ncompatibility_minimum = \"4.1\"\n";
  struct Case {
    std::string text;
    const char* problem;
  };
  const Case cases[] = {
      {configuration + library, "no [configuration] entry_symbol"},
      {"[configuration]\nentry_symbol = \"probe_entry\"\n" + library,
       "no [configuration] compatibility_minimum"},
      {"[configuration]\nentry_symbol = \"probe_entry\"\ncompatibility_minimum = \"4.3\"\n" +
           library,
       "the extension needs engine 4.3.0 or later; this is 4.2.0"},
      {"[configuration]\nentry_symbol = \"probe_entry\"\ncompatibility_minimum = four\n" + library,
       "bad compatibility_minimum four"},
      {"[configuration]\nentry_symbol = \"probe_entry\n", "line 2: unterminated string"},
      {"[configuration]\nentry_symbol = \"probe_entry\"\ncompatibility_minimum = 4.1\n"
       "[libraries]\nwindows.debug.x86_64 = \"probe.dll\"\n",
       "no [libraries] linux.debug.x86_64 or linux.release.x86_64"},
      {"[configuration]\nentry_symbol = \"probe_entry\"\ncompatibility_minimum = 4.1\n"
       "[libraries]\nlinux.release.x86_64 = \"res://bin/libprobe_ext.so\"\n",
       "cannot resolve res://bin/libprobe_ext.so: no project.godot in"},
      {"[configuration]\nentry_symbol = \"probe_entry\"\ncompatibility_minimum = 4.1\n"
       "[libraries]\nlinux.debug.x86_64 = \"/nonexistent/libx.so\"\n",
       "cannot load the library"},
      {"[configuration]\nentry_symbol = \"no_such_entry\"\ncompatibility_minimum = 4.1\n" + library,
       "the library has no entry symbol 'no_such_entry'"},
  };
  const auto folder = std::filesystem::temp_directory_path() / "engine_host_load_test";
  // Creating a folder that already exists is not an error, so a folder left from an earlier run
  // does no harm.
  std::filesystem::create_directories(folder);
  const auto path = folder / "probe.gdextension";
  for (const Case& c : cases) {
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the load reads it. Opening it also truncates the previous case's text.
    std::ofstream(path) << c.text;
    const auto loaded = Host::load(path, false);
    ASSERT_FALSE(loaded) << c.text;
    EXPECT_THAT(loaded.error(), HasSubstr(c.problem)) << c.text;
  }
  std::filesystem::remove_all(folder);
}

TEST(HostLoad, FindsAResourcePathFromTheProjectFolder) {
  const auto project = std::filesystem::temp_directory_path() / "engine_host_project_test";
  std::filesystem::create_directories(project / "addons" / "probe" / "bin");
  std::ofstream(project / "project.godot") << "config_version=5\n";
  // A copy, so that this library is not the one other tests load.
  std::filesystem::copy_file(probe_library(), project / "addons/probe/bin/libprobe_copy.so",
                             std::filesystem::copy_options::overwrite_existing);
  const auto path = project / "addons" / "probe" / "probe.gdextension";
  // Also covers a leading ; comment, blank lines, and a minimum version equal to the engine's own
  // 4.2. Only the release library is listed, so the host has to accept it in the absence of a
  // debug one.
  std::ofstream(path) << "; made by the test\n[configuration]\n\nentry_symbol = \"probe_entry\"\n"
                         "compatibility_minimum = \"4.2\"\n\n[libraries]\n\n"
                         "linux.release.x86_64 = \"res://addons/probe/bin/libprobe_copy.so\"\n";
  {
    // The host lives in an inner block so that it is gone before the folder with its library file
    // is removed.
    auto loaded = Host::load(path, false);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_TRUE((*loaded)->class_description("Probe"));
  }
  std::filesystem::remove_all(project);
}

// Compares the counts of stored values before loading and after the host is gone. Everything the
// test itself holds must also be inside the block, or it would count as left behind.
TEST(HostLoad, ALoadedSessionLeavesNoValueBehind) {
  const auto before = engine::host_value_counts();
  {
    auto loaded = Host::load(PROBE_CONFIG, false);
    ASSERT_TRUE(loaded) << loaded.error();
    Host& host = **loaded;
    const ObjectId probe = *host.instantiate("Probe");
    host.add_to_tree(probe);
    Dictionary d;
    d.set("list", engine::PackedStringArray{"a", "b"});
    engine::TypedArray<Dictionary> dicts;
    dicts.push_back(d);
    // Repeats frames, accepted calls on both paths and a refused call, so that a value kept by any
    // of them shows up in the final counts.
    for (int i = 0; i < 3; ++i) {
      host.frame(0.1);
      EXPECT_TRUE(host.call(probe, "echo_dictionary", std::vector<Variant>{d}));
      EXPECT_TRUE(host.call_typed(probe, "echo_dictionaries", std::vector<Variant>{dicts}));
      EXPECT_TRUE(host.call_typed(probe, "echo_string", std::vector<Variant>{"text"}));
      // Refused because "x" is no integer. The values prepared for the call must be released on
      // this path too.
      EXPECT_FALSE(host.call(probe, "add", std::vector<Variant>{"x", 1}));
    }
    // Neither this node nor the first is freed by the test, so ending the host has to clean up
    // living nodes.
    const ObjectId kept = *host.instantiate("Probe");
    host.add_to_tree(kept);
  }
  EXPECT_EQ(engine::host_value_counts(), before);
}

// One argument passed to one echo method. A refusal is expected to be InvalidArgument, not another
// kind of error.
struct ConversionCase {
  const char* method;
  Variant argument;
  std::optional<Variant> result;  // absent when refused
};

// Cases a typed script and the library's own variant conversion agree on.
std::vector<ConversionCase> shared_conversion_cases() {
  Dictionary dict;
  dict.set("k", 1);
  engine::TypedArray<Dictionary> typed_dicts;
  typed_dicts.push_back(dict);
  const engine::PackedVector2Array points{{1.0f, 2.0f}};
  // 5000000000 does not fit in 32 bits, so it shows that echo_int keeps the full width. 0.5 has an
  // exact 32-bit form, so it survives the trip through float unchanged. An integer is accepted for
  // a float, but text is never turned into a number nor a number into text.
  return {
      {"echo_bool", true, true},
      {"echo_bool", "yes", std::nullopt},
      {"echo_int", 5000000000LL, 5000000000LL},
      {"echo_int", "5", std::nullopt},
      {"echo_int32", 7, 7},
      {"echo_float", 2, 2.0},
      {"echo_float32", 0.5, 0.5},
      {"echo_string", "Zoë", "Zoë"},
      {"echo_string", 5, std::nullopt},
      {"echo_vector2", engine::Vector2{1.5f, -2.0f}, engine::Vector2{1.5f, -2.0f}},
      {"echo_dictionary", dict, dict},
      {"echo_dictionary", Array(), std::nullopt},
      {"echo_array", typed_dicts, typed_dicts},
      {"echo_dictionaries", typed_dicts, typed_dicts},
      {"echo_points", points, points},
      {"echo_int64s", engine::PackedInt64Array{-1}, engine::PackedInt64Array{-1}},
      {"echo_int64s", dict, std::nullopt},
  };
}

TEST_F(ProbeHost, BothCallPathsPassArgumentsOrRefuseThemWithTheEnginesError) {
  const ObjectId probe = make();
  for (const Path path : {Path::Variant, Path::Typed}) {
    for (const ConversionCase& c : shared_conversion_cases()) {
      SCOPED_TRACE(path_name(path) + " " + c.method + "(" + engine::to_text(c.argument) + ")");
      // Errors are checked per case, so lines from the previous one must not remain.
      host->clear_output();
      const auto result = call(path, probe, c.method, {c.argument});
      if (c.result) {
        ASSERT_TRUE(result) << (errors().empty() ? "" : errors().back());
        EXPECT_EQ(*result, *c.result);
        EXPECT_TRUE(errors().empty());
        continue;
      }
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().kind, api::CallErrorType::InvalidArgument);
      EXPECT_EQ(result.error().argument, 0);
      // The error record holds the wanted type as a number. Building the expected message from it
      // checks that the record and the printed line agree. The record counts arguments from 0 and
      // the message from 1: for echo_int("5") the record says 0 and the line says "argument 1".
      const auto declared =
          engine::type_name(static_cast<engine::VariantType>(result.error().expected));
      EXPECT_THAT(errors(), Contains("Error calling method from 'callv': 'Probe::" +
                                     std::string(c.method) + "': Cannot convert argument 1 from " +
                                     std::string(engine::type_name(c.argument.type())) + " to " +
                                     std::string(declared) + "."));
    }
  }
}

// These conversions are checked on the typed path only; the shared table holds those on which both
// paths agree.
TEST_F(ProbeHost, TypedCallsConvertAsATypedScriptDoes) {
  Dictionary dict;
  dict.set("k", 1);
  Array dicts;
  dicts.push_back(dict);
  engine::TypedArray<Dictionary> typed_dicts;
  typed_dicts.push_back(dict);
  // Copying an Array shares its elements, so the 3 pushed below lands in dicts as well.
  // typed_dicts was filled separately and keeps its single dictionary.
  Array dicts_and_int = dicts;
  dicts_and_int.push_back(3);
  Array texts;
  texts.push_back("a");
  texts.push_back("b");
  // 2.75 loses its fraction and becomes 2, while 1e19 is refused because it lies above the largest
  // 64-bit integer, about 9.22e18. For dicts_and_int the call itself succeeds and the method body
  // drops the 3, leaving one dictionary. Texts become a packed string array but cannot become
  // packed integers.
  const ConversionCase cases[] = {
      {"echo_int", 2.75, 2},
      {"echo_int", 1e19, std::nullopt},
      {"echo_float", 3, 3.0},
      {"echo_dictionaries", dicts_and_int, typed_dicts},
      {"echo_strings", texts, engine::PackedStringArray{"a", "b"}},
      {"echo_int32s", texts, std::nullopt},
      {"echo_array", engine::PackedInt32Array{4},
       [] {
         // The packed array reaches the method as an ordinary Array whose single element is the
         // integer 4.
         Array a;
         a.push_back(4);
         return Variant(a);
       }()},
  };
  const ObjectId probe = make();
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(std::string(c.method) + "(" + engine::to_text(c.argument) + ")");
    host->clear_output();
    const auto result = host->call_typed(probe, c.method, std::vector<Variant>{c.argument});
    if (c.result) {
      ASSERT_TRUE(result) << (errors().empty() ? "" : errors().back());
      EXPECT_EQ(*result, *c.result);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().kind, api::CallErrorType::InvalidArgument);
      // One refused argument prints exactly one line, neither none nor a repeat.
      EXPECT_EQ(errors().size(), 1u);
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
    EXPECT_EQ(too_few.error().kind, api::CallErrorType::TooFewArguments);
    // For a wrong count, expected holds the number of arguments the method takes; for a wrong type
    // the same field holds a type number.
    EXPECT_EQ(too_few.error().expected, 2);
    const auto too_many = call(path, probe, "bump", {1});
    ASSERT_FALSE(too_many);
    EXPECT_EQ(too_many.error().kind, api::CallErrorType::TooManyArguments);
    EXPECT_EQ(too_many.error().expected, 0);
    // bump would have raised the counter had its body run. The same object serves both paths, so 0
    // on the second pass covers the first as well.
    EXPECT_EQ(answer(probe, "bumps"), Variant(0));
    EXPECT_THAT(errors(), Contains("Error calling method from 'callv': 'Probe::add': Method "
                                   "expected 2 arguments, but called with 1."));
    EXPECT_THAT(errors(), Contains("Error calling method from 'callv': 'Probe::bump': Method "
                                   "expected 0 arguments, but called with 1."));
  }
}

TEST_F(ProbeHost, CallsToUnknownMethodsAndFreedObjectsAreRefused) {
  const ObjectId probe = make();
  const auto unknown = host->call(probe, "nope", {});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind, api::CallErrorType::InvalidMethod);
  // ElementsAre demands that this is the only error since SetUp, so creating the object must not
  // have printed one.
  EXPECT_THAT(errors(), ElementsAre("Error calling method from 'callv': 'Probe::nope': Method not "
                                    "found."));
  host->free(probe);
  // Objects are named by id, not by pointer, so a call on a freed one is recognised and refused.
  const auto gone = host->call_typed(probe, "bumps", {});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().kind, api::CallErrorType::InstanceIsNull);
}

// The switch silences more than errors: creating and freeing a Probe print warnings, and those
// must be missing too. It is set before make for that reason.
TEST_F(ProbeHost, ErrorPrintingOffPrintsNothing) {
  host->set_error_printing(false);
  const ObjectId probe = make();
  EXPECT_FALSE(host->call(probe, "add", std::vector<Variant>{1}));
  EXPECT_FALSE(host->call_typed(probe, "echo_int32", std::vector<Variant>{"x"}));
  host->call(probe, "fail", std::vector<Variant>{"quiet"});
  host->free(probe);
  EXPECT_TRUE(host->output().empty());
}

TEST_F(ProbeHost, FaultInABodyIsPrintedAndTheNodeStaysUsable) {
  const ObjectId probe = make();
  for (const Path path : {Path::Variant, Path::Typed}) {
    SCOPED_TRACE(path_name(path));
    host->clear_output();
    // The result is ignored on purpose: what counts here is that the exception's text reaches the
    // output and does not escape the call.
    call(path, probe, "fail", {"boom"});
    EXPECT_THAT(errors(), Contains(HasSubstr("boom")));
    host->clear_output();
    // Throws an int, which carries no message text, so only the presence of an error can be
    // checked.
    call(path, probe, "fail_oddly");
    EXPECT_FALSE(errors().empty());
    EXPECT_TRUE(call(path, probe, "bump"));
  }
  // Each path adds two: fail counts before it throws, and bump counts once. fail_oddly adds
  // nothing, so two paths give 4.
  EXPECT_EQ(answer(probe, "bumps"), Variant(4));
}

TEST_F(ProbeHost, FaultInACallbackIsCaught) {
  const ObjectId probe = make();
  host->add_to_tree(probe);
  // The flag clears itself just before the throw. The first frame therefore fails without being
  // counted, and the second runs normally and leaves frames at 1.
  host->call(probe, "arm_process_fault", {});
  host->frame(0.5);
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_THAT(errors()[0], HasSubstr("process fault"));
  host->frame(0.5);
  EXPECT_EQ(answer(probe, "frames"), Variant(1));
}

TEST_F(ProbeHost, ArgumentsAreSharedAsTheEngineSharesThem) {
  const ObjectId probe = make();
  for (const Path path : {Path::Variant, Path::Typed}) {
    SCOPED_TRACE(path_name(path));
    // Made anew for each path, so the second cannot pass on the entry written by the first. The
    // method takes its dictionary by value, and the entry still appears here because copies share
    // their contents.
    Dictionary target;
    ASSERT_TRUE(call(path, probe, "stamp", {target}));
    EXPECT_TRUE(target.has("stamped"));
  }
}

TEST_F(ProbeHost, TypedArrayRefusesAnElementOfAnotherType) {
  engine::TypedArray<Dictionary> typed;
  const engine::StringName name(api::array_push_back_method.name);
  // Fetches push_back from the interface itself, so the element check tested is the host's own and
  // not one made by the C++ wrapper.
  const auto get_method = reinterpret_cast<api::VariantGetPtrBuiltinMethod>(
      engine::host_get_proc_address("variant_get_ptr_builtin_method"));
  const api::PtrBuiltInMethod push_back =
      get_method(api::Type::Array, name.native(), api::array_push_back_method.hash);
  ASSERT_NE(push_back, nullptr);
  // Elements are passed as pointers to Variants, even for a typed array. Both objects must outlive
  // the argument lists below, which hold only their addresses.
  const Variant number(5), dict{Dictionary()};
  const api::ConstTypePtr wrong[] = {number.native()};
  const api::ConstTypePtr right[] = {dict.native()};
  push_back(typed.native(), wrong, nullptr, 1);
  push_back(typed.native(), right, nullptr, 1);
  // The integer was dropped and the dictionary stored, so a refusal leaves the array usable.
  EXPECT_EQ(typed.size(), 1u);
  EXPECT_THAT(errors(), ElementsAre("Attempted to push_back a variable of type 'int' into a "
                                    "TypedArray of type 'Dictionary'."));
}

TEST_F(ProbeHost, EngineSingletonAnswersTheEditorHintAndTheVersion) {
  const auto get = [](const char* name) { return engine::host_get_proc_address(name); };
  const engine::StringName engine_name("Engine"), hint("is_editor_hint"), nobody("Nobody");
  const auto singleton = reinterpret_cast<api::GlobalGetSingleton>(get("global_get_singleton"));
  const auto method_bind =
      reinterpret_cast<api::ClassdbGetMethodBind>(get("classdb_get_method_bind"));
  const auto ptrcall =
      reinterpret_cast<api::ObjectMethodBindPtrcall>(get("object_method_bind_ptrcall"));
  const api::ObjectPtr engine_object = singleton(engine_name.native());
  ASSERT_NE(engine_object, nullptr);
  EXPECT_EQ(singleton(nobody.native()), nullptr);
  // A method is found only with its exact hash; one off gives null even though class and name are
  // right.
  EXPECT_EQ(method_bind(engine_name.native(), hint.native(), api::engine_is_editor_hint_hash + 1),
            nullptr);
  const api::MethodBindPtr bind =
      method_bind(engine_name.native(), hint.native(), api::engine_is_editor_hint_hash);
  ASSERT_NE(bind, nullptr);
  for (const bool editor : {true, false}) {
    // The same bind is called again after the mode changes, so the answer must be read at each
    // call and not fixed at lookup.
    host->set_editor_mode(editor);
    // Starts at 2, which is neither answer, so a call that writes nothing is noticed.
    api::Bool answer = 2;
    ptrcall(bind, engine_object, nullptr, &answer);
    EXPECT_EQ(answer, editor ? 1 : 0);
  }
  EXPECT_EQ(errors().size(), 2u) << "the unknown singleton and the wrong hash";
  api::GodotVersion version{};
  reinterpret_cast<api::GetGodotVersion>(get("get_godot_version"))(&version);
  EXPECT_EQ(version.major, 4u);
  EXPECT_EQ(version.minor, 2u);
}

// Follows one node through four frames: outside the tree it counts none, the frame of 0.25 brings
// the count to 1, and after removal the count stays at 1. Adding twice is refused, and removal
// runs the exit step once.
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

TEST_F(ProbeHost, InTheEditorTheLibrarySkipsItsFrames) {
  const ObjectId probe = make();
  host->add_to_tree(probe);
  // The node stays in the tree while the mode changes. The frame passed in the editor is dropped
  // and not made up later, so two frames leave the counter at 1.
  host->set_editor_mode(true);
  host->frame(0.1);
  EXPECT_EQ(answer(probe, "frames"), Variant(0));
  host->set_editor_mode(false);
  host->frame(0.1);
  EXPECT_EQ(answer(probe, "frames"), Variant(1));
  EXPECT_TRUE(errors().empty());
}

TEST_F(ProbeHost, FreeingANodeInTheTreeLeavesTheTreeFirst) {
  const ObjectId inside = make();
  host->add_to_tree(inside);
  host->clear_output();
  ASSERT_TRUE(host->free(inside));
  // The exit step must come before the destructor, since it runs on the object itself. A node
  // outside the tree, checked below, is freed without an exit step.
  EXPECT_EQ(warnings(), (std::vector<std::string>{"Probe exit_tree", "Probe freed"}));
  EXPECT_FALSE(host->exists(inside));

  const ObjectId outside = make();
  host->clear_output();
  ASSERT_TRUE(host->free(outside));
  EXPECT_EQ(warnings(), (std::vector<std::string>{"Probe freed"}));
  EXPECT_FALSE(host->free(outside));
}

TEST_F(ProbeHost, UnloadFreesRemainingNodes) {
  const ObjectId probe = make();
  host->add_to_tree(probe);
  host->clear_output();
  host->unload();
  // Objects go before the levels are taken down, because their exit step and destructor are code
  // of the library being unloaded.
  EXPECT_EQ(warnings(), (std::vector<std::string>{"Probe exit_tree", "Probe freed", "deinit 3",
                                                  "deinit 2", "deinit 1", "deinit 0"}));
  EXPECT_FALSE(host->exists(probe));
}

// A reload keeps ids and places in the tree but builds new objects, so the counters start again
// from zero.
TEST_F(ProbeHost, ReloadRecreatesLivingNodes) {
  const ObjectId probe = make();
  const ObjectId outside = make();
  host->add_to_tree(probe);
  host->call(probe, "bump", {});
  host->clear_output();
  ASSERT_TRUE(host->reload());
  // Unlike an unload, a reload prints no "Probe exit_tree", although one node is in the tree. Both
  // objects are destroyed before the first deinit line and rebuilt after the last init line.
  EXPECT_THAT(warnings(), ElementsAre("Probe freed", "Probe freed", "deinit 3", "deinit 2",
                                      "deinit 1", "deinit 0", "init 0", "init 1", "init 2",
                                      "init 3", "Probe created", "Probe created"));
  EXPECT_TRUE(host->in_tree(probe));
  EXPECT_FALSE(host->in_tree(outside));
  EXPECT_EQ(answer(probe, "bumps"), Variant(0));
  host->frame(0.1);
  // The node receives frames without being added again, and the one outside the tree still gets
  // none.
  EXPECT_EQ(answer(probe, "frames"), Variant(1));
  EXPECT_EQ(answer(outside, "frames"), Variant(0));
  // Stays at 24: the new registration replaces the old one and is not appended to it.
  EXPECT_EQ(host->methods("Probe")->size(), 24u);
}

TEST_F(ProbeHost, ListsMethodsAsRegistered) {
  const auto methods = host->methods("Probe");
  ASSERT_TRUE(methods);
  // The indexes below follow the order of registration in the extension. A method inserted there
  // before another shifts them, and any added one changes this count. The frame and exit steps are
  // not among the 24.
  ASSERT_EQ(methods->size(), 24u);
  EXPECT_EQ(engine::describe((*methods)[0]), "add(a: int, b: int) -> int const");
  EXPECT_EQ(engine::describe((*methods)[2]), "echo_int32(v: int32) -> int32 const");
  EXPECT_EQ(engine::describe((*methods)[4]), "echo_float32(v: float32) -> float32 const");
  // The parameter is a plain Array while the result names its element type, as in the method's C++
  // signature.
  EXPECT_EQ(engine::describe((*methods)[10]),
            "echo_dictionaries(v: Array) -> Array[Dictionary] const");
  EXPECT_EQ(engine::describe((*methods)[15]), "bump() -> nothing");
  EXPECT_EQ((*methods)[0].flags, api::method_flag_normal | api::method_flag_const);
  EXPECT_EQ((*methods)[15].flags, api::method_flag_normal);
  EXPECT_EQ((*methods)[0].parameters[1].name, "b");
  EXPECT_FALSE(host->methods("Nothing"));
}

}  // namespace
