/*
 * Turns loosely typed call arguments into the exact types a method declares, and words the
 * engine's error when a call fails. For a pointer call, `convert_for_pointer_call` either yields a
 * value of the declared type or refuses with nullopt, and it leans on the array and number helpers
 * above it. `default_of` builds a value of a declared type to start from, and `storage_of` gives
 * the address at which a value is passed as a raw pointer. The functions keep no state between
 * calls.
 */
#include "calls.hpp"

#include <cmath>

namespace engine::hosted {
namespace {

// Int to Float is the one conversion made for elements, and Nil as the target accepts anything. A
// Float is refused for an Int element, although a lone Float argument does convert to an Int
// parameter.
std::optional<Var> element_for(const Var& item, Type element) {
  if (element == Type::Nil || item.type() == element) return item;
  if (element == Type::Float && item.type() == Type::Int) {
    return Var::of_float(static_cast<double>(item.as<Type::Int>()));
  }
  return std::nullopt;
}

// An array already typed with another element type is refused outright, even where its items could
// be converted: an Array[int] does not become an Array[float]. Only an untyped source is rebuilt
// item by item.
std::optional<Var> typed_array_from(const Arr& source, Type element) {
  if (source.element_type() == element) return Var::of<Type::Array>(source);
  if (source.element_type() != Type::Nil) return std::nullopt;
  Arr typed;
  // The element type is set while the array is still empty; each item is then converted by
  // `element_for` before the unchecked push.
  typed.set_typed(element, Name());
  for (std::size_t i = 0; i < source.size(); ++i) {
    auto item = element_for(*source.at(i), element);
    // One unsuitable item refuses the whole array, so the caller never sees a partly filled one.
    if (!item) return std::nullopt;
    typed.push_back_unchecked(std::move(*item));
  }
  return Var::of<Type::Array>(typed);
}

// `P` picks the packed storage, `Element` the C++ type pushed into it, and `element` the type each
// item must have. For a PackedInt32Array, [1, 2] converts but [1, 2.0] is refused.
template <Type P, class Element>
std::optional<Var> packed_from(const Arr& source, Type element) {
  typename Storage<P>::type packed;
  for (std::size_t i = 0; i < source.size(); ++i) {
    auto item = element_for(*source.at(i), element);
    if (!item) return std::nullopt;
    if constexpr (std::is_integral_v<Element>) {
      packed.push_back(static_cast<Element>(item->template as<Type::Int>()));
    } else if constexpr (std::is_same_v<Element, Str>) {
      packed.push_back(item->template as<Type::String>());
    } else {
      packed.push_back(item->template as<Type::Vector2>());
    }
  }
  return Var::of<P>(packed);
}

// The result is an untyped array, because `set_typed` is not called on it.
template <Type P, Type E>
Var array_from(const typename Storage<P>::type& packed) {
  Arr array;
  for (std::size_t i = 0; i < packed.size(); ++i) {
    if constexpr (E == Type::Int) {
      // Both integer widths are widened to the 64-bit value that an Int holds.
      array.push_back_unchecked(Var::of_int(static_cast<std::int64_t>(*packed.at(i))));
    } else {
      array.push_back_unchecked(Var::of<E>(*packed.at(i)));
    }
  }
  return Var::of<Type::Array>(array);
}

std::optional<Var> array_from_packed(const Var& value) {
  switch (value.type()) {
    case Type::PackedInt32Array:
      return array_from<Type::PackedInt32Array, Type::Int>(value.as<Type::PackedInt32Array>());
    case Type::PackedInt64Array:
      return array_from<Type::PackedInt64Array, Type::Int>(value.as<Type::PackedInt64Array>());
    case Type::PackedStringArray:
      return array_from<Type::PackedStringArray, Type::String>(value.as<Type::PackedStringArray>());
    case Type::PackedVector2Array:
      return array_from<Type::PackedVector2Array, Type::Vector2>(
          value.as<Type::PackedVector2Array>());
    default:
      return std::nullopt;
  }
}

// Drops the fraction, so 2.9 gives 2 and -2.9 gives -2. Casting a NaN, an infinity or an
// out-of-range double to an integer is undefined behaviour, hence the check first.
std::optional<Var> integer_from(double real) {
  constexpr double limit = 9223372036854775808.0;  // 2^63
  // The bounds differ because -2^63 fits in an int64 while 2^63 is one too large.
  if (!std::isfinite(real) || real >= limit || real < -limit) return std::nullopt;
  return Var::of_int(static_cast<std::int64_t>(real));
}

}  // namespace

std::optional<Var> convert_for_pointer_call(const Var& value, const TypeDescription& type) {
  const Type declared = type.type;
  if (declared == Type::Nil) return value;  // a Variant parameter takes anything
  // Arrays are handled before the plain type comparison below, since two values of type Array can
  // still differ in element type.
  if (declared == Type::Array && value.type() == Type::Array) {
    const Type element = type.element_type();
    if (element == Type::Nil) return value;
    return typed_array_from(value.as<Type::Array>(), element);
  }
  if (value.type() == declared) return value;
  switch (declared) {
    case Type::Int:
      if (value.type() == Type::Float) return integer_from(value.as<Type::Float>());
      break;
    case Type::Float:
      if (value.type() == Type::Int) {
        return Var::of_float(static_cast<double>(value.as<Type::Int>()));
      }
      break;
    case Type::String:
      if (value.type() == Type::StringName) return Var::of<Type::String>(Str(*value.text()));
      break;
    case Type::StringName:
      if (value.type() == Type::String) {
        return Var::of<Type::StringName>(Name(value.as<Type::String>().utf8()));
      }
      break;
    case Type::Object:
      // A nil argument becomes a null object, so a script's null can be passed for an object
      // parameter.
      if (value.is_nil()) return Var::of<Type::Object>(nullptr);
      break;
    case Type::Array:
      // Only non-arrays get here, so this accepts the four packed kinds and refuses the rest.
      return array_from_packed(value);
    case Type::PackedInt32Array:
    case Type::PackedInt64Array:
    case Type::PackedStringArray:
    case Type::PackedVector2Array:
      // One packed kind is not converted to another: a PackedInt32Array given for a
      // PackedInt64Array ends in the nullopt below.
      if (value.type() != Type::Array) break;
      if (declared == Type::PackedInt32Array) {
        return packed_from<Type::PackedInt32Array, std::int32_t>(value.as<Type::Array>(),
                                                                 Type::Int);
      }
      if (declared == Type::PackedInt64Array) {
        return packed_from<Type::PackedInt64Array, std::int64_t>(value.as<Type::Array>(),
                                                                 Type::Int);
      }
      if (declared == Type::PackedStringArray) {
        return packed_from<Type::PackedStringArray, Str>(value.as<Type::Array>(), Type::String);
      }
      return packed_from<Type::PackedVector2Array, Vec2>(value.as<Type::Array>(), Type::Vector2);
    default:
      break;
  }
  return std::nullopt;
}

Var default_of(const TypeDescription& type) {
  switch (type.type) {
    case Type::Bool:
      return Var::of_bool(false);
    case Type::Int:
      return Var::of_int(0);
    case Type::Float:
      return Var::of_float(0.0);
    case Type::String:
      return Var::of<Type::String>(Str());
    case Type::Vector2:
      return Var::of<Type::Vector2>(Vec2());
    case Type::StringName:
      return Var::of<Type::StringName>(Name());
    case Type::Object:
      return Var::of<Type::Object>(nullptr);
    case Type::Dictionary:
      return Var::of<Type::Dictionary>(Dict());
    // The engine hands even an Array[T] result over as an empty untyped array.
    case Type::Array:
      return Var::of<Type::Array>(Arr());
    case Type::PackedInt32Array:
      return Var::of<Type::PackedInt32Array>(PackedInt32s());
    case Type::PackedInt64Array:
      return Var::of<Type::PackedInt64Array>(PackedInt64s());
    case Type::PackedStringArray:
      return Var::of<Type::PackedStringArray>(PackedStrings());
    case Type::PackedVector2Array:
      return Var::of<Type::PackedVector2Array>(PackedVec2s());
    // Nil, which declares a Variant, lands here along with any type not listed, and gives a nil
    // value.
    default:
      return Var();
  }
}

// A declared Nil means the callee works on the whole Variant, so the Var's own address is given;
// otherwise it is the address of the bare value inside. `value` must already hold the declared
// type and must outlive the pointer's use.
void* storage_of(Var& value, const TypeDescription& type) {
  if (type.type == Type::Nil) return &value;
  return value.payload();
}

std::string call_error_text(std::string_view class_name, std::string_view method,
                            const CallError& error, std::span<const Var* const> args) {
  std::string problem;
  switch (error.kind) {
    case api::CallErrorType::InvalidArgument: {
      const auto index = static_cast<std::size_t>(error.argument);
      // The sign is tested before the index is used, as a negative argument number turns into a
      // huge unsigned one. A null entry in `args` gets the same fallback text.
      const std::string given = error.argument >= 0 && index < args.size() && args[index]
                                    ? std::string(type_name(args[index]->type()))
                                    : "[missing argptr, type unknown]";
      // Argument numbers count from 0 in the record and from 1 in the message, so `argument` 0
      // prints as "argument 1". Here `expected` holds a type; in the argument-count errors below
      // it holds a count.
      problem = "Cannot convert argument " + std::to_string(error.argument + 1) + " from " + given +
                " to " + std::string(type_name(error.expected));
      break;
    }
    case api::CallErrorType::TooManyArguments:
    case api::CallErrorType::TooFewArguments:
      problem = "Method expected " + std::to_string(error.expected) +
                " arguments, but called with " + std::to_string(args.size());
      break;
    case api::CallErrorType::InvalidMethod:
      problem = "Method not found";
      break;
    case api::CallErrorType::InstanceIsNull:
      problem = "Instance is null";
      break;
    case api::CallErrorType::MethodNotConst:
      problem = "Method not const in const instance";
      break;
    default:
      problem = "Call failed with error " + std::to_string(static_cast<int>(error.kind));
      break;
  }
  return "Error calling method from 'callv': '" + std::string(class_name) +
         "::" + std::string(method) + "': " + problem + ".";
}

}  // namespace engine::hosted
