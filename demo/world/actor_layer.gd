extends Node2D
## Everyone in the zone: NPCs with their quest markers, monsters, other players, the local player
## and the shots in flight. Bodies first, then names and bars on top of all of them.

const World := preload("res://world/world.gd")
const Palette := preload("res://world/palette.gd")

const SHOT_COLOURS := {
	"arrow": Color(0.85, 0.7, 0.45), "magic": Color(0.6, 0.5, 1.0), "holy": Color(1.0, 0.95, 0.55),
	"fire": Color(1.0, 0.5, 0.15), "note": Color(0.95, 0.55, 0.95), "dart": Color(0.5, 0.85, 0.4),
	"spear": Color(0.75, 0.7, 0.6), "spirit": Color(0.7, 0.85, 1.0), "ice_shard": Color(0.7, 0.95, 1.0),
}
## Which monster kinds have ears, wings, horns or a snout, by kind number (slime 0 ... crystal 12).
const EARED: Array[int] = [1, 2, 3, 4, 9]
const WINGED: Array[int] = [5, 8]
const HORNED: Array[int] = [8, 10, 11]
const SNOUTED: Array[int] = [1, 2]
const SWING_REACH := 26.0
const SWING_HALF_ARC := 1.1
## The height of each label block over a thing: an NPC's name and quest marker, a monster's bar
## and name, a player's bar and name and level.
const NPC_TAG_HEIGHT := 38.0
const MONSTER_TAG_HEIGHT := 19.0
const PLAYER_TAG_HEIGHT := 19.0
## Labels are lifted by the columns of the screen they cover, this wide.
const COLUMN_WIDTH := 8.0
enum Tag { NPC, MONSTER, PLAYER, ME }
## How many label widths are kept.
const MOST_WIDTHS := 512
## Keeps the sort keys of labels above the map's top edge positive.
const SORT_OFFSET := 1 << 20

@onready var _world: World = get_parent()
var _widths: Dictionary = {}


func _draw() -> void:
	for npc: Dictionary in _world.npcs:
		Palette.draw_person(self, npc["pos"], Color(0.85, 0.75, 0.35), 0)
	for monster: Dictionary in _world.monsters.values():
		_draw_monster(monster)
	for other: Dictionary in _world.other_players.values():
		_draw_player(other, false)
	if not _world.local_player.is_empty():
		_draw_player(_world.local_player, true)
	for shot: Dictionary in _world.shots.values():
		_draw_shot(shot)
	_draw_labels()


func _draw_monster(monster: Dictionary) -> void:
	var at: Vector2 = monster["pos"]
	var size: float = float(monster["size"])
	var colour: Color = Palette.monster_colour(int(monster["kind"]))
	if bool(monster["furious"]):
		draw_circle(at, size + 4.0, Color(1.0, 0.2, 0.1, 0.35))
	draw_circle(at + Vector2(0.0, size * 0.6), size * 0.9, Color(0.0, 0.0, 0.0, 0.3))
	var kind: int = int(monster["kind"])
	var ahead: Vector2 = Palette.facing_vector(int(monster["facing"]))
	_draw_monster_parts(at, size, kind, ahead, colour)
	draw_circle(at, size + 1.5, Palette.OUTLINE)
	draw_circle(at, size, colour.lerp(Color(0.4, 0.6, 1.0), 0.4) if bool(monster["slowed"]) else colour)
	draw_circle(at - ahead * size * 0.3 + Vector2(-size * 0.3, -size * 0.35), size * 0.25, Color(1.0, 1.0, 1.0, 0.25))
	if SNOUTED.has(kind):
		draw_circle(at + ahead * size * 0.75, size * 0.38, colour.lightened(0.25))
	var side: Vector2 = ahead.orthogonal() * size * 0.35
	for eye: Vector2 in [side, -side]:
		draw_circle(at + ahead * size * 0.5 + eye, maxf(size * 0.14, 1.5), Color(0.9, 0.1, 0.1) if bool(monster["attacking"]) else Palette.OUTLINE)
	if bool(monster["shielded"]):
		draw_arc(at, size + 4.0, 0.0, TAU, 32, Color(0.6, 0.8, 1.0), 2.0)


## Ears, wings and horns stick out from under the body, so they are drawn first.
func _draw_monster_parts(at: Vector2, size: float, kind: int, ahead: Vector2, colour: Color) -> void:
	var side: Vector2 = ahead.orthogonal()
	for side_sign: float in [1.0, -1.0]:
		if EARED.has(kind):
			draw_circle(at + (side * side_sign * 0.7 + ahead * 0.5) * size, size * 0.4, colour.darkened(0.3))
		if WINGED.has(kind):
			var root: Vector2 = at + side * side_sign * size * 0.6
			draw_colored_polygon(PackedVector2Array([root - ahead * size * 0.5, root + side * side_sign * size * 1.2,
					root + ahead * size * 0.5]), colour.darkened(0.35))
		if HORNED.has(kind):
			var base: Vector2 = at + (ahead * 0.55 + side * side_sign * 0.45) * size
			draw_colored_polygon(PackedVector2Array([base - side * size * 0.18, base + (ahead + side * side_sign * 0.6) * size * 0.6,
					base + side * size * 0.18]), Color(0.95, 0.92, 0.85))


func _draw_player(player: Dictionary, is_local: bool) -> void:
	var at: Vector2 = player["pos"]
	if not bool(player["alive"]):
		draw_circle(at, 8.0, Color(0.3, 0.3, 0.3, 0.7))
		return
	if bool(player["dashing"]):
		var behind: Vector2 = -Palette.facing_vector(int(player["facing"]))
		for i: int in range(1, 4):
			draw_circle(at + behind * 7.0 * i, 8.0 - i, Color(1.0, 1.0, 1.0, 0.28 - 0.07 * i))
	if is_local:
		draw_arc(at, 12.0, 0.0, TAU, 32, Color(1.0, 0.85, 0.3), 2.0)
	Palette.draw_person(self, at, Palette.class_colour(String(player["class"])), int(player["facing"]), bool(player["girl"]))
	_draw_swing(at, player)
	_draw_states(at, player)


## The attack as an arc in the aim direction that sweeps across as the swing runs.
func _draw_swing(at: Vector2, player: Dictionary) -> void:
	var swing: float = float(player["swing"])
	if swing < 0.0:
		return
	var aim: float = float(player["aim"])
	if bool(player["swings"]):
		var from: float = aim - SWING_HALF_ARC
		var to: float = from + SWING_HALF_ARC * 2.0 * clampf(swing, 0.05, 1.0)
		draw_arc(at, SWING_REACH, from, to, 16, Color(1.0, 1.0, 0.9, 0.85), 4.0)
	else:
		draw_circle(at + Vector2.from_angle(aim) * 14.0, 4.0 * (1.0 - swing) + 1.0, Color(1.0, 0.95, 0.7, 0.8))


func _draw_states(at: Vector2, player: Dictionary) -> void:
	if bool(player["shielded"]):
		draw_circle(at, 14.0, Color(0.5, 0.75, 1.0, 0.22))
		draw_arc(at, 14.0, 0.0, TAU, 32, Color(0.6, 0.85, 1.0), 1.5)
	if bool(player["courage"]):
		draw_arc(at, 16.0, 0.0, TAU, 32, Color(1.0, 0.6, 0.2, 0.8), 1.5)
	if bool(player["slowed"]):
		draw_arc(at, 10.0, 0.0, TAU, 24, Color(0.4, 0.6, 1.0), 2.0)
	if bool(player["asleep"]):
		Palette.draw_text(self, "z z", at + Vector2(10.0, -10.0), Color(0.85, 0.9, 1.0), 10)
	var recall: float = float(player["recall"])
	if recall >= 0.0:
		draw_arc(at, 18.0, -PI * 0.5, -PI * 0.5 + TAU * recall, 32, Color(0.75, 0.9, 1.0), 3.0)


func _draw_shot(shot: Dictionary) -> void:
	var at: Vector2 = shot["pos"]
	var dir: Vector2 = Vector2(shot["dir"]).normalized()
	var colour: Color = SHOT_COLOURS.get(String(shot["kind"]), Color.WHITE)
	draw_line(at - dir * 9.0, at, Color(colour, 0.5), 3.0)
	draw_circle(at, 3.0, colour)


## The labels of one frame, in flat arrays (one entry per label), which cost far less than a
## dictionary each when a crowd fills the screen.
class Labels:
	var things: Array[Dictionary] = []
	var kinds := PackedByteArray()
	var ids := PackedInt64Array()
	## x, y, width and height of each label's block.
	var boxes := PackedFloat32Array()

	## A block of `width` by `height` whose bottom edge is `gap` above the thing's position.
	func add(thing: Dictionary, kind: int, id: int, width: float, height: float, gap: float) -> void:
		var at: Vector2 = thing["pos"]
		things.append(thing)
		kinds.append(kind)
		ids.append(id)
		boxes.append_array([at.x - width * 0.5, at.y - gap - height, width, height])


## Names and bars over everyone, each lifted clear of the ones below it where people stand close.
func _draw_labels() -> void:
	var labels := Labels.new()
	var view: Rect2 = _world.visible_rect().grow(64.0)
	for npc: Dictionary in _world.npcs:
		if view.has_point(npc["pos"]):
			labels.add(npc, Tag.NPC, -1, _text_width(String(npc["name"]), 11), NPC_TAG_HEIGHT, 10.0)
	for id: int in _world.monsters:
		var monster: Dictionary = _world.monsters[id]
		if view.has_point(monster["pos"]):
			var size: float = float(monster["size"])
			var width: float = maxf(clampf(size * 2.2, 20.0, 60.0), _text_width(String(monster["name"]), 11 if bool(monster["boss"]) else 9))
			labels.add(monster, Tag.MONSTER, id, width, MONSTER_TAG_HEIGHT, size + 3.0)
	for id: int in _world.other_players:
		var other: Dictionary = _world.other_players[id]
		if view.has_point(other["pos"]):
			labels.add(other, Tag.PLAYER, id, maxf(28.0, _text_width(_player_title(other), 10)), PLAYER_TAG_HEIGHT, 14.0)
	if not _world.local_player.is_empty():
		labels.add(_world.local_player, Tag.ME, _world.client.get_my_id(), 30.0, 7.0, 14.0)
	var placed: PackedFloat32Array = _lift_overlapping(labels.boxes, view)
	_world.label_tops.clear()
	for i: int in labels.things.size():
		var thing: Dictionary = labels.things[i]
		var top: float = placed[i * 4 + 1]
		var lift: float = labels.boxes[i * 4 + 1] - top
		var kind: int = labels.kinds[i]
		if kind != Tag.NPC:
			_world.label_tops[Palette.label_key(kind == Tag.MONSTER, labels.ids[i])] = top
		match kind:
			Tag.NPC:
				_draw_npc_label(thing, lift)
			Tag.MONSTER:
				_draw_monster_label(thing, lift)
			Tag.PLAYER:
				_draw_player_label(thing, Color(0.85, 0.92, 1.0), lift)
			_:
				# The local player's name and level are in the status bar; a bar is enough here.
				var share: float = float(thing["hp"]) / maxf(float(thing["max_hp"]), 1.0)
				Palette.draw_bar(self, Vector2(thing["pos"]) + Vector2(0.0, -19.0 - lift), 28.0, share, Color(0.3, 0.85, 0.3))


## From the bottom of the screen up, each label that would reach into the ones already placed
## above the same columns moves up above them; the lowest keep their places. Returns the boxes as
## placed. Each narrow column of the screen keeps the top of what has been placed in it (a label
## may be lifted a little higher than a gap would need, never onto another); the order comes
## from one sort of packed keys (the bottom edge, then the index). Both cost little with a crowd.
func _lift_overlapping(boxes: PackedFloat32Array, view: Rect2) -> PackedFloat32Array:
	var count: int = floori(boxes.size() / 4.0)
	var order := PackedInt64Array()
	order.resize(count)
	for i: int in count:
		order[i] = ((int((boxes[i * 4 + 1] + boxes[i * 4 + 3]) * 4.0) + SORT_OFFSET) << 16) | i
	order.sort()
	var columns: int = ceili(view.size.x / COLUMN_WIDTH) + 1
	var tops := PackedFloat32Array()
	tops.resize(columns)
	tops.fill(INF)
	var placed: PackedFloat32Array = boxes.duplicate()
	for k: int in range(count - 1, -1, -1):
		var i: int = order[k] & 0xffff
		var x: float = placed[i * 4] - view.position.x
		var first: int = clampi(floori(x / COLUMN_WIDTH), 0, columns - 1)
		var last: int = clampi(floori((x + placed[i * 4 + 2]) / COLUMN_WIDTH), 0, columns - 1)
		var top: float = INF
		for column: int in range(first, last + 1):
			top = minf(top, tops[column])
		var height: float = placed[i * 4 + 3]
		var y: float = placed[i * 4 + 1]
		if y + height > top:
			y = top - height - 1.0
		placed[i * 4 + 1] = y
		for column: int in range(first, last + 1):
			tops[column] = minf(tops[column], y)
	return placed


## Label widths by text and size: names come back every frame.
func _text_width(text: String, size: int) -> float:
	var of_size: Dictionary = _widths.get(size, {})
	var width: Variant = of_size.get(text)
	if width == null:
		if of_size.size() > MOST_WIDTHS:
			of_size.clear()
		width = ThemeDB.fallback_font.get_string_size(text, HORIZONTAL_ALIGNMENT_LEFT, -1, size).x
		of_size[text] = width
		_widths[size] = of_size
	return width


func _player_title(player: Dictionary) -> String:
	return "%s  Lv %d" % [player.get("name", ""), int(player["level"])]


func _draw_npc_label(npc: Dictionary, lift: float) -> void:
	var at: Vector2 = Vector2(npc["pos"]) - Vector2(0.0, lift)
	Palette.draw_text(self, String(npc["name"]), at + Vector2(0.0, -14.0), Color(1.0, 0.9, 0.6), 11)
	var marker: String = String(npc["marker"])
	if marker != "":
		var colour := Color(1.0, 0.85, 0.1) if marker == "!" else Color(0.5, 1.0, 0.5)
		Palette.draw_text(self, marker, at + Vector2(0.0, -28.0), colour, 20)


func _draw_monster_label(monster: Dictionary, lift: float) -> void:
	var at: Vector2 = Vector2(monster["pos"]) - Vector2(0.0, lift)
	var size: float = float(monster["size"])
	var share: float = float(monster["hp"]) / maxf(float(monster["max_hp"]), 1.0)
	var width: float = clampf(size * 2.2, 20.0, 60.0)
	Palette.draw_bar(self, at + Vector2(0.0, -size - 8.0), width, share, Color(0.9, 0.2, 0.2))
	var boss: bool = bool(monster["boss"])
	var name_colour := Color(1.0, 0.8, 0.75) if boss else Color(0.92, 0.88, 0.86)
	Palette.draw_text(self, String(monster["name"]), at + Vector2(0.0, -size - 11.0), name_colour, 11 if boss else 9)
	if bool(monster["asleep"]):
		Palette.draw_text(self, "z z", Vector2(monster["pos"]) + Vector2(size, -size), Color(0.85, 0.9, 1.0), 9)
	elif bool(monster["dazed"]):
		Palette.draw_text(self, "* *", at + Vector2(0.0, -size - 24.0), Color(1.0, 1.0, 0.6), 9)


func _draw_player_label(player: Dictionary, colour: Color, lift: float) -> void:
	var at: Vector2 = Vector2(player["pos"]) - Vector2(0.0, lift)
	var share: float = float(player["hp"]) / maxf(float(player["max_hp"]), 1.0)
	Palette.draw_bar(self, at + Vector2(0.0, -19.0), 28.0, share, Color(0.3, 0.85, 0.3))
	Palette.draw_text(self, _player_title(player), at + Vector2(0.0, -22.0), colour, 10)
