#pragma once

// The engine side of classes and objects: what the library registered, the objects the host
// made, the one session that prints and answers the editor hint at a time, and the lookup that
// hands the library every interface function.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/host.hpp"
#include "engine/interface.hpp"
#include "storage.hpp"

namespace engine::hosted {

// The interface function called `name` in the interface set of the session in charge, or null
// with the engine's error printed.
api::InterfaceFunction lookup(const char* name);

// Prints as the engine's error output does, to the session in charge (standard error with none).
void report_error(std::string_view description, const char* function);
void report_warning(std::string_view description, const char* function);

struct PropertyRecord {
  TypeDescription type;
  std::string name;
};

struct MethodRecord {
  MethodDescription description;
  void* userdata = nullptr;
  api::MethodCall call = nullptr;
  api::MethodPtrCall ptrcall = nullptr;
  std::vector<Var> default_arguments;
};

struct ClassRecord {
  ClassDescription description;
  Name name;
  // The registration in the 4.2 form; a newer one's creation and lookup, whose signatures
  // differ, are kept beside it.
  api::ClassCreationInfo2 info{};
  api::ClassCreateInstance2 create2 = nullptr;
  api::ClassGetVirtual2 get_virtual2 = nullptr;
  bool is_runtime = false;
  // Whether the class can make objects, and making one.
  bool can_create() const { return info.create_instance_func || create2; }
  api::ObjectPtr create() const;
  std::vector<std::unique_ptr<MethodRecord>> methods;
  // What the virtual lookup answered, asked once per name as the engine does.
  std::map<std::string, api::ClassCallVirtual, std::less<>> virtuals;

  const MethodRecord* find_method(std::string_view name) const;
  api::ClassCallVirtual virtual_call(std::string_view name);
};

class Session;

struct ObjectRep {
  std::string builtin_class;
  Session* owner = nullptr;
  ClassRecord* extension = nullptr;  // set by object_set_instance
  std::string extension_class;       // kept across a reload, when `extension` goes
  api::InstancePtr instance = nullptr;
  ObjectId id = 0;
  bool in_tree = false;
  bool internal_processing = false;
};

// Whether `class_name` is `ancestor` or inherits from it, through registered and built-in classes.
bool inherits(const Session* session, std::string_view class_name, std::string_view ancestor);
bool is_builtin_class(std::string_view name);

// One loaded library and everything the engine keeps for it.
class Session {
 public:
  Session(bool echo, InterfaceSet interface_set);
  ~Session();

  api::LibraryPtr token() { return this; }
  static Session* from_token(api::LibraryPtr token);

  void print(OutputLine::Kind kind, std::string_view description, const char* function,
             const char* file, std::int32_t line);

  ClassRecord* find_class(std::string_view name);
  const ClassRecord* find_class(std::string_view name) const;
  ObjectRep* find_object(ObjectId id);
  const ObjectRep* find_object(ObjectId id) const;
  // Frees the instance and the object; an object in the tree leaves it first.
  void free_object(ObjectRep& object);

  // Whether another session has the library at `path` open.
  static bool loading(const std::filesystem::path& path, const Session* besides);

  std::filesystem::path config_path;
  std::filesystem::path library_path;
  void* library = nullptr;
  api::Initialization initialization{};
  std::vector<api::InitializationLevel> levels;
  std::vector<std::unique_ptr<ClassRecord>> classes;
  std::map<ObjectId, ObjectRep*> objects;
  std::vector<ObjectId> tree;
  ObjectId next_id = 1;
  bool echo = true;
  InterfaceSet interface_set = InterfaceSet::godot_4_2;
  // What Node.get_process_delta_time() answers during a frame.
  double process_delta = 0.0;
  bool error_printing = true;
  bool editor_mode = false;
  std::vector<OutputLine> output;
};

// The session that prints and answers the editor hint: the innermost scope, else the newest
// session alive.
Session* active_session();
class ActiveScope {
 public:
  explicit ActiveScope(Session* session);
  ~ActiveScope();
  ActiveScope(const ActiveScope&) = delete;
  ActiveScope& operator=(const ActiveScope&) = delete;

 private:
  Session* previous_;
};

// Objects made by classdb_construct_object and not yet freed.
bool is_live_object(const ObjectRep* object);
void destroy_object(ObjectRep* object);

}  // namespace engine::hosted
