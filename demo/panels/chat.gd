extends PanelContainer
## Chat lines with their channel and sender, and a line to type into.
## Enter sends; Esc gives the keyboard back to the game. Clicking a name starts a whisper.
## The text line is the first LineEdit of the scene, so whoever looks for one finds it.

const RichText := preload("res://panels/rich_text.gd")

const MAX_LINES := 100
## The channel names `say` understands, in the order the selector shows them.
const CHANNELS: PackedStringArray = ["everyone", "group", "whisper"]
const CHANNEL_TAGS := {"everyone": "All", "group": "Group", "whisper": "Whisper"}
const CHANNEL_COLORS := {
	"everyone": Color(0.85, 0.87, 0.9),
	"group": Color(0.55, 0.9, 0.6),
	"whisper": Color(0.9, 0.6, 1.0),
}

var _client: NetClient
var _line_count: int = 0

@onready var _log: RichTextLabel = %Log
@onready var _channel: OptionButton = %Channel
@onready var _to: LineEdit = %To
@onready var _text: LineEdit = %Text
@onready var _to_label: Label = %ToLabel


func setup(client: NetClient) -> void:
	_client = client


func _ready() -> void:
	for channel in CHANNELS:
		var tag: String = CHANNEL_TAGS[channel]
		_channel.add_item(tag)
	_channel.item_selected.connect(_on_channel_selected)
	_text.text_submitted.connect(_on_text_submitted)
	_to.text_submitted.connect(_on_to_submitted)
	_text.gui_input.connect(_on_entry_gui_input)
	_to.gui_input.connect(_on_entry_gui_input)
	_log.meta_clicked.connect(_on_name_clicked)


## Nothing here follows the character or the zone: lines only come in through add_lines.
func refresh() -> void:
	pass


## A new session: the last one's lines go.
func start_session() -> void:
	_log.clear()
	_line_count = 0


## Puts the keyboard on the text line.
func focus_entry() -> void:
	_text.grab_focus()


func add_lines(lines: Array[Dictionary]) -> void:
	for line in lines:
		_append(_format_line(line))


func _append(bbcode: String) -> void:
	if _line_count >= MAX_LINES:
		_log.remove_paragraph(0)
	if _line_count > 0:
		_log.newline()
	_line_count = mini(_line_count + 1, MAX_LINES)
	_log.append_text(bbcode)


func _format_line(line: Dictionary) -> String:
	var channel: String = line.get("channel", "everyone")
	var from: String = line.get("from", "")
	var to: String = line.get("to", "")
	var color: Color = CHANNEL_COLORS.get(channel, Color.WHITE)
	var tag: String = "[color=#%s][lb]%s][/color] " % [color.to_html(false), CHANNEL_TAGS.get(channel, channel)]
	var who: String = _name_link(from)
	if channel == "whisper":
		who = _whisper_heading(from, to)
	var words: String = RichText.escape(str(line.get("text", "")))
	if channel == "whisper":
		words = "[color=#%s]%s[/color]" % [color.to_html(false), words]
	return "%s%s: %s" % [tag, who, words]


func _whisper_heading(from: String, to: String) -> String:
	if from == _my_name():
		return "to " + _name_link(to)
	return _name_link(from) + " to you" if to == _my_name() else "%s to %s" % [_name_link(from), RichText.escape(to)]


func _name_link(player_name: String) -> String:
	if player_name.is_empty():
		return "[i]server[/i]"
	return "[url=%s][b]%s[/b][/url]" % [RichText.escape(player_name), RichText.escape(player_name)]


func _my_name() -> String:
	if _client == null:
		return ""
	return _client.get_player_name(_client.get_my_id())



func _on_channel_selected(index: int) -> void:
	_show_to(CHANNELS[index] == "whisper")
	if _to.visible and _to.text.is_empty():
		_to.grab_focus()
	else:
		_text.grab_focus()


func _show_to(shown: bool) -> void:
	_to.visible = shown
	_to_label.visible = shown


func _on_text_submitted(text: String) -> void:
	var words: String = text.strip_edges()
	var channel: String = CHANNELS[_channel.selected]
	if not words.is_empty() and _client != null:
		_client.say(channel, _to.text.strip_edges() if channel == "whisper" else "", words)
	_text.clear()
	_text.release_focus()


func _on_to_submitted(_name: String) -> void:
	_text.grab_focus()


func _on_entry_gui_input(event: InputEvent) -> void:
	if event.is_action_pressed("ui_cancel"):
		get_viewport().gui_get_focus_owner().release_focus()
		get_viewport().set_input_as_handled()


func _on_name_clicked(meta: Variant) -> void:
	var player_name: String = str(meta)
	if player_name.is_empty() or player_name == _my_name():
		return
	_channel.select(CHANNELS.find("whisper"))
	_show_to(true)
	_to.text = player_name
	_text.grab_focus()
