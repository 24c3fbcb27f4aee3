extends Node2D
## The zone's ground: one colour per tile kind with a little texture, door labels, portals and
## shopkeepers. The engine keeps what `_draw` drew, so this is drawn once per zone.

const Palette := preload("res://world/palette.gd")
const Doors := preload("res://world/doors.gd")

enum Tile { GROUND, ROAD, WATER, WALL, TREES, CAVE_FLOOR, DOOR, FLOOR_P, FLOOR_L, FLOOR_X,
		OBSTACLE, SNOW, ICE, ICE_WALL }

var _tiles: PackedInt32Array = PackedInt32Array()
var _width: int = 0
var _height: int = 0
var _size: float = 32.0
var _zone_name: String = ""
var _portals: Array[Dictionary] = []
var _shopkeepers: PackedVector2Array = PackedVector2Array()
var _doors: Array[Dictionary] = []


## Copies the current zone's tiles out of the client and draws them again.
func rebuild(client: NetClient) -> void:
	_width = client.get_map_width()
	_height = client.get_map_height()
	_size = client.get_tile_size()
	_zone_name = String(client.get_zone_info().get("name", ""))
	_portals = client.get_portals()
	_shopkeepers = client.get_shopkeepers()
	_tiles.resize(_width * _height)
	for y: int in _height:
		for x: int in _width:
			_tiles[y * _width + x] = client.get_tile(x, y)
	_doors = Doors.find(self, _width, _height, _size)
	queue_redraw()


## The centre of every door of the zone, one per run of door tiles.
func door_centres() -> PackedVector2Array:
	var centres := PackedVector2Array()
	for door: Dictionary in _doors:
		centres.append(door["centre"])
	return centres


func tile_at(x: int, y: int) -> int:
	if x < 0 or y < 0 or x >= _width or y >= _height:
		return Tile.WALL
	return _tiles[y * _width + x]


func _draw() -> void:
	for y: int in _height:
		for x: int in _width:
			_draw_tile(x, y, tile_at(x, y))
	_draw_doors()
	for portal: Dictionary in _portals:
		_draw_portal(portal)
	for pos: Vector2 in _shopkeepers:
		_draw_shopkeeper(pos)


func _draw_tile(x: int, y: int, kind: int) -> void:
	var rect := Rect2(x * _size, y * _size, _size, _size)
	var shade: float = Palette.jitter(x, y)
	draw_rect(rect, Palette.tile_colour(kind).lightened(shade))
	match kind:
		Tile.WATER:
			_draw_waves(rect, x, y)
		Tile.WALL, Tile.ICE_WALL:
			_draw_wall(rect, kind, tile_at(x, y + 1))
		Tile.TREES:
			_draw_tree(rect, x, y)
		Tile.DOOR:
			_draw_door_tile(rect)
		Tile.OBSTACLE:
			_draw_boulder(rect, x, y)
		Tile.FLOOR_X:
			_draw_cracks(rect)
		Tile.FLOOR_P, Tile.FLOOR_L:
			draw_rect(rect.grow(-1.0), Palette.tile_colour(kind).darkened(0.15), false, 1.0)
		Tile.GROUND, Tile.SNOW:
			_draw_speckles(rect, x, y, kind)


func _draw_waves(rect: Rect2, x: int, y: int) -> void:
	var light := Color(0.55, 0.75, 0.95, 0.5)
	var offset: float = float((x * 7 + y * 3) % 10)
	for row: float in [0.3, 0.72]:
		var left := rect.position + Vector2(4.0 + offset, rect.size.y * row)
		draw_line(left, left + Vector2(9.0, 0.0), light, 1.5)


## Walls look raised: a lit top edge, and a darker face where open ground lies below.
func _draw_wall(rect: Rect2, kind: int, below: int) -> void:
	var colour: Color = Palette.tile_colour(kind)
	draw_rect(Rect2(rect.position, Vector2(rect.size.x, 3.0)), colour.lightened(0.25))
	if below != Tile.WALL and below != Tile.ICE_WALL:
		var face := Rect2(rect.position + Vector2(0.0, rect.size.y * 0.55), Vector2(rect.size.x, rect.size.y * 0.45))
		draw_rect(face, colour.darkened(0.35))
		draw_line(face.position, face.position + Vector2(face.size.x, 0.0), colour.darkened(0.5), 1.0)
	elif kind == Tile.WALL:
		_draw_bricks(rect, colour.darkened(0.2))


## Two courses of stones, the joints of one course halfway along those of the other.
func _draw_bricks(rect: Rect2, joint: Color) -> void:
	var mid: float = rect.position.y + rect.size.y * 0.5
	draw_line(Vector2(rect.position.x, mid), Vector2(rect.end.x, mid), joint, 1.0)
	var quarter: float = rect.size.x * 0.25
	draw_line(Vector2(rect.position.x + quarter * 2.0, rect.position.y + 3.0), Vector2(rect.position.x + quarter * 2.0, mid), joint, 1.0)
	for x: float in [rect.position.x + quarter, rect.position.x + quarter * 3.0]:
		draw_line(Vector2(x, mid), Vector2(x, rect.end.y), joint, 1.0)


func _draw_tree(rect: Rect2, x: int, y: int) -> void:
	var centre: Vector2 = rect.get_center() + Vector2(float((x * 5 + y) % 5) - 2.0, float((y * 3 + x) % 5) - 2.0)
	draw_circle(centre + Vector2(2.0, 3.0), 14.0, Color(0.05, 0.12, 0.05, 0.45))
	draw_circle(centre, 14.0, Color(0.13, 0.33, 0.15))
	draw_circle(centre + Vector2(-4.0, -4.0), 7.0, Color(0.22, 0.45, 0.22))


func _draw_door_tile(rect: Rect2) -> void:
	var frame := Color(0.35, 0.22, 0.1)
	draw_rect(rect, frame, false, 2.0)
	for i: int in range(1, 4):
		var px: float = rect.position.x + rect.size.x * i / 4.0
		draw_line(Vector2(px, rect.position.y + 2.0), Vector2(px, rect.end.y - 2.0), frame, 1.0)


func _draw_boulder(rect: Rect2, x: int, y: int) -> void:
	var centre: Vector2 = rect.get_center()
	var r: float = 11.0 + float((x + y * 3) % 3)
	draw_circle(centre + Vector2(2.0, 3.0), r, Color(0.0, 0.0, 0.0, 0.35))
	draw_circle(centre, r, Color(0.52, 0.5, 0.47))
	draw_circle(centre + Vector2(-3.0, -4.0), r * 0.45, Color(0.66, 0.64, 0.6))


func _draw_cracks(rect: Rect2) -> void:
	var dark := Color(0.18, 0.15, 0.13)
	var a: Vector2 = rect.position + Vector2(6.0, 8.0)
	draw_polyline(PackedVector2Array([a, a + Vector2(8.0, 6.0), a + Vector2(12.0, 16.0), a + Vector2(20.0, 18.0)]), dark, 1.0)


func _draw_speckles(rect: Rect2, x: int, y: int, kind: int) -> void:
	var colour: Color = Palette.tile_colour(kind).darkened(0.18)
	var salt: int = x * 73 + y * 151
	for i: int in 3:
		var p := Vector2(float((salt * (i + 3)) % 29) + 1.5, float((salt * (i + 7)) % 29) + 1.5)
		draw_rect(Rect2(rect.position + p, Vector2(2.0, 2.0)), colour)


## Each run of door tiles gets the name of the zone it leads to, inside the map beside it.
func _draw_doors() -> void:
	for door: Dictionary in _doors:
		var label: String = Doors.destination(_zone_name, door["first"])
		var at: Vector2 = door["centre"]
		_draw_label("To " + label if label != "" else "Door", at, Color(1.0, 0.92, 0.65))


func _draw_portal(portal: Dictionary) -> void:
	var at: Vector2 = portal["pos"]
	draw_circle(at, _size * 0.4, Color(0.55, 0.35, 0.95, 0.6))
	draw_arc(at, _size * 0.45, 0.0, TAU, 32, Color(0.85, 0.7, 1.0), 2.0)
	_draw_label(String(portal["to"]), at + Vector2(0.0, -_size * 0.6), Color(0.9, 0.8, 1.0))


func _draw_shopkeeper(at: Vector2) -> void:
	var awning := Rect2(at + Vector2(-20.0, -26.0), Vector2(40.0, 10.0))
	draw_rect(Rect2(at + Vector2(-18.0, -16.0), Vector2(36.0, 14.0)), Color(0.45, 0.3, 0.16))
	for i: int in 4:
		var stripe := Color(0.85, 0.2, 0.2) if i % 2 == 0 else Color(0.95, 0.92, 0.85)
		draw_rect(Rect2(awning.position + Vector2(i * 10.0, 0.0), Vector2(10.0, 10.0)), stripe)
	Palette.draw_person(self, at + Vector2(0.0, 4.0), Color(0.85, 0.65, 0.3), 0)
	_draw_label("Shop", at + Vector2(0.0, -32.0), Color(1.0, 0.85, 0.45))


func _draw_label(text: String, at: Vector2, colour: Color) -> void:
	var limits := Rect2(Vector2.ZERO, Vector2(_width, _height) * _size)
	Palette.draw_text(self, text, at, colour, 12, limits)
