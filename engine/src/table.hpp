#pragma once

// Every interface function the binding calls, fetched once by engine::connect. Nothing outside
// engine/src sees this table.

#include <cstring>
#include <new>

#include "engine/interface.hpp"
#include "engine/variant.hpp"

namespace engine::detail {

// Constructors and destructor of one of the engine's handle types.
struct Lifecycle {
  api::PtrConstructor make = nullptr;  // constructor 0: the default value
  api::PtrConstructor copy = nullptr;  // constructor 1: a copy of args[0]
  api::PtrDestructor destroy = nullptr;
};

struct PackedFunctions {
  Lifecycle life;
  api::PtrBuiltInMethod size = nullptr;
  api::PtrBuiltInMethod push_back = nullptr;
  api::PtrBuiltInMethod resize = nullptr;
  void* (*index)(void* self, api::Int index) = nullptr;
  const void* (*index_const)(const void* self, api::Int index) = nullptr;
};

struct Table {
  api::LibraryPtr library = nullptr;
  // Kept for the few functions asked for only on some engines and at some levels.
  api::GetProcAddress get_proc_address = nullptr;
  api::PrintDiagnostic print_error = nullptr;
  api::PrintDiagnostic print_warning = nullptr;

  // The lookups that serve the fetch itself.
  api::GetVariantFromTypeConstructor get_variant_from_type_constructor = nullptr;
  api::GetVariantToTypeConstructor get_variant_to_type_constructor = nullptr;
  api::VariantGetPtrConstructor variant_get_ptr_constructor = nullptr;
  api::VariantGetPtrDestructor variant_get_ptr_destructor = nullptr;
  api::VariantGetPtrBuiltinMethod variant_get_ptr_builtin_method = nullptr;

  api::VariantNewCopy variant_new_copy = nullptr;
  api::VariantNewNil variant_new_nil = nullptr;
  api::VariantDestroy variant_destroy = nullptr;
  api::VariantGetType variant_get_type = nullptr;
  api::VariantEvaluate variant_evaluate = nullptr;
  // Indexed by the engine's type number; filled for the types the handles cover.
  api::VariantFromType from_type[api::type_count] = {};
  api::TypeFromVariant to_type[api::type_count] = {};

  // One of the two, the newest the engine has.
  api::StringNewWithUtf8CharsAndLen string_new_with_utf8_chars_and_len = nullptr;
  api::StringNewWithUtf8CharsAndLen2 string_new_with_utf8_chars_and_len2 = nullptr;
  api::StringNewWithLatin1Chars string_new_with_latin1_chars = nullptr;
  // A text holding NUL characters is written code point by code point: the engine's UTF-8
  // readers stop at the first NUL.
  api::StringResize string_resize = nullptr;
  api::StringOperatorIndex string_operator_index = nullptr;
  // String constructors 2 and 3: from a StringName and from a NodePath.
  api::PtrConstructor string_from_string_name = nullptr;
  api::PtrConstructor string_from_node_path = nullptr;
  api::StringToUtf8Chars string_to_utf8_chars = nullptr;
  api::StringToUtf32Chars string_to_utf32_chars = nullptr;
  api::StringNameNewWithUtf8CharsAndLen string_name_new_with_utf8_chars_and_len = nullptr;

  Lifecycle string;
  Lifecycle string_name;
  Lifecycle node_path;
  Lifecycle dictionary;
  Lifecycle array;
  PackedFunctions packed_string_array;
  PackedFunctions packed_vector2_array;
  PackedFunctions packed_int32_array;
  PackedFunctions packed_int64_array;

  api::PtrBuiltInMethod dictionary_size = nullptr;
  api::PtrBuiltInMethod dictionary_has = nullptr;
  api::PtrBuiltInMethod dictionary_erase = nullptr;
  api::PtrBuiltInMethod dictionary_keys = nullptr;
  api::DictionaryOperatorIndex dictionary_operator_index = nullptr;
  api::DictionaryOperatorIndexConst dictionary_operator_index_const = nullptr;

  api::PtrBuiltInMethod array_size = nullptr;
  api::PtrBuiltInMethod array_push_back = nullptr;
  api::PtrBuiltInMethod array_get_typed_builtin = nullptr;
  api::ArrayOperatorIndex array_operator_index = nullptr;
  api::ArrayOperatorIndexConst array_operator_index_const = nullptr;
  api::ArraySetTyped array_set_typed = nullptr;

  api::GlobalGetSingleton global_get_singleton = nullptr;
  api::ClassdbGetMethodBind classdb_get_method_bind = nullptr;
  api::ObjectMethodBindPtrcall object_method_bind_ptrcall = nullptr;
  // classdb_construct_object2 where the engine has it (`construct_needs_postinitialize`).
  api::ClassdbConstructObject classdb_construct_object = nullptr;
  bool construct_needs_postinitialize = false;
  api::ObjectSetInstance object_set_instance = nullptr;
  // Exactly one registration is set: the newest the engine has.
  api::ClassdbRegisterExtensionClass4 classdb_register_extension_class5 = nullptr;
  api::ClassdbRegisterExtensionClass4 classdb_register_extension_class4 = nullptr;
  api::ClassdbRegisterExtensionClass3 classdb_register_extension_class3 = nullptr;
  api::ClassdbRegisterExtensionClass2 classdb_register_extension_class2 = nullptr;
  api::ClassdbRegisterExtensionClassMethod classdb_register_extension_class_method = nullptr;
  api::ClassdbUnregisterExtensionClass classdb_unregister_extension_class = nullptr;
};

// The running engine's version, from Engine.get_version_info().
struct EngineVersion {
  int major = 0;
  int minor = 0;
  bool at_least(int want_major, int want_minor) const {
    return major > want_major || (major == want_major && minor >= want_minor);
  }
};

extern Table table;
extern EngineVersion engine_version;
extern bool table_complete;

// The engine's handles are plain bytes that may be moved anywhere: a move copies the bytes and
// leaves a fresh value behind.
inline void relocate(void* to, const void* from, std::size_t size) { std::memcpy(to, from, size); }

}  // namespace engine::detail
