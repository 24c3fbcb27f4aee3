extends RefCounted
## Where each zone's doors lead. The client knows the door tiles but not their exits, so the demo
## carries the world's links, keyed by the first tile of each door in reading order.

const TileLayer := preload("res://world/tile_layer.gd")

const LINKS := {
	"Town": {Vector2i(39, 7): "Greenfields"},
	"Greenfields": {Vector2i(0, 21): "Town", Vector2i(68, 9): "Wolf Den", Vector2i(72, 37): "Troll Cave"},
	"Wolf Den": {Vector2i(23, 29): "Greenfields"},
	"Troll Cave": {Vector2i(7, 34): "Greenfields", Vector2i(47, 1): "Sunken Crypt"},
	"Sunken Crypt": {Vector2i(25, 35): "Troll Cave", Vector2i(2, 14): "Frozen Caverns"},
	"Frozen Caverns": {Vector2i(25, 38): "Sunken Crypt"},
}


## The name of the zone a door leads to, "" when the demo does not know the door.
static func destination(zone_name: String, first_tile: Vector2i) -> String:
	var links: Dictionary = LINKS.get(zone_name, {})
	return String(links.get(first_tile, ""))


## Every run of touching door tiles: its first tile in reading order and its centre in world units.
static func find(tiles: TileLayer, width: int, height: int, size: float) -> Array[Dictionary]:
	var doors: Array[Dictionary] = []
	var seen: Dictionary = {}
	for y: int in height:
		for x: int in width:
			var cell := Vector2i(x, y)
			if tiles.tile_at(x, y) != TileLayer.Tile.DOOR or seen.has(cell):
				continue
			var run: Array[Vector2i] = _flood(tiles, cell, seen)
			var centre := Vector2.ZERO
			for part: Vector2i in run:
				centre += (Vector2(part) + Vector2(0.5, 0.5)) * size
			doors.append({"first": cell, "centre": centre / run.size()})
	return doors


static func _flood(tiles: TileLayer, start: Vector2i, seen: Dictionary) -> Array[Vector2i]:
	var run: Array[Vector2i] = []
	var todo: Array[Vector2i] = [start]
	seen[start] = true
	while not todo.is_empty():
		var cell: Vector2i = todo.pop_back()
		run.append(cell)
		for step: Vector2i in [Vector2i.RIGHT, Vector2i.LEFT, Vector2i.DOWN, Vector2i.UP]:
			var next: Vector2i = cell + step
			if not seen.has(next) and tiles.tile_at(next.x, next.y) == TileLayer.Tile.DOOR:
				seen[next] = true
				todo.append(next)
	return run
