/*
 * Plays the engine for a loaded extension library: it hands out interface functions by name,
 * records the classes and methods the library registers, and makes, binds and frees objects. A
 * call enters through lookup, which filters names by the session's interface set and then searches
 * the function tables. Registrations find their Session by library token, while object calls and
 * printing use the session in charge. Three function-local statics hold the shared state: the
 * sessions alive, the scoped session and the live objects. A parent class must be registered
 * before its children and unregistered after them.
 */
#include "runtime.hpp"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <unordered_set>

#include "lookup_table.hpp"

namespace engine::hosted {
namespace {

// Kept in order of construction, so the back is the newest session; active_session relies on that
// when no scope is open.
std::vector<Session*>& sessions() {
  static std::vector<Session*> alive;
  return alive;
}

// Returned as a reference to the pointer so that ActiveScope and the Session destructor can
// reassign it. Null means no scope has chosen a session.
Session*& scoped_session() {
  static Session* session = nullptr;
  return session;
}

// Membership is tested by address alone, so a pointer handed in by the library can be checked
// before anything is read through it.
std::unordered_set<const ObjectRep*>& live_objects() {
  static std::unordered_set<const ObjectRep*> objects;
  return objects;
}

// One link of the built-in hierarchy. An empty `base` marks the root, and that empty name is what
// ends the walk in inherits.
struct BuiltinClass {
  std::string_view name;
  std::string_view base;
};
constexpr BuiltinClass builtin_classes[] = {
    {"Object", ""}, {"RefCounted", "Object"}, {"Node", "Object"}, {"Engine", "Object"}};

const BuiltinClass* find_builtin(std::string_view name) {
  for (const BuiltinClass& c : builtin_classes) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// The singleton is recognised by its address and is never put in live_objects. As a result
// object_set_instance rejects it, destroy_object leaves it alone, and the Node branches of
// object_method_bind_ptrcall do not take it.
ObjectRep& engine_singleton() {
  static ObjectRep engine = [] {
    ObjectRep object;
    object.builtin_class = "Engine";
    return object;
  }();
  return engine;
}

// The method binds the host offers.
struct MethodBind {
  const char* class_name;
  const char* method;
  api::Int hash;
};
// The address of each record doubles as the handle the library receives, and
// object_method_bind_ptrcall compares against these addresses. A new method needs a record here,
// an entry in method_binds and a branch in that function.
constexpr MethodBind editor_hint_bind{"Engine", "is_editor_hint", api::engine_is_editor_hint_hash};
constexpr MethodBind version_info_bind{"Engine", "get_version_info",
                                       api::engine_get_version_info_hash};
constexpr MethodBind set_process_internal_bind{"Node", "set_process_internal",
                                               api::node_set_process_internal_hash};
constexpr MethodBind process_delta_bind{"Node", "get_process_delta_time",
                                        api::node_get_process_delta_time_hash};
constexpr MethodBind inside_tree_bind{"Node", "is_inside_tree", api::node_is_inside_tree_hash};
constexpr const MethodBind* method_binds[] = {&editor_hint_bind, &version_info_bind,
                                              &set_process_internal_bind, &process_delta_bind,
                                              &inside_tree_bind};

// A null name reads as the empty string, so callers meet a missing name and an empty one as the
// same case. The static gives the returned reference something lasting to refer to.
const std::string& text_of_name(api::ConstStringNamePtr name) {
  static const std::string none;
  return name ? static_cast<const Name*>(name)->utf8() : none;
}

std::string text_of_string(api::ConstStringPtr text) {
  return text ? static_cast<const Str*>(text)->utf8() : std::string();
}

std::string in_quotes(std::string_view text) { return "'" + std::string(text) + "'"; }

void print_to(OutputLine::Kind kind, std::string_view description, const char* function,
              const char* file, std::int32_t line) {
  // With a session in charge the text goes through its own echo and recording rules; standard
  // error is the fallback only when no session is alive.
  if (Session* session = active_session()) {
    session->print(kind, description, function, file, line);
    return;
  }
  std::cerr << (kind == OutputLine::Kind::Warning ? "WARNING: " : "ERROR: ") << description
            << "\n   at: " << (function ? function : "") << " (" << (file ? file : "") << ":"
            << line << ")\n";
}

// Gives null after printing the error, so a caller only has to return.
Session* session_for(api::LibraryPtr library, const char* function) {
  Session* session = Session::from_token(library);
  if (!session) report_error("The library token is not one the host gave out.", function);
  return session;
}

// The interface functions on classes, objects and output.

void get_godot_version(api::GodotVersion* version) {
  if (!version) return;
  *version = api::GodotVersion{4, 2, 0, "Godot Engine v4.2.0.host"};
}

void print_error(const char* description, const char* function, const char* file, std::int32_t line,
                 api::Bool) {
  print_to(OutputLine::Kind::Error, description ? description : "", function, file, line);
}

void print_warning(const char* description, const char* function, const char* file,
                   std::int32_t line, api::Bool) {
  print_to(OutputLine::Kind::Warning, description ? description : "", function, file, line);
}

// The host has no Help to show a class reference in; it takes the text as an editor would.
void editor_help_load_xml_from_utf8_chars_and_len(const char*, api::Int) {}

api::ObjectPtr global_get_singleton(api::ConstStringNamePtr name) {
  if (text_of_name(name) == "Engine") return &engine_singleton();
  report_error("Failed to retrieve non-existent singleton " + in_quotes(text_of_name(name)) + ".",
               "get_singleton_object");
  return nullptr;
}

api::MethodBindPtr classdb_get_method_bind(api::ConstStringNamePtr class_name,
                                           api::ConstStringNamePtr method, api::Int hash) {
  // Class and method must match exactly as listed: a method asked for under a derived class name
  // is not found, since no inheritance walk is made here.
  const std::string& cls = text_of_name(class_name);
  const std::string& name = text_of_name(method);
  for (const MethodBind* bind : method_binds) {
    if (cls != bind->class_name || name != bind->method) continue;
    // The hash stands for the method's signature, so a mismatch yields null instead of a handle
    // whose arguments would be laid out differently from what the library expects.
    if (hash != bind->hash) {
      report_error("Hash mismatch for method '" + cls + "." + name + "', expected " +
                       std::to_string(bind->hash) + ", got " + std::to_string(hash) + ".",
                   "classdb_get_method_bind");
      return nullptr;
    }
    return bind;
  }
  report_error("Method '" + cls + "." + name + "' not found.", "classdb_get_method_bind");
  return nullptr;
}

// The minor number follows the session's interface set, so the answer agrees with the functions
// lookup offers. Without a session it falls back to the 4.2 set, as lookup does.
Var version_info(const Session* session) {
  Dict info;
  info.at(Var::of_text("major")) = Var::of_int(4);
  info.at(Var::of_text("minor")) =
      Var::of_int(minor_version(session ? session->interface_set : InterfaceSet::godot_4_2));
  info.at(Var::of_text("patch")) = Var::of_int(0);
  info.at(Var::of_text("status")) = Var::of_text("host");
  return Var::of<Type::Dictionary>(info);
}

void object_method_bind_ptrcall(api::MethodBindPtr method, api::ObjectPtr object,
                                const api::ConstTypePtr* args, api::TypePtr result) {
  // The arguments and the result are untyped addresses, so each branch must cast to exactly the
  // type its method is declared with. A null `result` means the caller does not want the answer.
  Session* session = active_session();
  auto* rep = static_cast<ObjectRep*>(object);
  if (method == &editor_hint_bind && object == &engine_singleton()) {
    if (result) *static_cast<api::Bool*>(result) = session && session->editor_mode ? 1 : 0;
  } else if (method == &version_info_bind && object == &engine_singleton()) {
    // This is an assignment, not a construction, so `result` has to point at a Dict that already
    // exists.
    if (result) *static_cast<Dict*>(result) = version_info(session).as<Type::Dictionary>();
  } else if (method == &set_process_internal_bind && is_live_object(rep) &&
             inherits(rep->owner, rep->builtin_class, "Node")) {
    rep->internal_processing = *static_cast<const api::Bool*>(args[0]) != 0;
  } else if (method == &inside_tree_bind && is_live_object(rep) &&
             inherits(rep->owner, rep->builtin_class, "Node")) {
    if (result) *static_cast<api::Bool*>(result) = rep->in_tree ? 1 : 0;
  } else if (method == &process_delta_bind && is_live_object(rep) &&
             inherits(rep->owner, rep->builtin_class, "Node")) {
    if (result) *static_cast<double*>(result) = session ? session->process_delta : 0.0;
  } else {
    report_error("The host has no such method on this object.", "object_method_bind_ptrcall");
  }
}

// Registered classes are tried before built-in ones, and the two cannot clash because
// register_class refuses a built-in name. A registered class is made by the library's own creation
// function, a built-in one by allocating an ObjectRep here.
api::ObjectPtr classdb_construct_object(api::ConstStringNamePtr class_name) {
  const std::string& name = text_of_name(class_name);
  Session* session = active_session();
  if (ClassRecord* cls = session ? session->find_class(name) : nullptr) {
    if (!cls->can_create()) {
      report_error("Class " + in_quotes(name) + " cannot be instantiated.", "instantiate");
      return nullptr;
    }
    return cls->create();
  }
  // Engine is a built-in class but exists only as the singleton, so it is refused along with
  // unknown names.
  if (!find_builtin(name) || name == "Engine") {
    report_error("Class " + in_quotes(name) + " is not a class the host can construct.",
                 "classdb_construct_object");
    return nullptr;
  }
  auto* object = new ObjectRep();
  // Only the built-in part is filled in. The extension fields stay null until object_set_instance,
  // and the id stays 0 because nothing here enters the object in the session's `objects` map.
  object->builtin_class = name;
  // The owner decides which session's classes apply to the object later and which Session
  // destructor cleans it up.
  object->owner = session;
  live_objects().insert(object);
  return object;
}

void object_set_instance(api::ObjectPtr object, api::ConstStringNamePtr class_name,
                         api::InstancePtr instance) {
  auto* rep = static_cast<ObjectRep*>(object);
  if (!is_live_object(rep)) {
    report_error("The object is not one the host made.", "object_set_instance");
    return;
  }
  // The class is looked up in the session that owns the object, not in the one in charge, so a
  // class registered by another library is not found.
  const std::string& name = text_of_name(class_name);
  ClassRecord* cls = rep->owner ? rep->owner->find_class(name) : nullptr;
  // The class has to descend from the built-in class the object was made as. For an object made as
  // Node, a class based on Node passes, while one based on RefCounted fails because its chain runs
  // RefCounted, Object and never meets Node.
  if (!cls || !inherits(rep->owner, name, rep->builtin_class)) {
    report_error(
        "Cannot set the instance of a " + rep->builtin_class + " to class " + in_quotes(name) + ".",
        "object_set_instance");
    return;
  }
  // The engine would overwrite the first instance and lose it; the host says so instead.
  if (rep->instance && rep->extension != cls) {
    report_error("The object already has an instance of class " +
                     in_quotes(rep->extension ? rep->extension->description.name : "") + ".",
                 "object_set_instance");
    return;
  }
  rep->extension = cls;
  // The name is stored beside the pointer because it has to outlast the ClassRecord.
  rep->extension_class = name;
  rep->instance = instance;
}

// Every registration form, once read into the 4.2 form and what differs from it.
void register_class(Session* session, api::ConstStringNamePtr class_name,
                    api::ConstStringNamePtr parent_class_name, ClassRecord&& from) {
  // The checks run before anything is stored, so a refused registration leaves the session
  // unchanged. The caller has already filled in the creation functions and
  // `description.registration`; the names and the derived flags are added here.
  const std::string& name = text_of_name(class_name);
  const std::string& parent = text_of_name(parent_class_name);
  const char* where = "_register_extension_class_internal";
  if (name.empty()) {
    report_error("Attempt to register an extension class without a name or creation info.", where);
    return;
  }
  if (find_builtin(name) || session->find_class(name)) {
    report_error("Attempt to register extension class " + in_quotes(name) +
                     ", which appears to be already registered.",
                 where);
    return;
  }
  // The parent must already be known, which forces base classes to register first and keeps a
  // chain of bases from looping back on itself.
  if (!find_builtin(parent) && !session->find_class(parent)) {
    report_error("Attempt to register an extension class " + in_quotes(name) +
                     " using non-existing parent class " + in_quotes(parent) + ".",
                 where);
    return;
  }
  // Records live on the heap behind unique_ptr, so the pointers held in ObjectRep::extension and
  // returned by find_class survive when the vector of classes grows.
  auto record = std::make_unique<ClassRecord>(std::move(from));
  record->name = Name(name);
  record->description.name = name;
  record->description.base = parent;
  // Virtual and abstract classes count as not instantiable even if they supply a creation
  // function. can_create covers both forms of that function, so it must be asked after the caller
  // has set `create2` or the one in `info`.
  record->description.instantiable =
      !record->info.is_virtual && !record->info.is_abstract && record->can_create();
  record->description.hidden = !record->info.is_exposed;
  record->description.runtime = record->is_runtime;
  session->classes.push_back(std::move(record));
}

template <class Info>
api::ClassCreationInfo2 common_info(const Info& info) {
  // Copies just the fields whose types agree across the registration forms. Creation and virtual
  // lookup stay null here, and each caller puts them where their signatures fit: in `info` or in
  // the separate `create2` and `get_virtual2`.
  api::ClassCreationInfo2 common{};
  common.is_virtual = info.is_virtual;
  common.is_abstract = info.is_abstract;
  common.is_exposed = info.is_exposed;
  common.notification_func = info.notification_func;
  common.free_instance_func = info.free_instance_func;
  common.recreate_instance_func = info.recreate_instance_func;
  common.class_userdata = info.class_userdata;
  return common;
}

// The session a registration belongs to, when it has creation info at all.
Session* registering_session(api::LibraryPtr library, const void* info, const char* function) {
  // The token is checked before `info`, so a bad token is reported as such even when the info is
  // null too.
  Session* session = session_for(library, function);
  if (session && !info) {
    report_error("Attempt to register an extension class without a name or creation info.",
                 "_register_extension_class_internal");
    return nullptr;
  }
  return session;
}

void classdb_register_extension_class2(api::LibraryPtr library, api::ConstStringNamePtr class_name,
                                       api::ConstStringNamePtr parent_class_name,
                                       const api::ClassCreationInfo2* info) {
  const char* function = "classdb_register_extension_class2";
  Session* session = registering_session(library, info, function);
  if (!session) return;
  // Here the info already has the stored form, so it is copied whole, and `is_runtime` keeps its
  // default of false.
  ClassRecord record;
  record.info = *info;
  record.description.registration = function;
  register_class(session, class_name, parent_class_name, std::move(record));
}

void classdb_register_extension_class3(api::LibraryPtr library, api::ConstStringNamePtr class_name,
                                       api::ConstStringNamePtr parent_class_name,
                                       const api::ClassCreationInfo3* info) {
  const char* function = "classdb_register_extension_class3";
  Session* session = registering_session(library, info, function);
  if (!session) return;
  ClassRecord record;
  record.info = common_info(*info);
  // These two still have the signatures of the 4.2 form, so they go into `info` rather than into
  // the newer slots.
  record.info.create_instance_func = info->create_instance_func;
  record.info.get_virtual_func = info->get_virtual_func;
  record.is_runtime = info->is_runtime != 0;
  record.description.registration = function;
  register_class(session, class_name, parent_class_name, std::move(record));
}

// Versions 4 and 5 take the same record.
template <const char* Function>
void register_with_info4(api::LibraryPtr library, api::ConstStringNamePtr class_name,
                         api::ConstStringNamePtr parent_class_name,
                         const api::ClassCreationInfo4* info) {
  Session* session = registering_session(library, info, Function);
  if (!session) return;
  ClassRecord record;
  record.info = common_info(*info);
  // The newer signatures take one more argument than the 4.2 ones and cannot go into `info`.
  // create and virtual_call look at these slots first.
  record.create2 = info->create_instance_func;
  record.get_virtual2 = info->get_virtual_func;
  record.is_runtime = info->is_runtime != 0;
  record.description.registration = Function;
  register_class(session, class_name, parent_class_name, std::move(record));
}
// Both interface names share one function body, and a plain function pointer cannot carry a name
// along, so the name is a template argument. That requires an object with static storage, which is
// why these are arrays and not string literals at the point of use.
constexpr char register4_name[] = "classdb_register_extension_class4";
constexpr char register5_name[] = "classdb_register_extension_class5";

TypeDescription type_of(const api::PropertyInfo& info, api::ArgumentMetadata metadata) {
  TypeDescription type;
  type.type = info.type;
  type.metadata = metadata;
  type.class_name = text_of_name(info.class_name);
  type.hint = info.hint;
  type.hint_string = text_of_string(info.hint_string);
  type.usage = info.usage;
  return type;
}

// The value comes from the library as a raw number, so it is compared as a signed integer and
// values below zero are turned down too.
bool valid_type(api::Type type) {
  return static_cast<std::int32_t>(type) >= 0 && static_cast<std::int32_t>(type) < api::type_count;
}

// The parts of a method registration the engine would crash on, checked before anything is kept.
std::string method_problem(const api::ClassMethodInfo& info) {
  // An empty result means the registration is acceptable; other text completes the sentence the
  // caller prints after the method's name. A missing `ptrcall` is not treated as a problem.
  if (!info.call) return "has no call function";
  if (info.has_return_value &&
      (!info.return_value_info || !valid_type(info.return_value_info->type))) {
    return "has a bad result type";
  }
  if (info.argument_count > 0 && !info.arguments_info) return "lacks its arguments";
  // Arguments are counted from 1 in the message, so index 0 is reported as argument 1.
  for (std::uint32_t i = 0; i < info.argument_count; ++i) {
    if (!valid_type(info.arguments_info[i].type)) {
      return "has a bad type for argument " + std::to_string(i + 1);
    }
  }
  // Defaults may not outnumber the arguments: 2 arguments with 3 defaults is refused, while 2 with
  // 2 passes if the array is present.
  if (info.default_argument_count > info.argument_count ||
      (info.default_argument_count > 0 && !info.default_arguments)) {
    return "has bad default arguments";
  }
  return {};
}

void classdb_register_extension_class_method(api::LibraryPtr library,
                                             api::ConstStringNamePtr class_name,
                                             const api::ClassMethodInfo* info) {
  Session* session = session_for(library, "classdb_register_extension_class_method");
  if (!session) return;
  const std::string& cls_name = text_of_name(class_name);
  const char* where = "_register_extension_class_method";
  // `info` may be null and is only rejected further down, so the name is read with a guard to keep
  // the message about an unknown class printable.
  const std::string name = info ? text_of_name(info->name) : std::string();
  ClassRecord* cls = session->find_class(cls_name);
  if (!cls) {
    report_error("Attempt to register extension method " + in_quotes(name) +
                     " for unexisting class " + in_quotes(cls_name) + ".",
                 where);
    return;
  }
  if (!info || name.empty()) {
    report_error("Attempt to register a method of " + in_quotes(cls_name) + " without a name.",
                 where);
    return;
  }
  // The search covers this class alone, so a method may carry the same name as one in a base
  // class.
  if (cls->find_method(name)) {
    report_error("Method already bound '" + cls_name + "::" + name + "'.", "bind_method_custom");
    return;
  }
  // This has to precede the reads below, which index the argument and default arrays by the counts
  // the library gave without checking them again.
  if (const std::string problem = method_problem(*info); !problem.empty()) {
    report_error("Method '" + cls_name + "::" + name + "' " + problem + ".", where);
    return;
  }
  auto method = std::make_unique<MethodRecord>();
  MethodDescription& d = method->description;
  d.name = name;
  d.flags = info->method_flags;
  d.is_const = (info->method_flags & api::method_flag_const) != 0;
  if (info->has_return_value) {
    d.result = type_of(*info->return_value_info, info->return_value_metadata);
  }
  for (std::uint32_t i = 0; i < info->argument_count; ++i) {
    // The metadata array is optional as a whole; without it each argument counts as having none.
    const api::ArgumentMetadata metadata =
        info->arguments_metadata ? info->arguments_metadata[i] : api::ArgumentMetadata::None;
    d.parameters.push_back(
        {text_of_name(info->arguments_info[i].name), type_of(info->arguments_info[i], metadata)});
  }
  d.default_argument_count = info->default_argument_count;
  for (std::uint32_t i = 0; i < info->default_argument_count; ++i) {
    // A null entry becomes an empty Var instead of being skipped, so the number of stored defaults
    // still equals `default_argument_count`.
    method->default_arguments.push_back(
        info->default_arguments[i] ? Var::at(info->default_arguments[i]) : Var());
  }
  method->userdata = info->method_userdata;
  method->call = info->call;
  method->ptrcall = info->ptrcall;
  cls->methods.push_back(std::move(method));
}

void classdb_unregister_extension_class(api::LibraryPtr library,
                                        api::ConstStringNamePtr class_name) {
  Session* session = session_for(library, "classdb_unregister_extension_class");
  if (!session) return;
  const std::string& name = text_of_name(class_name);
  const char* where = "_unregister_extension_class";
  const auto it = std::find_if(session->classes.begin(), session->classes.end(),
                               [&](const auto& c) { return c->description.name == name; });
  if (it == session->classes.end()) {
    report_error("Attempt to unregister unexisting extension class " + in_quotes(name) + ".",
                 where);
    return;
  }
  // Bases are stored by name, so removing one with children would cut their chain and inherits
  // would stop finding their ancestors. With B based on A, B has to go before A.
  for (const auto& other : session->classes) {
    if (other->description.base == name) {
      report_error("Attempt to unregister extension class " + in_quotes(name) +
                       " while other extension classes inherit from it.",
                   where);
      return;
    }
  }
  // Objects point straight at the ClassRecord that the erase below destroys, so one still bound to
  // it would be left with a dangling `extension`.
  for (const auto& [id, object] : session->objects) {
    if (object->extension == it->get()) {
      report_error("Attempt to unregister extension class " + in_quotes(name) +
                       " while objects of it exist.",
                   where);
      return;
    }
  }
  session->classes.erase(it);
}

}  // namespace

// Maps interface names to implementations cast to the common function type. The type named in each
// cast must be the one the library will cast back to. A name listed here is offered in each
// interface set unless `versioned` restricts it.
const LookupEntry object_functions[] = {
    {"get_godot_version", as_interface_function<api::GetGodotVersion>(&get_godot_version)},
    {"print_error", as_interface_function<api::PrintDiagnostic>(&print_error)},
    {"print_warning", as_interface_function<api::PrintDiagnostic>(&print_warning)},
    {"global_get_singleton", as_interface_function<api::GlobalGetSingleton>(&global_get_singleton)},
    {"classdb_get_method_bind",
     as_interface_function<api::ClassdbGetMethodBind>(&classdb_get_method_bind)},
    {"object_method_bind_ptrcall",
     as_interface_function<api::ObjectMethodBindPtrcall>(&object_method_bind_ptrcall)},
    {"classdb_construct_object",
     as_interface_function<api::ClassdbConstructObject>(&classdb_construct_object)},
    {"classdb_construct_object2",
     as_interface_function<api::ClassdbConstructObject>(&classdb_construct_object)},
    {"object_set_instance", as_interface_function<api::ObjectSetInstance>(&object_set_instance)},
    {"classdb_register_extension_class2",
     as_interface_function<api::ClassdbRegisterExtensionClass2>(
         &classdb_register_extension_class2)},
    {"classdb_register_extension_class3",
     as_interface_function<api::ClassdbRegisterExtensionClass3>(
         &classdb_register_extension_class3)},
    {"classdb_register_extension_class4",
     as_interface_function<api::ClassdbRegisterExtensionClass4>(
         &register_with_info4<register4_name>)},
    {"classdb_register_extension_class5",
     as_interface_function<api::ClassdbRegisterExtensionClass4>(
         &register_with_info4<register5_name>)},
    {"classdb_register_extension_class_method",
     as_interface_function<api::ClassdbRegisterExtensionClassMethod>(
         &classdb_register_extension_class_method)},
    {"classdb_unregister_extension_class",
     as_interface_function<api::ClassdbUnregisterExtensionClass>(
         &classdb_unregister_extension_class)},
    {"editor_help_load_xml_from_utf8_chars_and_len",
     as_interface_function<void (*)(const char*, api::Int)>(
         &editor_help_load_xml_from_utf8_chars_and_len)},
};
const std::size_t object_function_count = std::size(object_functions);

namespace {

// The functions that came or went between 4.2 and the newest engine: the minor version that
// added each, and whether an engine built without deprecated functions lacks it. Every other
// function the host has, each set offers.
struct Versioned {
  // Names must match the spelling in the function tables; an entry that matches none there has no
  // effect.
  std::string_view name;
  int since;
  bool deprecated;
};
constexpr Versioned versioned[] = {
    {"get_godot_version", 1, true},
    {"string_new_with_utf8_chars_and_len", 1, true},
    {"string_new_with_utf8_chars_and_len2", 3, false},
    {"classdb_construct_object", 1, true},
    {"classdb_construct_object2", 4, false},
    {"classdb_register_extension_class2", 2, true},
    {"classdb_register_extension_class3", 3, true},
    {"classdb_register_extension_class4", 4, true},
    {"classdb_register_extension_class5", 5, false},
    {"editor_help_load_xml_from_utf8_chars_and_len", 3, false},
};

bool offered(std::string_view name, InterfaceSet set) {
  // The newest set drops deprecated functions whatever their `since`, and other sets compare only
  // the minor version. classdb_construct_object2, with `since` 4, is missing from a set of minor
  // version 3 and present at 4. A name without an entry is offered.
  for (const Versioned& function : versioned) {
    if (function.name != name) continue;
    if (set == InterfaceSet::newest && function.deprecated) return false;
    return minor_version(set) >= function.since;
  }
  return true;
}

api::InterfaceFunction find_function(const char* name) {
  // The value functions are searched first, so a name present in both tables would resolve to
  // theirs.
  for (std::size_t i = 0; i < value_function_count; ++i) {
    if (std::strcmp(value_functions[i].name, name) == 0) return value_functions[i].function;
  }
  for (std::size_t i = 0; i < object_function_count; ++i) {
    if (std::strcmp(object_functions[i].name, name) == 0) return object_functions[i].function;
  }
  return nullptr;
}

}  // namespace

api::InterfaceFunction lookup(const char* name) {
  // A null name returns quietly, whereas a name that is unknown and one the set withholds both
  // print the same error.
  if (!name) return nullptr;
  const Session* session = active_session();
  const InterfaceSet set = session ? session->interface_set : InterfaceSet::godot_4_2;
  const api::InterfaceFunction function = offered(name, set) ? find_function(name) : nullptr;
  if (!function) {
    report_error("Attempt to get non-existent interface function: '" + std::string(name) + "'.",
                 "get_interface_function");
  }
  return function;
}

void report_error(std::string_view description, const char* function) {
  print_to(OutputLine::Kind::Error, description, function, "engine/host", 0);
}

void report_warning(std::string_view description, const char* function) {
  print_to(OutputLine::Kind::Warning, description, function, "engine/host", 0);
}

api::ObjectPtr ClassRecord::create() const {
  // A class registered in the newer form has only `create2`, an older one only the function in
  // `info`. With neither the result is null, which callers avoid by asking can_create first.
  if (create2) return create2(info.class_userdata, 1);
  return info.create_instance_func ? info.create_instance_func(info.class_userdata) : nullptr;
}

const MethodRecord* ClassRecord::find_method(std::string_view method) const {
  for (const auto& m : methods) {
    if (m->description.name == method) return m.get();
  }
  return nullptr;
}

api::ClassCallVirtual ClassRecord::virtual_call(std::string_view callback) {
  // Null answers are cached as well, so a callback the class does not implement is also looked up
  // just once. The map orders with std::less<>, which lets the string_view be searched without
  // building a std::string.
  if (const auto found = virtuals.find(callback); found != virtuals.end()) return found->second;
  const Name name(callback);
  api::ClassCallVirtual call = nullptr;
  if (get_virtual2) {
    call = get_virtual2(info.class_userdata, &name, 0);
  } else if (info.get_virtual_func) {
    call = info.get_virtual_func(info.class_userdata, &name);
  }
  // The cache lives as long as the record, so a later change in what the library would answer is
  // not noticed.
  virtuals.emplace(std::string(callback), call);
  return call;
}

bool is_builtin_class(std::string_view name) { return find_builtin(name) != nullptr; }

bool inherits(const Session* session, std::string_view class_name, std::string_view ancestor) {
  // Walks up by name, the class itself included: a registered class based on Node goes to Node,
  // then Object, then the empty name, where the loop ends. With a null session only built-in links
  // can be followed. A name found in neither place ends the search with false, and the limit of 64
  // steps bounds the walk.
  std::string current(class_name);
  for (int depth = 0; depth < 64 && !current.empty(); ++depth) {
    if (current == ancestor) return true;
    if (const ClassRecord* cls = session ? session->find_class(current) : nullptr) {
      current = cls->description.base;
    } else if (const BuiltinClass* builtin = find_builtin(current)) {
      current = std::string(builtin->base);
    } else {
      return false;
    }
  }
  return false;
}

Session::Session(bool echo_on, InterfaceSet set) : echo(echo_on), interface_set(set) {
  sessions().push_back(this);
}

Session::~Session() {
  // Collected first and destroyed afterwards, because destroy_object erases from the very set
  // being iterated and would invalidate the loop's iterator.
  std::vector<ObjectRep*> leftovers;
  for (const ObjectRep* object : live_objects()) {
    if (object->owner == this) leftovers.push_back(const_cast<ObjectRep*>(object));
  }
  // Only the host's ObjectReps are deleted here; the library's free_instance_func is not called
  // for them, unlike in free_object.
  for (ObjectRep* object : leftovers) destroy_object(object);
  std::erase(sessions(), this);
  if (scoped_session() == this) scoped_session() = nullptr;
}

bool Session::loading(const std::filesystem::path& path, const Session* besides) {
  return std::any_of(sessions().begin(), sessions().end(), [&](const Session* session) {
    // A session counts only once its `library` handle is set. Paths are compared as written, so
    // two spellings of one file count as different.
    return session != besides && session->library && session->library_path == path;
  });
}

Session* Session::from_token(api::LibraryPtr token) {
  // The token is compared with the sessions alive and never dereferenced, so one left over from a
  // destroyed session simply finds no match.
  for (Session* session : sessions()) {
    if (session == token) return session;
  }
  return nullptr;
}

void Session::print(OutputLine::Kind kind, std::string_view description, const char* function,
                    const char* file, std::int32_t line) {
  // Switching error printing off drops the line altogether: it is neither echoed nor recorded in
  // `output`.
  if (!error_printing) return;
  if (echo) {
    std::cerr << (kind == OutputLine::Kind::Error     ? "ERROR: "
                  : kind == OutputLine::Kind::Warning ? "WARNING: "
                                                      : "")
              << description;
    if (kind != OutputLine::Kind::Message) {
      std::cerr << "\n   at: " << (function ? function : "") << " (" << (file ? file : "") << ":"
                << line << ")";
    }
    std::cerr << '\n';
  }
  // The record keeps the kind and the description only; function, file and line appear just in the
  // echo.
  output.push_back(OutputLine{kind, std::string(description)});
}

ClassRecord* Session::find_class(std::string_view name) {
  for (const auto& cls : classes) {
    if (cls->description.name == name) return cls.get();
  }
  return nullptr;
}

const ClassRecord* Session::find_class(std::string_view name) const {
  return const_cast<Session*>(this)->find_class(name);
}

ObjectRep* Session::find_object(ObjectId id) {
  const auto it = objects.find(id);
  return it == objects.end() ? nullptr : it->second;
}

const ObjectRep* Session::find_object(ObjectId id) const {
  return const_cast<Session*>(this)->find_object(id);
}

void Session::free_object(ObjectRep& object) {
  // Puts this session in charge during the library's callback, so what it prints or asks of the
  // host lands here even if another session is newer.
  ActiveScope scope(this);
  if (object.extension && object.instance && object.extension->info.free_instance_func) {
    object.extension->info.free_instance_func(object.extension->info.class_userdata,
                                              object.instance);
  }
  // The id is read from the object, so both erasures must come before destroy_object. Afterwards
  // the caller's reference is dangling and must not be used.
  objects.erase(object.id);
  std::erase(tree, object.id);
  destroy_object(&object);
}

Session* active_session() {
  // A scope opened with a null session does not mean no session: it falls through to the newest
  // one alive.
  if (scoped_session()) return scoped_session();
  return sessions().empty() ? nullptr : sessions().back();
}

// Scopes nest like a stack: each remembers the session it replaced and puts it back on leaving, so
// they have to end in the reverse order of their opening.
ActiveScope::ActiveScope(Session* session) : previous_(scoped_session()) {
  scoped_session() = session;
}

ActiveScope::~ActiveScope() { scoped_session() = previous_; }

bool is_live_object(const ObjectRep* object) { return live_objects().contains(object); }

void destroy_object(ObjectRep* object) {
  // The erase doubles as the check: a pointer not in the set, null included, is ignored. The
  // session's `objects` and `tree` are not touched, so for an entered object go through
  // free_object.
  if (live_objects().erase(object)) delete object;
}

}  // namespace engine::hosted
