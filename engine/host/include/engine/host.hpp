#pragma once

// The host: plays the engine for one extension library, through the engine's own extension
// interface, so that tests and tools load the very library the engine loads.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/interface.hpp"
#include "engine/variant.hpp"

namespace engine {

namespace hosted {
class Session;
}

// A parameter or result type as the library registered it.
struct TypeDescription {
  api::Type type = api::Type::Nil;
  api::ArgumentMetadata metadata = api::ArgumentMetadata::None;
  std::string class_name;
  std::uint32_t hint = api::property_hint_none;
  std::string hint_string;
  std::uint32_t usage = 0;

  // The element type of an Array[T] (named by the hint), Nil for anything else.
  api::Type element_type() const;
  // "int", "int32", "float32", "String", "Array[Dictionary]", ...
  std::string text() const;
};

struct ParameterDescription {
  std::string name;
  TypeDescription type;
};

struct MethodDescription {
  std::string name;
  std::vector<ParameterDescription> parameters;
  std::optional<TypeDescription> result;
  bool is_const = false;
  std::uint32_t flags = 0;  // api::MethodFlags
  std::size_t default_argument_count = 0;
};

// "name(param: type, ...) -> result", then " const" for const methods; "-> nothing" without one.
std::string describe(const MethodDescription& method);

struct ClassDescription {
  std::string name;
  std::string base;
  bool instantiable = false;  // neither virtual nor abstract, and it can create instances
  bool hidden = false;        // not exposed
  bool runtime = false;       // one the editor holds a placeholder for (registered since 4.3)
  std::string registration;   // the interface function that registered it
};

struct OutputLine {
  enum class Kind { Message, Warning, Error };
  Kind kind = Kind::Message;
  std::string text;

  friend bool operator==(const OutputLine&, const OutputLine&) = default;
};

struct CallError {
  api::CallErrorType kind = api::CallErrorType::Ok;
  std::int32_t argument = 0;
  std::int32_t expected = 0;
};

using ObjectId = std::uint64_t;

// The interface functions the host offers: those of a 4.2, 4.3 or 4.4 engine, or those of the
// newest engine built without deprecated functions (4.6), which lacks the older forms that later
// engines replaced. Engine.get_version_info() answers the set's version.
enum class InterfaceSet { godot_4_2, godot_4_3, godot_4_4, newest };
int minor_version(InterfaceSet set);

// Loads a library as the engine does, from its `.gdextension` file, keeps the classes it
// registers, and creates, calls, processes and frees their objects. What the library prints is
// kept in `output()` (its description text) and echoed to standard error as the engine prints it.
// While a host is loaded, the process's own engine values live in the host's storage.
class Host {
 public:
  // `echo` off keeps the library's output from standard error (it is kept all the same).
  static std::expected<std::unique_ptr<Host>, std::string> load(
      const std::filesystem::path& gdextension_path, bool echo = true,
      InterfaceSet interface_set = InterfaceSet::godot_4_2);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Frees every object (leaving the tree first), deinitialises the levels in reverse order and
  // closes the library. Nothing of the library can be used afterwards.
  void unload();
  // Unloads and loads the library again; objects that outlive it get fresh instances through
  // the class's recreate callback.
  std::expected<void, std::string> reload();
  const std::vector<api::InitializationLevel>& initialized_levels() const;

  std::optional<ClassDescription> class_description(std::string_view class_name) const;
  // Registration order, hidden classes left out.
  std::vector<std::string> class_names() const;
  // Registration order; nothing for an unknown class.
  std::optional<std::vector<MethodDescription>> methods(std::string_view class_name) const;
  // Asks the class's virtual lookup whether it implements an engine callback.
  bool implements(std::string_view class_name, std::string_view callback);

  std::expected<ObjectId, std::string> instantiate(std::string_view class_name);
  bool exists(ObjectId object) const;
  bool in_tree(ObjectId object) const;
  // Notifies the enter-tree and ready notifications and runs `_enter_tree` and `_ready`, as the
  // engine does; only for nodes.
  bool add_to_tree(ObjectId object);
  // Runs `_exit_tree`, then notifies the exit-tree notification.
  bool remove_from_tree(ObjectId object);
  // An object in the tree leaves it first.
  bool free(ObjectId object);
  // On every object in the tree, in the order they entered it, whatever the editor mode (as in
  // the engine, the library asks Engine.is_editor_hint() itself): the internal-process
  // notification where the node switched internal processing on, then `_process(delta)`.
  void frame(double delta);

  // The variant call: arguments as they are. A failed call prints the engine's error and
  // returns the call-error record.
  std::expected<Variant, CallError> call(ObjectId object, std::string_view method,
                                         std::span<const Variant> args);
  // The pointer call: each argument converted to the declared type first, as a statically typed
  // script would, and refused (with the engine's error) when it cannot be.
  std::expected<Variant, CallError> call_typed(ObjectId object, std::string_view method,
                                               std::span<const Variant> args);

  // What Engine.is_editor_hint() answers.
  void set_editor_mode(bool on);
  bool editor_mode() const;
  // The engine's switch for printing errors and warnings; off, nothing is printed or kept.
  void set_error_printing(bool on);
  bool error_printing() const;
  void set_echo(bool on);

  const std::vector<OutputLine>& output() const;
  std::vector<std::string> output_texts(OutputLine::Kind kind) const;
  void clear_output();

 private:
  Host();
  std::unique_ptr<hosted::Session> session_;
};

}  // namespace engine
