/*
 * Runs an extension library inside this process: loads it, brings up its initialisation levels,
 * creates and frees its objects, calls their methods and sends them tree and frame callbacks. A
 * Host owns a Session, which holds the library, the registered classes, the objects by id and the
 * order of the tree; calls into the library are made under an ActiveScope for that session.
 * Objects must go, or lose their instances, before close_library() runs, because it clears the
 * class records and unloads the code they point to. Methods are reached through call() with
 * variants or call_typed() with pointers to raw values.
 */
#include "engine/host.hpp"

#include <algorithm>

#include "calls.hpp"
#include "engine/extension_config.hpp"
#include "engine/host_values.hpp"
#include "library_loader.hpp"
#include "runtime.hpp"

namespace engine {
namespace {

using hosted::ActiveScope;
using hosted::ClassRecord;
using hosted::MethodRecord;
using hosted::ObjectRep;
using hosted::Session;
using hosted::Var;

std::string in_quotes(std::string_view name) { return "'" + std::string(name) + "'"; }

api::InterfaceFunction get_proc_address(const char* name) { return hosted::lookup(name); }

// Moves the host's own value into the storage of a public handle; from_handle() reads that same
// storage back without a copy.
Variant to_handle(Var value) {
  Variant handle;
  Var::at(handle.native()) = std::move(value);
  return handle;
}

// The reference points into `handle`, so the handle must outlive it.
const Var& from_handle(const Variant& handle) { return Var::at(handle.native()); }

// A method of the class or of the registered classes it inherits from.
const MethodRecord* find_method(const Session& session, const ClassRecord* cls,
                                std::string_view method) {
  // The nearest class wins, so a derived method hides one of the same name further up. The climb
  // ends at a base that find_class() does not know, and the limit of 64 stops a cycle of base
  // names.
  for (int depth = 0; cls && depth < 64; ++depth) {
    if (const MethodRecord* found = cls->find_method(method)) return found;
    cls = session.find_class(cls->description.base);
  }
  return nullptr;
}

}  // namespace

// Nil means that there is no element type to check: the value is no array, or an array without a
// usable hint.
api::Type TypeDescription::element_type() const {
  if (type != api::Type::Array || hint != api::property_hint_array_type) return api::Type::Nil;
  for (std::int32_t t = 1; t < api::type_count; ++t) {
    if (hosted::type_name(t) == hint_string) return static_cast<api::Type>(t);
  }
  // A class name: an array of objects.
  return hint_string.empty() ? api::Type::Nil : api::Type::Object;
}

// The narrow number types are tested before the general name, which would hide them. A declared
// type of Nil stands for a value of any type, hence "Variant".
std::string TypeDescription::text() const {
  if (type == api::Type::Int && metadata == api::ArgumentMetadata::IntIsInt32) return "int32";
  if (type == api::Type::Float && metadata == api::ArgumentMetadata::RealIsFloat) return "float32";
  if (type == api::Type::Nil) return "Variant";
  if (type == api::Type::Object && !class_name.empty()) return class_name;
  if (element_type() != api::Type::Nil) return "Array[" + hint_string + "]";
  return std::string(hosted::type_name(type));
}

// Two int32 parameters a and b with an int32 result read "add(a: int32, b: int32) -> int32". A
// method without a result reads "nothing", which differs from one returning "Variant".
std::string describe(const MethodDescription& method) {
  std::string text = method.name + "(";
  for (std::size_t i = 0; i < method.parameters.size(); ++i) {
    if (i) text += ", ";
    text += method.parameters[i].name + ": " + method.parameters[i].type.text();
  }
  text += ") -> ";
  text += method.result ? method.result->text() : "nothing";
  if (method.is_const) text += " const";
  return text;
}

int minor_version(InterfaceSet set) {
  switch (set) {
    case InterfaceSet::godot_4_2:
      return 2;
    case InterfaceSet::godot_4_3:
      return 3;
    case InterfaceSet::godot_4_4:
      return 4;
    case InterfaceSet::newest:
      return 6;
  }
  return 2;
}

Host::Host() = default;

// Also runs when load() gives up halfway; unload() then finds no library and returns at once.
Host::~Host() { unload(); }

namespace {

// Serves both the first load and a reload. On every failure session.library is null, which
// unload() and reload() read as nothing being loaded.
std::expected<void, std::string> open_library(Session& session, const std::filesystem::path& path) {
  auto config = ExtensionConfig::read(path);
  if (!config) return std::unexpected(config.error());
  if (config->compatibility_minimum > host_engine_version) {
    return std::unexpected("the extension needs engine " + config->compatibility_minimum.text() +
                           " or later; this is " + host_engine_version.text());
  }
  // One copy of a library in a process has one set of interface functions and one token.
  std::error_code error;
  // Resolving links and dots makes two spellings of one path compare equal in the check below.
  session.library_path = std::filesystem::weakly_canonical(config->library, error);
  if (error) session.library_path = config->library;
  if (Session::loading(session.library_path, &session)) {
    return std::unexpected("the library " + config->library.string() +
                           " is already loaded by another host");
  }
  auto library = hosted::load_library(config->library);
  if (!library) return std::unexpected("cannot load the library: " + library.error());
  session.library = *library;
  const auto entry = reinterpret_cast<api::EntryFunction>(
      hosted::find_symbol(session.library, config->entry_symbol));
  // Used only before the first initialize call, so there are no levels to take down before the
  // library is closed.
  const auto fail = [&](std::string problem) {
    hosted::unload_library(session.library);
    session.library = nullptr;
    return std::unexpected(std::move(problem));
  };
  if (!entry) return fail("the library has no entry symbol " + in_quotes(config->entry_symbol));
  // On a reload this still holds the previous library's callbacks; without clearing, the null
  // check below could pass on pointers into unloaded code.
  session.initialization = {};
  ActiveScope scope(&session);
  if (!entry(&get_proc_address, session.token(), &session.initialization)) {
    return fail("the library's entry function refused to load");
  }
  if (!session.initialization.initialize || !session.initialization.deinitialize) {
    return fail("the library's entry function set no initialisation callbacks");
  }
  const auto minimum = static_cast<std::int32_t>(session.initialization.minimum_level);
  if (minimum < 0 || minimum >= api::initialization_level_count) {
    return fail("the library asks for an unknown minimum level " + std::to_string(minimum));
  }
  // The engine initialises every level; a library ignores the ones it does not need.
  for (std::int32_t level = 0; level < api::initialization_level_count; ++level) {
    const auto init_level = static_cast<api::InitializationLevel>(level);
    session.initialization.initialize(session.initialization.userdata, init_level);
    // Recorded in rising order, so that close_library() can take the levels down from the back.
    session.levels.push_back(init_level);
  }
  return {};
}

// Levels go down in the reverse of the order they came up, and a class still registered after the
// last one earns a warning. Callers must first free the objects or clear their extension pointers,
// as these lead to the records cleared here.
void close_library(Session& session) {
  ActiveScope scope(&session);
  while (!session.levels.empty()) {
    session.initialization.deinitialize(session.initialization.userdata, session.levels.back());
    session.levels.pop_back();
  }
  for (const auto& cls : session.classes) {
    hosted::report_warning("Class " + in_quotes(cls->description.name) + " was not unregistered.",
                           "unload");
  }
  // The records hold pointers to the library's functions, so they go before its code does.
  session.classes.clear();
  if (session.library) hosted::unload_library(session.library);
  session.library = nullptr;
}

// As Object::notification does: the extension's own callback, whatever script is attached.
void notify(Session& session, const ObjectRep& object, std::int32_t what, bool reversed) {
  // An object without an instance, or a class without the callback, is passed over silently.
  if (!object.extension || !object.instance || !object.extension->info.notification_func) return;
  ActiveScope scope(&session);
  object.extension->info.notification_func(object.instance, what, reversed ? 1 : 0);
}

// Suits only callbacks that return nothing, since the result pointer is null. `args` holds
// pointers to raw values, or is null for a callback without parameters; a class that does not
// implement the callback is skipped.
void run_virtual(Session& session, const ObjectRep& object, std::string_view callback,
                 const api::ConstTypePtr* args) {
  if (!object.extension || !object.instance) return;
  ActiveScope scope(&session);
  if (const api::ClassCallVirtual call = object.extension->virtual_call(callback)) {
    call(object.instance, args, nullptr);
  }
}

}  // namespace

// On failure the half-made Host is destroyed here and the caller gets just the reason. The path is
// kept in the session because reload() reads the same file again.
std::expected<std::unique_ptr<Host>, std::string> Host::load(
    const std::filesystem::path& gdextension_path, bool echo, InterfaceSet interface_set) {
  use_host_values();
  std::unique_ptr<Host> host(new Host());
  host->session_ = std::make_unique<Session>(echo, interface_set);
  host->session_->config_path = gdextension_path;
  if (auto opened = open_library(*host->session_, gdextension_path); !opened) {
    return std::unexpected(opened.error());
  }
  return host;
}

void Host::unload() {
  // Makes a second call harmless. The loop below looks up the first object afresh each time,
  // because freeing one runs library code that may change the map; it relies on free() removing
  // the entry.
  if (!session_ || !session_->library) return;
  while (!session_->objects.empty()) free(session_->objects.begin()->first);
  close_library(*session_);
}

// Keeps objects, ids and places in the tree while the library is replaced: the old instances are
// freed, the library is closed and opened again, and each object gets a new instance from its
// class of the same name. No tree callbacks are sent for this. If the library cannot be opened
// again, all objects are dropped and the session stays without a library.
std::expected<void, std::string> Host::reload() {
  Session& session = *session_;
  if (!session.library) return std::unexpected("nothing is loaded");
  for (auto& [id, object] : session.objects) {
    ActiveScope scope(&session);
    // Has to happen while the old library is still loaded, since the function lives in it.
    if (object->extension && object->instance && object->extension->info.free_instance_func) {
      object->extension->info.free_instance_func(object->extension->info.class_userdata,
                                                 object->instance);
    }
    // Both would dangle once close_library() has run; null makes notify() and run_virtual() skip
    // the object meanwhile.
    object->extension = nullptr;
    object->instance = nullptr;
  }
  close_library(session);
  // Destroys the objects directly instead of through free(), as no library is left to receive exit
  // callbacks.
  const auto drop_all = [&] {
    for (auto& [id, object] : session.objects) hosted::destroy_object(object);
    session.objects.clear();
    session.tree.clear();
  };
  if (auto opened = open_library(session, session.config_path); !opened) {
    drop_all();
    return opened;
  }
  // Collected first and removed afterwards, because erasing inside the loop would invalidate its
  // iterator.
  std::vector<ObjectId> lost;
  ActiveScope scope(&session);
  for (auto& [id, object] : session.objects) {
    // The object keeps its class by name, which is what survives the clearing of the old records.
    ClassRecord* cls = session.find_class(object->extension_class);
    if (cls && cls->info.recreate_instance_func) {
      const api::InstancePtr instance =
          cls->info.recreate_instance_func(cls->info.class_userdata, object);
      object->extension = cls;
      object->instance = instance;
    }
    // Covers a class that is gone, one without a recreate function, and a function that returned
    // null.
    if (!object->instance) lost.push_back(id);
  }
  for (const ObjectId id : lost) {
    ObjectRep* object = session.objects[id];
    hosted::report_error("Object #" + std::to_string(id) + " of class " +
                             in_quotes(object->extension_class) + " could not be recreated.",
                         "reload");
    // The id leaves both the map and the tree before the object is destroyed, so neither leads to
    // freed memory.
    session.objects.erase(id);
    std::erase(session.tree, id);
    hosted::destroy_object(object);
  }
  return {};
}

const std::vector<api::InitializationLevel>& Host::initialized_levels() const {
  return session_->levels;
}

std::optional<ClassDescription> Host::class_description(std::string_view class_name) const {
  const ClassRecord* cls = session_->find_class(class_name);
  if (!cls) return std::nullopt;
  return cls->description;
}

// Hidden classes are left out here, though class_description() still finds them by name.
std::vector<std::string> Host::class_names() const {
  std::vector<std::string> names;
  for (const auto& cls : session_->classes) {
    if (!cls->description.hidden) names.push_back(cls->description.name);
  }
  return names;
}

// Lists only what the class itself registered; call() also finds inherited methods. Nothing means
// an unknown class, an empty list a class without methods.
std::optional<std::vector<MethodDescription>> Host::methods(std::string_view class_name) const {
  const ClassRecord* cls = session_->find_class(class_name);
  if (!cls) return std::nullopt;
  std::vector<MethodDescription> descriptions;
  for (const auto& method : cls->methods) descriptions.push_back(method->description);
  return descriptions;
}

bool Host::implements(std::string_view class_name, std::string_view callback) {
  ClassRecord* cls = session_->find_class(class_name);
  ActiveScope scope(session_.get());
  return cls && cls->virtual_call(callback) != nullptr;
}

std::expected<ObjectId, std::string> Host::instantiate(std::string_view class_name) {
  ClassRecord* cls = session_->find_class(class_name);
  if (!cls) return std::unexpected("no class " + in_quotes(class_name));
  if (!cls->description.instantiable) {
    return std::unexpected("class " + in_quotes(class_name) + " cannot be instantiated");
  }
  ActiveScope scope(session_.get());
  auto* object = static_cast<ObjectRep*>(cls->create());
  // The pointer comes from the library, so it is checked before any field is read.
  if (!hosted::is_live_object(object)) {
    return std::unexpected("class " + in_quotes(class_name) + " made no object");
  }
  // The instance must belong to exactly this class, or its methods would later run on data of
  // another type.
  if (object->extension != cls || !object->instance) {
    session_->free_object(*object);
    return std::unexpected("class " + in_quotes(class_name) +
                           " attached no instance to its object");
  }
  // Ids are given out only after the checks, so a refused object uses none up.
  object->id = session_->next_id++;
  session_->objects.emplace(object->id, object);
  return object->id;
}

bool Host::exists(ObjectId object) const { return session_->find_object(object) != nullptr; }

bool Host::in_tree(ObjectId object) const {
  const ObjectRep* found = session_->find_object(object);
  return found && found->in_tree;
}

// The object counts as in the tree before its callbacks run, so adding it again from one of them
// returns false. Ready follows enter directly, and each virtual comes before its notification.
bool Host::add_to_tree(ObjectId id) {
  ObjectRep* object = session_->find_object(id);
  if (!object || object->in_tree ||
      !hosted::inherits(session_.get(), object->extension_class, "Node")) {
    return false;
  }
  object->in_tree = true;
  session_->tree.push_back(id);
  run_virtual(*session_, *object, "_enter_tree", nullptr);
  notify(*session_, *object, api::notification_enter_tree, false);
  run_virtual(*session_, *object, "_ready", nullptr);
  notify(*session_, *object, api::notification_ready, false);
  return true;
}

// The exit callbacks run while the object still counts as in the tree. Internal processing is
// switched off too, so an object added again gets none until it is set anew.
bool Host::remove_from_tree(ObjectId id) {
  ObjectRep* object = session_->find_object(id);
  if (!object || !object->in_tree) return false;
  run_virtual(*session_, *object, "_exit_tree", nullptr);
  notify(*session_, *object, api::notification_exit_tree, true);
  object->in_tree = false;
  object->internal_processing = false;
  std::erase(session_->tree, id);
  return true;
}

// Leaving the tree comes first, so that the exit callbacks still find a live instance. An unknown
// or already freed id gives false.
bool Host::free(ObjectId id) {
  ObjectRep* object = session_->find_object(id);
  if (!object) return false;
  if (object->in_tree) remove_from_tree(id);
  session_->free_object(*object);
  return true;
}

void Host::frame(double delta) {
  const api::ConstTypePtr args[] = {&delta};
  session_->process_delta = delta;
  // A copy, because callbacks may change the tree. With objects 1, 2 and 3, if 1 frees 2 and adds
  // 4, then 2 is skipped, 3 still runs and 4 starts with the next frame.
  const std::vector<ObjectId> order = session_->tree;
  for (const ObjectId id : order) {
    if (const ObjectRep* object = session_->find_object(id); object && object->in_tree) {
      if (object->internal_processing) {
        notify(*session_, *object, api::notification_internal_process, false);
      }
      // The object may have left the tree or gone meanwhile.
      object = session_->find_object(id);
      if (object && object->in_tree) run_virtual(*session_, *object, "_process", args);
    }
  }
}

namespace {

// Prints the engine's error for a refused call and hands the record back.
std::unexpected<CallError> refuse(std::string_view class_name, std::string_view method,
                                  CallError error, std::span<const Variant> args) {
  std::vector<const Var*> pointers;
  for (const Variant& arg : args) pointers.push_back(&from_handle(arg));
  hosted::report_error(hosted::call_error_text(class_name, method, error, pointers), "callv");
  return std::unexpected(error);
}

}  // namespace

// Passes the variants on as they are and leaves checking their number and types to the method's
// own call function, which answers through `error`.
std::expected<Variant, CallError> Host::call(ObjectId id, std::string_view method_name,
                                             std::span<const Variant> args) {
  ActiveScope scope(session_.get());
  const ObjectRep* object = session_->find_object(id);
  // Unknown ids and objects without an instance are refused alike; with no class to name, the
  // message says "Object".
  if (!object || !object->instance) {
    return refuse("Object", method_name, {api::CallErrorType::InstanceIsNull}, args);
  }
  const MethodRecord* method = find_method(*session_, object->extension, method_name);
  if (!method) {
    return refuse(object->extension_class, method_name, {api::CallErrorType::InvalidMethod}, args);
  }
  std::vector<api::ConstVariantPtr> pointers;
  for (const Variant& arg : args) pointers.push_back(arg.native());
  Var result;
  // Starts as Ok, so a method that leaves it untouched has succeeded.
  api::CallError error{api::CallErrorType::Ok, 0, 0};
  method->call(method->userdata, object->instance, pointers.data(),
               static_cast<api::Int>(pointers.size()), &result, &error);
  if (error.error != api::CallErrorType::Ok) {
    return refuse(object->extension_class, method_name,
                  {error.error, error.argument, error.expected}, args);
  }
  return to_handle(std::move(result));
}

// A pointer call has no way to report an error, so everything is checked before it: the number of
// arguments, then each value's conversion to the declared type. Omitted trailing arguments take
// their defaults, which are converted in the same way.
std::expected<Variant, CallError> Host::call_typed(ObjectId id, std::string_view method_name,
                                                   std::span<const Variant> args) {
  ActiveScope scope(session_.get());
  const ObjectRep* object = session_->find_object(id);
  if (!object || !object->instance) {
    return refuse("Object", method_name, {api::CallErrorType::InstanceIsNull}, args);
  }
  const MethodRecord* method = find_method(*session_, object->extension, method_name);
  if (!method || !method->ptrcall) {
    return refuse(object->extension_class, method_name, {api::CallErrorType::InvalidMethod}, args);
  }
  const auto& parameters = method->description.parameters;
  const auto count = static_cast<std::int32_t>(parameters.size());
  // Defaults belong to the last parameters. With three parameters and one default, two arguments
  // are required, and parameter 2 takes default_arguments[2 - 2], the first default. A wrong count
  // is reported with the full number, 3.
  const std::size_t required = parameters.size() - method->default_arguments.size();
  if (args.size() < required || args.size() > parameters.size()) {
    const auto kind = args.size() < required ? api::CallErrorType::TooFewArguments
                                             : api::CallErrorType::TooManyArguments;
    return refuse(object->extension_class, method_name, {kind, 0, count}, args);
  }
  std::vector<Var> values;
  values.reserve(parameters.size());
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const Var& given =
        i < args.size() ? from_handle(args[i]) : method->default_arguments[i - required];
    auto converted = hosted::convert_for_pointer_call(given, parameters[i].type);
    if (!converted) {
      return refuse(object->extension_class, method_name,
                    {api::CallErrorType::InvalidArgument, static_cast<std::int32_t>(i),
                     static_cast<std::int32_t>(parameters[i].type.type)},
                    args);
    }
    values.push_back(std::move(*converted));
  }
  // Taken only when `values` is complete, since the pointers lead into its elements and growth
  // would move them.
  std::vector<api::ConstTypePtr> pointers;
  for (std::size_t i = 0; i < values.size(); ++i) {
    pointers.push_back(hosted::storage_of(values[i], parameters[i].type));
  }
  const auto& result_type = method->description.result;
  // The method writes into storage that must already hold a value of the declared type. Without a
  // result it gets a null pointer, and the caller an empty value.
  Var result = result_type ? hosted::default_of(*result_type) : Var();
  method->ptrcall(method->userdata, object->instance, pointers.data(),
                  result_type ? hosted::storage_of(result, *result_type) : nullptr);
  return to_handle(std::move(result));
}

void Host::set_editor_mode(bool on) { session_->editor_mode = on; }
bool Host::editor_mode() const { return session_->editor_mode; }
void Host::set_error_printing(bool on) { session_->error_printing = on; }
bool Host::error_printing() const { return session_->error_printing; }
void Host::set_echo(bool on) { session_->echo = on; }

// Refers to the session's live list, which later output extends and clear_output() empties;
// output_texts() returns copies.
const std::vector<OutputLine>& Host::output() const { return session_->output; }

std::vector<std::string> Host::output_texts(OutputLine::Kind kind) const {
  std::vector<std::string> texts;
  for (const OutputLine& line : session_->output) {
    if (line.kind == kind) texts.push_back(line.text);
  }
  return texts;
}

void Host::clear_output() { session_->output.clear(); }

}  // namespace engine
