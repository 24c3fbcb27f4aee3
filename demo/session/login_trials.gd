extends Node
## Tries the login screen's ways out before the session logs in, as a player would press them:
## Cancel while connecting to an address where nothing answers, and Try again after the server
## refuses the name (another client holds it with another password). After each, the form must
## offer Connect again. Prints one line per step; `run` returns the problems found.

const Login := preload("res://login/login.gd")

## Nothing answers here on a test machine: the attempt stays connecting until it is cancelled.
const SILENT_ADDRESS := "127.0.0.1:9"
const ANSWER_SECONDS := 5.0

var _login: Login
var _problems: PackedStringArray = PackedStringArray()


func run(login: Login, address: String, player_name: String, password: String) -> PackedStringArray:
	_login = login
	await _cancel_while_connecting(player_name, password)
	await _try_again_after_refusal(address, player_name, password)
	return _problems


func _cancel_while_connecting(player_name: String, password: String) -> void:
	_login.fill(SILENT_ADDRESS, player_name, password)
	_login.press_connect()
	await get_tree().process_frame
	_expect(_login.offered_buttons() == PackedStringArray(["Cancel"]), "connecting offers Cancel: %s" % _login.status_text())
	_login.press_cancel()
	_expect(_login.offered_buttons() == PackedStringArray(["Connect"]), "Cancel gives Connect back")


func _try_again_after_refusal(address: String, player_name: String, password: String) -> void:
	var holder := NetClient.new()
	add_child(holder)
	holder.connect_to_server(address, player_name, holder.password_key(player_name, password + "-other"), false)
	if not await _within(func() -> bool: return holder.is_in_game()):
		_expect(false, "a second client holds the name")
		holder.queue_free()
		return
	_login.fill(address, player_name, password)
	_login.press_connect()
	var refused: bool = await _within(func() -> bool: return _login.has_failed())
	_expect(refused and _login.offered_buttons() == PackedStringArray(["Try again"]),
			"a refusal offers Try again: %s" % _login.status_text())
	_login.press_try_again()
	_expect(_login.offered_buttons() == PackedStringArray(["Connect"]), "Try again gives Connect back")
	holder.leave_server()
	holder.queue_free()
	# The server lets the name go once it hears the other client leave.
	await get_tree().create_timer(0.5).timeout


## Waits up to a few seconds for `done` to answer true; whether it did.
func _within(done: Callable) -> bool:
	var until: int = Time.get_ticks_msec() + int(ANSWER_SECONDS * 1000.0)
	while Time.get_ticks_msec() < until:
		if done.call():
			return true
		await get_tree().process_frame
	return false


func _expect(held: bool, what: String) -> void:
	print("login trial: %s: %s" % [what, "yes" if held else "NO"])
	if not held:
		_problems.append(what)
