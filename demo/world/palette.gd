extends RefCounted
## Colours and the small drawing helpers that the world's layers share.

const TILE_COLOURS: Array[Color] = [
	Color(0.36, 0.53, 0.28),  # ground: grass
	Color(0.68, 0.58, 0.42),  # road
	Color(0.2, 0.4, 0.64),  # water
	Color(0.4, 0.39, 0.42),  # wall
	Color(0.22, 0.38, 0.2),  # trees, under the crowns
	Color(0.34, 0.3, 0.26),  # cave floor
	Color(0.58, 0.38, 0.2),  # door
	Color(0.5, 0.41, 0.3),  # planked floor
	Color(0.44, 0.44, 0.48),  # flagstones
	Color(0.31, 0.27, 0.25),  # cracked floor
	Color(0.34, 0.3, 0.26),  # obstacle, on cave floor
	Color(0.87, 0.9, 0.94),  # snow
	Color(0.64, 0.83, 0.92),  # ice
	Color(0.4, 0.56, 0.72),  # ice wall
]

const CLASS_COLOURS := {
	"Adventurer": Color(0.78, 0.7, 0.55),
	"Guardian": Color(0.55, 0.62, 0.8),
	"Berserker": Color(0.85, 0.36, 0.3),
	"Archer": Color(0.42, 0.72, 0.36),
	"Wizard": Color(0.5, 0.48, 0.95),
	"Cleric": Color(0.96, 0.9, 0.6),
	"Bard": Color(0.82, 0.5, 0.86),
}

const MONSTER_COLOURS: Array[Color] = [
	Color(0.45, 0.85, 0.4),  # slime
	Color(0.56, 0.56, 0.62),  # wolf
	Color(0.5, 0.34, 0.2),  # bear
	Color(0.45, 0.56, 0.34),  # cave troll
	Color(0.42, 0.62, 0.26),  # goblin
	Color(0.38, 0.3, 0.44),  # cave bat
	Color(0.9, 0.88, 0.8),  # skeleton
	Color(0.62, 0.66, 0.88),  # wraith
	Color(0.86, 0.82, 0.7),  # bone dragon
	Color(0.94, 0.96, 1.0),  # yeti
	Color(0.5, 0.8, 1.0),  # frost imp
	Color(0.62, 0.76, 0.96),  # frost giant
	Color(0.72, 0.92, 1.0),  # frost crystal
]

const OUTLINE := Color(0.05, 0.05, 0.07)
const SKIN := Color(0.96, 0.82, 0.68)
const BOY_HAIR := Color(0.36, 0.24, 0.14)
const GIRL_HAIR := Color(0.85, 0.55, 0.2)
const RIBBON := Color(0.95, 0.3, 0.45)


## The key of a monster's or a player's label in the world's label_tops (their ids may be equal).
static func label_key(is_monster: bool, id: int) -> int:
	return id * 2 + (1 if is_monster else 0)


static func tile_colour(kind: int) -> Color:
	if kind < 0 or kind >= TILE_COLOURS.size():
		return TILE_COLOURS[3]
	return TILE_COLOURS[kind]


static func class_colour(class_name_text: String) -> Color:
	return CLASS_COLOURS.get(class_name_text, CLASS_COLOURS["Adventurer"])


static func monster_colour(kind: int) -> Color:
	if kind < 0 or kind >= MONSTER_COLOURS.size():
		return Color(0.8, 0.3, 0.8)
	return MONSTER_COLOURS[kind]


## A small, steady brightness change per tile, so that large fields do not look flat.
static func jitter(x: int, y: int) -> float:
	var h: int = (x * 374761393 + y * 668265263) & 0xffff
	return (float(h % 9) - 4.0) * 0.012


## The unit vector of a facing: 0 is down, counted clockwise on screen in eighths of a turn.
static func facing_vector(facing: int) -> Vector2:
	return Vector2.from_angle(PI * 0.5 + facing * PI * 0.25)


## A person seen from above: shadow, body, head with its hair, and a nose towards the facing.
## The girl's look has long hair down the back, a braid at each side and a ribbon; the other
## look has short hair.
static func draw_person(canvas: CanvasItem, at: Vector2, colour: Color, facing: int, girl: bool = false) -> void:
	var ahead: Vector2 = facing_vector(facing)
	var side: Vector2 = ahead.orthogonal()
	var head: Vector2 = at + ahead * 3.0 + Vector2(0.0, -2.0)
	canvas.draw_circle(at + Vector2(0.0, 8.0), 8.0, Color(0.0, 0.0, 0.0, 0.3))
	canvas.draw_circle(at, 9.0, OUTLINE)
	canvas.draw_circle(at, 7.5, colour)
	var hair: Color = GIRL_HAIR if girl else BOY_HAIR
	if girl:
		canvas.draw_circle(head - ahead * 3.5, 5.0, hair)
		for side_sign: float in [1.0, -1.0]:
			canvas.draw_circle(head - ahead * 2.5 + side * side_sign * 5.0, 2.4, hair)
	# The head is hair all round, with the face towards the facing.
	canvas.draw_circle(head, 5.0, hair)
	canvas.draw_circle(head + ahead * 1.7, 3.5, SKIN)
	if girl:
		canvas.draw_circle(head - ahead * 4.0, 1.8, RIBBON)
	canvas.draw_circle(at + ahead * 7.0 + Vector2(0.0, -2.0), 1.6, OUTLINE)


## A text centred above `at`, outlined so it reads on any ground, kept inside `limits` when given.
static func draw_text(canvas: CanvasItem, text: String, at: Vector2, colour: Color, size: int,
		limits: Rect2 = Rect2()) -> void:
	var font: Font = ThemeDB.fallback_font
	var width: float = font.get_string_size(text, HORIZONTAL_ALIGNMENT_LEFT, -1, size).x
	var left := Vector2(at.x - width * 0.5, at.y)
	if limits.has_area():
		left.x = clampf(left.x, limits.position.x + 2.0, limits.end.x - width - 2.0)
		left.y = clampf(left.y, limits.position.y + size + 2.0, limits.end.y - 4.0)
	canvas.draw_string_outline(font, left, text, HORIZONTAL_ALIGNMENT_LEFT, -1, size, 4, Color(0.0, 0.0, 0.0, 0.85))
	canvas.draw_string(font, left, text, HORIZONTAL_ALIGNMENT_LEFT, -1, size, colour)


## A health bar centred above `at`: `share` of it filled.
static func draw_bar(canvas: CanvasItem, at: Vector2, width: float, share: float, fill: Color) -> void:
	var back := Rect2(at - Vector2(width * 0.5, 0.0), Vector2(width, 4.0))
	canvas.draw_rect(back.grow(1.0), OUTLINE)
	canvas.draw_rect(back, Color(0.25, 0.08, 0.08))
	canvas.draw_rect(Rect2(back.position, Vector2(width * clampf(share, 0.0, 1.0), 4.0)), fill)
