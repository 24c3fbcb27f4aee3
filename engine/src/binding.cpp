#include "engine/binding.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include "table.hpp"

namespace engine {
namespace {

using detail::ClassRecord;
using detail::table;

// Engine.is_editor_hint, fetched with the first registration and kept until the last class goes.
struct EditorHint {
  StringName singleton_name{"Engine"};
  StringName method_name{"is_editor_hint"};
  api::ObjectPtr singleton = nullptr;
  api::MethodBindPtr method = nullptr;
};

struct Registry {
  // The engine keeps pointers into the records (user data, names) until unregistration.
  std::vector<std::unique_ptr<ClassRecord>> classes;
  std::optional<EditorHint> editor_hint;
};

// Destroyed when the library is closed, by which time deinitialisation has emptied it: a heap
// registry would outlive the library unreachable, a leak the sanitizer builds report.
Registry& registry() {
  static Registry instance;
  return instance;
}

void print_with(api::PrintDiagnostic print, std::string_view text, const char* function,
                std::source_location where) {
  if (!print) return;
  const std::string terminated(text);
  print(terminated.c_str(), function, where.file_name(), static_cast<std::int32_t>(where.line()),
        0);
}

// Errors at the call boundary name the script method rather than the binding's function.
void print_boundary_error(std::string_view class_name, std::string_view method,
                          std::string_view problem,
                          std::source_location where = std::source_location::current()) {
  const std::string function = std::string(class_name) + "." + std::string(method);
  print_with(table.print_error, function + ": " + std::string(problem), function.c_str(), where);
}

bool fetch_editor_hint(std::string_view class_name) {
  auto& hint = registry().editor_hint;
  if (hint) return true;
  hint.emplace();
  hint->singleton = table.global_get_singleton(hint->singleton_name.native());
  hint->method = table.classdb_get_method_bind(
      hint->singleton_name.native(), hint->method_name.native(), api::engine_is_editor_hint_hash);
  if (hint->singleton && hint->method) return true;
  hint.reset();
  print_error(std::string(class_name) +
              ": not registered: the engine offers no Engine.is_editor_hint (hash " +
              std::to_string(api::engine_is_editor_hint_hash) + ")");
  return false;
}

api::ClassCallVirtual get_virtual(void* class_userdata, api::ConstStringNamePtr name) {
  const auto& record = *static_cast<const ClassRecord*>(class_userdata);
  for (const auto& bound : record.virtuals) {
    if (bound.name.is(name)) return bound.call;
  }
  return nullptr;
}

api::PropertyInfo property(ClassRecord& owner, const TypeInfo& type, StringName& name) {
  static constexpr std::string_view no_hint;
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

}  // namespace

void print_warning(std::string_view text, std::source_location where) {
  print_with(table.print_warning, text, where.function_name(), where);
}

void print_error(std::string_view text, std::source_location where) {
  print_with(table.print_error, text, where.function_name(), where);
}

void unregister_class(std::string_view name) {
  auto& classes = registry().classes;
  const auto it = std::find_if(classes.begin(), classes.end(),
                               [&](const auto& record) { return record->name == name; });
  if (it == classes.end()) return;
  table.classdb_unregister_extension_class(table.library, (*it)->class_name.native());
  classes.erase(it);
  if (classes.empty()) registry().editor_hint.reset();
}

namespace detail {

ClassRecord* register_class(std::string_view name, std::string_view base,
                            const ClassCallbacks& callbacks) {
  if (!connected()) return nullptr;
  if (!fetch_editor_hint(name)) return nullptr;
  auto record = std::unique_ptr<ClassRecord>(
      new ClassRecord{std::string(name), StringName(name), StringName(base), {}, {}, {}, {}});
  api::ClassCreationInfo2 info{};
  info.is_virtual = 0;
  info.is_abstract = 0;
  info.is_exposed = 1;
  info.create_instance_func = callbacks.create;
  info.free_instance_func = callbacks.free;
  info.recreate_instance_func = callbacks.recreate;
  info.get_virtual_func = &get_virtual;
  info.class_userdata = record.get();
  table.classdb_register_extension_class2(table.library, record->class_name.native(),
                                          record->base_name.native(), &info);
  registry().classes.push_back(std::move(record));
  return registry().classes.back().get();
}

void register_method(ClassRecord& owner, std::string_view name,
                     std::vector<std::string> parameter_names, const MethodSignature& signature,
                     api::MethodCall call, api::MethodPtrCall pointer_call) {
  MethodRecord& record = owner.methods.emplace_back();
  record.class_name = owner.name;
  record.name = std::string(name);
  record.parameter_names = std::move(parameter_names);

  std::vector<api::PropertyInfo> arguments;
  std::vector<api::ArgumentMetadata> arguments_metadata;
  for (std::size_t i = 0; i < signature.arguments.size(); ++i) {
    const TypeInfo& type = signature.arguments[i];
    arguments.push_back(property(owner, type, owner.names.emplace_back(record.parameter_names[i])));
    arguments_metadata.push_back(type.metadata);
  }
  api::PropertyInfo result{};
  if (signature.has_result)
    result = property(owner, signature.result, owner.names.emplace_back(""));

  api::ClassMethodInfo info{};
  info.name = owner.names.emplace_back(name).native();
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
}

MethodRecord& register_virtual(ClassRecord& owner, std::string_view name,
                               api::ClassCallVirtual call) {
  MethodRecord& record = owner.methods.emplace_back();
  record.class_name = owner.name;
  record.name = std::string(name);
  owner.virtuals.push_back(VirtualRecord{StringName(name), call, &record});
  return record;
}

api::ObjectPtr construct_base(const ClassRecord& record) {
  return table.classdb_construct_object(record.base_name.native());
}

void attach_instance(const ClassRecord& record, api::ObjectPtr object, void* instance) {
  table.object_set_instance(object, record.class_name.native(), instance);
}

bool editor_hint() {
  const auto& hint = registry().editor_hint;
  if (!hint) return false;
  api::Bool result = 0;
  table.object_method_bind_ptrcall(hint->method, hint->singleton, nullptr, &result);
  return result != 0;
}

void report_failure(const MethodRecord& record, std::string_view problem) {
  print_boundary_error(record.class_name, record.name, problem);
}

void report_fault(std::string_view class_name, std::string_view method, std::exception_ptr fault) {
  std::string what = "unknown exception";
  try {
    std::rethrow_exception(fault);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  print_boundary_error(class_name, method, "fault: " + what);
}

void report_refusal(const MethodRecord& record, std::size_t argument, const Refusal& refusal) {
  std::string problem = "refused: argument " + std::to_string(argument + 1);
  if (argument < record.parameter_names.size()) {
    problem += " (" + record.parameter_names[argument] + ")";
  }
  report_failure(record, problem + ": " + refusal.text);
}

}  // namespace detail
}  // namespace engine
