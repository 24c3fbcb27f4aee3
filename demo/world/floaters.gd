extends Node2D
## Numbers and words that rise from where a game event happened and fade: hits, heals, misses,
## experience, pickups, and a flash for explosions and area abilities.

const Palette := preload("res://world/palette.gd")

const LIFETIME_MS := 1200
const RISE := 22.0
## Numbers start at least this far above the target, and above its health bar and name.
const START_HEIGHT := 34.0
const MOST := 80
## A text stacks on those of the same target that are younger than this, a line apart.
const STACK_MSEC := 600
const LINE_HEIGHT := 16.0

var _floaters: Array[Dictionary] = []


func clear() -> void:
	_floaters.clear()


## Each text starts just above the label over whom it happened (its name and bar), and above the
## texts still rising from the same one, so that none covers another.
func add_events(events: Array[Dictionary], label_tops: Dictionary) -> void:
	var now: int = Time.get_ticks_msec()
	for event: Dictionary in events:
		var text: String = _text_of(event)
		var radius: float = float(event.get("radius", 0.0))
		if text == "" and radius <= 0.0:
			continue
		var at: Vector2 = event["pos"]
		var key: int = Palette.label_key(bool(event["is_monster"]), int(event["target_id"]))
		var start: float = minf(at.y - START_HEIGHT, float(label_tops.get(key, at.y)) - 4.0) if text != "" else at.y
		for floater: Dictionary in _floaters:
			var young: bool = now - int(floater["born"]) < STACK_MSEC
			if young and floater["text"] != "" and floater["key"] == key:
				start = minf(start, float(floater["start"]) - LINE_HEIGHT)
		_floaters.append({"text": text, "pos": at, "start": start, "key": key, "colour": _colour_of(event),
				"radius": radius, "born": now})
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
			var rise: Vector2 = Vector2(at.x, float(floater["start"]) - RISE * age)
			Palette.draw_text(self, floater["text"], rise, colour, 12)
