extends Button
## The × in a panel's corner. It presses Esc, the key that closes the open panel, so whoever
## opened the panel also sees it close.


func _pressed() -> void:
	for down: bool in [true, false]:
		var key := InputEventKey.new()
		key.keycode = KEY_ESCAPE
		key.physical_keycode = KEY_ESCAPE
		key.pressed = down
		Input.parse_input_event(key)
