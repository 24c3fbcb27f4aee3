#pragma once

// What an extension uses to reach the engine: connect through the entry function's lookup,
// print to the engine's output, register classes and bind member functions as script methods.
//
// A bound method's parameter and result types are deduced from the member function; its const
// flag is the member function's constness. Both call paths are generated. Arguments are checked
// and converted before the body runs, and an exception thrown by the body stops here: the call
// is reported to the engine as failed and an error naming the class, the method and the problem
// is printed.

#include <cstdint>
#include <deque>
#include <exception>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/conversion.hpp"
#include "engine/extension_interface.h"
#include "engine/variant.hpp"

namespace engine {

// Fetches the engine functions; false when one is missing, and the extension must not load.
bool connect(EngineGetProcAddress get_proc_address, EngineLibraryPtr library);

void print_message(std::string_view text);
void print_warning(std::string_view text);
void print_error(std::string_view text);
bool error_printing_enabled();

void unregister_class(std::string_view name);

namespace detail {

struct MethodRecord {
  std::string class_name;
  std::string name;
  std::vector<std::string> parameter_names;
};

struct ClassRecord {
  std::string name;
  std::vector<std::pair<std::string, EngineVirtualCall>> virtuals;
  std::deque<MethodRecord> methods;
};

struct MethodSignature {
  bool is_const = false;
  bool has_result = false;
  EngineTypeInfo result{};
  std::vector<EngineTypeInfo> argument_types;
};

ClassRecord* register_class(std::string_view name, std::string_view base, std::uint32_t flags,
                            EngineCreateInstance create, EngineCreateInstance recreate,
                            EngineFreeInstance free);
void register_method(ClassRecord& owner, std::string_view name,
                     std::vector<std::string> parameter_names, const MethodSignature& signature,
                     EngineMethodCall call, EngineMethodTypedCall typed_call);

// Prints "Class.method: problem" when error printing is on.
void report_failure(std::string_view class_name, std::string_view method, std::string_view problem);
void report_fault(std::string_view class_name, std::string_view method, std::exception_ptr fault);
std::string_view virtual_name(const ClassRecord& record, EngineVirtualCall call);

// Runs `body`; a thrown exception is reported and yields false.
template <class Body>
bool guarded(std::string_view class_name, std::string_view method, Body&& body) noexcept {
  try {
    body();
    return true;
  } catch (...) {
    report_fault(class_name, method, std::current_exception());
    return false;
  }
}

template <class M>
struct MethodTraits;

template <class C, class R, class... A>
struct MethodTraits<R (C::*)(A...)> {
  using Class = C;
  using Instance = C;
  using Result = R;
  using Arguments = std::tuple<std::remove_cvref_t<A>...>;
  static constexpr bool is_const = false;
};

template <class C, class R, class... A>
struct MethodTraits<R (C::*)(A...) const> {
  using Class = C;
  using Instance = const C;
  using Result = R;
  using Arguments = std::tuple<std::remove_cvref_t<A>...>;
  static constexpr bool is_const = true;
};

inline const Variant& variant_at(const EngineVariant* const* args, std::size_t index) {
  return *reinterpret_cast<const Variant*>(args[index]);
}

template <class Traits, std::size_t... I>
MethodSignature signature_of(std::index_sequence<I...>) {
  using R = typename Traits::Result;
  MethodSignature signature;
  signature.is_const = Traits::is_const;
  if constexpr (!std::is_void_v<R>) {
    signature.has_result = true;
    signature.result = ValueTraits<R>::info;
  }
  signature.argument_types = {
      ValueTraits<std::tuple_element_t<I, typename Traits::Arguments>>::info...};
  return signature;
}

template <std::size_t I, class Arguments>
bool convert_argument(const MethodRecord& record, const EngineVariant* const* args, Arguments& out,
                      EngineCallError* error) {
  using A = std::tuple_element_t<I, Arguments>;
  auto converted = ValueTraits<A>::from_variant(variant_at(args, I));
  if (converted) {
    std::get<I>(out) = std::move(*converted);
    return true;
  }
  report_failure(record.class_name, record.name,
                 "refused: argument " + std::to_string(I + 1) + " (" + record.parameter_names[I] +
                     "): " + converted.error());
  error->error = ENGINE_CALL_INVALID_ARGUMENT;
  error->argument = static_cast<std::int32_t>(I);
  error->expected = static_cast<std::int32_t>(ValueTraits<A>::info.type);
  return false;
}

template <auto M, std::size_t... I>
void variant_call(void* method_userdata, EngineInstancePtr instance,
                  [[maybe_unused]] const EngineVariant* const* args, std::int64_t arg_count,
                  EngineVariant* result, EngineCallError* error, std::index_sequence<I...>) {
  using Traits = MethodTraits<decltype(M)>;
  using R = typename Traits::Result;
  const auto& record = *static_cast<const MethodRecord*>(method_userdata);
  constexpr std::int64_t arity = sizeof...(I);
  if (arg_count != arity) {
    report_failure(record.class_name, record.name,
                   "refused: expected " + std::to_string(arity) + " argument" +
                       (arity == 1 ? "" : "s") + ", got " + std::to_string(arg_count));
    error->error =
        arg_count < arity ? ENGINE_CALL_TOO_FEW_ARGUMENTS : ENGINE_CALL_TOO_MANY_ARGUMENTS;
    error->expected = static_cast<std::int32_t>(arity);
    return;
  }
  typename Traits::Arguments values;
  if (!(convert_argument<I>(record, args, values, error) && ...)) return;
  auto& self = *static_cast<typename Traits::Instance*>(instance);
  const bool ran = guarded(record.class_name, record.name, [&] {
    if constexpr (std::is_void_v<R>) {
      (self.*M)(std::get<I>(values)...);
    } else {
      *reinterpret_cast<Variant*>(result) =
          ValueTraits<R>::to_variant((self.*M)(std::get<I>(values)...));
    }
  });
  error->error = ran ? ENGINE_CALL_OK : ENGINE_CALL_FAULT;
}

template <auto M>
void variant_call_entry(void* method_userdata, EngineInstancePtr instance,
                        const EngineVariant* const* args, std::int64_t arg_count,
                        EngineVariant* result, EngineCallError* error) {
  using Arguments = typename MethodTraits<decltype(M)>::Arguments;
  variant_call<M>(method_userdata, instance, args, arg_count, result, error,
                  std::make_index_sequence<std::tuple_size_v<Arguments>>{});
}

template <auto M, std::size_t... I>
void typed_call(void* method_userdata, EngineInstancePtr instance,
                [[maybe_unused]] const void* const* args, [[maybe_unused]] void* result,
                EngineCallError* error, std::index_sequence<I...>) {
  using Traits = MethodTraits<decltype(M)>;
  using R = typename Traits::Result;
  using Arguments = typename Traits::Arguments;
  const auto& record = *static_cast<const MethodRecord*>(method_userdata);
  auto& self = *static_cast<typename Traits::Instance*>(instance);
  const auto native = [&]<std::size_t J>() -> decltype(auto) {
    using Value = ValueTraits<std::tuple_element_t<J, Arguments>>;
    return Value::from_native(*static_cast<const typename Value::Native*>(args[J]));
  };
  const bool ran = guarded(record.class_name, record.name, [&] {
    if constexpr (std::is_void_v<R>) {
      (self.*M)(native.template operator()<I>()...);
    } else {
      *static_cast<typename ValueTraits<R>::Native*>(result) =
          (self.*M)(native.template operator()<I>()...);
    }
  });
  error->error = ran ? ENGINE_CALL_OK : ENGINE_CALL_FAULT;
}

template <auto M>
void typed_call_entry(void* method_userdata, EngineInstancePtr instance, const void* const* args,
                      void* result, EngineCallError* error) {
  using Arguments = typename MethodTraits<decltype(M)>::Arguments;
  typed_call<M>(method_userdata, instance, args, result, error,
                std::make_index_sequence<std::tuple_size_v<Arguments>>{});
}

template <auto M>
void virtual_call(void* class_userdata, EngineInstancePtr instance,
                  [[maybe_unused]] const void* const* args, [[maybe_unused]] void* result) {
  using Traits = MethodTraits<decltype(M)>;
  using R = typename Traits::Result;
  using Arguments = typename Traits::Arguments;
  const auto& record = *static_cast<const ClassRecord*>(class_userdata);
  auto& self = *static_cast<typename Traits::Instance*>(instance);
  guarded(record.name, virtual_name(record, &virtual_call<M>), [&] {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      if constexpr (std::is_void_v<R>) {
        (self.*M)(*static_cast<const std::tuple_element_t<I, Arguments>*>(args[I])...);
      } else {
        *static_cast<R*>(result) =
            (self.*M)(*static_cast<const std::tuple_element_t<I, Arguments>*>(args[I])...);
      }
    }
    (std::make_index_sequence<std::tuple_size_v<Arguments>>{});
  });
}

template <class T>
EngineInstancePtr create_instance(void* class_userdata, EngineObjectPtr) {
  const auto& record = *static_cast<const ClassRecord*>(class_userdata);
  T* instance = nullptr;
  guarded(record.name, "create", [&] { instance = new T(); });
  return instance;
}

template <class T>
void free_instance(void* class_userdata, EngineInstancePtr instance) {
  const auto& record = *static_cast<const ClassRecord*>(class_userdata);
  guarded(record.name, "free", [&] { delete static_cast<T*>(instance); });
}

}  // namespace detail

// Registers class T, built with its default constructor, and then its methods and callbacks:
//   ClassBinder<NetClient>("NetClient", "Node")
//       .method<&NetClient::check_name>("check_name", "name")
//       .virtual_method<&NetClient::process>("_process");
template <class T>
class ClassBinder {
 public:
  ClassBinder(std::string_view name, std::string_view base,
              std::uint32_t flags = ENGINE_CLASS_FLAG_INSTANTIABLE)
      : record_(detail::register_class(name, base, flags, &detail::create_instance<T>,
                                       &detail::create_instance<T>, &detail::free_instance<T>)) {}

  bool registered() const { return record_ != nullptr; }

  template <auto M, class... Names>
  ClassBinder& method(std::string_view name, Names... parameter_names) {
    using Traits = detail::MethodTraits<decltype(M)>;
    constexpr std::size_t arity = std::tuple_size_v<typename Traits::Arguments>;
    static_assert(std::is_same_v<typename Traits::Class, T>, "a method of another class");
    static_assert(sizeof...(Names) == arity, "one name per parameter");
    if (!record_) return *this;
    detail::register_method(*record_, name, {std::string(parameter_names)...},
                            detail::signature_of<Traits>(std::make_index_sequence<arity>{}),
                            &detail::variant_call_entry<M>, &detail::typed_call_entry<M>);
    return *this;
  }

  // An engine callback such as "_process"; arguments arrive as in a typed call.
  template <auto M>
  ClassBinder& virtual_method(std::string_view name) {
    static_assert(std::is_same_v<typename detail::MethodTraits<decltype(M)>::Class, T>);
    if (record_) record_->virtuals.emplace_back(std::string(name), &detail::virtual_call<M>);
    return *this;
  }

 private:
  detail::ClassRecord* record_;
};

}  // namespace engine
