extends PanelContainer
## Quests of the NPC the player stands by (accept, hand in) beside the quest log (abandon).
## The NPC side follows the player: it changes as they walk up to another NPC or away.

const STATE_TEXTS := {"ready": "Ready to hand in", "available": "New quest", "in_progress": "In progress"}
const STATE_COLORS := {
	"ready": Color(1.0, 0.85, 0.4),
	"available": Color(0.6, 0.95, 0.6),
	"in_progress": Color(0.7, 0.78, 0.9),
}
const ABANDON_CONFIRM_SECONDS := 3.0

var _client: NetClient
var _npc: String = ""
var _confirm_abandon: int = -1

@onready var _npc_quests: VBoxContainer = %NpcQuests
@onready var _log: VBoxContainer = %Log
@onready var _live: Timer = %Live
@onready var _log_title: Label = %LogTitle
@onready var _next: Label = %Next
@onready var _npc_name: Label = %NpcName


func setup(client: NetClient) -> void:
	_client = client


func _ready() -> void:
	_live.timeout.connect(_on_live_timeout)


func refresh() -> void:
	var sheet: Dictionary = _client.get_character() if _client != null else {}
	_npc = _npc_in_reach() if not sheet.is_empty() else ""
	_next.text = _next_quest_text()
	_show_npc(sheet.is_empty())
	var log_quests: Array = sheet.get("quests", [])
	_show_log(log_quests, sheet.is_empty())


func start_session() -> void:
	_confirm_abandon = -1


## The nearest NPC within talking range of the local player, or "".
func _npc_in_reach() -> String:
	var player: Dictionary = _client.get_local_player()
	if not player.has("pos"):
		return ""
	var here: Vector2 = player["pos"]
	var reach: float = _client.get_talk_range()
	var best: String = ""
	for npc in _client.get_npcs():
		var npc_pos: Vector2 = npc.get("pos", Vector2.INF)
		var distance: float = here.distance_to(npc_pos)
		if distance <= reach:
			reach = distance
			best = npc.get("name", "")
	return best


func _next_quest_text() -> String:
	var next: Dictionary = _client.get_next_quest() if _client != null else {}
	if next.is_empty():
		return ""
	var place: String = next.get("place", "")
	var text: String = "Next: see %s" % next.get("giver", "")
	if not place.is_empty():
		text += " in " + place
	if not next.get("ready", false):
		text += " once you reach level %d" % next.get("level", 0)
	return text


func _show_npc(not_in_game: bool) -> void:
	_clear(_npc_quests)
	if not_in_game:
		_npc_name.text = "Not in game"
		return
	if _npc.is_empty():
		_npc_name.text = "Nobody to talk to"
		_npc_quests.add_child(_text_label("Walk up to someone with ! or ? over their head.", &"Dim"))
		return
	_npc_name.text = _npc
	var quests: Array[Dictionary] = _client.get_npc_quests(_npc)
	if quests.is_empty():
		_npc_quests.add_child(_text_label("%s has nothing for you right now." % _npc, &"Dim"))
	for quest in quests:
		_npc_quests.add_child(_npc_quest_card(quest))


func _npc_quest_card(quest: Dictionary) -> Control:
	var state: String = quest.get("state", "")
	var tag: String = STATE_TEXTS.get(state, "")
	var tag_color: Color = STATE_COLORS.get(state, Color.WHITE)
	var lines: VBoxContainer = _card_lines(quest, tag, tag_color)
	lines.add_child(_text_label(str(quest.get("thanks" if state == "ready" else "story", "")), &""))
	lines.add_child(_progress_label(quest))
	lines.add_child(_text_label("Rewards: " + str(quest.get("rewards", "")), &"Dim"))
	var id: int = quest.get("id", -1)
	if state == "available":
		lines.add_child(_action("Accept", _client.accept_quest.bind(id)))
	elif state == "ready":
		lines.add_child(_action("Hand in", _client.hand_in_quest.bind(id)))
	return lines.get_parent()


func _show_log(quests: Array, not_in_game: bool) -> void:
	_clear(_log)
	_log_title.text = "Quest log (%d)" % quests.size() if not quests.is_empty() else "Quest log"
	if quests.is_empty():
		_log.add_child(_text_label("Not in game." if not_in_game else "No quests yet.", &"Dim"))
	for quest: Dictionary in quests:
		_log.add_child(_log_card(quest))


func _log_card(quest: Dictionary) -> Control:
	var complete: bool = quest.get("complete", false)
	var tag: String = "Done: go back to %s" % quest.get("hand_in_to", "") if complete else "From %s" % quest.get("giver", "")
	var lines: VBoxContainer = _card_lines(quest, tag, STATE_COLORS["ready"] if complete else STATE_COLORS["in_progress"])
	lines.add_child(_progress_label(quest))
	lines.add_child(_text_label("Rewards: " + str(quest.get("rewards", "")), &"Dim"))
	var id: int = quest.get("id", -1)
	var abandon: Button = _action("Really abandon?" if _confirm_abandon == id else "Abandon", _on_abandon_pressed.bind(id))
	lines.add_child(abandon)
	return lines.get_parent()


## A boxed card with the quest's name and a coloured tag; returns the box's line list.
func _card_lines(quest: Dictionary, tag: String, tag_color: Color) -> VBoxContainer:
	var card := PanelContainer.new()
	card.theme_type_variation = &"Box"
	var lines := VBoxContainer.new()
	card.add_child(lines)
	var title: Label = _text_label(str(quest.get("name", "")), &"Heading")
	lines.add_child(title)
	var tag_label: Label = _text_label(tag, &"")
	tag_label.add_theme_color_override("font_color", tag_color)
	lines.add_child(tag_label)
	return lines


func _progress_label(quest: Dictionary) -> Label:
	var have: int = quest.get("have", 0)
	var need: int = quest.get("need", 1)
	var goal: String = quest.get("goal", "")
	return _text_label(goal if need <= 1 else "%s: %d / %d" % [goal, have, need], &"")


func _text_label(text: String, variation: StringName) -> Label:
	var label := Label.new()
	label.text = text
	label.theme_type_variation = variation
	label.autowrap_mode = TextServer.AUTOWRAP_WORD_SMART
	label.custom_minimum_size = Vector2(200, 0)
	return label


func _action(text: String, on_pressed: Callable) -> Button:
	var button := Button.new()
	button.text = text
	button.size_flags_horizontal = Control.SIZE_SHRINK_END
	button.pressed.connect(on_pressed)
	return button


func _clear(list: Container) -> void:
	for child in list.get_children():
		list.remove_child(child)
		child.queue_free()


## Abandoning throws the progress away, so it takes a second press.
func _on_abandon_pressed(id: int) -> void:
	if _confirm_abandon != id:
		_confirm_abandon = id
		get_tree().create_timer(ABANDON_CONFIRM_SECONDS).timeout.connect(_on_abandon_timeout.bind(id))
	else:
		_confirm_abandon = -1
		_client.abandon_quest(id)
	refresh()


func _on_abandon_timeout(id: int) -> void:
	if _confirm_abandon == id:
		_confirm_abandon = -1
		refresh()


func _on_live_timeout() -> void:
	if is_visible_in_tree() and _client != null and _client.is_in_game() and _npc_in_reach() != _npc:
		refresh()
