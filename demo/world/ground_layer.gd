extends Node2D
## What lies on the ground: spikes, chests, loot, find spots, the death pile and the places where
## beaten bosses come back.

const World := preload("res://world/world.gd")
const Palette := preload("res://world/palette.gd")

const ITEM_COLOURS := {
	"gold": Color(1.0, 0.84, 0.2), "potion": Color(0.9, 0.2, 0.25), "weapon": Color(0.8, 0.82, 0.88),
	"armor": Color(0.55, 0.6, 0.7), "helm": Color(0.55, 0.6, 0.7), "boots": Color(0.6, 0.45, 0.3),
	"ring": Color(0.95, 0.75, 0.3), "necklace": Color(0.4, 0.85, 0.85), "loot": Color(0.75, 0.65, 0.5),
	"arrow": Color(0.7, 0.55, 0.35),
}

@onready var _world: World = get_parent()


func _draw() -> void:
	for spike: Dictionary in _world.spikes:
		_draw_spikes(spike["pos"], bool(spike["up"]))
	for spot: Dictionary in _world.find_spots:
		_draw_find_spot(spot)
	for chest: Dictionary in _world.chests.values():
		_draw_chest(chest["pos"], String(chest["state"]))
	for item: Dictionary in _world.ground_items.values():
		_draw_item(item)
	if bool(_world.death_pile.get("here", false)):
		_draw_death_pile(_world.death_pile["pos"])
	for countdown: Dictionary in _world.boss_countdowns:
		_draw_countdown(countdown)


func _draw_spikes(at: Vector2, up: bool) -> void:
	draw_rect(Rect2(at - Vector2(13.0, 13.0), Vector2(26.0, 26.0)), Color(0.2, 0.18, 0.18, 0.8))
	for i: int in 9:
		var base: Vector2 = at + Vector2(float(i % 3) - 1.0, floorf(i / 3.0) - 1.0) * 8.0
		if up:
			draw_colored_polygon(PackedVector2Array([base + Vector2(-3.0, 3.0), base + Vector2(0.0, -5.0), base + Vector2(3.0, 3.0)]), Color(0.85, 0.85, 0.9))
		else:
			draw_circle(base, 1.5, Color(0.05, 0.05, 0.05))
	if up:
		draw_rect(Rect2(at - Vector2(13.0, 13.0), Vector2(26.0, 26.0)), Color(0.9, 0.2, 0.15), false, 1.5)


## A closed chest for the player, an open one once emptied; one that is not the player's is
## drawn closed but dim.
func _draw_chest(at: Vector2, state: String) -> void:
	var wood := Color(0.6, 0.38, 0.18) if state != "not_for_you" else Color(0.4, 0.34, 0.3)
	var body := Rect2(at + Vector2(-12.0, -6.0), Vector2(24.0, 14.0))
	draw_rect(body.grow(1.5), Palette.OUTLINE)
	draw_rect(body, wood)
	if state == "opened":
		draw_rect(Rect2(at + Vector2(-12.0, -16.0), Vector2(24.0, 7.0)), wood.darkened(0.3))
		draw_rect(Rect2(at + Vector2(-10.0, -5.0), Vector2(20.0, 5.0)), Color(0.12, 0.08, 0.05))
	else:
		draw_rect(Rect2(at + Vector2(-12.0, -10.0), Vector2(24.0, 6.0)), wood.lightened(0.15))
		draw_rect(Rect2(at + Vector2(-2.0, -6.0), Vector2(4.0, 6.0)), Color(0.95, 0.8, 0.3))
	if state == "for_you":
		Palette.draw_text(self, "Chest", at + Vector2(0.0, -14.0), Color(1.0, 0.88, 0.5), 10)


func _draw_item(item: Dictionary) -> void:
	var at: Vector2 = item["pos"]
	var colour: Color = ITEM_COLOURS.get(String(item["type"]), Color.WHITE)
	draw_circle(at + Vector2(0.0, 3.0), 5.0, Color(0.0, 0.0, 0.0, 0.35))
	draw_colored_polygon(PackedVector2Array([at + Vector2(0.0, -6.0), at + Vector2(5.0, 0.0), at + Vector2(0.0, 6.0), at + Vector2(-5.0, 0.0)]), colour)
	var count: int = int(item["count"])
	var text: String = String(item["name"]) if count < 2 else "%d %s" % [count, item["name"]]
	Palette.draw_text(self, text, at + Vector2(0.0, -9.0), colour.lightened(0.3), 9)


func _draw_find_spot(spot: Dictionary) -> void:
	var at: Vector2 = spot["pos"]
	var pulse: float = 0.5 + 0.5 * sin(Time.get_ticks_msec() / 250.0)
	draw_circle(at, 6.0 + pulse * 3.0, Color(1.0, 0.95, 0.5, 0.35))
	draw_circle(at, 3.0, Color(1.0, 0.95, 0.6))
	Palette.draw_text(self, String(spot["name"]), at + Vector2(0.0, -12.0), Color(1.0, 0.95, 0.6), 10)


func _draw_death_pile(at: Vector2) -> void:
	draw_circle(at, 9.0, Color(0.3, 0.26, 0.22))
	draw_line(at + Vector2(-5.0, -5.0), at + Vector2(5.0, 5.0), Color(0.9, 0.9, 0.85), 2.0)
	draw_line(at + Vector2(5.0, -5.0), at + Vector2(-5.0, 5.0), Color(0.9, 0.9, 0.85), 2.0)
	Palette.draw_text(self, "Your things", at + Vector2(0.0, -13.0), Color(0.95, 0.9, 0.8), 10)


func _draw_countdown(countdown: Dictionary) -> void:
	var at: Vector2 = countdown["pos"]
	draw_arc(at, 18.0, 0.0, TAU, 32, Color(0.8, 0.3, 0.9, 0.8), 2.0)
	var text: String = "%s returns in %d s" % [countdown["name"], ceili(float(countdown["seconds_left"]))]
	Palette.draw_text(self, text, at + Vector2(0.0, -22.0), Color(0.95, 0.75, 1.0), 11)
