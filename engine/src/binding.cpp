#include "engine/binding.hpp"

#include <algorithm>
#include <memory>

namespace engine {
namespace {

struct Interface {
  EngineLibraryPtr library = nullptr;
  EnginePrint print_message = nullptr;
  EnginePrint print_warning = nullptr;
  EnginePrint print_error = nullptr;
  EngineIsErrorPrintingEnabled is_error_printing_enabled = nullptr;
  EngineRegisterClass register_class = nullptr;
  EngineUnregisterClass unregister_class = nullptr;
  EngineRegisterMethod register_method = nullptr;
};

Interface interface;

// Records outlive their registration with the engine until the class is unregistered, because the
// engine keeps pointers to them as user data.
std::vector<std::unique_ptr<detail::ClassRecord>>& class_records() {
  static std::vector<std::unique_ptr<detail::ClassRecord>> records;
  return records;
}

template <class Function>
bool fetch(EngineGetProcAddress get_proc_address, const char* name, Function& out) {
  out = reinterpret_cast<Function>(get_proc_address(name));
  return out != nullptr;
}

void print_with(EnginePrint print, std::string_view text) {
  if (!print) return;
  const std::string copy(text);
  print(interface.library, copy.c_str());
}

EngineVirtualCall get_virtual(void* class_userdata, const char* name) {
  const auto& record = *static_cast<const detail::ClassRecord*>(class_userdata);
  for (const auto& [virtual_name, call] : record.virtuals) {
    if (virtual_name == name) return call;
  }
  return nullptr;
}

}  // namespace

bool connect(EngineGetProcAddress get_proc_address, EngineLibraryPtr library) {
  Interface fetched;
  fetched.library = library;
  const bool complete =
      get_proc_address && fetch(get_proc_address, "print_message", fetched.print_message) &&
      fetch(get_proc_address, "print_warning", fetched.print_warning) &&
      fetch(get_proc_address, "print_error", fetched.print_error) &&
      fetch(get_proc_address, "is_error_printing_enabled", fetched.is_error_printing_enabled) &&
      fetch(get_proc_address, "register_class", fetched.register_class) &&
      fetch(get_proc_address, "unregister_class", fetched.unregister_class) &&
      fetch(get_proc_address, "register_method", fetched.register_method);
  if (!complete) return false;
  interface = fetched;
  return true;
}

void print_message(std::string_view text) { print_with(interface.print_message, text); }
void print_warning(std::string_view text) { print_with(interface.print_warning, text); }
void print_error(std::string_view text) { print_with(interface.print_error, text); }

bool error_printing_enabled() {
  return interface.is_error_printing_enabled &&
         interface.is_error_printing_enabled(interface.library) != 0;
}

void unregister_class(std::string_view name) {
  auto& records = class_records();
  const auto it = std::find_if(records.begin(), records.end(),
                               [&](const auto& record) { return record->name == name; });
  if (it == records.end()) return;
  if (interface.unregister_class)
    interface.unregister_class(interface.library, (*it)->name.c_str());
  records.erase(it);
}

namespace detail {

ClassRecord* register_class(std::string_view name, std::string_view base, std::uint32_t flags,
                            EngineCreateInstance create, EngineCreateInstance recreate,
                            EngineFreeInstance free) {
  if (!interface.register_class) return nullptr;
  auto record = std::make_unique<ClassRecord>();
  record->name = std::string(name);
  const EngineClassInfo info{flags, record.get(), create, recreate, free, &get_virtual};
  const std::string base_name(base);
  if (!interface.register_class(interface.library, record->name.c_str(), base_name.c_str(),
                                &info)) {
    return nullptr;
  }
  class_records().push_back(std::move(record));
  return class_records().back().get();
}

void register_method(ClassRecord& owner, std::string_view name,
                     std::vector<std::string> parameter_names, const MethodSignature& signature,
                     EngineMethodCall call, EngineMethodTypedCall typed_call) {
  MethodRecord& record = owner.methods.emplace_back();
  record.class_name = owner.name;
  record.name = std::string(name);
  record.parameter_names = std::move(parameter_names);
  std::vector<const char*> names;
  for (const auto& parameter : record.parameter_names) names.push_back(parameter.c_str());
  std::uint32_t flags = ENGINE_METHOD_FLAG_NORMAL;
  if (signature.is_const) flags |= ENGINE_METHOD_FLAG_CONST;
  const EngineMethodInfo info{
      record.name.c_str(),
      &record,
      call,
      typed_call,
      flags,
      signature.has_result,
      signature.result,
      static_cast<std::uint32_t>(names.size()),
      names.data(),
      signature.argument_types.data(),
  };
  interface.register_method(interface.library, owner.name.c_str(), &info);
}

void report_failure(std::string_view class_name, std::string_view method,
                    std::string_view problem) {
  if (!error_printing_enabled()) return;
  std::string text(class_name);
  text += '.';
  text += method;
  text += ": ";
  text += problem;
  print_error(text);
}

void report_fault(std::string_view class_name, std::string_view method, std::exception_ptr fault) {
  std::string what = "unknown exception";
  try {
    std::rethrow_exception(fault);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  report_failure(class_name, method, "fault: " + what);
}

std::string_view virtual_name(const ClassRecord& record, EngineVirtualCall call) {
  for (const auto& [name, bound] : record.virtuals) {
    if (bound == call) return name;
  }
  return "virtual";
}

}  // namespace detail
}  // namespace engine
