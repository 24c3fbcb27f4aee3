/* The C boundary between the engine and an extension library.
 *
 * The engine loads the library, looks up the entry symbol named in the extension's configuration
 * file and calls it with a lookup function. Everything else the extension needs of the engine is
 * fetched through that lookup by name. Every engine function takes the library handle that the
 * entry function received, so that the engine always knows which library is talking.
 *
 * Values cross the boundary as pointers: variant arguments as engine::Variant objects (opaque
 * here), typed arguments as pointers to the declared native type (bool, int32_t or int64_t,
 * float or double, or the engine's value classes). Both sides build from the same engine headers.
 */
#ifndef ENGINE_EXTENSION_INTERFACE_H
#define ENGINE_EXTENSION_INTERFACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t EngineBool;
typedef void* EngineLibraryPtr;
typedef void* EngineObjectPtr;
typedef void* EngineInstancePtr;
typedef struct EngineVariant EngineVariant;

typedef enum {
  ENGINE_INIT_CORE,
  ENGINE_INIT_SERVERS,
  ENGINE_INIT_SCENE,
  ENGINE_INIT_EDITOR,
  ENGINE_INIT_LEVEL_COUNT
} EngineInitLevel;

typedef enum {
  ENGINE_TYPE_NIL,
  ENGINE_TYPE_BOOL,
  ENGINE_TYPE_INT,
  ENGINE_TYPE_FLOAT,
  ENGINE_TYPE_STRING,
  ENGINE_TYPE_VECTOR2,
  ENGINE_TYPE_DICTIONARY,
  ENGINE_TYPE_ARRAY,
  ENGINE_TYPE_PACKED_STRING_ARRAY,
  ENGINE_TYPE_PACKED_VECTOR2_ARRAY,
  ENGINE_TYPE_PACKED_INT32_ARRAY,
  ENGINE_TYPE_PACKED_INT64_ARRAY,
  ENGINE_TYPE_COUNT
} EngineVariantType;

/* Narrower storage than the engine's 64-bit int and float. */
typedef enum {
  ENGINE_METADATA_NONE,
  ENGINE_METADATA_INT32,
  ENGINE_METADATA_FLOAT32
} EngineTypeMetadata;

typedef struct {
  EngineVariantType type;
  EngineTypeMetadata metadata;
  /* For ENGINE_TYPE_ARRAY: the element type of a typed array, ENGINE_TYPE_NIL when untyped. */
  EngineVariantType element_type;
} EngineTypeInfo;

typedef enum {
  ENGINE_CALL_OK,
  ENGINE_CALL_INVALID_METHOD,
  ENGINE_CALL_INVALID_ARGUMENT,
  ENGINE_CALL_TOO_MANY_ARGUMENTS,
  ENGINE_CALL_TOO_FEW_ARGUMENTS,
  ENGINE_CALL_INSTANCE_IS_NULL,
  /* The method body itself failed; the extension has reported why. */
  ENGINE_CALL_FAULT
} EngineCallErrorKind;

typedef struct {
  EngineCallErrorKind error;
  /* INVALID_ARGUMENT: index of the argument; counts: the expected number of arguments. */
  int32_t argument;
  int32_t expected;
} EngineCallError;

enum { ENGINE_METHOD_FLAG_NORMAL = 1, ENGINE_METHOD_FLAG_CONST = 2 };

enum {
  ENGINE_CLASS_FLAG_INSTANTIABLE = 1,
  /* A tool class: its callbacks also run while the scene is open in the editor. */
  ENGINE_CLASS_FLAG_RUNS_IN_EDITOR = 2,
  ENGINE_CLASS_FLAG_HIDDEN = 4
};

/* Variant call: `args` holds `arg_count` variants; the result is assigned to `result`. */
typedef void (*EngineMethodCall)(void* method_userdata, EngineInstancePtr instance,
                                 const EngineVariant* const* args, int64_t arg_count,
                                 EngineVariant* result, EngineCallError* error);
/* Typed call: each argument points to a value of the declared type; so does `result` (unused
 * when the method has no result). */
typedef void (*EngineMethodTypedCall)(void* method_userdata, EngineInstancePtr instance,
                                      const void* const* args, void* result,
                                      EngineCallError* error);
/* An engine callback that the class overrides; arguments and result as in a typed call. */
typedef void (*EngineVirtualCall)(void* class_userdata, EngineInstancePtr instance,
                                  const void* const* args, void* result);

typedef EngineInstancePtr (*EngineCreateInstance)(void* class_userdata, EngineObjectPtr object);
typedef void (*EngineFreeInstance)(void* class_userdata, EngineInstancePtr instance);
/* NULL when the class does not implement the callback called `name`. */
typedef EngineVirtualCall (*EngineGetVirtual)(void* class_userdata, const char* name);

typedef struct {
  uint32_t flags; /* ENGINE_CLASS_FLAG_* */
  void* class_userdata;
  EngineCreateInstance create;
  /* Attaches fresh instance data to an object that outlived a reload of the library. */
  EngineCreateInstance recreate;
  EngineFreeInstance free;
  EngineGetVirtual get_virtual;
} EngineClassInfo;

typedef struct {
  const char* name;
  void* method_userdata;
  EngineMethodCall call;
  EngineMethodTypedCall typed_call;
  uint32_t flags; /* ENGINE_METHOD_FLAG_* */
  EngineBool has_result;
  EngineTypeInfo result;
  uint32_t argument_count;
  const char* const* argument_names;
  const EngineTypeInfo* argument_types;
} EngineMethodInfo;

typedef struct {
  EngineInitLevel minimum_level;
  void* userdata;
  void (*initialize)(void* userdata, EngineInitLevel level);
  void (*deinitialize)(void* userdata, EngineInitLevel level);
} EngineInitialization;

typedef void (*EngineInterfaceFunction)(void);
typedef EngineInterfaceFunction (*EngineGetProcAddress)(const char* name);

/* The entry function an extension exports. Returns 0 to refuse loading. */
typedef EngineBool (*EngineEntryFunction)(EngineGetProcAddress get_proc_address,
                                          EngineLibraryPtr library,
                                          EngineInitialization* initialization);

/* The functions available through the lookup, by name. */
typedef void (*EngineGetVersion)(EngineLibraryPtr library, uint32_t* major, uint32_t* minor,
                                 uint32_t* patch); /* "get_version" */
typedef void (*EnginePrint)(EngineLibraryPtr library,
                            const char* text); /* "print_message", "print_warning", "print_error" */
typedef EngineBool (*EngineIsErrorPrintingEnabled)(
    EngineLibraryPtr library); /* "is_error_printing_enabled" */
typedef EngineBool (*EngineRegisterClass)(EngineLibraryPtr library, const char* class_name,
                                          const char* base_class_name,
                                          const EngineClassInfo* info); /* "register_class" */
typedef void (*EngineUnregisterClass)(EngineLibraryPtr library,
                                      const char* class_name); /* "unregister_class" */
typedef EngineBool (*EngineRegisterMethod)(EngineLibraryPtr library, const char* class_name,
                                           const EngineMethodInfo* info); /* "register_method" */

#ifdef __cplusplus
}
#endif

#endif
