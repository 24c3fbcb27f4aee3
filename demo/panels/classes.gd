extends PanelContainer
## The six classes to choose from, with what each one fights with and learns.

## The level from which the rules let a character pick a class.
const CLASS_LEVEL := 5

var _client: NetClient
var _classes: Array[Dictionary] = []
var _sheet: Dictionary = {}
var _selected: int = 0
var _known_class_key: String = "?"
var _confirming: bool = false
var _list_group: ButtonGroup = ButtonGroup.new()

@onready var _list: VBoxContainer = %List
@onready var _choose: Button = %Choose
@onready var _class_name: Label = %ClassName
@onready var _current: Label = %Current
@onready var _description: Label = %Description
@onready var _facts: GridContainer = %Facts
@onready var _note: Label = %Note
@onready var _role: Label = %Role


func setup(client: NetClient) -> void:
	_client = client


func _ready() -> void:
	_choose.pressed.connect(_on_choose_pressed)


func refresh() -> void:
	if _client == null:
		return
	_classes = _client.get_classes()
	_sheet = _client.get_character()
	_current.text = "Your class: %s" % _sheet["class"] if _sheet.has("class") else ""
	_follow_class_change(str(_sheet.get("class_key", "")))
	_selected = clampi(_selected, 0, maxi(_classes.size() - 1, 0))
	_show_list()
	_show_class()


func start_session() -> void:
	_known_class_key = "?"
	_confirming = false


## The list starts on the character's class, and moves with it when the class changes;
## otherwise it stays where the player looked last.
func _follow_class_change(key: String) -> void:
	if key == _known_class_key:
		return
	_known_class_key = key
	_confirming = false
	var current: int = _index_of(key)
	if current >= 0:
		_selected = current


func _index_of(key: String) -> int:
	for index in _classes.size():
		if _classes[index].get("key", "") == key:
			return index
	return -1


func _show_list() -> void:
	for child in _list.get_children():
		_list.remove_child(child)
		child.queue_free()
	for index in _classes.size():
		_list.add_child(_list_button(index))


func _list_button(index: int) -> Button:
	var entry: Dictionary = _classes[index]
	var button := Button.new()
	button.theme_type_variation = &"Slot"
	button.toggle_mode = true
	button.button_group = _list_group
	button.button_pressed = index == _selected
	button.focus_mode = Control.FOCUS_NONE
	button.custom_minimum_size = Vector2(0, 52)
	button.alignment = HORIZONTAL_ALIGNMENT_LEFT
	button.text = "  %s\n  %s" % [entry.get("name", ""), entry.get("role", "")]
	button.pressed.connect(_on_class_pressed.bind(index))
	return button


func _show_class() -> void:
	var entry: Dictionary = _classes[_selected] if _selected < _classes.size() else {}
	_class_name.text = entry.get("name", "")
	_role.text = entry.get("role", "")
	var toughness: String = entry.get("toughness", "")
	_description.text = entry.get("description", "") + ("" if toughness.is_empty() else "\n" + toughness)
	_show_facts(entry)
	_show_choice(entry)


func _show_facts(entry: Dictionary) -> void:
	var facts: GridContainer = _facts
	for child in facts.get_children():
		facts.remove_child(child)
		child.queue_free()
	var branches: PackedStringArray = entry.get("branches", PackedStringArray())
	var abilities: PackedStringArray = entry.get("abilities", PackedStringArray())
	var rows: Array[PackedStringArray] = [
		PackedStringArray(["Fights with", str(entry.get("weapons", "")).trim_prefix("uses ")]),
		PackedStringArray(["Wears", "%s armor" % entry.get("armor", "")]),
		PackedStringArray(["Branches", ", ".join(branches)]),
		PackedStringArray(["Starts with", " and ".join(abilities)]),
	]
	for row in rows:
		facts.add_child(_fact_label(row[0], &"Dim"))
		facts.add_child(_fact_label(row[1], &""))


func _fact_label(text: String, variation: StringName) -> Label:
	var label := Label.new()
	label.text = text
	label.theme_type_variation = variation
	return label


func _show_choice(entry: Dictionary) -> void:
	var key: String = entry.get("key", "")
	var level: int = _sheet.get("level", 0)
	var is_current: bool = key == _sheet.get("class_key", "")
	_choose.disabled = _sheet.is_empty() or is_current or level < CLASS_LEVEL
	_choose.text = "Choose %s" % entry.get("name", "") if not _confirming else "Really change class?"
	_note.text = _note_text(is_current, level)


func _note_text(is_current: bool, level: int) -> String:
	if _sheet.is_empty():
		return "Not in game."
	if is_current:
		return "This is your class."
	if level < CLASS_LEVEL:
		return "You can choose a class at level %d (you are level %d)." % [CLASS_LEVEL, level]
	if not str(_sheet.get("class_key", "")).is_empty():
		return "Changing class forgets every learned skill; your gear turns into the new class's kind."
	return "Your gear turns into the new class's kind."


func _on_class_pressed(index: int) -> void:
	_selected = index
	_confirming = false
	_show_class()


## Leaving a class forgets its skills, so that takes a second press.
func _on_choose_pressed() -> void:
	var has_class: bool = not str(_sheet.get("class_key", "")).is_empty()
	if has_class and not _confirming:
		_confirming = true
		_show_class()
		return
	_confirming = false
	_client.choose_class(str(_classes[_selected].get("key", "")))
	_show_class()
