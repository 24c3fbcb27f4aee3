#pragma once

// The engine's extension interface, as far as this binding uses it: the records, callbacks and
// functions that cross the boundary between the engine and an extension library, declared from
// the engine's own description of its interface. Most functions are those the engine has offered
// since 4.1 or 4.2 and keeps in every later 4.x; where a later engine replaced one (and an engine
// built without deprecated functions lacks the old one), both forms appear, and the binding takes
// the newest that the running engine has.
//
// The engine hands out one function, the lookup; everything else is fetched through it by the
// name given beside each signature below. Values cross as untyped pointers to storage of the
// engine's own layout, whose sizes alone are fixed (64-bit pointers, 32-bit reals).

#include <cstddef>
#include <cstdint>

namespace engine::api {

using Bool = std::uint8_t;
using Int = std::int64_t;

using TypePtr = void*;
using ConstTypePtr = const void*;
using VariantPtr = void*;
using ConstVariantPtr = const void*;
using StringPtr = void*;
using ConstStringPtr = const void*;
using StringNamePtr = void*;
using ConstStringNamePtr = const void*;
using ObjectPtr = void*;
using ConstObjectPtr = const void*;
using MethodBindPtr = const void*;
// What the extension attaches to an engine object: for us, the C++ instance.
using InstancePtr = void*;
// The engine's token for this library; every registration passes it back.
using LibraryPtr = void*;

inline constexpr std::size_t variant_size = 24;
inline constexpr std::size_t string_size = 8;
inline constexpr std::size_t string_name_size = 8;
inline constexpr std::size_t dictionary_size = 8;
inline constexpr std::size_t array_size = 8;
inline constexpr std::size_t packed_array_size = 16;
inline constexpr std::size_t vector2_size = 8;

// The engine's type numbers; the ones this library handles are named.
enum class Type : std::int32_t {
  Nil = 0,
  Bool = 1,
  Int = 2,
  Float = 3,
  String = 4,
  Vector2 = 5,
  StringName = 21,
  NodePath = 22,
  Object = 24,
  Dictionary = 27,
  Array = 28,
  PackedByteArray = 29,
  PackedInt32Array = 30,
  PackedInt64Array = 31,
  PackedFloat32Array = 32,
  PackedFloat64Array = 33,
  PackedStringArray = 34,
  PackedVector2Array = 35,
  PackedVector3Array = 36,
  PackedColorArray = 37,
};
// One past the highest type number of the 4.2 engine.
inline constexpr std::int32_t type_count = 38;

enum class Operator : std::int32_t { Equal = 0, NotEqual = 1 };

enum class InitializationLevel : std::int32_t { Core = 0, Servers = 1, Scene = 2, Editor = 3 };
inline constexpr std::int32_t initialization_level_count = 4;

struct Initialization {
  InitializationLevel minimum_level;
  void* userdata;
  void (*initialize)(void* userdata, InitializationLevel level);
  void (*deinitialize)(void* userdata, InitializationLevel level);
};

using InterfaceFunction = void (*)();
using GetProcAddress = InterfaceFunction (*)(const char* name);
// The one symbol an extension exports; false refuses the load.
using EntryFunction = Bool (*)(GetProcAddress get_proc_address, LibraryPtr library,
                               Initialization* initialization);

enum class CallErrorType : std::int32_t {
  Ok = 0,
  InvalidMethod = 1,
  // `argument` is the index of the argument, `expected` the type it should have had.
  InvalidArgument = 2,
  // `expected` is the number of arguments the method takes.
  TooManyArguments = 3,
  TooFewArguments = 4,
  InstanceIsNull = 5,
  MethodNotConst = 6,
};

struct CallError {
  CallErrorType error;
  std::int32_t argument;
  std::int32_t expected;
};

enum class ArgumentMetadata : std::int32_t {
  None = 0,
  IntIsInt32 = 3,
  IntIsInt64 = 4,
  RealIsFloat = 9,
  RealIsDouble = 10,
};

enum MethodFlags : std::uint32_t {
  method_flag_normal = 1,
  method_flag_editor = 2,
  method_flag_const = 4,
  method_flag_virtual = 8,
  method_flag_vararg = 16,
  method_flag_static = 32,
};

// From the engine's PropertyHint and PropertyUsageFlags.
inline constexpr std::uint32_t property_hint_none = 0;
inline constexpr std::uint32_t property_hint_array_type = 31;  // hint_string: the element type
inline constexpr std::uint32_t property_usage_default = 6;

struct PropertyInfo {
  Type type;
  StringNamePtr name;
  StringNamePtr class_name;
  std::uint32_t hint;
  StringPtr hint_string;
  std::uint32_t usage;
};

// The variant call: `args` point to `argument_count` Variants; `result` to a constructed Variant.
using MethodCall = void (*)(void* method_userdata, InstancePtr instance,
                            const ConstVariantPtr* args, Int argument_count, VariantPtr result,
                            CallError* error);
// The pointer call: each argument points to a constructed value of its declared type (an int as
// 64 bits and a float as a double, whatever the metadata); `result` to a constructed value of the
// result type.
using MethodPtrCall = void (*)(void* method_userdata, InstancePtr instance,
                               const ConstTypePtr* args, TypePtr result);

struct ClassMethodInfo {
  StringNamePtr name;
  void* method_userdata;
  MethodCall call;
  MethodPtrCall ptrcall;
  std::uint32_t method_flags;
  Bool has_return_value;
  PropertyInfo* return_value_info;
  ArgumentMetadata return_value_metadata;
  std::uint32_t argument_count;
  PropertyInfo* arguments_info;
  ArgumentMetadata* arguments_metadata;
  std::uint32_t default_argument_count;
  VariantPtr* default_arguments;
};

// Every notification the object receives, whatever script is attached; `reversed` is set for
// those the engine sends from the most derived class up (such as leaving the tree).
using ClassNotification = void (*)(InstancePtr instance, std::int32_t what, Bool reversed);

// An engine callback the class overrides, such as `_process`: arguments as in a pointer call.
using ClassCallVirtual = void (*)(InstancePtr instance, const ConstTypePtr* args, TypePtr result);
// NULL when the class does not override the callback called `name`.
using ClassGetVirtual = ClassCallVirtual (*)(void* class_userdata, ConstStringNamePtr name);
// Makes the engine object of the base class and attaches a new instance to it.
using ClassCreateInstance = ObjectPtr (*)(void* class_userdata);
using ClassFreeInstance = void (*)(void* class_userdata, InstancePtr instance);
// Attaches a new instance to an object that outlived a reload of the library.
using ClassRecreateInstance = InstancePtr (*)(void* class_userdata, ObjectPtr object);
// From 4.4: whether the object still needs its post-initialisation notification.
using ClassCreateInstance2 = ObjectPtr (*)(void* class_userdata, Bool notify_postinitialize);
// From 4.4: the lookup also gets the callback's hash.
using ClassGetVirtual2 = ClassCallVirtual (*)(void* class_userdata, ConstStringNamePtr name,
                                              std::uint32_t hash);
// A callback slot this library leaves empty; only its place in the record matters.
using UnusedCallback = void (*)();

struct ClassCreationInfo2 {
  Bool is_virtual;
  Bool is_abstract;
  Bool is_exposed;
  UnusedCallback set_func;
  UnusedCallback get_func;
  UnusedCallback get_property_list_func;
  UnusedCallback free_property_list_func;
  UnusedCallback property_can_revert_func;
  UnusedCallback property_get_revert_func;
  UnusedCallback validate_property_func;
  ClassNotification notification_func;
  UnusedCallback to_string_func;
  UnusedCallback reference_func;
  UnusedCallback unreference_func;
  ClassCreateInstance create_instance_func;
  ClassFreeInstance free_instance_func;
  ClassRecreateInstance recreate_instance_func;
  ClassGetVirtual get_virtual_func;
  UnusedCallback get_virtual_call_data_func;
  UnusedCallback call_virtual_with_data_func;
  UnusedCallback get_rid_func;
  void* class_userdata;
};

// From 4.3: a runtime class is one the editor holds a placeholder for instead of running it.
struct ClassCreationInfo3 {
  Bool is_virtual;
  Bool is_abstract;
  Bool is_exposed;
  Bool is_runtime;
  UnusedCallback set_func;
  UnusedCallback get_func;
  UnusedCallback get_property_list_func;
  UnusedCallback free_property_list_func;
  UnusedCallback property_can_revert_func;
  UnusedCallback property_get_revert_func;
  UnusedCallback validate_property_func;
  ClassNotification notification_func;
  UnusedCallback to_string_func;
  UnusedCallback reference_func;
  UnusedCallback unreference_func;
  ClassCreateInstance create_instance_func;
  ClassFreeInstance free_instance_func;
  ClassRecreateInstance recreate_instance_func;
  ClassGetVirtual get_virtual_func;
  UnusedCallback get_virtual_call_data_func;
  UnusedCallback call_virtual_with_data_func;
  UnusedCallback get_rid_func;
  void* class_userdata;
};

// From 4.4, and unchanged as the record of classdb_register_extension_class5 (4.5).
struct ClassCreationInfo4 {
  Bool is_virtual;
  Bool is_abstract;
  Bool is_exposed;
  Bool is_runtime;
  ConstStringPtr icon_path;
  UnusedCallback set_func;
  UnusedCallback get_func;
  UnusedCallback get_property_list_func;
  UnusedCallback free_property_list_func;
  UnusedCallback property_can_revert_func;
  UnusedCallback property_get_revert_func;
  UnusedCallback validate_property_func;
  ClassNotification notification_func;
  UnusedCallback to_string_func;
  UnusedCallback reference_func;
  UnusedCallback unreference_func;
  ClassCreateInstance2 create_instance_func;
  ClassFreeInstance free_instance_func;
  ClassRecreateInstance recreate_instance_func;
  ClassGetVirtual2 get_virtual_func;
  UnusedCallback get_virtual_call_data_func;
  UnusedCallback call_virtual_with_data_func;
  void* class_userdata;
};
using ClassCreationInfo5 = ClassCreationInfo4;

struct GodotVersion {
  std::uint32_t major;
  std::uint32_t minor;
  std::uint32_t patch;
  const char* string;
};

// Conversions between a Variant and the storage of one type.
using VariantFromType = void (*)(VariantPtr dest, TypePtr source);
using TypeFromVariant = void (*)(TypePtr dest, VariantPtr source);
using PtrConstructor = void (*)(TypePtr dest, const ConstTypePtr* args);
using PtrDestructor = void (*)(TypePtr self);
using PtrBuiltInMethod = void (*)(TypePtr self, const ConstTypePtr* args, TypePtr result,
                                  std::int32_t argument_count);

// The functions, each under the name the lookup knows it by.
using GetGodotVersion = void (*)(GodotVersion* version);  // "get_godot_version"
// "print_error", "print_warning"
using PrintDiagnostic = void (*)(const char* description, const char* function, const char* file,
                                 std::int32_t line, Bool editor_notify);

using VariantNewCopy = void (*)(VariantPtr dest, ConstVariantPtr source);  // "variant_new_copy"
using VariantNewNil = void (*)(VariantPtr dest);                           // "variant_new_nil"
using VariantDestroy = void (*)(VariantPtr self);                          // "variant_destroy"
using VariantGetType = Type (*)(ConstVariantPtr self);                     // "variant_get_type"
// "variant_evaluate": `result` is an uninitialised Variant.
using VariantEvaluate = void (*)(Operator op, ConstVariantPtr a, ConstVariantPtr b,
                                 VariantPtr result, Bool* valid);
// "get_variant_from_type_constructor", "get_variant_to_type_constructor"
using GetVariantFromTypeConstructor = VariantFromType (*)(Type type);
using GetVariantToTypeConstructor = TypeFromVariant (*)(Type type);
// "variant_get_ptr_constructor": constructor 0 makes the default value, 1 copies.
using VariantGetPtrConstructor = PtrConstructor (*)(Type type, std::int32_t constructor);
using VariantGetPtrDestructor = PtrDestructor (*)(Type type);  // "variant_get_ptr_destructor"
// "variant_get_ptr_builtin_method": NULL for an unknown name or a wrong hash.
using VariantGetPtrBuiltinMethod = PtrBuiltInMethod (*)(Type type, ConstStringNamePtr method,
                                                        Int hash);

// "string_new_with_utf8_chars_and_len": `dest` is uninitialised; `size` counts bytes.
using StringNewWithUtf8CharsAndLen = void (*)(StringPtr dest, const char* contents, Int size);
// "string_new_with_utf8_chars_and_len2" (4.3): the same, answering an error code.
using StringNewWithUtf8CharsAndLen2 = Int (*)(StringPtr dest, const char* contents, Int size);
// "string_new_with_latin1_chars": from a NUL-terminated text of one byte a character.
using StringNewWithLatin1Chars = void (*)(StringPtr dest, const char* contents);
// "string_resize": `size` counts code points including the terminator, which the caller writes.
using StringResize = Int (*)(StringPtr self, Int size);
// "string_operator_index": the code point at `index`; NULL past the terminator.
using StringOperatorIndex = char32_t* (*)(StringPtr self, Int index);
// "string_to_utf8_chars": writes at most `max_write_length` bytes, no terminator; returns the
// full length in bytes (call with a null buffer to learn it).
using StringToUtf8Chars = Int (*)(ConstStringPtr self, char* text, Int max_write_length);
// "string_to_utf32_chars": the same in code points.
using StringToUtf32Chars = Int (*)(ConstStringPtr self, char32_t* text, Int max_write_length);
// "string_name_new_with_utf8_chars_and_len"
using StringNameNewWithUtf8CharsAndLen = void (*)(StringNamePtr dest, const char* contents,
                                                  Int size);

// "packed_string_array_operator_index", "..._const"; NULL for an index out of range.
using PackedStringArrayOperatorIndex = StringPtr (*)(TypePtr self, Int index);
using PackedStringArrayOperatorIndexConst = StringPtr (*)(ConstTypePtr self, Int index);
// "packed_vector2_array_operator_index", "..._const"
using PackedVector2ArrayOperatorIndex = TypePtr (*)(TypePtr self, Int index);
using PackedVector2ArrayOperatorIndexConst = TypePtr (*)(ConstTypePtr self, Int index);
// "packed_int32_array_operator_index", "..._const"
using PackedInt32ArrayOperatorIndex = std::int32_t* (*)(TypePtr self, Int index);
using PackedInt32ArrayOperatorIndexConst = const std::int32_t* (*)(ConstTypePtr self, Int index);
// "packed_int64_array_operator_index", "..._const"
using PackedInt64ArrayOperatorIndex = std::int64_t* (*)(TypePtr self, Int index);
using PackedInt64ArrayOperatorIndexConst = const std::int64_t* (*)(ConstTypePtr self, Int index);
// "array_operator_index", "array_operator_index_const"; NULL for an index out of range.
using ArrayOperatorIndex = VariantPtr (*)(TypePtr self, Int index);
using ArrayOperatorIndexConst = VariantPtr (*)(ConstTypePtr self, Int index);
// "array_set_typed": for a builtin element type, an empty class name and a nil script.
using ArraySetTyped = void (*)(TypePtr self, Type type, ConstStringNamePtr class_name,
                               ConstVariantPtr script);
// "dictionary_operator_index": the value of `key`, inserted as nil when missing.
using DictionaryOperatorIndex = VariantPtr (*)(TypePtr self, ConstVariantPtr key);
// "dictionary_operator_index_const": only for a key the dictionary has (the engine stops on a
// missing one).
using DictionaryOperatorIndexConst = VariantPtr (*)(ConstTypePtr self, ConstVariantPtr key);

using GlobalGetSingleton = ObjectPtr (*)(ConstStringNamePtr name);  // "global_get_singleton"
// "classdb_get_method_bind": NULL for an unknown method or a wrong hash.
using ClassdbGetMethodBind = MethodBindPtr (*)(ConstStringNamePtr class_name,
                                               ConstStringNamePtr method, Int hash);
// "object_method_bind_ptrcall"
using ObjectMethodBindPtrcall = void (*)(MethodBindPtr method, ObjectPtr object,
                                         const ConstTypePtr* args, TypePtr result);
// "classdb_construct_object", and "classdb_construct_object2" (4.4), which leaves the
// post-initialisation notification to the caller.
using ClassdbConstructObject = ObjectPtr (*)(ConstStringNamePtr class_name);
// "object_set_instance"
using ObjectSetInstance = void (*)(ObjectPtr object, ConstStringNamePtr class_name,
                                   InstancePtr instance);
// "classdb_register_extension_class2"
using ClassdbRegisterExtensionClass2 = void (*)(LibraryPtr library, ConstStringNamePtr class_name,
                                                ConstStringNamePtr parent_class_name,
                                                const ClassCreationInfo2* info);
// "classdb_register_extension_class3" (4.3), "4" (4.4), "5" (4.5)
using ClassdbRegisterExtensionClass3 = void (*)(LibraryPtr library, ConstStringNamePtr class_name,
                                                ConstStringNamePtr parent_class_name,
                                                const ClassCreationInfo3* info);
using ClassdbRegisterExtensionClass4 = void (*)(LibraryPtr library, ConstStringNamePtr class_name,
                                                ConstStringNamePtr parent_class_name,
                                                const ClassCreationInfo4* info);
// "classdb_register_extension_class_method"
using ClassdbRegisterExtensionClassMethod = void (*)(LibraryPtr library,
                                                     ConstStringNamePtr class_name,
                                                     const ClassMethodInfo* info);
// "classdb_unregister_extension_class"
using ClassdbUnregisterExtensionClass = void (*)(LibraryPtr library, ConstStringNamePtr class_name);

// Builtin methods reached through variant_get_ptr_builtin_method, with the engine's hashes.
struct BuiltinMethod {
  Type type;
  const char* name;
  Int hash;
};
inline constexpr BuiltinMethod dictionary_size_method{Type::Dictionary, "size", 3173160232};
inline constexpr BuiltinMethod dictionary_has_method{Type::Dictionary, "has", 3680194679};
inline constexpr BuiltinMethod dictionary_erase_method{Type::Dictionary, "erase", 1776646889};
inline constexpr BuiltinMethod dictionary_keys_method{Type::Dictionary, "keys", 4144163970};
inline constexpr BuiltinMethod array_size_method{Type::Array, "size", 3173160232};
inline constexpr BuiltinMethod array_push_back_method{Type::Array, "push_back", 3316032543};
inline constexpr BuiltinMethod array_get_typed_builtin_method{Type::Array, "get_typed_builtin",
                                                              3173160232};
inline constexpr BuiltinMethod packed_string_array_size_method{Type::PackedStringArray, "size",
                                                               3173160232};
inline constexpr BuiltinMethod packed_string_array_push_back_method{Type::PackedStringArray,
                                                                    "push_back", 816187996};
inline constexpr BuiltinMethod packed_vector2_array_size_method{Type::PackedVector2Array, "size",
                                                                3173160232};
inline constexpr BuiltinMethod packed_vector2_array_push_back_method{Type::PackedVector2Array,
                                                                     "push_back", 4188891560};
inline constexpr BuiltinMethod packed_int32_array_size_method{Type::PackedInt32Array, "size",
                                                              3173160232};
inline constexpr BuiltinMethod packed_int32_array_push_back_method{Type::PackedInt32Array,
                                                                   "push_back", 694024632};
inline constexpr BuiltinMethod packed_int64_array_size_method{Type::PackedInt64Array, "size",
                                                              3173160232};
inline constexpr BuiltinMethod packed_int64_array_push_back_method{Type::PackedInt64Array,
                                                                   "push_back", 694024632};
// Every packed array resizes with the same signature: resize(int) -> int (an error code).
inline constexpr Int packed_array_resize_hash = 848867239;

// Engine.is_editor_hint() -> bool, on the "Engine" singleton.
inline constexpr Int engine_is_editor_hint_hash = 36873697;
// Engine.get_version_info() -> Dictionary ("major", "minor", ...): every 4.x engine has it, while
// no one version function is in all of them.
inline constexpr Int engine_get_version_info_hash = 3102165223;
// Node.set_process_internal(bool), Node.get_process_delta_time() -> float.
inline constexpr Int node_set_process_internal_hash = 2586408642;
inline constexpr Int node_get_process_delta_time_hash = 1740695150;
// Node.is_inside_tree() -> bool
inline constexpr Int node_is_inside_tree_hash = 36873697;

// Notifications, from the engine's Object and Node.
inline constexpr std::int32_t notification_enter_tree = 10;
inline constexpr std::int32_t notification_exit_tree = 11;
inline constexpr std::int32_t notification_ready = 13;
inline constexpr std::int32_t notification_internal_process = 25;

// NodePath, which a String parameter accepts as the engine's own methods do.
inline constexpr std::size_t node_path_size = 8;

}  // namespace engine::api
