extends PanelContainer
## Everyone online: name, level, class and where they are. Select a row to invite that player.

const COLUMNS: PackedStringArray = ["Name", "Level", "Class", "Where", "Group"]
const HERE_COLOR := Color(0.92, 0.94, 0.97)
const AWAY_COLOR := Color(0.6, 0.63, 0.7)
const YOU_COLOR := Color(1.0, 0.85, 0.45)

var _client: NetClient
var _selected_id: int = -1
var _shown_players: Array = []

@onready var _table: Tree = %Table
@onready var _invite: Button = %Invite
@onready var _count: Label = %Count
@onready var _live: Timer = %Live


func setup(client: NetClient) -> void:
	_client = client


func _ready() -> void:
	for column in COLUMNS.size():
		_table.set_column_title(column, COLUMNS[column])
		_table.set_column_title_alignment(column, HORIZONTAL_ALIGNMENT_LEFT)
		_table.set_column_expand(column, column == 0 or column == 3)
	_table.set_column_custom_minimum_width(1, 60)
	_table.set_column_custom_minimum_width(2, 110)
	_table.set_column_custom_minimum_width(4, 70)
	_table.item_selected.connect(_on_row_selected)
	_invite.pressed.connect(_on_invite_pressed)
	_live.timeout.connect(_on_live_timeout)


func refresh() -> void:
	var players: Array = _client.get_players_online() if _client != null else []
	_shown_players = players
	_table.clear()
	var root: TreeItem = _table.create_item()
	var count: int = 0
	for entry: Variant in players:
		if entry is Dictionary:
			var player: Dictionary = entry
			_add_row(root, player)
			count += 1
	_count.text = "%d" % count if count > 0 else ("Not in game" if players.is_empty() else "")
	_update_invite_button(players)


func start_session() -> void:
	_selected_id = -1


func _add_row(root: TreeItem, player: Dictionary) -> void:
	var row: TreeItem = _table.create_item(root)
	var is_you: bool = player.get("you", false)
	var texts: PackedStringArray = [
		str(player.get("name", "")) + (" (you)" if is_you else ""),
		str(player.get("level", 0)),
		player.get("class", ""),
		player.get("place", ""),
		"yes" if player.get("grouped", false) else "",
	]
	var color: Color = YOU_COLOR if is_you else (HERE_COLOR if player.get("here", false) else AWAY_COLOR)
	for column in texts.size():
		row.set_text(column, texts[column])
		row.set_custom_color(column, color)
	row.set_metadata(0, player.get("id", -1))
	if player.get("id", -1) == _selected_id:
		row.select(0)


func _update_invite_button(players: Array) -> void:
	var can_invite: bool = false
	for entry: Variant in players:
		var player: Dictionary = entry if entry is Dictionary else {}
		if player.get("id", -1) == _selected_id:
			can_invite = not player.get("you", false) and not player.get("grouped", false)
	_invite.disabled = not can_invite


func _on_row_selected() -> void:
	var row: TreeItem = _table.get_selected()
	_selected_id = row.get_metadata(0) if row != null else -1
	_update_invite_button(_client.get_players_online())


func _on_invite_pressed() -> void:
	if _selected_id >= 0:
		_client.invite_to_group(_selected_id)
		_invite.disabled = true


## The list changes without a version number; it is rebuilt only when it did change, so the
## table keeps its scroll position.
func _on_live_timeout() -> void:
	if is_visible_in_tree() and _client != null and _client.get_players_online() != _shown_players:
		refresh()
