#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/extension_config.hpp"
#include "engine/extension_interface.h"
#include "engine/variant.hpp"

namespace engine {

struct ParameterDescription {
  std::string name;
  EngineTypeInfo type{};
};

struct MethodDescription {
  std::string name;
  std::vector<ParameterDescription> parameters;
  std::optional<EngineTypeInfo> result;
  bool is_const = false;
};

// "name(param: type, ...) -> result", then " const" for const methods; "-> nothing" without one.
std::string describe(const MethodDescription& method);

struct ClassDescription {
  std::string name;
  std::string base;
  bool instantiable = false;
  bool runs_in_editor = false;
  bool hidden = false;
};

struct OutputLine {
  enum class Kind { Message, Warning, Error };
  Kind kind = Kind::Message;
  std::string text;

  friend bool operator==(const OutputLine&, const OutputLine&) = default;
};

struct CallError {
  EngineCallErrorKind kind = ENGINE_CALL_OK;
  std::int32_t argument = 0;
  std::int32_t expected = 0;
};

using ObjectId = std::uint64_t;

// Plays the engine for one extension library: loads it as its configuration file says, keeps
// the classes it registers, and creates, calls, processes and frees their objects. Whatever the
// extension prints is kept in `output()` and echoed to standard error.
class Host {
 public:
  // `echo` off keeps the extension's output from standard error (it is kept all the same).
  static std::expected<std::unique_ptr<Host>, std::string> load(
      const std::filesystem::path& config_path, bool echo = true);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Frees every object (leaving the tree first), deinitialises the levels in reverse order and
  // closes the library. Nothing of the extension can be used afterwards.
  void unload();
  // Unloads and loads the library again; objects that outlive it get fresh instance data.
  std::expected<void, std::string> reload();
  const std::vector<EngineInitLevel>& initialized_levels() const { return initialized_levels_; }

  std::optional<ClassDescription> class_description(std::string_view class_name) const;
  // Registration order, hidden classes left out.
  std::vector<std::string> class_names() const;
  // Registration order; nothing for an unknown class.
  std::optional<std::vector<MethodDescription>> methods(std::string_view class_name) const;
  // Asks the extension whether the class implements an engine callback.
  bool implements(std::string_view class_name, std::string_view callback);

  std::expected<ObjectId, std::string> instantiate(std::string_view class_name);
  bool exists(ObjectId object) const;
  bool in_tree(ObjectId object) const;
  bool add_to_tree(ObjectId object);
  // Runs `_exit_tree`.
  bool remove_from_tree(ObjectId object);
  // An object in the tree leaves it first.
  bool free(ObjectId object);
  // `_process(delta)` on every object in the tree, in the order they entered it; in editor mode
  // only for classes that run in the editor.
  void frame(double delta);

  // The variant call: arguments as they are.
  std::expected<Variant, CallError> call(ObjectId object, std::string_view method,
                                         std::span<const Variant> args);
  // The typed call: the host converts each argument to the declared type first, as a statically
  // typed script would, and refuses the call when it cannot.
  std::expected<Variant, CallError> call_typed(ObjectId object, std::string_view method,
                                               std::span<const Variant> args);

  void set_editor_mode(bool on) { editor_mode_ = on; }
  bool editor_mode() const { return editor_mode_; }
  void set_error_printing(bool on) { error_printing_ = on; }
  bool error_printing() const { return error_printing_; }
  void set_echo(bool on) { echo_ = on; }

  const std::vector<OutputLine>& output() const { return output_; }
  std::vector<std::string> output_texts(OutputLine::Kind kind) const;
  void clear_output() { output_.clear(); }

 private:
  struct Interface;
  struct Method {
    MethodDescription description;
    void* userdata = nullptr;
    EngineMethodCall call = nullptr;
    EngineMethodTypedCall typed_call = nullptr;
  };
  struct Class {
    ClassDescription description;
    EngineClassInfo info{};
    std::vector<Method> methods;
  };
  struct Object {
    ObjectId id = 0;
    std::string class_name;
    EngineInstancePtr instance = nullptr;
    bool in_tree = false;
  };

  Host() = default;
  std::expected<void, std::string> open(const std::filesystem::path& config_path);
  void close_library();
  void print(OutputLine::Kind kind, std::string text);
  Class* find_class(std::string_view name);
  const Class* find_class(std::string_view name) const;
  Object* find_object(ObjectId id);
  const Object* find_object(ObjectId id) const;
  bool runs_callbacks(const Class& cls) const;
  void run_callback(const Object& object, const char* callback, const void* const* args);
  std::expected<const Method*, CallError> find_method(const Object& object,
                                                      std::string_view method);

  std::filesystem::path config_path_;
  void* library_ = nullptr;
  EngineInitialization initialization_{};
  std::vector<EngineInitLevel> initialized_levels_;
  std::map<std::string, Class, std::less<>> classes_;
  std::vector<std::string> class_order_;
  std::map<ObjectId, std::unique_ptr<Object>> objects_;
  std::vector<ObjectId> tree_;
  ObjectId next_id_ = 1;
  bool editor_mode_ = false;
  bool error_printing_ = true;
  bool echo_ = true;
  std::vector<OutputLine> output_;
};

}  // namespace engine
