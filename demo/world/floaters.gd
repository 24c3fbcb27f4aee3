extends Node2D
## Numbers and words that rise from where a game event happened and fade: hits, heals, misses,
## experience, pickups, and a flash for explosions and area abilities.

const Palette := preload("res://world/palette.gd")

const LIFETIME_MS := 1200
const RISE := 22.0
## Numbers start above the target's health bar and name, so that they never cross them.
const START_HEIGHT := 34.0
const MOST := 80

var _floaters: Array[Dictionary] = []


func clear() -> void:
	_floaters.clear()


func add_events(events: Array[Dictionary]) -> void:
	for event: Dictionary in events:
		var text: String = _text_of(event)
		var radius: float = float(event.get("radius", 0.0))
		if text == "" and radius <= 0.0:
			continue
		# Side by side rather than on top of each other when several land at once.
		var spread := Vector2(float(_floaters.size() % 5 - 2) * 9.0, 0.0)
		_floaters.append({"text": text, "pos": Vector2(event["pos"]) + spread, "colour": _colour_of(event),
				"radius": radius, "born": Time.get_ticks_msec()})
	while _floaters.size() > MOST:
		_floaters.pop_front()


func _text_of(event: Dictionary) -> String:
	var amount: int = int(event["amount"])
	match String(event["type"]):
		"damaged":
			return str(amount)
		"healed":
			return "+%d" % amount
		"dodged", "evaded":
			return "miss"
		"blocked":
			return "blocked"
		"xp":
			return "+%d XP" % amount if bool(event["is_me"]) else ""
		"level_up":
			return "Level %d!" % amount
		"picked_up":
			return "+%d %s" % [amount, event["item_name"]]
		"defeated":
			return "defeated" if bool(event["is_me"]) else ""
		"boss_defeated":
			return "%s defeated!" % event["item_name"]
		"shield_up":
			return "shield"
		"shield_broken":
			return "shield broken"
	return ""


func _colour_of(event: Dictionary) -> Color:
	match String(event["type"]):
		"damaged":
			return Color(1.0, 0.35, 0.3) if bool(event["is_me"]) else Color(1.0, 1.0, 0.95)
		"healed", "picked_up":
			return Color(0.5, 1.0, 0.5)
		"xp", "level_up", "boss_defeated":
			return Color(1.0, 0.85, 0.3)
	return Color(0.8, 0.85, 0.95)


func _process(_delta: float) -> void:
	var now: int = Time.get_ticks_msec()
	while not _floaters.is_empty() and now - int(_floaters[0]["born"]) > LIFETIME_MS:
		_floaters.pop_front()


func _draw() -> void:
	var now: int = Time.get_ticks_msec()
	for floater: Dictionary in _floaters:
		var age: float = float(now - int(floater["born"])) / LIFETIME_MS
		var colour: Color = floater["colour"]
		colour.a = 1.0 - age * age
		var at: Vector2 = floater["pos"]
		var radius: float = floater["radius"]
		if radius > 0.0:
			draw_arc(at, radius * (0.6 + age * 0.4), 0.0, TAU, 48, Color(colour, colour.a * 0.7), 3.0)
		if floater["text"] != "":
			Palette.draw_text(self, floater["text"], at + Vector2(0.0, -START_HEIGHT - RISE * age), colour, 12)
