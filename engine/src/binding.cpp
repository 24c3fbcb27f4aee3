/*
 * Registers C++ classes and their methods with the engine and carries the engine's calls back to
 * them. register_class fills a ClassRecord, gives its address to the engine as user data and keeps
 * it in the registry; register_method adds methods to that record. The engine's creation, free and
 * notification callbacks cast the pointers back to a record or an Instance and run the class's own
 * code inside detail::guarded. Nothing registers until finish_connection has succeeded, and a base
 * must be registered before a class that derives from it.
 */
#include "engine/binding.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "table.hpp"

namespace engine {
namespace {

using detail::ClassRecord;
using detail::Instance;
using detail::MethodRecord;
using detail::table;

// A method of an engine class, fetched by name and hash.
struct EngineMethod {
  StringName class_name;
  StringName name;
  api::Int hash;
  std::string label;  // "Class.method (hash N)", for the error when the engine lacks it
  api::MethodBindPtr bind = nullptr;

  // The label is built up front so that a failed fetch can be named: class "Node", method
  // "is_inside_tree" and hash 7 give "Node.is_inside_tree (hash 7)".
  EngineMethod(std::string_view cls, std::string_view method, api::Int method_hash)
      : class_name(cls),
        name(method),
        hash(method_hash),
        label(std::string(cls) + "." + std::string(method) + " (hash " +
              std::to_string(method_hash) + ")") {}
  // On failure bind is null. call_engine does not test it, so a method that failed here must not
  // reach it.
  bool fetch() {
    bind = table.classdb_get_method_bind(class_name.native(), name.native(), hash);
    return bind != nullptr;
  }
};

// What the registrations use of the engine's own classes, fetched with the first registration
// and kept until the last class goes.
struct EngineMethods {
  StringName engine_name{"Engine"};
  // The receiver for is_editor_hint; the Node methods are called on an instance's own object
  // instead.
  api::ObjectPtr engine = nullptr;
  EngineMethod is_editor_hint{"Engine", "is_editor_hint", api::engine_is_editor_hint_hash};
  EngineMethod set_process_internal{"Node", "set_process_internal",
                                    api::node_set_process_internal_hash};
  EngineMethod get_process_delta_time{"Node", "get_process_delta_time",
                                      api::node_get_process_delta_time_hash};
  EngineMethod is_inside_tree{"Node", "is_inside_tree", api::node_is_inside_tree_hash};
};

// Records are held by pointer so that their addresses stay the same when the vector grows or
// another record is erased.
struct Registry {
  // The engine keeps pointers into the records (user data, names) until unregistration.
  std::vector<std::unique_ptr<ClassRecord>> classes;
  // Empty until the first registration and again after the last class goes, so users test it
  // before calling the engine through it.
  std::optional<EngineMethods> engine_methods;
  // The thread the engine registers classes on, its main thread.
  std::thread::id main_thread;
};

// Destroyed when the library is closed, by which time deinitialisation has emptied it: a heap
// registry would outlive the library unreachable, a leak the sanitizer builds report.
Registry& registry() {
  static Registry instance;
  return instance;
}

// One slot per thread: a method running on one thread does not change the name under which another
// thread's messages are printed.
thread_local const MethodRecord* current_method = nullptr;

void print_with(api::PrintDiagnostic print, std::string_view text, const std::string& function,
                std::source_location where) {
  // A missing print function drops the message. The text is copied below because a view need not
  // end in a null, which the C interface requires.
  if (!print) return;
  const std::string terminated(text);
  print(terminated.c_str(), function.c_str(), where.file_name(),
        static_cast<std::int32_t>(where.line()), 0);
}

std::string method_name(std::string_view class_name, std::string_view method) {
  return std::string(class_name) + "." + std::string(method);
}

// Errors at the call boundary name the script method rather than the binding's function.
void print_boundary_error(std::string_view class_name, std::string_view method,
                          std::string_view problem,
                          std::source_location where = std::source_location::current()) {
  const std::string function = method_name(class_name, method);
  print_with(table.print_error, function + ": " + std::string(problem), function, where);
}

bool fetch_engine_methods(std::string_view class_name) {
  auto& methods = registry().engine_methods;
  if (methods) return true;
  methods.emplace();
  methods->engine = table.global_get_singleton(methods->engine_name.native());
  std::string missing = methods->engine ? "" : "the Engine singleton";
  // The loop goes on after a failure so that one error lists everything missing, such as "the
  // Engine singleton, Node.is_inside_tree (hash 7)".
  for (EngineMethod* method : {&methods->is_editor_hint, &methods->set_process_internal,
                               &methods->get_process_delta_time, &methods->is_inside_tree}) {
    if (!method->fetch()) missing += (missing.empty() ? "" : ", ") + method->label;
  }
  if (missing.empty()) return true;
  // A half-filled set left in place would pass the test at the top on the next registration, and
  // calls would then go through null binds.
  methods.reset();
  print_error(std::string(class_name) + ": not registered: the engine lacks " + missing);
  return false;
}

// No class overrides an engine callback: a node's steps run from its notifications, which no
// script can replace.
api::ClassCallVirtual get_virtual(void*, api::ConstStringNamePtr) { return nullptr; }
api::ClassCallVirtual get_virtual2(void*, api::ConstStringNamePtr, std::uint32_t) {
  return nullptr;
}

void call_engine(const EngineMethod& method, api::ObjectPtr object, const api::ConstTypePtr* args,
                 api::TypePtr result) {
  // args is an array of pointers to the argument values and result points to storage of the
  // method's result type; callers pass null where the method has none.
  table.object_method_bind_ptrcall(method.bind, object, args, result);
}

api::ObjectPtr create_object(void* class_userdata) {
  const auto& record = *static_cast<const ClassRecord*>(class_userdata);
  Instance* instance = nullptr;
  // The library's side is made first, so a failure here leaves no engine object to undo.
  if (!detail::guarded(record.name, "create", [&] { instance = record.make(); })) return nullptr;
  // The object is constructed as the base and becomes the registered class through
  // object_set_instance; asking for the class itself would lead back into this callback.
  const api::ObjectPtr object = table.classdb_construct_object(record.base_name.native());
  if (!object) {
    // No engine object will own the instance, so it has to be destroyed here.
    detail::guarded(record.name, "create", [&] { instance->destroy(instance); });
    return nullptr;
  }
  // Object and record are set before the engine receives the instance, since notify reads both
  // through it.
  instance->object = object;
  instance->record = &record;
  table.object_set_instance(object, record.class_name.native(), instance);
  return object;
}

// The post-initialisation notification concerns the library's side only, which has nothing to do
// on it.
api::ObjectPtr create_object2(void* class_userdata, api::Bool) {
  return create_object(class_userdata);
}

// Attaches a new instance to an object the engine already has, so only the library's side is made;
// nothing is copied from an earlier instance.
api::InstancePtr recreate_object(void* class_userdata, api::ObjectPtr object) {
  const auto& record = *static_cast<const ClassRecord*>(class_userdata);
  Instance* instance = nullptr;
  if (!detail::guarded(record.name, "recreate", [&] { instance = record.make(); })) return nullptr;
  instance->object = object;
  instance->record = &record;
  table.object_set_instance(object, record.class_name.native(), instance);
  // An object that outlived a reload may be in the tree already; its internal processing, an
  // engine setting, goes on.
  if (record.steps.frame && registry().engine_methods) {
    api::Bool inside = 0;
    call_engine(registry().engine_methods->is_inside_tree, object, nullptr, &inside);
    // in_tree is otherwise set only by notify, on an enter notification that an object already in
    // the tree does not get.
    instance->in_tree = inside != 0;
  }
  return instance;
}

void free_object(void* class_userdata, api::InstancePtr instance) {
  const auto& record = *static_cast<const ClassRecord*>(class_userdata);
  auto* held = static_cast<Instance*>(instance);
  // The instance carries its own destroy function, so the C++ type need not be known here; the
  // record only supplies the name for guarded.
  detail::guarded(record.name, "free", [&] { held->destroy(held); });
}

void notify(api::InstancePtr pointer, std::int32_t what, api::Bool) {
  auto* instance = static_cast<Instance*>(pointer);
  if (!instance || !instance->record) return;
  const detail::NodeSteps& steps = instance->record->steps;
  const auto& methods = registry().engine_methods;
  if (!methods) return;
  switch (what) {
    case api::notification_enter_tree: {
      // Tracked in the editor and for classes without steps too, because callable_here depends on
      // it.
      instance->in_tree = true;
      if (steps.frame) {
        // This makes the engine send notification_internal_process, so a class without a frame
        // step costs nothing per frame.
        const api::Bool on = 1;
        const api::ConstTypePtr args[] = {&on};
        call_engine(methods->set_process_internal, instance->object, args, nullptr);
      }
      return;
    }
    case api::notification_internal_process: {
      if (!steps.frame || detail::editor_hint()) return;
      // The notification carries no time, so the node is asked for it. A ptrcall writes a float
      // result as 64 bits, hence the double.
      double delta = 0.0;
      call_engine(methods->get_process_delta_time, instance->object, nullptr, &delta);
      // Messages printed during the step take their name from frame_record, while guarded gets the
      // instance's class, which differs when the step was inherited.
      const detail::CurrentMethod current(steps.frame_record);
      detail::guarded(instance->record->name, steps.frame_record->name,
                      [&] { steps.frame(instance->value, delta); });
      return;
    }
    case api::notification_exit_tree: {
      if (steps.exit_tree && !detail::editor_hint()) {
        const detail::CurrentMethod current(steps.exit_record);
        detail::guarded(instance->record->name, steps.exit_record->name,
                        [&] { steps.exit_tree(instance->value); });
      }
      // Cleared only after the exit step, so that callable_here still refuses other threads while
      // the step runs.
      instance->in_tree = false;
      return;
    }
    default:
      return;
  }
}

// Describes one argument or result. The returned structure points into owner.names and
// owner.texts, so both containers must keep their elements in place as they grow; name is itself
// an element of owner.names when register_method calls this.
api::PropertyInfo property(ClassRecord& owner, const TypeInfo& type, StringName& name) {
  static constexpr std::string_view no_hint;
  // An Array with element type Int gets the array hint and that type's name as hint string; an
  // Array whose element type is Nil, or a plain Int, gets no hint and an empty string.
  const bool typed_array = type.type == api::Type::Array && type.element_type != api::Type::Nil;
  String& hint_string = owner.texts.emplace_back(
      typed_array ? type_name(static_cast<VariantType>(type.element_type)) : no_hint);
  return api::PropertyInfo{
      type.type,
      name.native(),
      owner.names.emplace_back("").native(),
      typed_array ? api::property_hint_array_type : api::property_hint_none,
      hint_string.native(),
      api::property_usage_default,
  };
}

// A template because the creation structures are separate types that share these fields. Fields
// left out here stay zero from the caller's info{}.
template <class Info>
void fill_common(Info& info, ClassRecord& record) {
  info.is_virtual = 0;
  info.is_abstract = 0;
  info.is_exposed = 1;
  info.notification_func = &notify;
  info.free_instance_func = &free_object;
  info.recreate_instance_func = &recreate_object;
  // The create, recreate and free callbacks get this address back and cast it to ClassRecord, so
  // the record must outlive the registration.
  info.class_userdata = &record;
}

// With the newest registration the engine has.
void register_with_engine(ClassRecord& record) {
  const auto name = record.class_name.native();
  const auto base = record.base_name.native();
  // fetch_versioned asks for just one of the four functions. The fifth form takes the same
  // ClassCreationInfo4 as the fourth, so one branch serves both.
  if (table.classdb_register_extension_class5 || table.classdb_register_extension_class4) {
    api::ClassCreationInfo4 info{};
    fill_common(info, record);
    info.is_runtime = 1;
    info.create_instance_func = &create_object2;
    info.get_virtual_func = &get_virtual2;
    const auto registration = table.classdb_register_extension_class5
                                  ? table.classdb_register_extension_class5
                                  : table.classdb_register_extension_class4;
    registration(table.library, name, base, &info);
  } else if (table.classdb_register_extension_class3) {
    api::ClassCreationInfo3 info{};
    fill_common(info, record);
    info.is_runtime = 1;
    info.create_instance_func = &create_object;
    info.get_virtual_func = &get_virtual;
    table.classdb_register_extension_class3(table.library, name, base, &info);
  } else {
    // is_runtime is not set in this form; the editor_hint tests in notify keep the steps from
    // running in the editor here.
    api::ClassCreationInfo2 info{};
    fill_common(info, record);
    info.create_instance_func = &create_object;
    info.get_virtual_func = &get_virtual;
    table.classdb_register_extension_class2(table.library, name, base, &info);
  }
}

std::string printing_function() {
  // Outside any method or step on this thread the messages go under "client_ext".
  const MethodRecord* method = detail::CurrentMethod::get();
  return method ? method_name(method->class_name, method->name) : std::string("client_ext");
}

}  // namespace

void print_warning(std::string_view text, std::source_location where) {
  print_with(table.print_warning, text, printing_function(), where);
}

void print_error(std::string_view text, std::source_location where) {
  print_with(table.print_error, text, printing_function(), where);
}

void unregister_class(std::string_view name) {
  auto& classes = registry().classes;
  const auto it = std::find_if(classes.begin(), classes.end(),
                               [&](const auto& record) { return record->name == name; });
  // An unknown name is ignored, so a class whose registration failed can be passed here too.
  if (it == classes.end()) return;
  // The engine lets go first, since erasing frees the record, its methods and the names the engine
  // points to.
  table.classdb_unregister_extension_class(table.library, (*it)->class_name.native());
  classes.erase(it);
  if (classes.empty()) registry().engine_methods.reset();
}

namespace detail {

// Returns null with nothing registered when the connection is unfinished or an engine method is
// missing. Otherwise the pointer stays valid until unregister_class.
ClassRecord* register_class(std::string_view name, std::string_view base,
                            const ClassCallbacks& callbacks) {
  if (!connected()) return nullptr;
  if (!fetch_engine_methods(name)) return nullptr;
  registry().main_thread = std::this_thread::get_id();
  auto record = std::make_unique<ClassRecord>(std::string(name), StringName(name), StringName(base),
                                              callbacks.make);
  // A class derived from one of ours runs the steps its base declared.
  for (const auto& registered : registry().classes) {
    // The steps are copied as they stand now, so a base's steps must be set before the derived
    // class registers; later changes to the base do not reach it.
    if (registered->name == base) record->steps = registered->steps;
  }
  register_with_engine(*record);
  // Moving the unique_ptr leaves the record where it is, so the address the engine has just been
  // given still holds.
  registry().classes.push_back(std::move(record));
  return registry().classes.back().get();
}

// Adds a method to a class already registered through register_class. parameter_names needs at
// least one name per signature argument, because the loop indexes it unchecked.
MethodRecord& register_method(ClassRecord& owner, std::string_view name,
                              std::vector<std::string> parameter_names,
                              const MethodSignature& signature, api::MethodCall call,
                              api::MethodPtrCall pointer_call) {
  MethodRecord& record = owner.methods.emplace_back();
  record.class_name = owner.name;
  record.name = std::string(name);
  record.parameter_names = std::move(parameter_names);

  std::vector<api::PropertyInfo> arguments;
  std::vector<api::ArgumentMetadata> arguments_metadata;
  for (std::size_t i = 0; i < signature.arguments.size(); ++i) {
    const TypeInfo& type = signature.arguments[i];
    // Two names are stored per argument, its own and an empty class name. Two arguments and a
    // result thus store six, and the method's own name makes seven.
    arguments.push_back(property(owner, type, owner.names.emplace_back(record.parameter_names[i])));
    arguments_metadata.push_back(type.metadata);
  }
  api::PropertyInfo result{};
  if (signature.has_result)
    result = property(owner, signature.result, owner.names.emplace_back(""));

  api::ClassMethodInfo info{};
  info.name = owner.names.emplace_back(name).native();
  // The engine passes this address back with each call, so owner.methods must not move its
  // elements when more methods are added.
  info.method_userdata = &record;
  info.call = call;
  info.ptrcall = pointer_call;
  info.method_flags = api::method_flag_normal;
  if (signature.is_const) info.method_flags |= api::method_flag_const;
  info.has_return_value = signature.has_result ? 1 : 0;
  info.return_value_info = signature.has_result ? &result : nullptr;
  info.return_value_metadata = signature.result.metadata;
  info.argument_count = static_cast<std::uint32_t>(arguments.size());
  info.arguments_info = arguments.data();
  info.arguments_metadata = arguments_metadata.data();
  info.default_argument_count = 0;
  info.default_arguments = nullptr;
  table.classdb_register_extension_class_method(table.library, owner.class_name.native(), &info);
  return record;
}

// Makes a record for messages only. The engine is told nothing, so scripts cannot call the step,
// and parameter_names stays empty.
MethodRecord& register_step(ClassRecord& owner, std::string_view name) {
  MethodRecord& record = owner.methods.emplace_back();
  record.class_name = owner.name;
  record.name = std::string(name);
  return record;
}

bool editor_hint() {
  const auto& methods = registry().engine_methods;
  if (!methods) return false;
  api::Bool result = 0;
  call_engine(methods->is_editor_hint, methods->engine, nullptr, &result);
  return result != 0;
}

// A node outside the tree may be used from any thread, one inside it only from the main thread. On
// false the error has been printed already.
bool callable_here(const Instance& instance, const MethodRecord& record) {
  if (!instance.in_tree || std::this_thread::get_id() == registry().main_thread) return true;
  report_failure(record,
                 "Caller thread can't call this function in this node. Use call_deferred() or "
                 "call_thread_group() instead.");
  return false;
}

// Keeps the outer record so that calls nest: if A calls B, messages name B until B's object is
// destroyed, then A again. It must be destroyed on the thread that made it, innermost first.
CurrentMethod::CurrentMethod(const MethodRecord* record) : previous_(current_method) {
  current_method = record;
}
CurrentMethod::~CurrentMethod() { current_method = previous_; }
const MethodRecord* CurrentMethod::get() { return current_method; }

void report_failure(const MethodRecord& record, std::string_view problem) {
  print_boundary_error(record.class_name, record.name, problem);
}

void report_fault(std::string_view class_name, std::string_view method, std::exception_ptr fault) {
  std::string what = "unknown exception";
  try {
    // Rethrowing is the way to reach the message behind an exception_ptr, which must not be null
    // here. Anything not derived from std::exception keeps the text "unknown exception".
    std::rethrow_exception(fault);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  print_boundary_error(class_name, method, "fault: " + what);
}

void report_refusal(const MethodRecord& record, std::size_t argument, const Refusal& refusal) {
  // argument counts from zero and the message from one: index 0 with the name "speed" reads
  // "argument 1 (speed)" followed by the refusal's text. An index beyond the known names gives the
  // number alone.
  std::string problem = "argument " + std::to_string(argument + 1);
  if (argument < record.parameter_names.size()) {
    problem += " (" + record.parameter_names[argument] + ")";
  }
  report_failure(record, problem + " " + refusal.text);
}

}  // namespace detail
}  // namespace engine
