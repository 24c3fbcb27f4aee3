extends PanelContainer
## The group: its members, an invitation waiting for an answer, inviting someone by name and
## leaving. Group changes arrive without a version number, so an open panel looks again often.

var _client: NetClient
var _invites: PackedStringArray = []
var _members: PackedInt64Array = []

@onready var _members_list: VBoxContainer = %Members
@onready var _invite_name: LineEdit = %InviteName
@onready var _decline: Button = %Decline
@onready var _invite_box: PanelContainer = %Invite
@onready var _invite_text: Label = %InviteText
@onready var _join: Button = %Join
@onready var _leave: Button = %Leave
@onready var _live: Timer = %Live
@onready var _members_title: Label = %MembersTitle
@onready var _send: Button = %Send
@onready var _status: Label = %Status


func setup(client: NetClient) -> void:
	_client = client


func _ready() -> void:
	_join.pressed.connect(_answer.bind(true))
	_decline.pressed.connect(_answer.bind(false))
	_leave.pressed.connect(_on_leave_pressed)
	_send.pressed.connect(_on_send_pressed)
	_invite_name.text_submitted.connect(_on_name_submitted)
	_live.timeout.connect(_on_live_timeout)
	_show_invite()


func refresh() -> void:
	var in_game: bool = _client != null and _client.is_in_game()
	_members = _client.get_group() if in_game else PackedInt64Array()
	_show_members(in_game)
	_show_invite()
	_send.disabled = not in_game
	_leave.visible = not _members.is_empty()


## A new session: invitations to the last one are void.
func start_session() -> void:
	_invites.clear()
	_status.text = ""
	_show_invite()


## Names of players who invited this player, oldest first.
func add_invites(texts: PackedStringArray) -> void:
	_invites.append_array(texts)
	_show_invite()


func has_invites() -> bool:
	return not _invites.is_empty()


func _show_members(in_game: bool) -> void:
	for child in _members_list.get_children():
		_members_list.remove_child(child)
		child.queue_free()
	_members_title.text = "Members (%d)" % _members.size() if not _members.is_empty() else "Members"
	if _members.is_empty():
		_members_list.add_child(_label("You are not in a group." if in_game else "Not in game.", &"Dim"))
	for id in _members:
		_members_list.add_child(_member_label(id))


func _member_label(id: int) -> Label:
	var member_name: String = _client.get_player_name(id)
	if member_name.is_empty():
		member_name = "Player %d" % id
	var is_me: bool = id == _client.get_my_id()
	return _label(member_name + (" (you)" if is_me else ""), &"Heading" if is_me else &"")


## Only the newest invitation can be answered: the server keeps one per player.
func _show_invite() -> void:
	_invite_box.visible = not _invites.is_empty()
	if _invites.is_empty():
		return
	var text: String = "%s invites you to their group." % _invites[-1]
	if _invites.size() > 1:
		text += " (%d more invitation%s before.)" % [_invites.size() - 1, "s" if _invites.size() > 2 else ""]
	_invite_text.text = text


func _answer(accept: bool) -> void:
	if _client != null:
		_client.answer_invite(accept)
	_invites.clear()
	_show_invite()


func _on_leave_pressed() -> void:
	_client.leave_group()


func _on_send_pressed() -> void:
	_on_name_submitted(_invite_name.text)


func _on_name_submitted(text: String) -> void:
	var wanted: String = text.strip_edges()
	if wanted.is_empty() or _client == null:
		return
	var id: int = _client.find_player(wanted)
	if id < 0:
		_status.text = "Nobody called %s is online." % wanted
	elif id == _client.get_my_id():
		_status.text = "That's you."
	else:
		_client.invite_to_group(id)
		_status.text = "Invitation sent to %s." % _client.get_player_name(id)
		_invite_name.clear()


func _label(text: String, variation: StringName) -> Label:
	var label := Label.new()
	label.text = text
	label.theme_type_variation = variation
	return label


func _on_live_timeout() -> void:
	if is_visible_in_tree() and _client != null and _client.get_group() != _members:
		refresh()
