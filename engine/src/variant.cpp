/*
 * Gives the engine's strings, names, packed arrays, dictionaries, arrays and variants C++ value
 * semantics, keeping each as raw bytes that are worked on through the function pointers in table.
 * The table must be filled before the first of these objects is made and stay usable until the
 * last is destroyed, because constructors and destructors call through it unchecked. Copying and
 * moving share a few helpers driven by a Lifecycle. Variant ties the types together: values enter
 * it through from_type and leave it through as, which yields nothing on a type mismatch.
 */
#include "engine/variant.hpp"

#include <stdexcept>

#include "table.hpp"

namespace engine {
namespace {

using detail::Lifecycle;
using detail::PackedFunctions;
using detail::table;

// The engine's functions take non-const pointers even where they only read.
void* mut(const void* pointer) { return const_cast<void*>(pointer); }

// Size of the scratch buffers in copy_assign and move_assign. It must be at least the size of
// every type passed to them, as they write there without a check.
constexpr std::size_t largest_handle = api::variant_size;

// The destination must be raw storage: a value already living there would be overwritten without
// being released.
void copy_construct(const Lifecycle& life, void* self, const void* other) {
  const void* args[1] = {other};
  life.copy(self, args);
}

void move_construct(const Lifecycle& life, void* self, void* other, std::size_t size) {
  // The bytes change owner here, so the source must be given a default value at once. Otherwise
  // both objects would destroy the same handle.
  detail::relocate(self, other, size);
  life.make(other, nullptr);
}

// Both assignments build the new value before the old one goes, so that assigning a value held
// inside the old one stays safe.
void copy_assign(const Lifecycle& life, void* self, const void* other, std::size_t size) {
  if (self == other) return;
  // A plain byte buffer has no destructor, which is what is wanted: after the final relocate, self
  // owns the handle and nothing may release it a second time.
  alignas(8) unsigned char fresh[largest_handle];
  copy_construct(life, fresh, other);
  life.destroy(self);
  detail::relocate(self, fresh, size);
}

void move_assign(const Lifecycle& life, void* self, void* other, std::size_t size) {
  if (self == other) return;
  alignas(8) unsigned char taken[largest_handle];
  // The source is emptied before the old value goes. If it lived inside that old value, it is then
  // destroyed as a default value and the handle in taken is unharmed.
  move_construct(life, taken, other, size);
  life.destroy(self);
  detail::relocate(self, taken, size);
}

// Builtin methods hand their result back through a pointer. This serves methods that take no
// argument and return an integer, such as size.
api::Int builtin_int(api::PtrBuiltInMethod method, const void* self) {
  api::Int result = 0;
  method(mut(self), nullptr, &result, 0);
  return result;
}

bool builtin_bool(api::PtrBuiltInMethod method, const void* self, const void* argument) {
  const void* args[1] = {argument};
  api::Bool result = 0;
  method(mut(self), args, &result, 1);
  return result != 0;
}

// The variant must be raw storage, since nothing in it is released first. The table entry for the
// type must be filled, which holds only for the types the handles cover.
void variant_from(api::Type type, void* variant, const void* value) {
  table.from_type[static_cast<std::size_t>(type)](variant, mut(value));
}

bool evaluate_equal(const void* a, const void* b) {
  alignas(8) unsigned char result[api::variant_size] = {};
  api::Bool valid = 0;
  table.variant_evaluate(api::Operator::Equal, a, b, result, &valid);
  bool equal = false;
  // The answer is itself a Variant and is unwrapped only if it is valid and a Bool. Operands the
  // engine cannot compare therefore count as unequal, and the result is destroyed on either path.
  if (valid && table.variant_get_type(result) == api::Type::Bool) {
    api::Bool flag = 0;
    table.to_type[static_cast<std::size_t>(api::Type::Bool)](&flag, result);
    equal = flag != 0;
  }
  table.variant_destroy(result);
  return equal;
}

// For index 3 of an array of three the text is "Array index 3 out of range (size 3)".
[[noreturn]] void throw_out_of_range(std::string_view type, std::size_t index, std::size_t size) {
  throw std::out_of_range(std::string(type) + " index " + std::to_string(index) +
                          " out of range (size " + std::to_string(size) + ")");
}

}  // namespace

std::string_view type_name(VariantType type) {
  // The switch has no default, so a compiler can warn when an enumerator is added without a name.
  // A number cast from the engine that matches no enumerator leaves the switch and becomes "?".
  switch (type) {
    case VariantType::Nil:
      return "Nil";
    case VariantType::Bool:
      return "bool";
    case VariantType::Int:
      return "int";
    case VariantType::Float:
      return "float";
    case VariantType::String:
      return "String";
    case VariantType::Vector2:
      return "Vector2";
    case VariantType::StringName:
      return "StringName";
    case VariantType::NodePath:
      return "NodePath";
    case VariantType::Object:
      return "Object";
    case VariantType::Dictionary:
      return "Dictionary";
    case VariantType::Array:
      return "Array";
    case VariantType::PackedByteArray:
      return "PackedByteArray";
    case VariantType::PackedInt32Array:
      return "PackedInt32Array";
    case VariantType::PackedInt64Array:
      return "PackedInt64Array";
    case VariantType::PackedFloat32Array:
      return "PackedFloat32Array";
    case VariantType::PackedFloat64Array:
      return "PackedFloat64Array";
    case VariantType::PackedStringArray:
      return "PackedStringArray";
    case VariantType::PackedVector2Array:
      return "PackedVector2Array";
    case VariantType::PackedVector3Array:
      return "PackedVector3Array";
    case VariantType::PackedColorArray:
      return "PackedColorArray";
  }
  return "?";
}

// String

String::String() { table.string.make(native(), nullptr); }
// A null pointer becomes the empty text, because building a string_view from null is undefined.
String::String(const char* text) : String(std::string_view(text ? text : "")) {}
namespace {

// A text without NUL bytes, decoded by the engine.
void make_utf8(void* dest, std::string_view text) {
  // An empty view may carry a null data pointer, so it takes the default constructor and does not
  // reach the UTF-8 readers.
  if (text.empty()) {
    table.string.make(dest, nullptr);
  } else if (table.string_new_with_utf8_chars_and_len2) {
    // Both readers take the length in bytes, not in characters.
    table.string_new_with_utf8_chars_and_len2(dest, text.data(),
                                              static_cast<api::Int>(text.size()));
  } else {
    table.string_new_with_utf8_chars_and_len(dest, text.data(), static_cast<api::Int>(text.size()));
  }
}

// With no buffer and a size of 0 the engine writes nothing and just reports the length.
api::Int code_points(const void* text) { return table.string_to_utf32_chars(text, nullptr, 0); }

// The engine's UTF-8 readers stop at the first NUL, so a text holding NULs is decoded piece by
// piece and the pieces and NULs are written into one String of the whole length.
void make_with_nuls(void* dest, std::string_view text) {
  // For "a", NUL, "bc" the pieces are "a" and "bc" and length is 1 + 1 + 2 = 4. The String is
  // resized to 5 and the last loop writes a, 0, b, c, 0, which fills it exactly.
  std::vector<String> pieces;
  api::Int length = 0;
  for (std::size_t start = 0;;) {
    const std::size_t nul = text.find('\0', start);
    // For the last piece nul is npos, and substr cuts the huge count down to what is left of the
    // text.
    const std::string_view piece = text.substr(start, nul - start);
    // A piece holds no NUL, so its constructor goes to make_utf8 and does not come back here. The
    // length is counted after decoding because a character may take several bytes but is one code
    // point.
    length += code_points(pieces.emplace_back(piece).native());
    if (nul == std::string_view::npos) break;
    ++length;
    start = nul + 1;
  }
  table.string.make(dest, nullptr);
  // The engine's resize counts the terminating NUL, hence the one extra.
  table.string_resize(dest, length + 1);
  // The pointer is taken after the resize, which may move the storage.
  char32_t* out = table.string_operator_index(dest, 0);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const api::Int count = code_points(pieces[i].native());
    table.string_to_utf32_chars(pieces[i].native(), out, count);
    out += count;
    *out++ = 0;  // the NUL between pieces; the last one terminates
  }
}

}  // namespace

String::String(std::string_view text) {
  if (text.find('\0') == std::string_view::npos) {
    make_utf8(native(), text);
  } else {
    make_with_nuls(native(), text);
  }
}
String::String(const std::string& text) : String(std::string_view(text)) {}
String::String(const String& other) { copy_construct(table.string, native(), other.native()); }
String::String(String&& other) noexcept {
  // sizeof(String) stands for the size of the engine's handle, so the class must hold nothing
  // beside those bytes. The same goes for the other handle classes here.
  move_construct(table.string, native(), other.native(), sizeof(String));
}
String& String::operator=(const String& other) {
  copy_assign(table.string, native(), other.native(), sizeof(String));
  return *this;
}
String& String::operator=(String&& other) noexcept {
  move_assign(table.string, native(), other.native(), sizeof(String));
  return *this;
}
String::~String() { table.string.destroy(native()); }

std::string String::utf8() const {
  // One conversion for the common short text; a long one asks twice.
  char buffer[256];
  const api::Int length =
      table.string_to_utf8_chars(native(), buffer, static_cast<api::Int>(sizeof buffer));
  // The engine reports the full length even when the buffer is too small. A text of 300 bytes
  // gives 300, more than 256, and is read again into a string of that size. No terminator is
  // written, so exactly 256 bytes still fit.
  if (length <= static_cast<api::Int>(sizeof buffer)) {
    return std::string(buffer, static_cast<std::size_t>(length));
  }
  std::string text(static_cast<std::size_t>(length), '\0');
  table.string_to_utf8_chars(native(), text.data(), length);
  return text;
}

bool String::empty() const { return table.string_to_utf8_chars(native(), nullptr, 0) == 0; }

bool operator==(const String& a, const String& b) {
  alignas(8) unsigned char va[api::variant_size];
  alignas(8) unsigned char vb[api::variant_size];
  // The table has no equality function for String, so both sides are wrapped in Variants and
  // compared by the engine's operator. The wrappers are raw storage and must be destroyed by hand.
  variant_from(api::Type::String, va, a.native());
  variant_from(api::Type::String, vb, b.native());
  const bool equal = evaluate_equal(va, vb);
  table.variant_destroy(va);
  table.variant_destroy(vb);
  return equal;
}

// StringName

StringName::StringName(std::string_view text) {
  table.string_name_new_with_utf8_chars_and_len(native(), text.data(),
                                                static_cast<api::Int>(text.size()));
}
StringName::StringName(const StringName& other) {
  copy_construct(table.string_name, native(), other.native());
}
StringName::StringName(StringName&& other) noexcept {
  move_construct(table.string_name, native(), other.native(), sizeof(StringName));
}
StringName& StringName::operator=(const StringName& other) {
  copy_assign(table.string_name, native(), other.native(), sizeof(StringName));
  return *this;
}
StringName& StringName::operator=(StringName&& other) noexcept {
  move_assign(table.string_name, native(), other.native(), sizeof(StringName));
  return *this;
}
StringName::~StringName() { table.string_name.destroy(native()); }

bool operator==(const StringName& a, const StringName& b) { return a.is(b.native()); }

bool StringName::is(api::ConstStringNamePtr name) const {
  // The engine keeps one shared entry for each distinct name, so equal names have equal handle
  // bytes and no text need be compared.
  return std::memcmp(native(), name, sizeof(StringName)) == 0;
}

// Packed arrays

namespace {

// Ties an element type to its table functions and to the name used in range errors. The general
// template has no body, so an element type without a specialisation does not compile.
template <class T>
struct PackedOf;
template <>
struct PackedOf<String> {
  static constexpr std::string_view name = "PackedStringArray";
  static PackedFunctions& functions() { return table.packed_string_array; }
};
template <>
struct PackedOf<Vector2> {
  static constexpr std::string_view name = "PackedVector2Array";
  static PackedFunctions& functions() { return table.packed_vector2_array; }
};
template <>
struct PackedOf<std::int32_t> {
  static constexpr std::string_view name = "PackedInt32Array";
  static PackedFunctions& functions() { return table.packed_int32_array; }
};
template <>
struct PackedOf<std::int64_t> {
  static constexpr std::string_view name = "PackedInt64Array";
  static PackedFunctions& functions() { return table.packed_int64_array; }
};

// Builtin methods take an int argument as 64 bits; the other element types pass as they are.
template <class T, class Call>
void with_argument(const T& item, Call call) {
  if constexpr (std::is_same_v<T, String>) {
    call(item.native());
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    // A pointer to the 32-bit item would make the engine read eight bytes where four exist. The
    // widened copy lives just for the call, so call must not keep the pointer.
    const api::Int wide = item;
    call(&wide);
  } else {
    call(&item);
  }
}

}  // namespace

template <class T>
PackedArray<T>::PackedArray() {
  PackedOf<T>::functions().life.make(native(), nullptr);
}

template <class T>
PackedArray<T>::PackedArray(std::initializer_list<T> items) : PackedArray() {
  // Delegating to the default constructor first gives resize a live handle to work on, and means
  // the destructor runs if a later step throws. The resize creates the slots that set requires.
  resize(items.size());
  std::size_t i = 0;
  for (const T& item : items) set(i++, item);
}

template <class T>
PackedArray<T>::PackedArray(const PackedArray& other) {
  copy_construct(PackedOf<T>::functions().life, native(), other.native());
}

template <class T>
PackedArray<T>::PackedArray(PackedArray&& other) noexcept {
  move_construct(PackedOf<T>::functions().life, native(), other.native(), sizeof(PackedArray));
}

template <class T>
PackedArray<T>& PackedArray<T>::operator=(const PackedArray& other) {
  copy_assign(PackedOf<T>::functions().life, native(), other.native(), sizeof(PackedArray));
  return *this;
}

template <class T>
PackedArray<T>& PackedArray<T>::operator=(PackedArray&& other) noexcept {
  move_assign(PackedOf<T>::functions().life, native(), other.native(), sizeof(PackedArray));
  return *this;
}

template <class T>
PackedArray<T>::~PackedArray() {
  PackedOf<T>::functions().life.destroy(native());
}

template <class T>
std::size_t PackedArray<T>::size() const {
  return static_cast<std::size_t>(builtin_int(PackedOf<T>::functions().size, native()));
}

template <class T>
void PackedArray<T>::push_back(const T& item) {
  with_argument(item, [&](const void* argument) {
    const void* args[1] = {argument};
    api::Bool failed = 0;
    PackedOf<T>::functions().push_back(native(), args, &failed, 1);
  });
}

template <class T>
void PackedArray<T>::resize(std::size_t size) {
  // The size crosses as a 64-bit integer, the width in which builtin methods take an int.
  const api::Int wide = static_cast<api::Int>(size);
  const void* args[1] = {&wide};
  api::Int error = 0;
  PackedOf<T>::functions().resize(native(), args, &error, 1);
}

template <class T>
const T& PackedArray<T>::operator[](std::size_t index) const {
  const auto count = size();
  // The test comes before the engine call because the pointer it returns is dereferenced at once.
  // A negative index turned into size_t is huge and is caught here too.
  if (index >= count) throw_out_of_range(PackedOf<T>::name, index, count);
  // The reference points into the array's own storage, so it must not be kept across a change to
  // the array.
  return *static_cast<const T*>(
      PackedOf<T>::functions().index_const(native(), static_cast<api::Int>(index)));
}

template <class T>
void PackedArray<T>::set(std::size_t index, const T& item) {
  const auto count = size();
  // set does not grow the array. The assignment below goes through the element's own operator=, so
  // a String already in the slot is released and not just overwritten.
  if (index >= count) throw_out_of_range(PackedOf<T>::name, index, count);
  *static_cast<T*>(PackedOf<T>::functions().index(native(), static_cast<api::Int>(index))) = item;
}

// The member bodies are in this source file, so these four lines are what other files can link
// against. A new element type needs a line here as well as a PackedOf specialisation.
template class PackedArray<String>;
template class PackedArray<Vector2>;
template class PackedArray<std::int32_t>;
template class PackedArray<std::int64_t>;

// Dictionary

Dictionary::Dictionary() { table.dictionary.make(native(), nullptr); }
// As in the engine, a copy refers to the same dictionary: an entry set through one handle is seen
// through the other.
Dictionary::Dictionary(const Dictionary& other) {
  copy_construct(table.dictionary, native(), other.native());
}
Dictionary::Dictionary(Dictionary&& other) noexcept {
  move_construct(table.dictionary, native(), other.native(), sizeof(Dictionary));
}
Dictionary& Dictionary::operator=(const Dictionary& other) {
  copy_assign(table.dictionary, native(), other.native(), sizeof(Dictionary));
  return *this;
}
Dictionary& Dictionary::operator=(Dictionary&& other) noexcept {
  move_assign(table.dictionary, native(), other.native(), sizeof(Dictionary));
  return *this;
}
Dictionary::~Dictionary() { table.dictionary.destroy(native()); }

std::size_t Dictionary::size() const {
  return static_cast<std::size_t>(builtin_int(table.dictionary_size, native()));
}

bool Dictionary::has(const Variant& key) const {
  return builtin_bool(table.dictionary_has, native(), key.native());
}

const Variant* Dictionary::find(const Variant& key) const {
  // The const index stops the engine on a missing key, so it only ever sees one it has.
  if (!has(key)) return nullptr;
  // A null result means the key is absent, while a key holding nil gives a pointer to a nil
  // Variant. The pointer leads into the dictionary, so it must not be kept across a change to it.
  return static_cast<const Variant*>(table.dictionary_operator_index_const(native(), key.native()));
}

namespace {

Variant& slot_of(Dictionary& dictionary, const Variant& key) {
  // The non-const index adds a missing key with a nil value, so calling this already changes the
  // dictionary.
  auto* slot =
      static_cast<Variant*>(table.dictionary_operator_index(dictionary.native(), key.native()));
  // Throwing here spares both forms of set a null test before they write to the slot.
  if (!slot) throw std::runtime_error("the dictionary refused key " + to_text(key));
  return *slot;
}

}  // namespace

void Dictionary::set(const Variant& key, const Variant& value) { slot_of(*this, key) = value; }

void Dictionary::set(const Variant& key, Variant&& value) {
  // The slot and the value trade storage: the slot keeps the value, and the value leaves with
  // what the slot held (nil for a new key) for its destructor to release. That saves the two
  // interface calls of a move on the path every view takes for every entry.
  Variant& slot = slot_of(*this, key);
  // This buffer is plain bytes with no destructor, so the swap leaves exactly one owner for each
  // of the two values.
  alignas(8) unsigned char held[sizeof(Variant)];
  detail::relocate(held, slot.native(), sizeof(Variant));
  detail::relocate(slot.native(), value.native(), sizeof(Variant));
  detail::relocate(value.native(), held, sizeof(Variant));
}

bool Dictionary::erase(const Variant& key) {
  return builtin_bool(table.dictionary_erase, native(), key.native());
}

Array Dictionary::keys() const {
  // The result slot has to be a live Array before the call, because the engine assigns the key
  // list over it.
  Array keys;
  table.dictionary_keys(mut(native()), nullptr, keys.native(), 0);
  return keys;
}

std::vector<Dictionary::Entry> Dictionary::entries() const {
  std::vector<Entry> out;
  // The keys are listed first and each is then looked up. The entries are copies, so a caller may
  // change the dictionary while walking the result.
  const Array all = keys();
  const std::size_t count = all.size();
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Variant& key = all[i];
    const Variant* value = find(key);
    out.push_back(Entry{key, value ? *value : Variant()});
  }
  return out;
}

// The key list is taken once, when the loop begins; the end position needs only an index and
// carries an empty Array. Keys added during the loop are not visited.
Dictionary::const_iterator Dictionary::begin() const { return const_iterator(this, keys(), 0); }
Dictionary::const_iterator Dictionary::end() const { return const_iterator(this, Array(), size()); }

Dictionary::const_iterator::const_iterator(const Dictionary* dictionary, Array keys,
                                           std::size_t index)
    : dictionary_(dictionary), keys_(std::move(keys)), index_(index) {}

Dictionary::Entry Dictionary::const_iterator::operator*() const {
  const Variant& key = keys_[index_];
  // A key erased since begin() is still in the list and comes out with a nil value. The Entry is
  // built anew at every dereference, so changing it leaves the dictionary as it was.
  const Variant* value = dictionary_->find(key);
  return Entry{key, value ? *value : Variant()};
}

bool operator==(const Dictionary& a, const Dictionary& b) {
  // Equal bytes mean both handles refer to the same dictionary, which is then equal to itself
  // whatever it holds, even a NaN.
  if (std::memcmp(a.native(), b.native(), sizeof(Dictionary)) == 0) return true;
  // With equal sizes it is enough to look up a's keys in b: if all are found, b has no room for
  // others. The order of the keys plays no part.
  if (a.size() != b.size()) return false;
  const Array keys = a.keys();
  const std::size_t count = keys.size();
  for (std::size_t i = 0; i < count; ++i) {
    const Variant& key = keys[i];
    const Variant* theirs = b.find(key);
    // The lookup in a is dereferenced unchecked because the key comes from a's own list.
    if (!theirs || !(*a.find(key) == *theirs)) return false;
  }
  return true;
}

// Array

Array::Array() { table.array.make(native(), nullptr); }

Array::Array(VariantType element_type) : Array() {
  // Nil means untyped, which is what the default constructor has already made.
  if (element_type == VariantType::Nil) return;
  // A builtin element type needs no class name and no script.
  alignas(8) unsigned char no_class[api::string_name_size];
  alignas(8) unsigned char no_script[api::variant_size];
  table.string_name.make(no_class, nullptr);
  table.variant_new_nil(no_script);
  // The engine accepts an element type only while the array is empty, so this belongs in
  // construction. The two placeholders are raw storage and are destroyed by hand afterwards.
  table.array_set_typed(native(), static_cast<api::Type>(element_type), no_class, no_script);
  table.variant_destroy(no_script);
  table.string_name.destroy(no_class);
}

Array::Array(const Array& other) { copy_construct(table.array, native(), other.native()); }
Array::Array(Array&& other) noexcept {
  move_construct(table.array, native(), other.native(), sizeof(Array));
}
Array& Array::operator=(const Array& other) {
  copy_assign(table.array, native(), other.native(), sizeof(Array));
  return *this;
}
Array& Array::operator=(Array&& other) noexcept {
  move_assign(table.array, native(), other.native(), sizeof(Array));
  return *this;
}
Array::~Array() { table.array.destroy(native()); }

VariantType Array::element_type() const {
  // An untyped array reports Nil, the value push_back and the conversions test for.
  return static_cast<VariantType>(builtin_int(table.array_get_typed_builtin, native()));
}

std::size_t Array::size() const {
  return static_cast<std::size_t>(builtin_int(table.array_size, native()));
}

void Array::push_back(const Variant& item) {
  const VariantType element = element_type();
  // The type must match exactly, so an int is not widened for Array[float]. A String added to an
  // array of int throws "cannot add String to Array[int]".
  if (element != VariantType::Nil && item.type() != element) {
    throw std::invalid_argument("cannot add " + std::string(type_name(item.type())) + " to Array[" +
                                std::string(type_name(element)) + "]");
  }
  push_back_unchecked(item);
}

// The caller must already know that the item fits the element type. The engine's push_back returns
// nothing, hence the null result pointer.
void Array::push_back_unchecked(const Variant& item) {
  const void* args[1] = {item.native()};
  table.array_push_back(native(), args, nullptr, 1);
}

const Variant& Array::operator[](std::size_t index) const {
  const auto count = size();
  // As in PackedArray, the bound is tested before the engine's pointer is dereferenced, and the
  // reference is not to be kept across a change to the array.
  if (index >= count) throw_out_of_range("Array", index, count);
  return *static_cast<const Variant*>(
      table.array_operator_index_const(native(), static_cast<api::Int>(index)));
}

Array::const_iterator Array::begin() const { return const_iterator(this, 0); }
Array::const_iterator Array::end() const { return const_iterator(this, size()); }

bool operator==(const Array& a, const Array& b) {
  if (std::memcmp(a.native(), b.native(), sizeof(Array)) == 0) return true;
  // The element type counts as part of the value: an untyped [1] differs from an Array[int]
  // holding 1.
  if (a.element_type() != b.element_type()) return false;
  const std::size_t count = a.size();
  if (count != b.size()) return false;
  for (std::size_t i = 0; i < count; ++i) {
    // Elements compare through Variant's operator, which hands nested arrays to the engine, so
    // this function's element type rule applies to the outer array alone.
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

// Variant

namespace {

// Variants have their own functions; this adapts them to the shared helpers.
constexpr Lifecycle variant_life{
    [](void* self, const void* const*) { table.variant_new_nil(self); },
    [](void* self, const void* const* args) { table.variant_new_copy(self, args[0]); },
    [](void* self) { table.variant_destroy(self); },
};

}  // namespace

Variant::Variant() { table.variant_new_nil(native()); }
Variant::Variant(bool value) {
  // The engine's own flag type is filled with 1 or 0, so nothing depends on how the compiler
  // stores a bool.
  const api::Bool flag = value ? 1 : 0;
  variant_from(api::Type::Bool, native(), &flag);
}
Variant::Variant(std::int64_t value, int) { variant_from(api::Type::Int, native(), &value); }
Variant::Variant(double value) { variant_from(api::Type::Float, native(), &value); }
Variant::Variant(const String& value) { variant_from(api::Type::String, native(), value.native()); }
Variant::Variant(Vector2 value) { variant_from(api::Type::Vector2, native(), &value); }
Variant::Variant(const Dictionary& value) {
  variant_from(api::Type::Dictionary, native(), value.native());
}
Variant::Variant(const Array& value) { variant_from(api::Type::Array, native(), value.native()); }
Variant::Variant(const PackedStringArray& value) {
  variant_from(api::Type::PackedStringArray, native(), value.native());
}
Variant::Variant(const PackedVector2Array& value) {
  variant_from(api::Type::PackedVector2Array, native(), value.native());
}
Variant::Variant(const PackedInt32Array& value) {
  variant_from(api::Type::PackedInt32Array, native(), value.native());
}
Variant::Variant(const PackedInt64Array& value) {
  variant_from(api::Type::PackedInt64Array, native(), value.native());
}
Variant::Variant(const Variant& other) { table.variant_new_copy(native(), other.native()); }
Variant::Variant(Variant&& other) noexcept {
  // The same two steps as move_construct, with nil as the fresh value. Being noexcept lets a
  // std::vector of Variants move its items when it grows.
  detail::relocate(native(), other.native(), sizeof(Variant));
  table.variant_new_nil(other.native());
}
Variant& Variant::operator=(const Variant& other) {
  // variant_life looks up the table when it is called, so it can be a constant although the table
  // is filled at run time.
  copy_assign(variant_life, native(), other.native(), sizeof(Variant));
  return *this;
}
Variant& Variant::operator=(Variant&& other) noexcept {
  move_assign(variant_life, native(), other.native(), sizeof(Variant));
  return *this;
}
Variant::~Variant() { table.variant_destroy(native()); }

VariantType Variant::type() const {
  return static_cast<VariantType>(table.variant_get_type(native()));
}

template <class T>
std::optional<T> Variant::as() const {
  constexpr auto type = static_cast<api::Type>(variant_type_of<T>);
  // The match is exact and nothing is coerced: as<double>() on an Int is empty. It also guards the
  // conversion below, which is the one for this type alone.
  if (table.variant_get_type(native()) != type) return std::nullopt;
  const auto convert = table.to_type[static_cast<std::size_t>(type)];
  if constexpr (std::is_same_v<T, bool>) {
    api::Bool flag = 0;
    convert(&flag, mut(native()));
    return flag != 0;
  } else if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, Vector2>) {
    T value{};
    convert(&value, mut(native()));
    return value;
  } else {
    std::optional<T> value(std::in_place, detail::Uninitialized{});
    // The engine writes straight into the object the optional already holds, whose destructor then
    // releases the handle as for any other.
    convert(value->native(), mut(native()));
    return value;
  }
}

std::optional<String> Variant::as_text() const {
  const api::Type type = table.variant_get_type(native());
  // A plain String gives nothing here either; callers read that with as<String>().
  if (type != api::Type::StringName && type != api::Type::NodePath) return std::nullopt;
  const bool is_name = type == api::Type::StringName;
  // Zero bytes are the engine's empty name and empty path, which the conversion assigns over.
  alignas(8) unsigned char held[api::string_name_size] = {};
  static_assert(api::string_name_size == api::node_path_size);
  // The value takes two steps, from the Variant into a temporary name or path and from there into
  // a String. One buffer serves both kinds, which the assertion on their sizes allows.
  table.to_type[static_cast<std::size_t>(type)](held, mut(native()));
  std::optional<String> text(std::in_place, detail::Uninitialized{});
  const void* args[1] = {held};
  (is_name ? table.string_from_string_name : table.string_from_node_path)(text->native(), args);
  (is_name ? table.string_name : table.node_path).destroy(held);
  return text;
}

// as is defined in this source file, so a type can be read elsewhere only if it is listed here.
template std::optional<bool> Variant::as<bool>() const;
template std::optional<std::int64_t> Variant::as<std::int64_t>() const;
template std::optional<double> Variant::as<double>() const;
template std::optional<String> Variant::as<String>() const;
template std::optional<Vector2> Variant::as<Vector2>() const;
template std::optional<Dictionary> Variant::as<Dictionary>() const;
template std::optional<Array> Variant::as<Array>() const;
template std::optional<PackedStringArray> Variant::as<PackedStringArray>() const;
template std::optional<PackedVector2Array> Variant::as<PackedVector2Array>() const;
template std::optional<PackedInt32Array> Variant::as<PackedInt32Array>() const;
template std::optional<PackedInt64Array> Variant::as<PackedInt64Array>() const;

bool operator==(const Variant& a, const Variant& b) {
  // The engine's operator finds 1 and 1.0 equal; testing the types first keeps them apart here,
  // and so also inside arrays and dictionaries compared above.
  if (a.type() != b.type()) return false;
  return evaluate_equal(a.native(), b.native());
}

}  // namespace engine
