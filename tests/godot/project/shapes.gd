extends RefCounted

# The types of a value without its contents, written as engine-host's `shape` writes them, so
# that a session in the engine and the same session through engine-host print the same lines:
#   scalars and packed arrays   their type name: int, float, Vector2, PackedStringArray, ...
#   a dictionary keyed by text  {key: SHAPE, ...} in insertion order
#   a dictionary keyed by ints  {int: SHAPES}*N for N entries
#   an array                    Array[T][SHAPES]*N (Array[SHAPES]*N when untyped)
# where SHAPES are the distinct shapes of the entries in first-seen order, joined by " | ".
# Empty containers are {} and Array[T][].


static func of(value: Variant) -> String:
	if value is Dictionary:
		return _dictionary(value)
	if value is Array:
		return _array(value)
	return type_string(typeof(value))


static func _joined(values: Array) -> String:
	var seen := PackedStringArray()
	for value: Variant in values:
		var shape := of(value)
		if not shape in seen:
			seen.append(shape)
	return " | ".join(seen)


static func _dictionary(dictionary: Dictionary) -> String:
	if dictionary.is_empty():
		return "{}"
	var by_id := true
	for key: Variant in dictionary:
		by_id = by_id and typeof(key) == TYPE_INT
	if by_id:
		return "{int: %s}*%d" % [_joined(dictionary.values()), dictionary.size()]
	var parts := PackedStringArray()
	for key: Variant in dictionary:
		var text: String = key if typeof(key) == TYPE_STRING else type_string(typeof(key))
		parts.append("%s: %s" % [text, of(dictionary[key])])
	return "{%s}" % ", ".join(parts)


static func _array(array: Array) -> String:
	var out := "Array"
	if array.is_typed():
		out += "[%s]" % type_string(array.get_typed_builtin())
	if array.is_empty():
		return out + "[]"
	return "%s[%s]*%d" % [out, _joined(array), array.size()]
