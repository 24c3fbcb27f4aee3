extends RefCounted
## Texts the panels show for an item dictionary (kind, name, count, description, type,
## min_level, bonus, value, weight, wearers, extra).

const TYPE_COLORS := {
	"gold": Color(1.0, 0.86, 0.35),
	"potion": Color(1.0, 0.55, 0.55),
	"weapon": Color(0.95, 0.75, 0.55),
	"armor": Color(0.65, 0.8, 1.0),
	"helm": Color(0.65, 0.8, 1.0),
	"boots": Color(0.65, 0.8, 1.0),
	"ring": Color(0.85, 0.7, 1.0),
	"necklace": Color(0.85, 0.7, 1.0),
	"loot": Color(0.75, 0.78, 0.72),
	"arrow": Color(0.7, 0.95, 0.7),
}

const GEAR_TYPES := ["weapon", "armor", "helm", "boots", "ring", "necklace"]


static func color_of(item: Dictionary) -> Color:
	return TYPE_COLORS.get(item.get("type", ""), Color.WHITE)


static func is_gear(item: Dictionary) -> bool:
	return GEAR_TYPES.has(item.get("type", ""))


## "Wolf Pelt x12", or just the name for a single item.
static func name_and_count(item: Dictionary) -> String:
	var count: int = item.get("count", 1)
	var name: String = item.get("name", "")
	return name if count <= 1 else "%s x%d" % [name, count]


## The one number the item's category carries, in words ("damage 9", "heals 30"), or "".
static func stat_text(item: Dictionary) -> String:
	var bonus: int = item.get("bonus", 0)
	match item.get("type", ""):
		"potion":
			return "heals %d" % bonus
		"weapon":
			return "damage %d" % bonus
		"armor", "helm", "boots":
			return "defense %d" % bonus
		"ring", "arrow":
			return "+%d%% damage" % bonus
		"necklace":
			return "+%d health" % bonus
	return ""


static func tooltip(item: Dictionary) -> String:
	if item.is_empty():
		return ""
	var lines: PackedStringArray = [name_and_count(item)]
	lines.append(_kind_line(item))
	var extra: String = item.get("extra", "")
	if not extra.is_empty():
		lines.append("Bonus: " + extra)
	var wearers: String = item.get("wearers", "")
	if not wearers.is_empty():
		lines.append("For " + wearers)
	var min_level: int = item.get("min_level", 1)
	if min_level > 1:
		lines.append("Needs level %d" % min_level)
	var value: int = item.get("value", 0)
	if value > 0:
		lines.append("Worth %d gold each" % value)
	var description: String = item.get("description", "")
	if not description.is_empty():
		lines.append(description)
	return "\n".join(lines)


## Two lines for a details box: what the item is, then what it is good for.
static func summary(item: Dictionary) -> String:
	var first: String = "%s  ·  %s" % [name_and_count(item), _kind_line(item)]
	var second: PackedStringArray = []
	for line in tooltip(item).split("\n").slice(2):
		second.append(line if line.ends_with(".") else line + ".")
	return first + "\n" + " ".join(second)


static func _kind_line(item: Dictionary) -> String:
	var kind: String = str(item.get("type", "")).capitalize()
	var weight: String = item.get("weight", "")
	if not weight.is_empty():
		kind = "%s %s" % [weight.capitalize(), kind.to_lower()]
	var stat: String = stat_text(item)
	return kind if stat.is_empty() else "%s, %s" % [kind, stat]
