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
// A node class runs its frame step and its leaving of the tree from the engine's notifications
// (internal processing, which the node switches on when it enters the tree, and the exit-tree
// notification), as the engine's own nodes do: a script attached to the node, with a `_process`
// or `_exit_tree` of its own, cannot switch them off. Classes are not tool classes: while the
// engine runs as the editor, the frame step and the exit step do nothing; where the engine offers
// it, a class is registered as a runtime class, which the editor does not run at all.
//
// While a node is in the tree, calls from any thread but the engine's main thread are refused,
// as the engine's own nodes refuse them.

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <optional>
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

// Both print through the engine's error output, naming the script method being called (or
// "client_ext" outside any call) and the source file relative to the repository.
void print_warning(std::string_view text,
                   std::source_location where = std::source_location::current());
void print_error(std::string_view text,
                 std::source_location where = std::source_location::current());

// Unregisters a class registered with ClassBinder and releases everything its registration made.
void unregister_class(std::string_view name);

namespace detail {

// What a call needs to name itself in an error, and what it answers when it is refused.
struct MethodRecord {
  std::string class_name;
  std::string name;
  std::vector<std::string> parameter_names;
  // Set where the method has a neutral answer other than its result type's default.
  std::optional<double> refused_answer;
};

struct ClassRecord;

// What the engine holds as the instance of an object: the object itself, whether it is in the
// tree, and the C++ value.
struct Instance {
  api::ObjectPtr object = nullptr;
  const ClassRecord* record = nullptr;
  std::atomic<bool> in_tree{false};
  void* value = nullptr;
  void (*destroy)(Instance*) = nullptr;
};

// The frame step and the exit step of a node class, run from its notifications.
struct NodeSteps {
  void (*frame)(void* value, double delta) = nullptr;
  void (*exit_tree)(void* value) = nullptr;
  const MethodRecord* frame_record = nullptr;
  const MethodRecord* exit_record = nullptr;
};

// Everything a registration hands the engine lives here until the class is unregistered.
struct ClassRecord {
  ClassRecord(std::string text, StringName name_of_class, StringName name_of_base,
              Instance* (*make_instance)())
      : name(std::move(text)),
        class_name(std::move(name_of_class)),
        base_name(std::move(name_of_base)),
        make(make_instance) {}

  std::string name;
  StringName class_name;
  StringName base_name;
  Instance* (*make)();
  std::deque<MethodRecord> methods;
  std::deque<StringName> names;
  std::deque<String> texts;
  NodeSteps steps;
};

struct ClassCallbacks {
  Instance* (*make)();
};

struct MethodSignature {
  bool is_const = false;
  bool has_result = false;
  TypeInfo result{};
  std::vector<TypeInfo> arguments;
};

ClassRecord* register_class(std::string_view name, std::string_view base,
                            const ClassCallbacks& callbacks);
MethodRecord& register_method(ClassRecord& owner, std::string_view name,
                              std::vector<std::string> parameter_names,
                              const MethodSignature& signature, api::MethodCall call,
                              api::MethodPtrCall pointer_call);
MethodRecord& register_step(ClassRecord& owner, std::string_view name);

// True while the engine runs as the editor.
bool editor_hint();
// False, with the engine's error printed, for a call from another thread while the node is in
// the tree.
bool callable_here(const Instance& instance, const MethodRecord& record);

// Prints "Class.method: problem".
void report_failure(const MethodRecord& record, std::string_view problem);
void report_fault(std::string_view class_name, std::string_view method, std::exception_ptr fault);
void report_refusal(const MethodRecord& record, std::size_t argument, const Refusal& refusal);

// The method being called on this thread, which names what the body prints.
class CurrentMethod {
 public:
  explicit CurrentMethod(const MethodRecord* record);
  ~CurrentMethod();
  CurrentMethod(const CurrentMethod&) = delete;
  CurrentMethod& operator=(const CurrentMethod&) = delete;
  static const MethodRecord* get();

 private:
  const MethodRecord* previous_;
};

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

template <auto M>
auto& value_of(api::InstancePtr instance) {
  using Traits = MethodTraits<decltype(M)>;
  return *static_cast<typename Traits::Instance*>(static_cast<Instance*>(instance)->value);
}

// A refused call's answer: the method's own neutral answer where it has one, else the result
// type's default (which a pointer call's result already holds).
template <auto M>
void answer_refused(const MethodRecord& record, void* result, bool to_variant) {
  using R = typename MethodTraits<decltype(M)>::Result;
  if constexpr (!std::is_void_v<R>) {
    if (!result) return;
    R neutral{};
    if constexpr (std::is_arithmetic_v<R>) {
      if (record.refused_answer) neutral = static_cast<R>(*record.refused_answer);
    }
    if (to_variant) {
      Variant::from_native(result) = ValueTraits<R>::to_variant(neutral);
    } else if (std::is_arithmetic_v<R> && record.refused_answer) {
      ValueTraits<R>::write(result, std::move(neutral));
    }
  }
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
      if (converted.error().kind == Refusal::Kind::WrongType) {
        // The engine prints its own error for a value of the wrong type.
        error->error = api::CallErrorType::InvalidArgument;
        error->argument = static_cast<std::int32_t>(I);
        error->expected = static_cast<std::int32_t>(ValueTraits<A>::info.type);
        return;
      }
      // A value of the right type that does not fit: the engine would call it a type error of
      // the same type, so the one line that says what was wrong is ours and the engine's call
      // goes through with the neutral answer.
      report_refusal(record, I, converted.error());
      answer_refused<M>(record, result, true);
      error->error = api::CallErrorType::Ok;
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
      answer_refused<M>(record, result, false);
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
  if (!callable_here(*static_cast<const Instance*>(instance), record)) {
    answer_refused<M>(record, result, true);
    return;
  }
  const CurrentMethod current(&record);
  auto& self = value_of<M>(instance);
  const bool ran = guarded(record.class_name, record.name,
                           [&] { variant_step<M, 0>(record, self, args, result, error); });
  if (!ran) error->error = api::CallErrorType::InvalidMethod;
}

template <auto M>
void pointer_call(void* method_userdata, api::InstancePtr instance, const api::ConstTypePtr* args,
                  api::TypePtr result) {
  const auto& record = *static_cast<const MethodRecord*>(method_userdata);
  if (!instance) return;
  if (!callable_here(*static_cast<const Instance*>(instance), record)) {
    answer_refused<M>(record, result, false);
    return;
  }
  const CurrentMethod current(&record);
  auto& self = value_of<M>(instance);
  guarded(record.class_name, record.name, [&] { pointer_step<M, 0>(record, self, args, result); });
}

template <auto M>
void frame_step(void* value, double delta) {
  using Traits = MethodTraits<decltype(M)>;
  (static_cast<typename Traits::Instance*>(value)->*M)(delta);
}

template <auto M>
void exit_step(void* value) {
  using Traits = MethodTraits<decltype(M)>;
  (static_cast<typename Traits::Instance*>(value)->*M)();
}

// The instance and its value in one allocation.
template <class T>
struct Held : Instance {
  T held;
};

template <class T>
Instance* make_instance() {
  auto* held = new Held<T>();
  held->value = &held->held;
  held->destroy = [](Instance* instance) { delete static_cast<Held<T>*>(instance); };
  return held;
}

}  // namespace detail

// Registers class T, built with its default constructor, and then its methods and steps:
//   ClassBinder<NetClient>("NetClient", "Node")
//       .method<&NetClient::check_name>("check_name", "name")
//       .method<&NetClient::get_tile>("get_tile", "x", "y").answering_refused(3)
//       .frame_step<&NetClient::process>()
//       .exit_step<&NetClient::exit_tree>();
template <class T>
class ClassBinder {
 public:
  ClassBinder(std::string_view name, std::string_view base)
      : record_(detail::register_class(name, base, {&detail::make_instance<T>})) {}

  bool registered() const { return record_ != nullptr; }

  template <auto M, class... Names>
  ClassBinder& method(std::string_view name, Names... parameter_names) {
    using Traits = detail::MethodTraits<decltype(M)>;
    static_assert(std::is_same_v<typename Traits::Class, T>, "a method of another class");
    static_assert(sizeof...(Names) == Traits::arity, "one name per parameter");
    if (!record_) return *this;
    last_ = &detail::register_method(
        *record_, name, {std::string(parameter_names)...},
        detail::signature_of<Traits>(std::make_index_sequence<Traits::arity>{}),
        &detail::variant_call<M>, &detail::pointer_call<M>);
    return *this;
  }

  // What the method registered last answers to a refused call, where its neutral answer is not
  // its result type's default (a number).
  ClassBinder& answering_refused(double neutral) {
    if (last_) last_->refused_answer = neutral;
    return *this;
  }

  // The node's frame step, `void (double delta)`, run on every internal-process notification.
  template <auto M>
  ClassBinder& frame_step() {
    static_assert(std::is_same_v<typename detail::MethodTraits<decltype(M)>::Class, T>);
    if (record_) {
      record_->steps.frame = &detail::frame_step<M>;
      record_->steps.frame_record = &detail::register_step(*record_, "_process");
    }
    return *this;
  }

  // The node's exit step, `void ()`, run on the exit-tree notification.
  template <auto M>
  ClassBinder& exit_step() {
    static_assert(std::is_same_v<typename detail::MethodTraits<decltype(M)>::Class, T>);
    if (record_) {
      record_->steps.exit_tree = &detail::exit_step<M>;
      record_->steps.exit_record = &detail::register_step(*record_, "_exit_tree");
    }
    return *this;
  }

 private:
  detail::ClassRecord* record_;
  detail::MethodRecord* last_ = nullptr;
};

}  // namespace engine
