extends Control
## The login screen: server address, name and password with the server's own checks shown as the
## player types, a connect button, and the state of the attempt in plain words.

const DEFAULT_ADDRESS := "127.0.0.1:40000"

@onready var _address: LineEdit = %Address
@onready var _name: LineEdit = %PlayerName
@onready var _password: LineEdit = %Password
@onready var _girl: CheckBox = %Girl
@onready var _name_check: Label = %NameCheck
@onready var _password_check: Label = %PasswordCheck
@onready var _connect: Button = %Connect
@onready var _try_again: Button = %TryAgain
@onready var _status: Label = %Status

var _client: NetClient
## The attempt under way: from the connect button until the player tries again.
var _attempting: bool = false
var _failure: String = ""
var _was_in_game: bool = false


func setup(client: NetClient) -> void:
	_client = client
	_address.text = DEFAULT_ADDRESS
	_name.text_changed.connect(_on_text_changed)
	_password.text_changed.connect(_on_text_changed)
	_name.text_submitted.connect(_on_submitted)
	_password.text_submitted.connect(_on_submitted)
	_connect.pressed.connect(press_connect)
	_try_again.pressed.connect(reset)
	_update_checks()
	_show_form(true)


func _process(_delta: float) -> void:
	if _client == null:
		return
	if _client.is_in_game():
		_was_in_game = true
	if not visible:
		return
	var status: String = status_text()
	_status.text = status
	_try_again.visible = has_failed()
	_connect.visible = not _try_again.visible


## Fills the form as a player would type it.
func fill(address: String, player_name: String, password: String) -> void:
	_address.text = address
	_name.text = player_name
	_password.text = password
	_update_checks()


## Starts the login with what the form holds, as the connect button does.
func press_connect() -> void:
	if _attempting or not _form_acceptable():
		return
	var player_name: String = _name.text
	var key: String = _client.password_key(player_name, _password.text)
	_failure = ""
	_was_in_game = false
	_attempting = true
	if not _client.connect_to_server(_address.text.strip_edges(), player_name, key, _girl.button_pressed):
		_failure = "Could not start: is '%s' a host and port, like %s?" % [_address.text, DEFAULT_ADDRESS]
	_show_form(false)


## Drops the attempt or the session and gives the form back.
func reset() -> void:
	_client.leave_server()
	_attempting = false
	_failure = ""
	_was_in_game = false
	_show_form(true)
	_status.text = ""


## What the attempt is doing, in plain words; "" before the first attempt.
func status_text() -> String:
	if _failure != "":
		return _failure
	var reason: String = _client.get_rejected_reason()
	if reason != "":
		return "The server refused the login: %s" % reason
	if _client.has_lost_connection():
		if _was_in_game:
			return "The connection to the server was lost."
		return "No answer from the server at %s." % _address.text
	if _client.is_connecting():
		return "Connecting…"
	if _attempting:
		return "Connected, entering the world…"
	return ""


## True when the attempt ended without getting into the game.
func has_failed() -> bool:
	return _failure != "" or _client.get_rejected_reason() != "" or _client.has_lost_connection()


func _on_text_changed(_text: String) -> void:
	_update_checks()


func _on_submitted(_text: String) -> void:
	press_connect()


func _update_checks() -> void:
	if _client == null:
		return
	_name_check.text = _client.check_name(_name.text) if _name.text != "" else ""
	_password_check.text = _client.check_password(_password.text) if _password.text != "" else ""
	_connect.disabled = not _form_acceptable()


func _form_acceptable() -> bool:
	return _client.check_name(_name.text) == "" and _client.check_password(_password.text) == ""


func _show_form(editable: bool) -> void:
	for field: LineEdit in [_address, _name, _password]:
		field.editable = editable
	_girl.disabled = not editable
	_connect.disabled = not editable or not _form_acceptable()
