extends PanelContainer
## The class's skill tree: three branches, six rows that open as points are spent.
## Click a skill to read it; Learn spends a point on it.

const CELL_SIZE := Vector2(178, 54)
const KIND_TEXTS := {"stat": "Bonus", "move": "New ability", "big": "Perk"}
const LEARNED_COLOR := Color(1.0, 0.85, 0.45)
const OPEN_COLOR := Color(0.6, 0.95, 0.6)
const CLOSED_COLOR := Color(0.55, 0.58, 0.64)
const RESET_CONFIRM_SECONDS := 3.0

var _client: NetClient
var _tree: Dictionary = {}
var _names_by_key: Dictionary = {}
var _selected_key: String = ""
var _cell_group: ButtonGroup = ButtonGroup.new()

@onready var _grid: GridContainer = %Grid
@onready var _learn: Button = %Learn
@onready var _reset: Button = %Reset
@onready var _body: HBoxContainer = %Body
@onready var _free: HBoxContainer = %Free
@onready var _message: Label = %Message
@onready var _points: Label = %Points
@onready var _skill_kind: Label = %SkillKind
@onready var _skill_name: Label = %SkillName
@onready var _skill_about: Label = %SkillText
@onready var _why: Label = %Why


func setup(client: NetClient) -> void:
	_client = client


func _ready() -> void:
	_learn.pressed.connect(_on_learn_pressed)
	_reset.pressed.connect(_on_reset_pressed)


func refresh() -> void:
	_tree = _client.get_skill_tree() if _client != null else {}
	var nodes: Array = _tree.get("nodes", [])
	_show_message(_message_for(nodes))
	_reset.visible = not nodes.is_empty()
	if nodes.is_empty():
		_points.text = ""
		return
	var points_left: int = _tree.get("points_left", 0)
	var points_total: int = _tree.get("points_total", 0)
	_points.text = "%d of %d points left" % [points_left, points_total]
	_reset.disabled = points_left >= points_total
	_names_by_key.clear()
	for node: Dictionary in nodes:
		_names_by_key[node.get("key", "")] = node.get("name", "")
	var free: Array = _tree.get("free", [])
	_show_free(free)
	_show_grid(nodes)
	_show_details(_node_by_key(_selected_key))


func start_session() -> void:
	_selected_key = ""


## Selects a skill as a click on it would.
func select_skill(key: String) -> void:
	_selected_key = key
	refresh()


func _message_for(nodes: Array) -> String:
	if _tree.is_empty():
		return "Not in game."
	if nodes.is_empty():
		return "Adventurers have no skill tree yet. From level 5 you can choose a class, and each level after that gives a skill point."
	return ""


func _show_message(text: String) -> void:
	_message.text = text
	_message.visible = not text.is_empty()
	_body.visible = text.is_empty()


func _show_free(free: Array) -> void:
	var row: HBoxContainer = _free
	for child: Node in row.get_children().slice(1):
		row.remove_child(child)
		child.queue_free()
	for ability: Dictionary in free:
		var chip := Label.new()
		chip.text = ability.get("name", "")
		chip.theme_type_variation = &"Heading"
		chip.mouse_filter = Control.MOUSE_FILTER_PASS
		var details: PackedStringArray = ability.get("details", PackedStringArray())
		chip.tooltip_text = "\n".join(details)
		row.add_child(chip)


func _show_grid(nodes: Array) -> void:
	for child in _grid.get_children():
		_grid.remove_child(child)
		child.queue_free()
	_grid.add_child(Control.new())
	var branches: PackedStringArray = _tree.get("branches", PackedStringArray())
	for branch in branches:
		_grid.add_child(_branch_label(branch))
	var cells: Dictionary = {}
	for node: Dictionary in nodes:
		var col: int = node.get("col", 0)
		var row: int = node.get("row", 0)
		cells[Vector2i(col, row)] = node
	var row_points: PackedInt32Array = _tree.get("row_points", PackedInt32Array())
	for row in row_points.size():
		_grid.add_child(_row_label(row, row_points[row]))
		for col in 3:
			var node: Dictionary = cells.get(Vector2i(col, row), {})
			_grid.add_child(_new_cell(node) if not node.is_empty() else _empty_cell())


func _branch_label(branch: String) -> Label:
	var label := Label.new()
	label.text = branch
	label.theme_type_variation = &"Heading"
	label.horizontal_alignment = HORIZONTAL_ALIGNMENT_CENTER
	return label


func _row_label(row: int, points: int) -> Label:
	var label := Label.new()
	label.text = "Row %d" % (row + 1) if points == 0 else "Row %d\n%d pts" % [row + 1, points]
	label.theme_type_variation = &"Dim"
	label.vertical_alignment = VERTICAL_ALIGNMENT_CENTER
	label.tooltip_text = "Spend %d points in this tree to open this row" % points
	label.mouse_filter = Control.MOUSE_FILTER_PASS
	return label


func _empty_cell() -> Control:
	var cell := Control.new()
	cell.custom_minimum_size = CELL_SIZE
	return cell


func _new_cell(node: Dictionary) -> Button:
	var cell := Button.new()
	var key: String = node.get("key", "")
	var rank: int = node.get("rank", 0)
	cell.theme_type_variation = &"Slot"
	cell.custom_minimum_size = CELL_SIZE
	cell.toggle_mode = true
	cell.button_group = _cell_group
	cell.button_pressed = key == _selected_key
	cell.focus_mode = Control.FOCUS_NONE
	cell.text = "%s\n%d / %d" % [node.get("name", ""), rank, node.get("max_rank", 1)]
	cell.tooltip_text = node.get("description", "")
	cell.add_theme_color_override("font_color", _cell_color(node))
	cell.add_theme_color_override("font_pressed_color", _cell_color(node))
	cell.add_theme_color_override("font_hover_color", _cell_color(node).lightened(0.2))
	cell.pressed.connect(_on_cell_pressed.bind(key))
	return cell


func _cell_color(node: Dictionary) -> Color:
	if node.get("rank", 0) > 0:
		return LEARNED_COLOR
	return OPEN_COLOR if node.get("can_learn", false) else CLOSED_COLOR


func _show_details(node: Dictionary) -> void:
	if node.is_empty():
		_skill_name.text = "Pick a skill"
		_skill_kind.text = ""
		_skill_about.text = "Green skills can be learned now; gold ones are learned already."
		_why.text = ""
		_learn.disabled = true
		return
	_skill_name.text = node.get("name", "")
	_skill_kind.text = "%s, rank %d of %d" % [KIND_TEXTS.get(node.get("kind", ""), ""), node.get("rank", 0), node.get("max_rank", 1)]
	_skill_about.text = _skill_text(node)
	_why.text = node.get("why", "")
	_learn.disabled = not node.get("can_learn", false)


func _skill_text(node: Dictionary) -> String:
	var details: PackedStringArray = node.get("details", PackedStringArray())
	var lines: PackedStringArray = [node.get("description", "")]
	lines.append_array(details)
	var needs: PackedStringArray = node.get("needs", PackedStringArray())
	if not needs.is_empty():
		var names: PackedStringArray = []
		for key in needs:
			var needed_name: String = _names_by_key.get(key, key)
			names.append(needed_name)
		lines.append("Needs " + " or ".join(names) + ".")
	return "\n".join(lines)


func _node_by_key(key: String) -> Dictionary:
	for node: Dictionary in _tree.get("nodes", []):
		if node.get("key", "") == key:
			return node
	return {}


func _on_cell_pressed(key: String) -> void:
	_selected_key = key
	_show_details(_node_by_key(key))


func _on_learn_pressed() -> void:
	if not _selected_key.is_empty():
		_client.learn_skill(_selected_key)


## Resetting throws away every learned rank, so it takes a second press to go through.
func _on_reset_pressed() -> void:
	if _reset.text != "Really reset?":
		_reset.text = "Really reset?"
		get_tree().create_timer(RESET_CONFIRM_SECONDS).timeout.connect(_restore_reset_text)
		return
	_restore_reset_text()
	_client.reset_skills()


func _restore_reset_text() -> void:
	_reset.text = "Reset skills"
