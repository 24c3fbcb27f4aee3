/*
 * Fills the table of engine functions that the rest of the library calls through, in two stages.
 * connect fetches what is common to the supported engines, and finish_connection uses those
 * functions to ask the engine its version and then fetches the forms that version has. Both work
 * on a local Table through a Fetcher, which collects the names of missing functions, and assign it
 * to the shared table once nothing is missing. connected() turns true only after the second stage.
 */
#include <optional>
#include <string>

#include "table.hpp"

namespace engine {
namespace detail {

// Replaced as a whole by connect and finish_connection. Between the two it holds the common
// functions only, and the versioned ones are null.
Table table;
// Set at the end of finish_connection and cleared by each connect, so a new connection has to be
// finished again.
bool table_complete = false;
// Meaningful once table_complete is true; until then it holds its default value or that of an
// earlier connection.
EngineVersion engine_version;

}  // namespace detail

namespace {

using detail::EngineVersion;
using detail::Lifecycle;
using detail::PackedFunctions;
using detail::Table;

// Fills a fresh table and writes down the name of everything the engine lacks.
class Fetcher {
 public:
  // Keeps a reference to the table, which must outlive the fetcher. Later lookups read functions
  // that earlier ones stored in it, so the order of calls matters.
  Fetcher(api::GetProcAddress get_proc_address, Table& out)
      : get_proc_address_(get_proc_address), out_(out) {}

  template <class Function>
  void function(const char* name, Function& into) {
    // The engine returns one generic function type, cast here to the field's own type; name and
    // field must therefore belong together, as the compiler cannot check it. Without a
    // get_proc_address every name counts as missing.
    into = get_proc_address_ ? reinterpret_cast<Function>(get_proc_address_(name)) : nullptr;
    if (!into) note(name);
  }

  void lifecycle(api::Type type, const char* type_name, Lifecycle& into) {
    // The getters must have been fetched already. If one is absent, the pointers it would give
    // stay null and are noted one by one below.
    if (out_.variant_get_ptr_constructor) {
      // Constructor 0 makes an empty value and constructor 1 copies one of the same type.
      into.make = out_.variant_get_ptr_constructor(type, 0);
      into.copy = out_.variant_get_ptr_constructor(type, 1);
    }
    if (out_.variant_get_ptr_destructor) into.destroy = out_.variant_get_ptr_destructor(type);
    if (!into.make) note(std::string(type_name) + " constructor 0");
    if (!into.copy) note(std::string(type_name) + " constructor 1");
    if (!into.destroy) note(std::string(type_name) + " destructor");
  }

  void constructor(api::Type type, std::int32_t index, const char* what,
                   api::PtrConstructor& into) {
    if (out_.variant_get_ptr_constructor) into = out_.variant_get_ptr_constructor(type, index);
    if (!into) note(what);
  }

  void conversions(api::Type type, const char* type_name) {
    // Both conversion arrays are indexed by the numeric value of the type, so they must be long
    // enough for the highest type passed here.
    const auto index = static_cast<std::size_t>(type);
    if (out_.get_variant_from_type_constructor) {
      out_.from_type[index] = out_.get_variant_from_type_constructor(type);
    }
    if (out_.get_variant_to_type_constructor) {
      out_.to_type[index] = out_.get_variant_to_type_constructor(type);
    }
    if (!out_.from_type[index]) note(std::string("Variant from ") + type_name);
    if (!out_.to_type[index]) note(std::string(type_name) + " from Variant");
  }

  // Looks a builtin method up by name and hash; the name lives for the lookup only.
  void builtin(const api::BuiltinMethod& method, const char* type_name,
               api::PtrBuiltInMethod& into) {
    const std::string_view name(method.name);
    // The name has to become a StringName first, so its constructor and destructor must be in the
    // table before the first builtin lookup; otherwise the method is noted as missing without
    // asking.
    if (out_.string_name_new_with_utf8_chars_and_len && out_.string_name.destroy &&
        out_.variant_get_ptr_builtin_method) {
      // Raw storage, because the engine constructs the StringName in place; it must be destroyed
      // by hand, and only after the lookup has used it.
      alignas(8) unsigned char storage[api::string_name_size] = {};
      out_.string_name_new_with_utf8_chars_and_len(storage, name.data(),
                                                   static_cast<api::Int>(name.size()));
      into = out_.variant_get_ptr_builtin_method(method.type, storage, method.hash);
      out_.string_name.destroy(storage);
    }
    if (!into) {
      // The hash is part of the message because an engine may have the method under the same name
      // with another hash.
      note(std::string(type_name) + "." + std::string(name) + " (hash " +
           std::to_string(method.hash) + ")");
    }
  }

  void packed(api::Type type, const char* type_name, const api::BuiltinMethod& size,
              const api::BuiltinMethod& push_back, PackedFunctions& into) {
    lifecycle(type, type_name, into.life);
    conversions(type, type_name);
    builtin(size, type_name, into.size);
    builtin(push_back, type_name, into.push_back);
    // resize has one hash for all the packed types, so unlike size and push_back it needs no
    // parameter.
    builtin({type, "resize", api::packed_array_resize_hash}, type_name, into.resize);
  }

  // The index functions return pointers to different element types, so each is fetched under its
  // exact type and stored in a common void* form. Whoever calls it must know the element type; a
  // missing function stays null through the cast.
  template <class Index, class IndexConst>
  void packed_index(const char* name, const char* const_name, PackedFunctions& into) {
    Index index = nullptr;
    IndexConst index_const = nullptr;
    function(name, index);
    function(const_name, index_const);
    into.index = reinterpret_cast<void* (*)(void*, api::Int)>(index);
    into.index_const = reinterpret_cast<const void* (*)(const void*, api::Int)>(index_const);
  }

  bool complete() const { return missing_.empty(); }
  // Not const, so that the caller can move the list out when it is done with the fetcher.
  std::string& missing() { return missing_; }

 private:
  void note(const std::string& name) {
    // Joins the names with commas, so two missing functions read "string_resize, variant_destroy".
    // An empty string means that nothing is missing, which complete() relies on.
    if (!missing_.empty()) missing_ += ", ";
    missing_ += name;
  }

  api::GetProcAddress get_proc_address_;
  Table& out_;
  std::string missing_;
};

// What every 4.x engine has, deprecated or not, and is enough to ask the engine its version.
void fetch_common(Fetcher& f, Table& t) {
  // Printing comes first and needs nothing else; connect keeps these two even when the rest fails.
  f.function("print_error", t.print_error);
  f.function("print_warning", t.print_warning);

  // These getters come before the lifecycle, conversions and builtin calls below, which look their
  // functions up through them.
  f.function("get_variant_from_type_constructor", t.get_variant_from_type_constructor);
  f.function("get_variant_to_type_constructor", t.get_variant_to_type_constructor);
  f.function("variant_get_ptr_constructor", t.variant_get_ptr_constructor);
  f.function("variant_get_ptr_destructor", t.variant_get_ptr_destructor);
  f.function("variant_get_ptr_builtin_method", t.variant_get_ptr_builtin_method);
  f.function("variant_new_copy", t.variant_new_copy);
  f.function("variant_new_nil", t.variant_new_nil);
  f.function("variant_destroy", t.variant_destroy);
  f.function("variant_get_type", t.variant_get_type);
  f.function("variant_evaluate", t.variant_evaluate);

  f.function("string_new_with_latin1_chars", t.string_new_with_latin1_chars);
  f.function("string_resize", t.string_resize);
  f.function("string_operator_index", t.string_operator_index);
  f.function("string_to_utf8_chars", t.string_to_utf8_chars);
  f.function("string_to_utf32_chars", t.string_to_utf32_chars);
  f.function("string_name_new_with_utf8_chars_and_len", t.string_name_new_with_utf8_chars_and_len);
  f.lifecycle(api::Type::String, "String", t.string);
  // Has to stay above the first builtin call, which destroys its temporary StringName with the
  // destructor fetched here.
  f.lifecycle(api::Type::StringName, "StringName", t.string_name);
  f.lifecycle(api::Type::NodePath, "NodePath", t.node_path);
  // Constructors 2 and 3 of String take a StringName and a NodePath, which gives the text of
  // either.
  f.constructor(api::Type::String, 2, "String from StringName", t.string_from_string_name);
  f.constructor(api::Type::String, 3, "String from NodePath", t.string_from_node_path);

  f.conversions(api::Type::Bool, "bool");
  f.conversions(api::Type::Int, "int");
  f.conversions(api::Type::Float, "float");
  f.conversions(api::Type::String, "String");
  f.conversions(api::Type::Vector2, "Vector2");
  f.conversions(api::Type::StringName, "StringName");
  f.conversions(api::Type::NodePath, "NodePath");

  f.lifecycle(api::Type::Dictionary, "Dictionary", t.dictionary);
  f.conversions(api::Type::Dictionary, "Dictionary");
  f.builtin(api::dictionary_size_method, "Dictionary", t.dictionary_size);
  f.builtin(api::dictionary_has_method, "Dictionary", t.dictionary_has);
  f.builtin(api::dictionary_erase_method, "Dictionary", t.dictionary_erase);
  f.builtin(api::dictionary_keys_method, "Dictionary", t.dictionary_keys);
  f.function("dictionary_operator_index", t.dictionary_operator_index);
  f.function("dictionary_operator_index_const", t.dictionary_operator_index_const);

  f.lifecycle(api::Type::Array, "Array", t.array);
  f.conversions(api::Type::Array, "Array");
  f.builtin(api::array_size_method, "Array", t.array_size);
  f.builtin(api::array_push_back_method, "Array", t.array_push_back);
  f.builtin(api::array_get_typed_builtin_method, "Array", t.array_get_typed_builtin);
  f.function("array_operator_index", t.array_operator_index);
  f.function("array_operator_index_const", t.array_operator_index_const);
  f.function("array_set_typed", t.array_set_typed);

  f.packed(api::Type::PackedStringArray, "PackedStringArray", api::packed_string_array_size_method,
           api::packed_string_array_push_back_method, t.packed_string_array);
  f.packed_index<api::PackedStringArrayOperatorIndex, api::PackedStringArrayOperatorIndexConst>(
      "packed_string_array_operator_index", "packed_string_array_operator_index_const",
      t.packed_string_array);
  f.packed(api::Type::PackedVector2Array, "PackedVector2Array",
           api::packed_vector2_array_size_method, api::packed_vector2_array_push_back_method,
           t.packed_vector2_array);
  f.packed_index<api::PackedVector2ArrayOperatorIndex, api::PackedVector2ArrayOperatorIndexConst>(
      "packed_vector2_array_operator_index", "packed_vector2_array_operator_index_const",
      t.packed_vector2_array);
  f.packed(api::Type::PackedInt32Array, "PackedInt32Array", api::packed_int32_array_size_method,
           api::packed_int32_array_push_back_method, t.packed_int32_array);
  f.packed_index<api::PackedInt32ArrayOperatorIndex, api::PackedInt32ArrayOperatorIndexConst>(
      "packed_int32_array_operator_index", "packed_int32_array_operator_index_const",
      t.packed_int32_array);
  f.packed(api::Type::PackedInt64Array, "PackedInt64Array", api::packed_int64_array_size_method,
           api::packed_int64_array_push_back_method, t.packed_int64_array);
  f.packed_index<api::PackedInt64ArrayOperatorIndex, api::PackedInt64ArrayOperatorIndexConst>(
      "packed_int64_array_operator_index", "packed_int64_array_operator_index_const",
      t.packed_int64_array);

  // The next three, with the StringName and Dictionary functions above, are what ask_version needs
  // to call the engine.
  f.function("global_get_singleton", t.global_get_singleton);
  f.function("classdb_get_method_bind", t.classdb_get_method_bind);
  f.function("object_method_bind_ptrcall", t.object_method_bind_ptrcall);
  f.function("object_set_instance", t.object_set_instance);
  f.function("classdb_register_extension_class_method", t.classdb_register_extension_class_method);
  f.function("classdb_unregister_extension_class", t.classdb_unregister_extension_class);
}

// The forms a later engine replaced: the newest this version has. Only names the engine has are
// asked for, since asking for a missing one makes the engine print an error.
void fetch_versioned(Fetcher& f, Table& t, const EngineVersion& version) {
  // Just one of the two fields is filled and the other stays null, so code that makes strings has
  // to choose between them.
  if (version.at_least(4, 3)) {
    f.function("string_new_with_utf8_chars_and_len2", t.string_new_with_utf8_chars_and_len2);
  } else {
    f.function("string_new_with_utf8_chars_and_len", t.string_new_with_utf8_chars_and_len);
  }
  // Both construct functions go into one field, and this flag records which was taken. An engine
  // 4.4 gives construct_object2 and register_extension_class4; an engine 4.2 gives
  // construct_object and register_extension_class2.
  t.construct_needs_postinitialize = version.at_least(4, 4);
  f.function(version.at_least(4, 4) ? "classdb_construct_object2" : "classdb_construct_object",
             t.classdb_construct_object);
  // Tested from the newest down, since at_least(4, 3) also holds for 4.5. One registration
  // function is filled, and register_with_engine picks its structure by which one is not null.
  if (version.at_least(4, 5)) {
    f.function("classdb_register_extension_class5", t.classdb_register_extension_class5);
  } else if (version.at_least(4, 4)) {
    f.function("classdb_register_extension_class4", t.classdb_register_extension_class4);
  } else if (version.at_least(4, 3)) {
    f.function("classdb_register_extension_class3", t.classdb_register_extension_class3);
  } else {
    f.function("classdb_register_extension_class2", t.classdb_register_extension_class2);
  }
}

// An int entry of a Dictionary, read with the bare table (no handles exist yet).
bool dictionary_int(const Table& t, const void* dictionary, const char* key, int& out) {
  // Returns false and leaves out as it was when the key is absent or its value is not an int. The
  // key must be Latin-1 text ending in a null.
  alignas(8) unsigned char text[api::string_size] = {};
  alignas(8) unsigned char variant[api::variant_size] = {};
  t.string_new_with_latin1_chars(text, key);
  t.from_type[static_cast<std::size_t>(api::Type::String)](variant, text);
  // The Variant holds its own reference to the text, so the String can go at once.
  t.string.destroy(text);
  api::Bool has = 0;
  const api::ConstTypePtr args[] = {variant};
  // The key is looked for before indexing, so a missing entry is an ordinary false. The cast is
  // needed because builtin methods take a mutable base, though has changes nothing.
  t.dictionary_has(const_cast<void*>(dictionary), args, &has, 1);
  bool found = false;
  if (has) {
    const api::VariantPtr value = t.dictionary_operator_index_const(dictionary, variant);
    // The type is tested first because the conversion below writes 64 bits and expects an int
    // Variant.
    if (value && t.variant_get_type(value) == api::Type::Int) {
      std::int64_t number = 0;
      t.to_type[static_cast<std::size_t>(api::Type::Int)](&number, value);
      out = static_cast<int>(number);
      found = true;
    }
  }
  // There is no early return above, so the key Variant is destroyed on each path.
  t.variant_destroy(variant);
  return found;
}

// Calls Engine.get_version_info through the common functions alone, so it works before the version
// is known. Empty when the singleton, the method, or the major or minor entry is missing.
std::optional<EngineVersion> ask_version(const Table& t) {
  const auto name = [&](std::string_view text, void* storage) {
    t.string_name_new_with_utf8_chars_and_len(storage, text.data(),
                                              static_cast<api::Int>(text.size()));
  };
  alignas(8) unsigned char engine_name[api::string_name_size] = {};
  alignas(8) unsigned char method_name[api::string_name_size] = {};
  name("Engine", engine_name);
  name("get_version_info", method_name);
  const api::ObjectPtr engine = t.global_get_singleton(engine_name);
  const api::MethodBindPtr method =
      t.classdb_get_method_bind(engine_name, method_name, api::engine_get_version_info_hash);
  // Both names have served their lookups; destroying them before the test below covers the early
  // return as well.
  t.string_name.destroy(engine_name);
  t.string_name.destroy(method_name);
  if (!engine || !method) return std::nullopt;
  alignas(8) unsigned char info[api::dictionary_size] = {};
  // A ptrcall assigns its result to an existing value, so the Dictionary must be constructed
  // before the call.
  t.dictionary.make(info, nullptr);
  t.object_method_bind_ptrcall(method, engine, nullptr, info);
  EngineVersion version;
  // minor is read only if major was found. The result is kept in a variable so that the Dictionary
  // is destroyed on failure too.
  const bool read = dictionary_int(t, info, "major", version.major) &&
                    dictionary_int(t, info, "minor", version.minor);
  t.dictionary.destroy(info);
  if (!read) return std::nullopt;
  return version;
}

}  // namespace

namespace {

// Kept from connect, because finish_connection fetches the remaining functions through it.
api::GetProcAddress saved_get_proc_address = nullptr;
// True after a connect that found everything; finish_connection must not call through the table
// without it.
bool common_fetched = false;

}  // namespace

// First stage: fetches the common functions and stores library for later registrations. On failure
// it returns false and, if missing is given, writes the absent names into it.
bool connect(api::GetProcAddress get_proc_address, api::LibraryPtr library, std::string* missing) {
  Table fetched;
  fetched.library = library;
  fetched.get_proc_address = get_proc_address;
  Fetcher fetcher(get_proc_address, fetched);
  fetch_common(fetcher, fetched);
  // Cleared before the result is known, so connected() is false after a failed connect and after a
  // successful one alike.
  detail::table_complete = false;
  if (!fetcher.complete()) {
    // Printing needs nothing else, so whatever printing the engine offers stays usable to say
    // why the extension does not load.
    detail::table = Table{};
    // The table was emptied just above, so functions of an earlier connection cannot be called by
    // mistake; only printing is put back.
    detail::table.print_error = fetched.print_error;
    detail::table.print_warning = fetched.print_warning;
    common_fetched = false;
    if (missing) *missing = std::move(fetcher.missing());
    return false;
  }
  detail::table = fetched;
  saved_get_proc_address = get_proc_address;
  common_fetched = true;
  if (missing) missing->clear();
  return true;
}

// Second stage, to be called after connect has succeeded. On failure the shared table keeps its
// common functions and connected() stays false, so the call can be repeated.
bool finish_connection(std::string* missing) {
  // Calling again after success does nothing and leaves missing untouched.
  if (detail::table_complete) return true;
  if (!common_fetched) {
    if (missing) *missing = "the interface functions every engine has";
    return false;
  }
  const std::optional<EngineVersion> version = ask_version(detail::table);
  if (!version) {
    if (missing) {
      *missing = "Engine.get_version_info (hash " +
                 std::to_string(api::engine_get_version_info_hash) + ")";
    }
    return false;
  }
  // Starts from a copy of the common table, so the versioned functions are added to it and a
  // failed fetch leaves the shared table unchanged.
  Table fetched = detail::table;
  Fetcher fetcher(saved_get_proc_address, fetched);
  fetch_versioned(fetcher, fetched, *version);
  if (!fetcher.complete()) {
    if (missing) *missing = std::move(fetcher.missing());
    return false;
  }
  detail::table = fetched;
  detail::engine_version = *version;
  // Set last, once table and version are both in place, because connected() is what register_class
  // goes by.
  detail::table_complete = true;
  if (missing) missing->clear();
  return true;
}

bool connected() { return detail::table_complete; }

api::LibraryPtr library() { return detail::table.library; }

}  // namespace engine
