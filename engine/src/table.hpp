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

  api::StringNewWithUtf8CharsAndLen string_new_with_utf8_chars_and_len = nullptr;
  api::StringToUtf8Chars string_to_utf8_chars = nullptr;
  api::StringNameNewWithUtf8CharsAndLen string_name_new_with_utf8_chars_and_len = nullptr;

  Lifecycle string;
  Lifecycle string_name;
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
  api::ClassdbConstructObject classdb_construct_object = nullptr;
  api::ObjectSetInstance object_set_instance = nullptr;
  api::ClassdbRegisterExtensionClass2 classdb_register_extension_class2 = nullptr;
  api::ClassdbRegisterExtensionClassMethod classdb_register_extension_class_method = nullptr;
  api::ClassdbUnregisterExtensionClass classdb_unregister_extension_class = nullptr;
};

extern Table table;
extern bool table_complete;

// The engine's handles are plain bytes that may be moved anywhere: a move copies the bytes and
// leaves a fresh value behind.
inline void relocate(void* to, const void* from, std::size_t size) { std::memcpy(to, from, size); }

}  // namespace engine::detail
