extends RefCounted
## Draws a warning shape (a telegraph dictionary) with its true geometry: the whole area faintly,
## its edge, and a stronger fill for how far the warning has run.

const ARC_POINTS := 40


static func draw(canvas: CanvasItem, warning: Dictionary, colour: Color) -> void:
	var origin: Vector2 = warning.get("origin", Vector2.ZERO)
	var dir: Vector2 = warning.get("dir", Vector2.RIGHT)
	var progress: float = clampf(float(warning.get("progress", 0.0)), 0.0, 1.0)
	match String(warning.get("shape", "")):
		"circle":
			_circle(canvas, origin, float(warning["radius"]), progress, colour)
		"ring":
			_ring(canvas, origin, float(warning["inner"]), float(warning["outer"]), progress, colour)
		"line":
			_line(canvas, origin, dir, float(warning["length"]), float(warning["half_width"]), progress, colour)
		"cone":
			_cone(canvas, origin, dir.angle(), float(warning["radius"]), float(warning["half_angle"]), progress, colour)
		"fan":
			for blade: Vector2 in warning.get("dirs", PackedVector2Array([dir])):
				_line(canvas, origin, blade, float(warning["length"]), float(warning["half_width"]), progress, colour)
		"sweep":
			_sweep(canvas, origin, dir.angle(), warning, progress, colour)


static func _circle(canvas: CanvasItem, origin: Vector2, radius: float, progress: float, colour: Color) -> void:
	canvas.draw_circle(origin, radius, _faint(colour))
	canvas.draw_circle(origin, radius * progress, _strong(colour))
	canvas.draw_arc(origin, radius, 0.0, TAU, ARC_POINTS * 2, colour, 2.0)


## The band between the two radii, filling from the inner edge outwards.
static func _ring(canvas: CanvasItem, origin: Vector2, inner: float, outer: float, progress: float, colour: Color) -> void:
	var band: float = maxf(outer - inner, 0.0)
	canvas.draw_arc(origin, inner + band * 0.5, 0.0, TAU, ARC_POINTS * 2, _faint(colour), band)
	if progress > 0.02:
		canvas.draw_arc(origin, inner + band * progress * 0.5, 0.0, TAU, ARC_POINTS * 2, _strong(colour), band * progress)
	canvas.draw_arc(origin, outer, 0.0, TAU, ARC_POINTS * 2, colour, 2.0)
	canvas.draw_arc(origin, maxf(inner, 0.5), 0.0, TAU, ARC_POINTS * 2, colour, 2.0)


## A strip from the origin along `dir`, filling from the origin towards its far end.
static func _line(canvas: CanvasItem, origin: Vector2, dir: Vector2, length: float, half_width: float,
		progress: float, colour: Color) -> void:
	var full: PackedVector2Array = _strip(origin, dir, length, half_width)
	canvas.draw_colored_polygon(full, _faint(colour))
	if progress > 0.02:
		canvas.draw_colored_polygon(_strip(origin, dir, length * progress, half_width), _strong(colour))
	full.append(full[0])
	canvas.draw_polyline(full, colour, 2.0)


static func _cone(canvas: CanvasItem, origin: Vector2, angle: float, radius: float, half_angle: float,
		progress: float, colour: Color) -> void:
	var full: PackedVector2Array = _sector(origin, angle - half_angle, angle + half_angle, radius)
	canvas.draw_colored_polygon(full, _faint(colour))
	if progress > 0.02:
		canvas.draw_colored_polygon(_sector(origin, angle - half_angle, angle + half_angle, radius * progress), _strong(colour))
	full.append(full[0])
	canvas.draw_polyline(full, colour, 2.0)


## A beam that turns through the sweep's angle: the whole arc faintly, the part already swept
## stronger, and the beam itself where it points now.
static func _sweep(canvas: CanvasItem, origin: Vector2, angle: float, warning: Dictionary, progress: float,
		colour: Color) -> void:
	var length: float = float(warning["length"])
	var half_angle: float = float(warning["half_angle"])
	var start: float = angle - half_angle
	var full: PackedVector2Array = _sector(origin, start, angle + half_angle, length)
	canvas.draw_colored_polygon(full, _faint(colour))
	var now: float = start + half_angle * 2.0 * progress
	if progress > 0.02:
		canvas.draw_colored_polygon(_sector(origin, start, now, length), _strong(colour))
	full.append(full[0])
	canvas.draw_polyline(full, colour, 2.0)
	var beam: PackedVector2Array = _strip(origin, Vector2.from_angle(now), length, float(warning["half_width"]))
	canvas.draw_colored_polygon(beam, colour)


static func _strip(origin: Vector2, dir: Vector2, length: float, half_width: float) -> PackedVector2Array:
	var along: Vector2 = dir.normalized() * maxf(length, 0.5)
	var across: Vector2 = dir.normalized().orthogonal() * half_width
	return PackedVector2Array([origin + across, origin + along + across, origin + along - across, origin - across])


static func _sector(origin: Vector2, from_angle: float, to_angle: float, radius: float) -> PackedVector2Array:
	var points := PackedVector2Array([origin])
	var r: float = maxf(radius, 0.5)
	for i: int in ARC_POINTS + 1:
		points.append(origin + Vector2.from_angle(lerpf(from_angle, to_angle, float(i) / ARC_POINTS)) * r)
	return points


static func _faint(colour: Color) -> Color:
	return Color(colour, 0.16)


static func _strong(colour: Color) -> Color:
	return Color(colour, 0.38)
