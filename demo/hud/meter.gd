extends VBoxContainer
## A caption over a bar with its number written on it: health, experience, a cooldown.

@export var fill_colour: Color = Color(0.8, 0.2, 0.2)

@onready var _caption: Label = $Caption
@onready var _bar: ProgressBar = $Bar
@onready var _value: Label = $Bar/Value


func _ready() -> void:
	var fill: StyleBoxFlat = _bar.get_theme_stylebox("fill").duplicate()
	fill.bg_color = fill_colour
	_bar.add_theme_stylebox_override("fill", fill)


func show_value(caption: String, share: float, value: String) -> void:
	_caption.text = caption
	_bar.value = clampf(share, 0.0, 1.0) * 100.0
	_value.text = value
