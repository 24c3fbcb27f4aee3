#pragma once

// What an extension uses to reach the engine: print to the engine's output, register classes and
// bind member functions as script methods.
//
// A bound method's parameter and result types are deduced from the member function; its const
// flag is the member function's constness. Both call paths are generated. Arguments are checked
// and converted before the body runs, and an exception thrown by the body stops here: it is
// printed as an error naming the class and the method, and a variant call reports the call as
// failed.
//
// Classes are not tool classes: while the engine runs as the editor, their engine callbacks
// (such as `_process`) do nothing.

#include <cstdint>
#include <deque>
#include <exception>
#include <source_location>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/conversion.hpp"
#include "engine/interface.hpp"
#include "engine/variant.hpp"

namespace engine {

void print_warning(std::string_view text,
                   std::source_location where = std::source_location::current());
void print_error(std::string_view text,
                 std::source_location where = std::source_location::current());

// Unregisters a class registered with ClassBinder and releases everything its registration made.
void unregister_class(std::string_view name);

namespace detail {

// What a call needs to name itself in an error.
struct MethodRecord {
  std::string class_name;
  std::string name;
  std::vector<std::string> parameter_names;
};

struct VirtualRecord {
  StringName name;
  api::ClassCallVirtual call;
  MethodRecord* record;
};

// Everything a registration hands the engine lives here until the class is unregistered.
struct ClassRecord {
  std::string name;
  StringName class_name;
  StringName base_name;
  std::deque<MethodRecord> methods;
  std::deque<VirtualRecord> virtuals;
  std::deque<StringName> names;
  std::deque<String> texts;
};

struct ClassCallbacks {
  api::ClassCreateInstance create;
  api::ClassFreeInstance free;
  api::ClassRecreateInstance recreate;
};

struct MethodSignature {
  bool is_const = false;
  bool has_result = false;
  TypeInfo result{};
  std::vector<TypeInfo> arguments;
};

ClassRecord* register_class(std::string_view name, std::string_view base,
                            const ClassCallbacks& callbacks);
void register_method(ClassRecord& owner, std::string_view name,
                     std::vector<std::string> parameter_names, const MethodSignature& signature,
                     api::MethodCall call, api::MethodPtrCall pointer_call);
MethodRecord& register_virtual(ClassRecord& owner, std::string_view name,
                               api::ClassCallVirtual call);

// The engine object of the base class, or nullptr.
api::ObjectPtr construct_base(const ClassRecord& record);
void attach_instance(const ClassRecord& record, api::ObjectPtr object, void* instance);
// True while the engine runs as the editor.
bool editor_hint();

// Prints "Class.method: problem".
void report_failure(const MethodRecord& record, std::string_view problem);
void report_fault(std::string_view class_name, std::string_view method, std::exception_ptr fault);
void report_refusal(const MethodRecord& record, std::size_t argument, const Refusal& refusal);

// Runs `body`; a thrown exception is printed and yields false.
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
  using Result = std::remove_cvref_t<R>;
  using Arguments = std::tuple<std::remove_cvref_t<A>...>;
  static constexpr bool is_const = false;
  static constexpr std::size_t arity = sizeof...(A);
};

template <class C, class R, class... A>
struct MethodTraits<R (C::*)(A...) const> : MethodTraits<R (C::*)(A...)> {
  using Instance = const C;
  static constexpr bool is_const = true;
};

template <class Traits, std::size_t... I>
MethodSignature signature_of(std::index_sequence<I...>) {
  using R = typename Traits::Result;
  MethodSignature signature;
  signature.is_const = Traits::is_const;
  if constexpr (!std::is_void_v<R>) {
    signature.has_result = true;
    signature.result = ValueTraits<R>::info;
  }
  signature.arguments = {ValueTraits<std::tuple_element_t<I, typename Traits::Arguments>>::info...};
  return signature;
}

template <auto M, class... Done>
void run_body(typename MethodTraits<decltype(M)>::Instance& self, void* result, bool to_variant,
              Done&... done) {
  using R = typename MethodTraits<decltype(M)>::Result;
  if constexpr (std::is_void_v<R>) {
    (self.*M)(done...);
  } else if (to_variant) {
    Variant::from_native(result) = ValueTraits<R>::to_variant((self.*M)(done...));
  } else if (result) {
    ValueTraits<R>::write(result, (self.*M)(done...));
  } else {
    (self.*M)(done...);
  }
}

// Converts the variant arguments one by one, then runs the body with all of them.
template <auto M, std::size_t I, class... Done>
void variant_step(const MethodRecord& record, typename MethodTraits<decltype(M)>::Instance& self,
                  const api::ConstVariantPtr* args, api::VariantPtr result, api::CallError* error,
                  Done&... done) {
  using Traits = MethodTraits<decltype(M)>;
  if constexpr (I == Traits::arity) {
    const bool ran =
        guarded(record.class_name, record.name, [&] { run_body<M>(self, result, true, done...); });
    error->error = ran ? api::CallErrorType::Ok : api::CallErrorType::InvalidMethod;
  } else {
    using A = std::tuple_element_t<I, typename Traits::Arguments>;
    auto converted = ValueTraits<A>::from_variant(Variant::from_native(args[I]));
    if (!converted) {
      // The engine prints its own error for a refused call; ours adds what it cannot know.
      if (converted.error().kind != Refusal::Kind::WrongType) {
        report_refusal(record, I, converted.error());
      }
      error->error = api::CallErrorType::InvalidArgument;
      error->argument = static_cast<std::int32_t>(I);
      error->expected = static_cast<std::int32_t>(ValueTraits<A>::info.type);
      return;
    }
    variant_step<M, I + 1>(record, self, args, result, error, done..., *converted);
  }
}

// The same for a pointer call, whose arguments already have the declared engine types.
template <auto M, std::size_t I, class... Done>
void pointer_step(const MethodRecord& record, typename MethodTraits<decltype(M)>::Instance& self,
                  const api::ConstTypePtr* args, api::TypePtr result, Done&... done) {
  using Traits = MethodTraits<decltype(M)>;
  if constexpr (I == Traits::arity) {
    guarded(record.class_name, record.name, [&] { run_body<M>(self, result, false, done...); });
  } else {
    using A = std::tuple_element_t<I, typename Traits::Arguments>;
    auto converted = ValueTraits<A>::from_pointer(args[I]);
    if (!converted) {
      report_refusal(record, I, converted.error());
      return;
    }
    pointer_step<M, I + 1>(record, self, args, result, done..., *converted);
  }
}

template <auto M>
void variant_call(void* method_userdata, api::InstancePtr instance,
                  const api::ConstVariantPtr* args, api::Int argument_count, api::VariantPtr result,
                  api::CallError* error) {
  using Traits = MethodTraits<decltype(M)>;
  constexpr auto arity = static_cast<api::Int>(Traits::arity);
  const auto& record = *static_cast<const MethodRecord*>(method_userdata);
  if (argument_count != arity) {
    error->error = argument_count < arity ? api::CallErrorType::TooFewArguments
                                          : api::CallErrorType::TooManyArguments;
    error->argument = 0;
    error->expected = static_cast<std::int32_t>(arity);
    return;
  }
  if (!instance) {
    error->error = api::CallErrorType::InstanceIsNull;
    return;
  }
  auto& self = *static_cast<typename Traits::Instance*>(instance);
  const bool ran = guarded(record.class_name, record.name,
                           [&] { variant_step<M, 0>(record, self, args, result, error); });
  if (!ran) error->error = api::CallErrorType::InvalidMethod;
}

template <auto M>
void pointer_call(void* method_userdata, api::InstancePtr instance, const api::ConstTypePtr* args,
                  api::TypePtr result) {
  using Traits = MethodTraits<decltype(M)>;
  const auto& record = *static_cast<const MethodRecord*>(method_userdata);
  if (!instance) return;
  auto& self = *static_cast<typename Traits::Instance*>(instance);
  guarded(record.class_name, record.name, [&] { pointer_step<M, 0>(record, self, args, result); });
}

// Set when the callback is registered; the engine's virtual call carries no user data.
template <auto M>
inline const MethodRecord* virtual_record = nullptr;

template <auto M>
void virtual_call(api::InstancePtr instance, const api::ConstTypePtr* args, api::TypePtr result) {
  using Traits = MethodTraits<decltype(M)>;
  const MethodRecord* record = virtual_record<M>;
  if (!instance || !record || editor_hint()) return;
  auto& self = *static_cast<typename Traits::Instance*>(instance);
  guarded(record->class_name, record->name,
          [&] { pointer_step<M, 0>(*record, self, args, result); });
}

template <class T>
api::ObjectPtr create_instance(void* class_userdata) {
  const auto& record = *static_cast<const ClassRecord*>(class_userdata);
  T* instance = nullptr;
  if (!guarded(record.name, "create", [&] { instance = new T(); })) return nullptr;
  const api::ObjectPtr object = construct_base(record);
  if (!object) {
    guarded(record.name, "create", [&] { delete instance; });
    return nullptr;
  }
  attach_instance(record, object, instance);
  return object;
}

template <class T>
api::InstancePtr recreate_instance(void* class_userdata, api::ObjectPtr object) {
  const auto& record = *static_cast<const ClassRecord*>(class_userdata);
  T* instance = nullptr;
  if (!guarded(record.name, "recreate", [&] { instance = new T(); })) return nullptr;
  attach_instance(record, object, instance);
  return instance;
}

template <class T>
void free_instance(void* class_userdata, api::InstancePtr instance) {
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
  ClassBinder(std::string_view name, std::string_view base)
      : record_(detail::register_class(name, base,
                                       {&detail::create_instance<T>, &detail::free_instance<T>,
                                        &detail::recreate_instance<T>})) {}

  bool registered() const { return record_ != nullptr; }

  template <auto M, class... Names>
  ClassBinder& method(std::string_view name, Names... parameter_names) {
    using Traits = detail::MethodTraits<decltype(M)>;
    static_assert(std::is_same_v<typename Traits::Class, T>, "a method of another class");
    static_assert(sizeof...(Names) == Traits::arity, "one name per parameter");
    if (!record_) return *this;
    detail::register_method(*record_, name, {std::string(parameter_names)...},
                            detail::signature_of<Traits>(std::make_index_sequence<Traits::arity>{}),
                            &detail::variant_call<M>, &detail::pointer_call<M>);
    return *this;
  }

  // An engine callback such as "_process"; its arguments arrive as in a pointer call.
  template <auto M>
  ClassBinder& virtual_method(std::string_view name) {
    static_assert(std::is_same_v<typename detail::MethodTraits<decltype(M)>::Class, T>);
    if (record_) {
      detail::virtual_record<M> =
          &detail::register_virtual(*record_, name, &detail::virtual_call<M>);
    }
    return *this;
  }

 private:
  detail::ClassRecord* record_;
};

}  // namespace engine
