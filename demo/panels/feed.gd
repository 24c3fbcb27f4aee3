extends PanelContainer
## The server's notices (refusals and news) above a feed of game events, one line each.

const RichText := preload("res://panels/rich_text.gd")

const MAX_LINES := 50
const MAX_REMEMBERED_MONSTERS := 256
const ME_COLOR := Color(1, 1, 1)
const OTHER_COLOR := Color(0.66, 0.7, 0.76)
const GOOD_COLOR := Color(0.6, 0.95, 0.6)
const BAD_COLOR := Color(1, 0.55, 0.5)

## One line per event type: the wording when it is about the local player, then otherwise.
## {who} is the target, {amount} and {item} come from the event.
const LINES := {
	"damaged": ["You take {amount} damage", "{who} takes {amount} damage"],
	"defeated": ["You were defeated", "{who} is defeated"],
	"dodged": ["You dodge", "{who} dodges"],
	"evaded": ["You evade", "{who} evades"],
	"xp": ["+{amount} XP", "{who} gains {amount} XP"],
	"level_up": ["You reached level {amount}!", "{who} reached level {amount}"],
	"picked_up": ["You picked up {count}{item}", "{who} picked up {count}{item}"],
	"healed": ["You heal {amount}", "{who} heals {amount}"],
	"boss_defeated": ["{item} has fallen!", "{item} has fallen!"],
	"chest_opened": ["You open a chest", "{who} opens a chest"],
	"ability": ["You use {item}", "{who} uses {item}"],
	"shield_up": ["You are shielded", "{who} is shielded"],
	"shield_broken": ["Your shield breaks", "{who}'s shield breaks"],
	"blocked": ["You block", "{who} blocks"],
	"regrew": ["You regrow", "{who} regrows"],
	"exploded": ["An explosion", "An explosion"],
	"teleported": ["You teleport", "{who} teleports"],
}
const GOOD_TYPES := ["xp", "level_up", "picked_up", "healed", "boss_defeated", "shield_up"]
const BAD_TYPES := ["damaged", "defeated", "shield_broken"]

var _client: NetClient
## The lines of each label, oldest first, and the labels to write again at the end of the frame.
var _lines: Dictionary = {}
var _redraw_due: Dictionary = {}
## How many of the newest lines fitted in each label when it was last written.
var _fitting: Dictionary = {}
## Monster names by id as last seen in view: a monster's "defeated" event often comes after it
## has left the view.
var _monster_names: Dictionary = {}

@onready var _notices: RichTextLabel = %Notices
@onready var _events: RichTextLabel = %Events
@onready var _rule: HSeparator = %Rule


func _ready() -> void:
	_show_notices_area()
	for label: RichTextLabel in [_notices, _events]:
		label.resized.connect(_on_resized.bind(label))


func setup(client: NetClient) -> void:
	_client = client


func refresh() -> void:
	pass


## A new session: the last one's notices and events go.
func start_session() -> void:
	for label: RichTextLabel in [_notices, _events]:
		label.clear()
	_lines.clear()
	_fitting.clear()
	_monster_names.clear()
	_show_notices_area()


func add_notices(texts: PackedStringArray) -> void:
	for text in texts:
		_append(_notices, RichText.escape(text))
	_show_notices_area()


## A line of the player's own doing that comes with no event (a sale, a purchase, a craft).
func add_own_line(text: String) -> void:
	_append(_events, "[color=#%s]%s[/color]" % [GOOD_COLOR.to_html(false), RichText.escape(text)])


func add_events(events: Array[Dictionary]) -> void:
	_remember_monsters()
	for event in events:
		_append(_events, _event_line(event))


func _remember_monsters() -> void:
	if _client == null:
		return
	var monsters: Dictionary = _client.get_monsters()
	if _monster_names.size() + monsters.size() > MAX_REMEMBERED_MONSTERS:
		_monster_names.clear()
	for id: int in monsters:
		var monster: Dictionary = monsters[id]
		_monster_names[id] = monster.get("name", "")


## The notices take room only once there is one.
func _show_notices_area() -> void:
	var has_notices: bool = not PackedStringArray(_lines.get(_notices, PackedStringArray())).is_empty()
	_notices.visible = has_notices
	_rule.visible = has_notices


func _event_line(event: Dictionary) -> String:
	var type: String = event.get("type", "")
	var is_me: bool = event.get("is_me", false)
	var wording: Array = LINES.get(type, [type, type])
	var text: String = wording[0 if is_me else 1]
	var count: int = event.get("amount", 0)
	text = text.format({
		"who": _target_name(event),
		"amount": count,
		"item": RichText.escape(str(event.get("item_name", ""))),
		"count": "%d " % count if count > 1 else "",
	})
	return "[color=#%s]%s[/color]" % [_color_of(type, is_me).to_html(false), text]


func _color_of(type: String, is_me: bool) -> Color:
	if is_me and GOOD_TYPES.has(type):
		return GOOD_COLOR
	if is_me and BAD_TYPES.has(type):
		return BAD_COLOR
	return ME_COLOR if is_me else OTHER_COLOR


func _target_name(event: Dictionary) -> String:
	var id: int = event.get("target_id", -1)
	if event.get("is_monster", false):
		var kind: String = _monster_names.get(id, "")
		return RichText.escape(kind) if not kind.is_empty() else "A monster"
	var player_name: String = _client.get_player_name(id) if _client != null else ""
	return RichText.escape(player_name) if not player_name.is_empty() else "Someone"


func _append(label: RichTextLabel, bbcode: String) -> void:
	var lines: PackedStringArray = _lines.get(label, PackedStringArray())
	lines.append(bbcode)
	if lines.size() > MAX_LINES:
		lines = lines.slice(lines.size() - MAX_LINES)
	_lines[label] = lines
	_show_lines_later(label)


func _on_resized(label: RichTextLabel) -> void:
	_fitting.erase(label)
	_show_lines_later(label)


func _show_lines_later(label: RichTextLabel) -> void:
	if not _redraw_due.has(label):
		_redraw_due[label] = true
		_show_lines.call_deferred(label)


## Writes the newest lines that fit, whole, so that the first line shown is never cut in half;
## the label is written afresh rather than trimmed, which would lose the first line's colour.
## It starts from as many lines as fitted last time, so that a full feed is written once.
func _show_lines(label: RichTextLabel) -> void:
	_redraw_due.erase(label)
	var lines: PackedStringArray = _lines.get(label, PackedStringArray())
	var shown: int = mini(int(_fitting.get(label, MAX_LINES)), lines.size())
	var room: float = label.size.y
	var height: int = _write(label, lines, shown)
	if room <= 0.0:
		return
	while height > room and shown > 1:
		shown -= 1
		height = _write(label, lines, shown)
	while shown < lines.size() and height + height / maxf(float(label.get_line_count()), 1.0) <= room:
		height = _write(label, lines, shown + 1)
		if height > room:
			height = _write(label, lines, shown)
			break
		shown += 1
	_fitting[label] = shown


## Writes the newest `shown` lines; the height they take.
func _write(label: RichTextLabel, lines: PackedStringArray, shown: int) -> int:
	label.clear()
	label.append_text("\n".join(lines.slice(lines.size() - shown)))
	return label.get_content_height()
