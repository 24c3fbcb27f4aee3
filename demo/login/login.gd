extends Control
## The login screen: server address, name and password with the server's own checks shown as the
## player types, a connect button, and the state of the attempt in plain words.
##
## The screen keeps the state of the attempt itself: the NetClient keeps a refusal and a lost
## connection readable until the next connect, so they cannot tell a new attempt from an old one.

## Emitted when an attempt starts: what was on screen belongs to the session before.
signal attempt_started

const DEFAULT_ADDRESS := "127.0.0.1:40000"

enum Attempt { NONE, UNDER_WAY, FAILED }

@onready var _address: LineEdit = %Address
@onready var _name: LineEdit = %PlayerName
@onready var _password: LineEdit = %Password
@onready var _girl: CheckBox = %Girl
@onready var _name_check: Label = %NameCheck
@onready var _password_check: Label = %PasswordCheck
@onready var _connect: Button = %Connect
@onready var _cancel: Button = %Cancel
@onready var _try_again: Button = %TryAgain
@onready var _status: Label = %Status

var _client: NetClient
var _attempt: Attempt = Attempt.NONE
## Why the attempt failed, in plain words, once it has.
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
	_cancel.pressed.connect(reset)
	_try_again.pressed.connect(reset)
	_update_checks()
	_show_state()


func _process(_delta: float) -> void:
	if _client == null:
		return
	_follow_attempt()
	if visible:
		_status.text = status_text()


## Fills the form as a player would type it.
func fill(address: String, player_name: String, password: String, girl: bool = false) -> void:
	_address.text = address
	_name.text = player_name
	_password.text = password
	_girl.button_pressed = girl
	_update_checks()


## Starts the login with what the form holds, as the connect button does.
func press_connect() -> void:
	if _attempt == Attempt.UNDER_WAY or not _form_acceptable():
		return
	var player_name: String = _name.text
	var key: String = _client.password_key(player_name, _password.text)
	_was_in_game = false
	if _client.connect_to_server(_address.text.strip_edges(), player_name, key, _girl.button_pressed):
		_attempt = Attempt.UNDER_WAY
		_failure = ""
		attempt_started.emit()
	else:
		_fail("Could not start: is '%s' a host and port, like %s?" % [_address.text, DEFAULT_ADDRESS])
	_show_state()


## The buttons the form offers now (shown and enabled), by their text.
func offered_buttons() -> PackedStringArray:
	var offered := PackedStringArray()
	for button: Button in [_connect, _cancel, _try_again]:
		if button.visible and not button.disabled:
			offered.append(button.text)
	return offered


## Cancel and Try again, as their buttons do.
func press_cancel() -> void:
	_cancel.pressed.emit()


func press_try_again() -> void:
	_try_again.pressed.emit()


## Drops the attempt or the session and gives the form back (Cancel, Try again, Leave).
func reset() -> void:
	_client.leave_server()
	_attempt = Attempt.NONE
	_failure = ""
	_was_in_game = false
	_show_state()
	_status.text = ""


## What the attempt is doing, in plain words; "" when there is none.
func status_text() -> String:
	_follow_attempt()
	match _attempt:
		Attempt.FAILED:
			return _failure
		Attempt.UNDER_WAY:
			if _client.is_connecting():
				return "Connecting to %s…" % _address.text.strip_edges()
			if _client.is_in_game():
				return ""
			return "Connected, entering the world…"
	return ""


## True when the attempt ended without getting into the game, or the game's connection was lost.
func has_failed() -> bool:
	_follow_attempt()
	return _attempt == Attempt.FAILED


## True from a successful connect until the attempt fails or the player leaves.
func is_under_way() -> bool:
	_follow_attempt()
	return _attempt == Attempt.UNDER_WAY


## Turns what the NetClient shows into the end of the attempt under way, once.
func _follow_attempt() -> void:
	if _attempt != Attempt.UNDER_WAY:
		return
	if _client.is_in_game():
		_was_in_game = true
	var reason: String = _client.get_rejected_reason()
	if reason != "":
		_fail("The server refused the login: %s" % reason)
	elif _client.has_lost_connection():
		_fail("The connection to the server was lost." if _was_in_game
				else "No answer from the server at %s." % _address.text.strip_edges())


func _fail(text: String) -> void:
	_attempt = Attempt.FAILED
	_failure = text
	# A refused login may still hold its connection for a moment; nothing more comes of it.
	_client.leave_server()
	_show_state()


func _on_text_changed(_text: String) -> void:
	_update_checks()


func _on_submitted(_text: String) -> void:
	press_connect()


func _update_checks() -> void:
	if _client == null:
		return
	_name_check.text = _client.check_name(_name.text) if _name.text != "" else ""
	_password_check.text = _client.check_password(_password.text) if _password.text != "" else ""
	_connect.disabled = _attempt != Attempt.NONE or not _form_acceptable()


func _form_acceptable() -> bool:
	return _client.check_name(_name.text) == "" and _client.check_password(_password.text) == ""


## The form is editable with Connect before an attempt; Cancel while one runs; Try again after.
func _show_state() -> void:
	var editable: bool = _attempt == Attempt.NONE
	for field: LineEdit in [_address, _name, _password]:
		field.editable = editable
	_girl.disabled = not editable
	_connect.visible = _attempt == Attempt.NONE
	_cancel.visible = _attempt == Attempt.UNDER_WAY
	_try_again.visible = _attempt == Attempt.FAILED
	_update_checks()
