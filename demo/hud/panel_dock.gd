extends Control
## Holds the panels of demo/panels/: chat and the feed always on screen, the others opened one at
## a time in the middle over a dimmed zone, with a row of buttons for them. It covers the window
## above the status bar.

signal closed(panel_name: String)
signal leave_requested

const DOCKED: Array[String] = ["chat", "feed"]
const TOGGLED: Array[String] = ["character", "skills", "quests", "classes", "shop", "forge", "group", "online"]
## How long the open panel shows the server's latest notice under it.
const NOTICE_SECONDS := 5.0
const NOTICE_COLOR := Color(1, 0.82, 0.45)
const BUTTON_TEXTS := {
	"character": "Character  C", "skills": "Skills  K", "quests": "Quests  J", "classes": "Class",
	"shop": "Shop", "forge": "Forge", "group": "Group", "online": "Online",
}

@onready var _middle: CenterContainer = $Middle
## Dims the zone, the chat and the feed behind the open panel, which covers parts of them.
@onready var _backdrop: ColorRect = $Backdrop
@onready var _chat_slot: Control = $ChatSlot
@onready var _feed_slot: Control = $FeedSlot
@onready var _buttons: HBoxContainer = $Buttons

var _client: NetClient
var _panels: Dictionary = {}
var _open: String = ""
## The open panel above the server's latest notice, so that a refusal shows where the player looks.
var _column := VBoxContainer.new()
var _panel_notice := Label.new()
var _notice_until: float = 0.0


func setup(client: NetClient) -> void:
	_client = client
	_column.mouse_filter = Control.MOUSE_FILTER_IGNORE
	_middle.add_child(_column)
	_panel_notice.horizontal_alignment = HORIZONTAL_ALIGNMENT_CENTER
	_panel_notice.add_theme_color_override("font_color", NOTICE_COLOR)
	_panel_notice.add_theme_font_size_override("font_size", 16)
	var strip := StyleBoxFlat.new()
	strip.bg_color = Color(0.07, 0.08, 0.1, 0.94)
	strip.set_content_margin_all(6.0)
	strip.set_corner_radius_all(4)
	_panel_notice.add_theme_stylebox_override("normal", strip)
	_panel_notice.visible = false
	for panel_name: String in DOCKED + TOGGLED:
		var loaded: PanelContainer = _load_panel(panel_name)
		if loaded != null and loaded.has_method("setup") and loaded.has_method("refresh"):
			_place(panel_name, loaded)
			loaded.setup(client)
	_column.add_child(_panel_notice)
	var leave := Button.new()
	leave.text = "Leave"
	leave.pressed.connect(func() -> void: leave_requested.emit())
	_buttons.add_child(leave)


func _process(_delta: float) -> void:
	# The strip keeps its room while a panel is open, so that the panel does not move with it.
	_panel_notice.visible = _open != ""
	_panel_notice.modulate.a = 1.0 if Time.get_ticks_msec() / 1000.0 < _notice_until else 0.0
	var shop_button: Button = _buttons.get_node_or_null("shop")
	if shop_button != null and _client != null:
		shop_button.disabled = not _client.is_near_shop()


func has_panel(panel_name: String) -> bool:
	return _panels.has(panel_name)


func open_panel_name() -> String:
	return _open


## The panel of that name, or null.
func panel(panel_name: String) -> PanelContainer:
	return _panels.get(panel_name, null)


## Passes this frame's queues on to the panels that show them.
func hand_on(chat: Array[Dictionary], notices: PackedStringArray, events: Array[Dictionary],
		invites: PackedStringArray) -> void:
	if not chat.is_empty() and has_panel("chat"):
		_panels["chat"].add_lines(chat)
	if not notices.is_empty():
		_panel_notice.text = notices[notices.size() - 1]
		_notice_until = Time.get_ticks_msec() / 1000.0 + NOTICE_SECONDS
	if not notices.is_empty() and has_panel("feed"):
		_panels["feed"].add_notices(notices)
	if not events.is_empty() and has_panel("feed"):
		_panels["feed"].add_events(events)
	if not invites.is_empty() and has_panel("group"):
		_panels["group"].add_invites(invites)
		if _open == "":
			open("group")


func open(panel_name: String) -> void:
	if not has_panel(panel_name) or _open == panel_name:
		return
	close_open()
	_open = panel_name
	var opened: PanelContainer = _panels[panel_name]
	opened.visible = true
	_backdrop.visible = true
	opened.refresh()


func toggle(panel_name: String) -> void:
	if _open == panel_name:
		close_open()
	else:
		open(panel_name)


func close_open() -> void:
	var focused: Control = get_viewport().gui_get_focus_owner()
	if focused != null:
		focused.release_focus()
	if _open == "":
		return
	var panel_name: String = _open
	_panels[panel_name].visible = false
	_backdrop.visible = false
	_open = ""
	_notice_until = 0.0
	closed.emit(panel_name)


## A new session: every panel forgets what it showed of the one before.
func start_session() -> void:
	close_open()
	for shown: PanelContainer in _panels.values():
		if shown.has_method("start_session"):
			shown.start_session()


## The panels that are on screen show the new character or zone.
func refresh_open() -> void:
	for panel_name: String in DOCKED:
		if has_panel(panel_name):
			_panels[panel_name].refresh()
	if _open != "":
		_panels[_open].refresh()


## Puts the cursor in the chat panel's text entry.
func focus_chat() -> void:
	if not has_panel("chat"):
		return
	var entries: Array[Node] = _panels["chat"].find_children("*", "LineEdit", true, false)
	if not entries.is_empty():
		(entries[0] as LineEdit).grab_focus()


func _load_panel(panel_name: String) -> PanelContainer:
	var path: String = "res://panels/%s.tscn" % panel_name
	if not ResourceLoader.exists(path):
		return null
	var scene: PackedScene = load(path)
	return scene.instantiate() as PanelContainer


func _place(panel_name: String, loaded: PanelContainer) -> void:
	_panels[panel_name] = loaded
	if panel_name == "chat":
		_chat_slot.add_child(loaded)
		loaded.set_anchors_and_offsets_preset(Control.PRESET_FULL_RECT)
	elif panel_name == "feed":
		_feed_slot.add_child(loaded)
		loaded.set_anchors_and_offsets_preset(Control.PRESET_FULL_RECT)
	else:
		loaded.visible = false
		_column.add_child(loaded)
		if loaded.has_signal("told"):
			loaded.connect("told", _on_panel_told)
		var button := Button.new()
		button.name = panel_name
		button.text = BUTTON_TEXTS[panel_name]
		button.focus_mode = Control.FOCUS_NONE
		button.pressed.connect(toggle.bind(panel_name))
		_buttons.add_child(button)


## A panel's own line for the feed: what went through of what the player asked in it.
func _on_panel_told(text: String) -> void:
	if has_panel("feed"):
		_panels["feed"].add_own_line(text)
