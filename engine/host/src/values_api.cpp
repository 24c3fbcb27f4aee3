// The interface functions on values, over the host's storage. Where the engine prints an error
// and goes on (an index out of range, a push the typed array refuses), so does the host; where the
// engine stops the process (a missing key read through the const index), so does the host.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lookup_table.hpp"
#include "runtime.hpp"
#include "storage.hpp"
#include "utf8.hpp"

namespace engine::hosted {
namespace {

// The C++ type that holds an engine value of type T; the conversions below cast the caller's
// untyped pointers to it, so the pointer must really address such a value.
template <Type T>
using S = typename Storage<T>::type;

// Constructs in the caller's memory and does not destroy what was there: dest must be raw storage,
// and the new value needs a variant_destroy later.
void variant_new_copy(api::VariantPtr dest, api::ConstVariantPtr source) {
  new (dest) Var(Var::at(source));
}
void variant_new_nil(api::VariantPtr dest) { new (dest) Var(); }
// Ends the value's lifetime but frees no memory, which stays the caller's; the same storage may
// then be constructed into again.
void variant_destroy(api::VariantPtr self) { Var::at(self).~Var(); }
api::Type variant_get_type(api::ConstVariantPtr self) { return Var::at(self).type(); }

// Answers equality and inequality alone. For another operator, or when equal leaves ok false, the
// result is a Nil Variant and valid is 0.
void variant_evaluate(api::Operator op, api::ConstVariantPtr a, api::ConstVariantPtr b,
                      api::VariantPtr result, api::Bool* valid) {
  // The result is constructed before anything can be refused, so the caller has a live Variant to
  // destroy on every path.
  Var* out = new (result) Var();
  bool ok = false;
  bool same = false;
  if (op == api::Operator::Equal || op == api::Operator::NotEqual) {
    same = equal(Var::at(a), Var::at(b), ok);
  }
  // Both operators share one comparison, and inequality is its negation; a pair that cannot be
  // compared gives Nil for both, not true for inequality.
  if (ok) *out = Var::of_bool(op == api::Operator::Equal ? same : !same);
  if (valid) *valid = ok ? 1 : 0;
}

// Builds a Variant in raw memory from a typed value. Each instance is handed out as a plain
// function pointer, so the type is fixed at compile time and nothing checks that source matches
// it.
template <Type T>
void from_type(api::VariantPtr dest, api::TypePtr source) {
  // Nil has no payload, so source is not read here.
  if constexpr (T == Type::Nil) {
    new (dest) Var();
  } else if constexpr (T == Type::Bool) {
    // The interface passes a bool as an api::Bool number; comparing with 0 makes any nonzero value
    // true.
    new (dest) Var(Var::of_bool(*static_cast<const api::Bool*>(source) != 0));
  } else {
    new (dest) Var(Var::of<T>(*static_cast<const S<T>*>(source)));
  }
}

// The engine reads the payload whatever the Variant holds; the host says so instead.
template <Type T>
void to_type(api::TypePtr dest, api::VariantPtr source) {
  // The destination is assigned to, not constructed, so it must already hold a live value of the
  // type, unlike the raw memory that from_type takes.
  const Var& value = Var::at(source);
  auto& out = *static_cast<S<T>*>(dest);
  // The types must match exactly, with no conversion between numbers: an Int Variant read as Float
  // is reported and gives the default value.
  if (value.type() != T) {
    report_error("A Variant of type '" + std::string(type_name(value.type())) + "' was read as '" +
                     std::string(type_name(T)) + "'.",
                 "type_from_variant");
    // The destination is still overwritten after an error, so the caller does not go on with a
    // stale value.
    out = S<T>{};
    return;
  }
  out = value.as<T>();
}

// Declared early because the switch below takes its address, while the definition sits next to its
// counterpart for the other direction.
void variant_from_path(api::VariantPtr dest, api::TypePtr source);

// Picks the conversion once by type, so that a caller can keep the pointer and call it repeatedly.
// A type without a case gives null, which the caller has to test before calling.
api::VariantFromType get_variant_from_type_constructor(api::Type type) {
  switch (type) {
    case Type::NodePath:
      return &variant_from_path;
    case Type::Nil:
      return &from_type<Type::Nil>;
    case Type::Bool:
      return &from_type<Type::Bool>;
    case Type::Int:
      return &from_type<Type::Int>;
    case Type::Float:
      return &from_type<Type::Float>;
    case Type::String:
      return &from_type<Type::String>;
    case Type::Vector2:
      return &from_type<Type::Vector2>;
    case Type::StringName:
      return &from_type<Type::StringName>;
    case Type::Object:
      return &from_type<Type::Object>;
    case Type::Dictionary:
      return &from_type<Type::Dictionary>;
    case Type::Array:
      return &from_type<Type::Array>;
    case Type::PackedInt32Array:
      return &from_type<Type::PackedInt32Array>;
    case Type::PackedInt64Array:
      return &from_type<Type::PackedInt64Array>;
    case Type::PackedStringArray:
      return &from_type<Type::PackedStringArray>;
    case Type::PackedVector2Array:
      return &from_type<Type::PackedVector2Array>;
    default:
      return nullptr;
  }
}

// The host's scripts make no NodePath, so no Variant holds one; the conversions exist because
// every engine has them.
void path_from_variant(api::TypePtr dest, api::VariantPtr source) {
  // Reports for any source, since no Variant can match, and then leaves an empty name in the
  // destination, which must already be constructed.
  report_error("A Variant of type '" + std::string(type_name(Var::at(source).type())) +
                   "' was read as 'NodePath'.",
               "type_from_variant");
  *static_cast<Name*>(dest) = Name();
}
void variant_from_path(api::VariantPtr dest, api::TypePtr source) {
  // The path's text goes in as a String, so the Variant reports type String afterwards and reading
  // it back as a NodePath is refused by path_from_variant.
  new (dest) Var(Var::of<Type::String>(Str(static_cast<const Name*>(source)->text())));
}

// The counterpart of get_variant_from_type_constructor with one case fewer: Nil has no value to
// extract, so it falls through to null with the unsupported types.
api::TypeFromVariant get_variant_to_type_constructor(api::Type type) {
  switch (type) {
    case Type::NodePath:
      return &path_from_variant;
    case Type::Bool:
      return &to_type<Type::Bool>;
    case Type::Int:
      return &to_type<Type::Int>;
    case Type::Float:
      return &to_type<Type::Float>;
    case Type::String:
      return &to_type<Type::String>;
    case Type::Vector2:
      return &to_type<Type::Vector2>;
    case Type::StringName:
      return &to_type<Type::StringName>;
    case Type::Object:
      return &to_type<Type::Object>;
    case Type::Dictionary:
      return &to_type<Type::Dictionary>;
    case Type::Array:
      return &to_type<Type::Array>;
    case Type::PackedInt32Array:
      return &to_type<Type::PackedInt32Array>;
    case Type::PackedInt64Array:
      return &to_type<Type::PackedInt64Array>;
    case Type::PackedStringArray:
      return &to_type<Type::PackedStringArray>;
    case Type::PackedVector2Array:
      return &to_type<Type::PackedVector2Array>;
    default:
      return nullptr;
  }
}

// Value-initialises, so numbers and bools start at zero rather than at whatever the memory held.
// The argument array is ignored and may be null.
template <class Value>
void make_default(api::TypePtr dest, const api::ConstTypePtr*) {
  new (dest) Value();
}
// Reads one argument, which must point to a live Value of the same type; dest is raw memory.
template <class Value>
void make_copy(api::TypePtr dest, const api::ConstTypePtr* args) {
  new (dest) Value(*static_cast<const Value*>(args[0]));
}
// Runs the destructor in place without freeing the memory, undoing what make_default or make_copy
// constructed there.
template <class Value>
void destroy(api::TypePtr self) {
  static_cast<Value*>(self)->~Value();
}

// String constructors 2 and 3 take a StringName and a NodePath, both held as names here.
void string_from_name(api::TypePtr dest, const api::ConstTypePtr* args) {
  new (dest) Str(static_cast<const Name*>(args[0])->text());
}

// The numbering shared by the types below: 0 is the default constructor and 1 the copy
// constructor. Any other index, negative ones included, gives null.
template <class Value>
api::PtrConstructor constructor(std::int32_t index) {
  if (index == 0) return &make_default<Value>;
  if (index == 1) return &make_copy<Value>;
  return nullptr;
}

// Maps a type and a constructor index to a function over raw memory. The storage class named here
// has to agree with the one in variant_get_ptr_destructor, or a value would be destroyed as a
// different class than it was built.
api::PtrConstructor variant_get_ptr_constructor(api::Type type, std::int32_t index) {
  switch (type) {
    case Type::Bool:
      return constructor<api::Bool>(index);
    case Type::Int:
      return constructor<std::int64_t>(index);
    case Type::Float:
      return constructor<double>(index);
    case Type::String:
      // The extra indexes are tested first because the shared helper knows just 0 and 1; for a
      // String, index 4 reaches it and gives null.
      return index == 2 || index == 3 ? &string_from_name : constructor<Str>(index);
    case Type::NodePath:
      return constructor<Name>(index);
    case Type::Vector2:
      return constructor<Vec2>(index);
    case Type::StringName:
      return constructor<Name>(index);
    case Type::Dictionary:
      return constructor<Dict>(index);
    case Type::Array:
      return constructor<Arr>(index);
    case Type::PackedInt32Array:
      return constructor<PackedInt32s>(index);
    case Type::PackedInt64Array:
      return constructor<PackedInt64s>(index);
    case Type::PackedStringArray:
      return constructor<PackedStrings>(index);
    case Type::PackedVector2Array:
      return constructor<PackedVec2s>(index);
    default:
      return nullptr;
  }
}

// As in the engine, plain values have no destructor to call.
api::PtrDestructor variant_get_ptr_destructor(api::Type type) {
  // A null answer also covers types that the host does not handle here, so it does not by itself
  // show that a type is plain.
  switch (type) {
    case Type::String:
      return &destroy<Str>;
    case Type::StringName:
    case Type::NodePath:
      return &destroy<Name>;
    case Type::Dictionary:
      return &destroy<Dict>;
    case Type::Array:
      return &destroy<Arr>;
    case Type::PackedInt32Array:
      return &destroy<PackedInt32s>;
    case Type::PackedInt64Array:
      return &destroy<PackedInt64s>;
    case Type::PackedStringArray:
      return &destroy<PackedStrings>;
    case Type::PackedVector2Array:
      return &destroy<PackedVec2s>;
    default:
      return nullptr;
  }
}

// Casts without a check: the method tables pair each function with its type, and that pairing is
// what makes the cast valid.
template <class Value>
Value& self_as(api::TypePtr self) {
  return *static_cast<Value*>(self);
}
template <class Value>
const Value& argument(const api::ConstTypePtr* args, int index) {
  return *static_cast<const Value*>(args[index]);
}
// Moves the value into a result that must already be constructed, as this is an assignment. A null
// result means that the caller wants no answer, and the value is dropped.
template <class Value>
void answer(api::TypePtr result, Value value) {
  if (result) *static_cast<Value*>(result) = std::move(value);
}

// The engine checks nothing here; the host refuses a call short of arguments rather than read
// past them.
bool has_arguments(std::int32_t count, std::int32_t needed, const char* method) {
  // Extra arguments are accepted and ignored. On a refusal the callers below return at once, so
  // the result keeps the value it had before the call.
  if (count >= needed) return true;
  report_error(std::string(method) + " needs " + std::to_string(needed) + " argument(s), got " +
                   std::to_string(count) + ".",
               "builtin_method");
  return false;
}

void dictionary_size(api::TypePtr self, const api::ConstTypePtr*, api::TypePtr result,
                     std::int32_t) {
  answer<std::int64_t>(result, static_cast<std::int64_t>(self_as<Dict>(self).size()));
}
// The key arrives as a Variant, and find gives a pointer that is tested for null, so a key stored
// with a Nil value still counts as present.
void dictionary_has(api::TypePtr self, const api::ConstTypePtr* args, api::TypePtr result,
                    std::int32_t count) {
  if (!has_arguments(count, 1, "Dictionary.has")) return;
  answer<api::Bool>(result, self_as<Dict>(self).find(argument<Var>(args, 0)) ? 1 : 0);
}
void dictionary_erase(api::TypePtr self, const api::ConstTypePtr* args, api::TypePtr result,
                      std::int32_t count) {
  if (!has_arguments(count, 1, "Dictionary.erase")) return;
  answer<api::Bool>(result, self_as<Dict>(self).erase(argument<Var>(args, 0)) ? 1 : 0);
}
// The answer is a new Arr moved into the result, replacing the array that the result held.
void dictionary_keys(api::TypePtr self, const api::ConstTypePtr*, api::TypePtr result,
                     std::int32_t) {
  answer<Arr>(result, self_as<Dict>(self).keys());
}
void array_size(api::TypePtr self, const api::ConstTypePtr*, api::TypePtr result, std::int32_t) {
  answer<std::int64_t>(result, static_cast<std::int64_t>(self_as<Arr>(self).size()));
}
// The result parameter is unnamed because this method answers nothing; a caller cannot tell from
// it whether the element was taken.
void array_push_back(api::TypePtr self, const api::ConstTypePtr* args, api::TypePtr,
                     std::int32_t count) {
  if (!has_arguments(count, 1, "Array.push_back")) return;
  self_as<Arr>(self).push_back(argument<Var>(args, 0));
}
// Gives the element type as its enum number, widened to the 64 bits in which the pointer call
// passes every int.
void array_get_typed_builtin(api::TypePtr self, const api::ConstTypePtr*, api::TypePtr result,
                             std::int32_t) {
  answer<std::int64_t>(result, static_cast<std::int64_t>(self_as<Arr>(self).element_type()));
}

template <class P>
void packed_size(api::TypePtr self, const api::ConstTypePtr*, api::TypePtr result, std::int32_t) {
  answer<std::int64_t>(result, static_cast<std::int64_t>(self_as<P>(self).size()));
}
// The pointer call passes an int as 64 bits whatever the element width.
template <class P, class Element, class Argument>
void packed_push_back(api::TypePtr self, const api::ConstTypePtr* args, api::TypePtr result,
                      std::int32_t count) {
  // Argument is the type read from the call and Element the type stored. For PackedInt32s the cast
  // keeps the low 32 bits, so 4294967297 is stored as 1.
  if (!has_arguments(count, 1, "push_back")) return;
  self_as<P>(self).push_back(static_cast<Element>(argument<Argument>(args, 0)));
  // The answer is 0 after every append; a call refused for want of an argument writes no answer at
  // all.
  answer<api::Bool>(result, 0);
}
template <class P>
void packed_resize(api::TypePtr self, const api::ConstTypePtr* args, api::TypePtr result,
                   std::int32_t count) {
  constexpr std::int64_t ok = 0, invalid_parameter = 31;
  if (!has_arguments(count, 1, "resize")) return;
  const std::int64_t size = argument<std::int64_t>(args, 0);
  // Tested before the cast to an unsigned size, which would turn -1 into an enormous length. The
  // array stays as it was.
  if (size < 0) {
    report_error("Condition \"p_size < 0\" is true. Returning: ERR_INVALID_PARAMETER", "resize");
    answer<std::int64_t>(result, invalid_parameter);
    return;
  }
  self_as<P>(self).resize(static_cast<std::size_t>(size));
  answer<std::int64_t>(result, ok);
}

// One row of the method table: the type, name and hash that a caller asks with, and the function
// that answers.
struct Builtin {
  api::BuiltinMethod method;
  api::PtrBuiltInMethod function;
};

// A method can be reached only through its row here. The template arguments must name the storage
// class of the row's type, since the functions cast self without checking. The resize rows spell
// out their key in place and share one hash across the packed arrays.
const Builtin builtins[] = {
    {api::dictionary_size_method, &dictionary_size},
    {api::dictionary_has_method, &dictionary_has},
    {api::dictionary_erase_method, &dictionary_erase},
    {api::dictionary_keys_method, &dictionary_keys},
    {api::array_size_method, &array_size},
    {api::array_push_back_method, &array_push_back},
    {api::array_get_typed_builtin_method, &array_get_typed_builtin},
    {api::packed_string_array_size_method, &packed_size<PackedStrings>},
    {api::packed_string_array_push_back_method, &packed_push_back<PackedStrings, Str, Str>},
    {{Type::PackedStringArray, "resize", api::packed_array_resize_hash},
     &packed_resize<PackedStrings>},
    {api::packed_vector2_array_size_method, &packed_size<PackedVec2s>},
    {api::packed_vector2_array_push_back_method, &packed_push_back<PackedVec2s, Vec2, Vec2>},
    {{Type::PackedVector2Array, "resize", api::packed_array_resize_hash},
     &packed_resize<PackedVec2s>},
    {api::packed_int32_array_size_method, &packed_size<PackedInt32s>},
    {api::packed_int32_array_push_back_method,
     &packed_push_back<PackedInt32s, std::int32_t, std::int64_t>},
    {{Type::PackedInt32Array, "resize", api::packed_array_resize_hash},
     &packed_resize<PackedInt32s>},
    {api::packed_int64_array_size_method, &packed_size<PackedInt64s>},
    {api::packed_int64_array_push_back_method,
     &packed_push_back<PackedInt64s, std::int64_t, std::int64_t>},
    {{Type::PackedInt64Array, "resize", api::packed_array_resize_hash},
     &packed_resize<PackedInt64s>},
};

// Finds a method by type and name, then compares the hash. An unknown method gives null silently,
// so a caller can probe for it, while a known name with another hash is reported first.
api::PtrBuiltInMethod variant_get_ptr_builtin_method(api::Type type, api::ConstStringNamePtr method,
                                                     api::Int hash) {
  if (!method) return nullptr;
  const std::string& name = static_cast<const Name*>(method)->utf8();
  for (const Builtin& builtin : builtins) {
    // The hash is left out of this test on purpose of the report below: a row matching in type and
    // name is the right method, and a differing hash means that the caller expects another
    // signature.
    if (builtin.method.type != type || name != builtin.method.name) continue;
    if (builtin.method.hash == hash) return builtin.function;
    report_error("Hash mismatch for builtin method '" + std::string(type_name(type)) + "." + name +
                     "', expected " + std::to_string(builtin.method.hash) + ", got " +
                     std::to_string(hash) + ".",
                 "variant_get_ptr_builtin_method");
    // Returning here ends the search; no later row has the same type and name.
    return nullptr;
  }
  return nullptr;
}

// Turns the interface's pointer and length into a view: null gives an empty view, a negative size
// means that the text ends at its NUL, and otherwise exactly size bytes are taken. The view owns
// nothing, so contents must outlive its use.
std::string_view bytes_of(const char* contents, api::Int size) {
  if (!contents) return {};
  if (size < 0) return std::string_view(contents);
  return std::string_view(contents, static_cast<std::size_t>(size));
}

void string_new_with_utf8_chars_and_len(api::StringPtr dest, const char* contents, api::Int size) {
  new (dest) Str(Str::from_utf8(bytes_of(contents, size)));
}

// The same construction with a status added; it is 0 on every call, as bad bytes do not count as a
// failure.
api::Int string_new_with_utf8_chars_and_len2(api::StringPtr dest, const char* contents,
                                             api::Int size) {
  string_new_with_utf8_chars_and_len(dest, contents, size);
  return 0;
}

void string_new_with_latin1_chars(api::StringPtr dest, const char* contents) {
  const std::string_view bytes = contents ? contents : "";
  new (dest) Str(std::u32string(bytes.begin(), bytes.end()));
}

// Declared ahead of its definition because string_operator_index needs it first.
bool in_range(api::Int index, std::size_t size, const char* function);

// As in the engine: `size` counts the terminator too, which the caller writes.
api::Int string_resize(api::StringPtr self, api::Int size) {
  // A size of 6 gives five code points, the terminator being held by the string itself. Sizes of 0
  // and below give an empty text, since subtracting 1 first would make a huge unsigned length.
  self_as<Str>(self).writable().resize(size > 0 ? static_cast<std::size_t>(size - 1) : 0);
  return 0;
}

char32_t* string_operator_index(api::StringPtr self, api::Int index) {
  // Goes through writable because the caller may write through the returned pointer; a later
  // resize of the string can make that pointer invalid.
  std::u32string& text = self_as<Str>(self).writable();
  // The terminator's place is writable too.
  if (!in_range(index, text.size() + 1, "string_operator_index")) return nullptr;
  return text.data() + index;
}

// Returns the full length whatever was copied, so a caller can pass a null text to measure,
// allocate, and call again. A return above max_write_length means that the copy was cut short.
api::Int string_to_utf32_chars(api::ConstStringPtr self, char32_t* text,
                               api::Int max_write_length) {
  const std::u32string& code_points = static_cast<const Str*>(self)->text();
  const auto length = static_cast<api::Int>(code_points.size());
  if (text && max_write_length > 0) {
    // No terminator is written; a caller that wants one has to leave room and add it.
    std::memcpy(text, code_points.data(),
                static_cast<std::size_t>(std::min(length, max_write_length)) * sizeof(char32_t));
  }
  return length;
}

// Counts bytes, not code points, and may cut inside a sequence: with a limit of 2, the three bytes
// of U+20AC are copied as E2 82 while 3 is returned.
api::Int string_to_utf8_chars(api::ConstStringPtr self, char* text, api::Int max_write_length) {
  const std::string bytes = static_cast<const Str*>(self)->utf8();
  const auto length = static_cast<api::Int>(bytes.size());
  if (text && max_write_length > 0) {
    std::memcpy(text, bytes.data(), static_cast<std::size_t>(std::min(length, max_write_length)));
  }
  return length;
}

// Follows the length rules of bytes_of, so a negative size reads up to the NUL. The Name is
// constructed in raw memory and needs its destructor called later.
void string_name_new_with_utf8_chars_and_len(api::StringNamePtr dest, const char* contents,
                                             api::Int size) {
  new (dest) Name(bytes_of(contents, size));
}

// The shared bounds test of the index functions. Size is exclusive: with 3 elements, 0 to 2 pass
// and 3 is reported. The function name is passed in so that the error shows which access failed.
bool in_range(api::Int index, std::size_t size, const char* function) {
  if (index >= 0 && static_cast<std::size_t>(index) < size) return true;
  report_error("Index p_index = " + std::to_string(index) +
                   " is out of bounds (size() = " + std::to_string(size) + ").",
               function);
  return false;
}

// Checks the index before touching the element, and takes it through at_for_write because the
// result may be written to. The wrappers below give each instance the exact signature that the
// interface expects.
template <class P>
auto* packed_index(api::TypePtr self, api::Int index) {
  auto& packed = self_as<P>(self);
  return in_range(index, packed.size(), "operator_index")
             ? packed.at_for_write(static_cast<std::size_t>(index))
             : nullptr;
}
// The reading counterpart: it works on a const array and uses at, so it does not ask for write
// access.
template <class P>
auto* packed_index_const(api::ConstTypePtr self, api::Int index) {
  const auto& packed = *static_cast<const P*>(self);
  return in_range(index, packed.size(), "operator_index_const")
             ? packed.at(static_cast<std::size_t>(index))
             : nullptr;
}

api::StringPtr packed_string_array_operator_index(api::TypePtr self, api::Int index) {
  return packed_index<PackedStrings>(self, index);
}
api::StringPtr packed_string_array_operator_index_const(api::ConstTypePtr self, api::Int index) {
  // The interface's return type has no const, so it is cast away here. The pointer is for reading;
  // a write through it would bypass at_for_write.
  return const_cast<Str*>(packed_index_const<PackedStrings>(self, index));
}
api::TypePtr packed_vector2_array_operator_index(api::TypePtr self, api::Int index) {
  return packed_index<PackedVec2s>(self, index);
}
api::TypePtr packed_vector2_array_operator_index_const(api::ConstTypePtr self, api::Int index) {
  return const_cast<Vec2*>(packed_index_const<PackedVec2s>(self, index));
}
std::int32_t* packed_int32_array_operator_index(api::TypePtr self, api::Int index) {
  return packed_index<PackedInt32s>(self, index);
}
const std::int32_t* packed_int32_array_operator_index_const(api::ConstTypePtr self,
                                                            api::Int index) {
  return packed_index_const<PackedInt32s>(self, index);
}
std::int64_t* packed_int64_array_operator_index(api::TypePtr self, api::Int index) {
  return packed_index<PackedInt64s>(self, index);
}
const std::int64_t* packed_int64_array_operator_index_const(api::ConstTypePtr self,
                                                            api::Int index) {
  return packed_index_const<PackedInt64s>(self, index);
}

// Hands out a pointer straight into the array, so a value written through it does not pass through
// push_back.
api::VariantPtr array_operator_index(api::TypePtr self, api::Int index) {
  auto& array = self_as<Arr>(self);
  return in_range(index, array.size(), "array_operator_index")
             ? array.at(static_cast<std::size_t>(index))
             : nullptr;
}
api::VariantPtr array_operator_index_const(api::ConstTypePtr self, api::Int index) {
  const auto& array = *static_cast<const Arr*>(self);
  // The const is dropped only to fit the return type, as in the packed arrays' const accessors.
  return in_range(index, array.size(), "array_operator_index_const")
             ? const_cast<Var*>(array.at(static_cast<std::size_t>(index)))
             : nullptr;
}

void array_set_typed(api::TypePtr self, api::Type type, api::ConstStringNamePtr class_name,
                     api::ConstVariantPtr script) {
  // The caller's number may lie outside the enum. The upper bound is exclusive, so type_count
  // itself is refused, and the array is left unchanged.
  if (static_cast<std::int32_t>(type) < 0 || static_cast<std::int32_t>(type) >= api::type_count) {
    report_error("Invalid type " + std::to_string(static_cast<std::int32_t>(type)) + ".",
                 "array_set_typed");
    return;
  }
  // A script may be given as null or as a Nil Variant, both meaning none; anything else is refused
  // before the array is changed.
  if (script && !Var::at(script).is_nil()) {
    report_error("The host has no scripts to type an array with.", "array_set_typed");
    return;
  }
  // Stands in for a null class_name, so that set_typed gets a valid reference in either case.
  const Name none;
  self_as<Arr>(self).set_typed(type, class_name ? *static_cast<const Name*>(class_name) : none);
}

// Gives the address of the reference that at returns, so unlike the array accessors it has no null
// answer. The pointer leads into the Dictionary's own storage.
api::VariantPtr dictionary_operator_index(api::TypePtr self, api::ConstVariantPtr key) {
  return &self_as<Dict>(self).at(Var::at(key));
}

api::VariantPtr dictionary_operator_index_const(api::ConstTypePtr self, api::ConstVariantPtr key) {
  // A null from find means that the key is missing, not that its value is Nil, so a stored Nil is
  // returned normally.
  const Var* value = static_cast<const Dict*>(self)->find(Var::at(key));
  if (value) return const_cast<Var*>(value);
  // The engine stops here too, so a library that reads a key it never checked fails its tests.
  std::fprintf(stderr, "FATAL: dictionary_operator_index_const: the Dictionary has no key %s.\n",
               describe(Var::at(key)).c_str());
  // Flushed by hand because abort need not flush open streams, and the message would be lost with
  // the process.
  std::fflush(stderr);
  std::abort();
}

}  // namespace

// Pairs each interface name with its function. The template argument names the function type that
// callers of that name expect, so a row's name, type and function have to be changed together. A
// function added above stays out of reach until it has a row here.
const LookupEntry value_functions[] = {
    {"variant_new_copy", as_interface_function<api::VariantNewCopy>(&variant_new_copy)},
    {"variant_new_nil", as_interface_function<api::VariantNewNil>(&variant_new_nil)},
    {"variant_destroy", as_interface_function<api::VariantDestroy>(&variant_destroy)},
    {"variant_get_type", as_interface_function<api::VariantGetType>(&variant_get_type)},
    {"variant_evaluate", as_interface_function<api::VariantEvaluate>(&variant_evaluate)},
    {"get_variant_from_type_constructor",
     as_interface_function<api::GetVariantFromTypeConstructor>(&get_variant_from_type_constructor)},
    {"get_variant_to_type_constructor",
     as_interface_function<api::GetVariantToTypeConstructor>(&get_variant_to_type_constructor)},
    {"variant_get_ptr_constructor",
     as_interface_function<api::VariantGetPtrConstructor>(&variant_get_ptr_constructor)},
    {"variant_get_ptr_destructor",
     as_interface_function<api::VariantGetPtrDestructor>(&variant_get_ptr_destructor)},
    {"variant_get_ptr_builtin_method",
     as_interface_function<api::VariantGetPtrBuiltinMethod>(&variant_get_ptr_builtin_method)},
    {"string_new_with_utf8_chars_and_len",
     as_interface_function<api::StringNewWithUtf8CharsAndLen>(&string_new_with_utf8_chars_and_len)},
    {"string_new_with_utf8_chars_and_len2",
     as_interface_function<api::StringNewWithUtf8CharsAndLen2>(
         &string_new_with_utf8_chars_and_len2)},
    {"string_new_with_latin1_chars",
     as_interface_function<api::StringNewWithLatin1Chars>(&string_new_with_latin1_chars)},
    {"string_resize", as_interface_function<api::StringResize>(&string_resize)},
    {"string_operator_index",
     as_interface_function<api::StringOperatorIndex>(&string_operator_index)},
    {"string_to_utf8_chars", as_interface_function<api::StringToUtf8Chars>(&string_to_utf8_chars)},
    {"string_to_utf32_chars",
     as_interface_function<api::StringToUtf32Chars>(&string_to_utf32_chars)},
    {"string_name_new_with_utf8_chars_and_len",
     as_interface_function<api::StringNameNewWithUtf8CharsAndLen>(
         &string_name_new_with_utf8_chars_and_len)},
    {"packed_string_array_operator_index",
     as_interface_function<api::PackedStringArrayOperatorIndex>(
         &packed_string_array_operator_index)},
    {"packed_string_array_operator_index_const",
     as_interface_function<api::PackedStringArrayOperatorIndexConst>(
         &packed_string_array_operator_index_const)},
    {"packed_vector2_array_operator_index",
     as_interface_function<api::PackedVector2ArrayOperatorIndex>(
         &packed_vector2_array_operator_index)},
    {"packed_vector2_array_operator_index_const",
     as_interface_function<api::PackedVector2ArrayOperatorIndexConst>(
         &packed_vector2_array_operator_index_const)},
    {"packed_int32_array_operator_index",
     as_interface_function<api::PackedInt32ArrayOperatorIndex>(&packed_int32_array_operator_index)},
    {"packed_int32_array_operator_index_const",
     as_interface_function<api::PackedInt32ArrayOperatorIndexConst>(
         &packed_int32_array_operator_index_const)},
    {"packed_int64_array_operator_index",
     as_interface_function<api::PackedInt64ArrayOperatorIndex>(&packed_int64_array_operator_index)},
    {"packed_int64_array_operator_index_const",
     as_interface_function<api::PackedInt64ArrayOperatorIndexConst>(
         &packed_int64_array_operator_index_const)},
    {"array_operator_index", as_interface_function<api::ArrayOperatorIndex>(&array_operator_index)},
    {"array_operator_index_const",
     as_interface_function<api::ArrayOperatorIndexConst>(&array_operator_index_const)},
    {"array_set_typed", as_interface_function<api::ArraySetTyped>(&array_set_typed)},
    {"dictionary_operator_index",
     as_interface_function<api::DictionaryOperatorIndex>(&dictionary_operator_index)},
    {"dictionary_operator_index_const",
     as_interface_function<api::DictionaryOperatorIndexConst>(&dictionary_operator_index_const)},
};
// Computed from the table, so adding or removing a row needs no second edit.
const std::size_t value_function_count = std::size(value_functions);

}  // namespace engine::hosted
