#include "engine/host.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <iostream>

#include "engine/conversion.hpp"
#include "native_value.hpp"

namespace engine {
namespace {

constexpr std::string_view builtin_classes[] = {"Object", "Node"};

bool valid_type(const EngineTypeInfo& type) {
  if (type.type < ENGINE_TYPE_NIL || type.type >= ENGINE_TYPE_COUNT) return false;
  if (type.metadata == ENGINE_METADATA_INT32) return type.type == ENGINE_TYPE_INT;
  if (type.metadata == ENGINE_METADATA_FLOAT32) return type.type == ENGINE_TYPE_FLOAT;
  if (type.metadata != ENGINE_METADATA_NONE) return false;
  if (type.element_type == ENGINE_TYPE_NIL) return true;
  return type.type == ENGINE_TYPE_ARRAY && type.element_type > ENGINE_TYPE_NIL &&
         type.element_type < ENGINE_TYPE_COUNT;
}

std::string in_quotes(std::string_view name) { return "'" + std::string(name) + "'"; }

}  // namespace

// The functions an extension finds through the lookup. The library handle it passes back is the
// host itself.
struct Host::Interface {
  static Host& host(EngineLibraryPtr library) { return *static_cast<Host*>(library); }

  static void get_version(EngineLibraryPtr, std::uint32_t* major, std::uint32_t* minor,
                          std::uint32_t* patch) {
    *major = host_engine_version.major;
    *minor = host_engine_version.minor;
    *patch = host_engine_version.patch;
  }

  static void print_message(EngineLibraryPtr library, const char* text) {
    host(library).print(OutputLine::Kind::Message, text ? text : "");
  }
  static void print_warning(EngineLibraryPtr library, const char* text) {
    host(library).print(OutputLine::Kind::Warning, text ? text : "");
  }
  static void print_error(EngineLibraryPtr library, const char* text) {
    host(library).print(OutputLine::Kind::Error, text ? text : "");
  }
  static EngineBool is_error_printing_enabled(EngineLibraryPtr library) {
    return host(library).error_printing_;
  }

  static EngineBool register_class(EngineLibraryPtr library, const char* name, const char* base,
                                   const EngineClassInfo* info) {
    Host& self = host(library);
    const auto refuse = [&](std::string problem) {
      self.print(OutputLine::Kind::Error, "register_class: " + problem);
      return EngineBool{0};
    };
    if (!name || !*name || !base || !info) return refuse("incomplete registration");
    if (self.find_class(name)) return refuse("class " + in_quotes(name) + " is already registered");
    const bool builtin = std::find(std::begin(builtin_classes), std::end(builtin_classes),
                                   std::string_view(base)) != std::end(builtin_classes);
    if (!builtin && !self.find_class(base)) {
      return refuse("class " + in_quotes(name) + " names an unknown base " + in_quotes(base));
    }
    if (!info->create || !info->recreate || !info->free || !info->get_virtual) {
      return refuse("class " + in_quotes(name) + " lacks a callback");
    }
    Class cls;
    cls.description =
        ClassDescription{name, base, (info->flags & ENGINE_CLASS_FLAG_INSTANTIABLE) != 0,
                         (info->flags & ENGINE_CLASS_FLAG_RUNS_IN_EDITOR) != 0,
                         (info->flags & ENGINE_CLASS_FLAG_HIDDEN) != 0};
    cls.info = *info;
    self.classes_.emplace(name, std::move(cls));
    self.class_order_.push_back(name);
    return 1;
  }

  static void unregister_class(EngineLibraryPtr library, const char* name) {
    Host& self = host(library);
    const auto it = name ? self.classes_.find(std::string_view(name)) : self.classes_.end();
    if (it == self.classes_.end()) {
      self.print(OutputLine::Kind::Error,
                 "unregister_class: no class " + in_quotes(name ? name : ""));
      return;
    }
    std::erase(self.class_order_, it->first);
    self.classes_.erase(it);
  }

  static EngineBool register_method(EngineLibraryPtr library, const char* class_name,
                                    const EngineMethodInfo* info) {
    Host& self = host(library);
    const auto refuse = [&](std::string problem) {
      self.print(OutputLine::Kind::Error, "register_method: " + problem);
      return EngineBool{0};
    };
    Class* cls = class_name ? self.find_class(class_name) : nullptr;
    if (!cls) return refuse("no class " + in_quotes(class_name ? class_name : ""));
    if (!info || !info->name || !*info->name || !info->call || !info->typed_call) {
      return refuse("incomplete method of " + in_quotes(class_name));
    }
    const std::string where = std::string(class_name) + "." + info->name;
    const bool duplicate = std::any_of(cls->methods.begin(), cls->methods.end(),
                                       [&](auto& m) { return m.description.name == info->name; });
    if (duplicate) return refuse(where + " is already registered");
    if (info->argument_count && (!info->argument_names || !info->argument_types)) {
      return refuse(where + " lacks its parameters");
    }
    Method method;
    method.description.name = info->name;
    method.description.is_const = (info->flags & ENGINE_METHOD_FLAG_CONST) != 0;
    if (info->has_result) {
      if (!valid_type(info->result)) return refuse(where + " has a bad result type");
      method.description.result = info->result;
    }
    for (std::uint32_t i = 0; i < info->argument_count; ++i) {
      const char* parameter = info->argument_names[i];
      if (!parameter || !valid_type(info->argument_types[i])) {
        return refuse(where + " has a bad parameter " + std::to_string(i + 1));
      }
      method.description.parameters.push_back({parameter, info->argument_types[i]});
    }
    method.userdata = info->method_userdata;
    method.call = info->call;
    method.typed_call = info->typed_call;
    cls->methods.push_back(std::move(method));
    return 1;
  }

  static EngineInterfaceFunction get_proc_address(const char* name) {
    struct Entry {
      const char* name;
      EngineInterfaceFunction function;
    };
    static const Entry entries[] = {
        {"get_version", reinterpret_cast<EngineInterfaceFunction>(&get_version)},
        {"print_message", reinterpret_cast<EngineInterfaceFunction>(&print_message)},
        {"print_warning", reinterpret_cast<EngineInterfaceFunction>(&print_warning)},
        {"print_error", reinterpret_cast<EngineInterfaceFunction>(&print_error)},
        {"is_error_printing_enabled",
         reinterpret_cast<EngineInterfaceFunction>(&is_error_printing_enabled)},
        {"register_class", reinterpret_cast<EngineInterfaceFunction>(&register_class)},
        {"unregister_class", reinterpret_cast<EngineInterfaceFunction>(&unregister_class)},
        {"register_method", reinterpret_cast<EngineInterfaceFunction>(&register_method)},
    };
    if (!name) return nullptr;
    for (const Entry& entry : entries) {
      if (std::strcmp(entry.name, name) == 0) return entry.function;
    }
    return nullptr;
  }
};

std::string describe(const MethodDescription& method) {
  std::string text = method.name + "(";
  for (std::size_t i = 0; i < method.parameters.size(); ++i) {
    if (i) text += ", ";
    text += method.parameters[i].name + ": " + type_text(method.parameters[i].type);
  }
  text += ") -> ";
  text += method.result ? type_text(*method.result) : "nothing";
  if (method.is_const) text += " const";
  return text;
}

std::expected<std::unique_ptr<Host>, std::string> Host::load(
    const std::filesystem::path& config_path, bool echo) {
  std::unique_ptr<Host> host(new Host());
  host->echo_ = echo;
  if (auto opened = host->open(config_path); !opened) return std::unexpected(opened.error());
  return host;
}

Host::~Host() { unload(); }

std::expected<void, std::string> Host::open(const std::filesystem::path& config_path) {
  config_path_ = config_path;
  auto config = ExtensionConfig::read(config_path);
  if (!config) return std::unexpected(config.error());
  if (config->lowest_engine_version > host_engine_version) {
    return std::unexpected("the extension needs engine " + config->lowest_engine_version.text() +
                           " or later; this is " + host_engine_version.text());
  }
  library_ = dlopen(config->library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library_) return std::unexpected(std::string("cannot load the library: ") + dlerror());
  const auto entry =
      reinterpret_cast<EngineEntryFunction>(dlsym(library_, config->entry_symbol.c_str()));
  if (!entry) {
    close_library();
    return std::unexpected("the library has no entry symbol " + in_quotes(config->entry_symbol));
  }
  initialization_ = {};
  if (!entry(&Interface::get_proc_address, this, &initialization_) || !initialization_.initialize ||
      !initialization_.deinitialize) {
    close_library();
    return std::unexpected("the extension's entry function refused to load");
  }
  for (int level = ENGINE_INIT_CORE; level < ENGINE_INIT_LEVEL_COUNT; ++level) {
    const auto init_level = static_cast<EngineInitLevel>(level);
    initialization_.initialize(initialization_.userdata, init_level);
    initialized_levels_.push_back(init_level);
  }
  return {};
}

void Host::close_library() {
  while (!initialized_levels_.empty()) {
    initialization_.deinitialize(initialization_.userdata, initialized_levels_.back());
    initialized_levels_.pop_back();
  }
  for (const auto& [name, cls] : classes_) {
    print(OutputLine::Kind::Warning, "class " + in_quotes(name) + " was not unregistered");
  }
  classes_.clear();
  class_order_.clear();
  if (library_) dlclose(library_);
  library_ = nullptr;
}

void Host::unload() {
  if (!library_) return;
  while (!objects_.empty()) free(objects_.begin()->first);
  close_library();
}

std::expected<void, std::string> Host::reload() {
  if (!library_) return std::unexpected("nothing is loaded");
  for (auto& [id, object] : objects_) {
    if (const Class* cls = find_class(object->class_name); cls && object->instance) {
      cls->info.free(cls->info.class_userdata, object->instance);
    }
    object->instance = nullptr;
  }
  close_library();
  if (auto opened = open(config_path_); !opened) {
    objects_.clear();
    tree_.clear();
    return opened;
  }
  std::vector<ObjectId> lost;
  for (auto& [id, object] : objects_) {
    const Class* cls = find_class(object->class_name);
    if (cls) object->instance = cls->info.recreate(cls->info.class_userdata, object.get());
    if (!object->instance) lost.push_back(id);
  }
  for (const ObjectId id : lost) {
    print(OutputLine::Kind::Error, "object #" + std::to_string(id) + " of class " +
                                       in_quotes(objects_[id]->class_name) +
                                       " could not be recreated");
    std::erase(tree_, id);
    objects_.erase(id);
  }
  return {};
}

std::optional<ClassDescription> Host::class_description(std::string_view class_name) const {
  const Class* cls = find_class(class_name);
  if (!cls) return std::nullopt;
  return cls->description;
}

std::vector<std::string> Host::class_names() const {
  std::vector<std::string> names;
  for (const std::string& name : class_order_) {
    if (!find_class(name)->description.hidden) names.push_back(name);
  }
  return names;
}

std::optional<std::vector<MethodDescription>> Host::methods(std::string_view class_name) const {
  const Class* cls = find_class(class_name);
  if (!cls) return std::nullopt;
  std::vector<MethodDescription> descriptions;
  for (const Method& method : cls->methods) descriptions.push_back(method.description);
  return descriptions;
}

bool Host::implements(std::string_view class_name, std::string_view callback) {
  const Class* cls = find_class(class_name);
  const std::string name(callback);
  return cls && cls->info.get_virtual(cls->info.class_userdata, name.c_str()) != nullptr;
}

std::expected<ObjectId, std::string> Host::instantiate(std::string_view class_name) {
  const Class* cls = find_class(class_name);
  if (!cls) return std::unexpected("no class " + in_quotes(class_name));
  if (!cls->description.instantiable) {
    return std::unexpected("class " + in_quotes(class_name) + " cannot be instantiated");
  }
  auto object = std::make_unique<Object>();
  object->id = next_id_++;
  object->class_name = std::string(class_name);
  object->instance = cls->info.create(cls->info.class_userdata, object.get());
  if (!object->instance) {
    return std::unexpected("class " + in_quotes(class_name) + " failed to create an instance");
  }
  const ObjectId id = object->id;
  objects_.emplace(id, std::move(object));
  return id;
}

bool Host::exists(ObjectId object) const { return find_object(object) != nullptr; }

bool Host::in_tree(ObjectId object) const {
  const Object* found = find_object(object);
  return found && found->in_tree;
}

bool Host::add_to_tree(ObjectId id) {
  Object* object = find_object(id);
  if (!object || object->in_tree) return false;
  object->in_tree = true;
  tree_.push_back(id);
  run_callback(*object, "_enter_tree", nullptr);
  run_callback(*object, "_ready", nullptr);
  return true;
}

bool Host::remove_from_tree(ObjectId id) {
  Object* object = find_object(id);
  if (!object || !object->in_tree) return false;
  run_callback(*object, "_exit_tree", nullptr);
  object->in_tree = false;
  std::erase(tree_, id);
  return true;
}

bool Host::free(ObjectId id) {
  Object* object = find_object(id);
  if (!object) return false;
  if (object->in_tree) remove_from_tree(id);
  if (const Class* cls = find_class(object->class_name); cls && object->instance) {
    cls->info.free(cls->info.class_userdata, object->instance);
  }
  objects_.erase(id);
  return true;
}

void Host::frame(double delta) {
  const void* args[] = {&delta};
  const std::vector<ObjectId> order = tree_;
  for (const ObjectId id : order) {
    if (const Object* object = find_object(id); object && object->in_tree) {
      run_callback(*object, "_process", args);
    }
  }
}

std::expected<Variant, CallError> Host::call(ObjectId id, std::string_view method_name,
                                             std::span<const Variant> args) {
  const Object* object = find_object(id);
  if (!object) {
    print(OutputLine::Kind::Error, "Invalid call: no object #" + std::to_string(id));
    return std::unexpected(CallError{ENGINE_CALL_INSTANCE_IS_NULL});
  }
  auto method = find_method(*object, method_name);
  if (!method) return std::unexpected(method.error());
  std::vector<const EngineVariant*> pointers;
  for (const Variant& arg : args) pointers.push_back(reinterpret_cast<const EngineVariant*>(&arg));
  Variant result;
  EngineCallError error{ENGINE_CALL_OK, 0, 0};
  (*method)->call((*method)->userdata, object->instance, pointers.data(),
                  static_cast<std::int64_t>(pointers.size()),
                  reinterpret_cast<EngineVariant*>(&result), &error);
  if (error.error != ENGINE_CALL_OK) {
    return std::unexpected(CallError{error.error, error.argument, error.expected});
  }
  return result;
}

std::expected<Variant, CallError> Host::call_typed(ObjectId id, std::string_view method_name,
                                                   std::span<const Variant> args) {
  const Object* object = find_object(id);
  if (!object) {
    print(OutputLine::Kind::Error, "Invalid call: no object #" + std::to_string(id));
    return std::unexpected(CallError{ENGINE_CALL_INSTANCE_IS_NULL});
  }
  auto found = find_method(*object, method_name);
  if (!found) return std::unexpected(found.error());
  const Method& method = **found;
  const auto& parameters = method.description.parameters;
  const std::string where =
      "Invalid typed call to " + object->class_name + "." + method.description.name + ": ";
  if (args.size() != parameters.size()) {
    print(OutputLine::Kind::Error, where + "expected " + std::to_string(parameters.size()) +
                                       " arguments, got " + std::to_string(args.size()));
    return std::unexpected(CallError{args.size() < parameters.size()
                                         ? ENGINE_CALL_TOO_FEW_ARGUMENTS
                                         : ENGINE_CALL_TOO_MANY_ARGUMENTS,
                                     0, static_cast<std::int32_t>(parameters.size())});
  }
  std::vector<NativeValue> natives;
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto native = native_from_variant(parameters[i].type, args[i]);
    if (!native) {
      print(OutputLine::Kind::Error, where + "argument " + std::to_string(i + 1) + " (" +
                                         parameters[i].name + "): " + native.error());
      return std::unexpected(CallError{ENGINE_CALL_INVALID_ARGUMENT, static_cast<std::int32_t>(i),
                                       static_cast<std::int32_t>(parameters[i].type.type)});
    }
    natives.push_back(std::move(*native));
  }
  std::vector<const void*> pointers;
  for (NativeValue& native : natives) pointers.push_back(native_pointer(native));
  NativeValue result =
      method.description.result ? native_default(*method.description.result) : NativeValue();
  EngineCallError error{ENGINE_CALL_OK, 0, 0};
  method.typed_call(method.userdata, object->instance, pointers.data(),
                    method.description.result ? native_pointer(result) : nullptr, &error);
  if (error.error != ENGINE_CALL_OK) {
    return std::unexpected(CallError{error.error, error.argument, error.expected});
  }
  return variant_from_native(result);
}

std::vector<std::string> Host::output_texts(OutputLine::Kind kind) const {
  std::vector<std::string> texts;
  for (const OutputLine& line : output_) {
    if (line.kind == kind) texts.push_back(line.text);
  }
  return texts;
}

void Host::print(OutputLine::Kind kind, std::string text) {
  if (echo_) {
    const char* prefix = kind == OutputLine::Kind::Error     ? "ERROR: "
                         : kind == OutputLine::Kind::Warning ? "WARNING: "
                                                             : "";
    std::cerr << prefix << text << '\n';
  }
  output_.push_back(OutputLine{kind, std::move(text)});
}

Host::Class* Host::find_class(std::string_view name) {
  const auto it = classes_.find(name);
  return it == classes_.end() ? nullptr : &it->second;
}

const Host::Class* Host::find_class(std::string_view name) const {
  const auto it = classes_.find(name);
  return it == classes_.end() ? nullptr : &it->second;
}

Host::Object* Host::find_object(ObjectId id) {
  const auto it = objects_.find(id);
  return it == objects_.end() ? nullptr : it->second.get();
}

const Host::Object* Host::find_object(ObjectId id) const {
  const auto it = objects_.find(id);
  return it == objects_.end() ? nullptr : it->second.get();
}

bool Host::runs_callbacks(const Class& cls) const {
  return !editor_mode_ || cls.description.runs_in_editor;
}

void Host::run_callback(const Object& object, const char* callback, const void* const* args) {
  const Class* cls = find_class(object.class_name);
  if (!cls || !object.instance || !runs_callbacks(*cls)) return;
  if (const EngineVirtualCall call = cls->info.get_virtual(cls->info.class_userdata, callback)) {
    call(cls->info.class_userdata, object.instance, args, nullptr);
  }
}

std::expected<const Host::Method*, CallError> Host::find_method(const Object& object,
                                                                std::string_view method) {
  const Class* cls = find_class(object.class_name);
  if (cls && object.instance) {
    for (const Method& candidate : cls->methods) {
      if (candidate.description.name == method) return &candidate;
    }
  }
  print(OutputLine::Kind::Error,
        "Invalid call: " + object.class_name + " has no method " + in_quotes(method));
  return std::unexpected(CallError{ENGINE_CALL_INVALID_METHOD});
}

}  // namespace engine
