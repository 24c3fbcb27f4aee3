extends RefCounted
## The checks the server makes before it lets the player use, wear, take off or sell an item, with
## its refusal texts, so that the panels offer only what would go through and say why otherwise.
## They read the NetClient's views: the character sheet, the item dictionaries, the classes and
## the local player.

## An Adventurer fights with the sword, a Guardian's weapon, and may wear armor of any weight.
const ADVENTURER := "Adventurer"
const ADVENTURER_WEAPONS_OF := "Guardian"


## Whether the local player is on their feet (the server refuses items to the fallen).
static func is_up(me: Dictionary) -> bool:
	return bool(me.get("alive", true))


## Why wearing a piece of gear would be refused; "" when it would be worn.
static func why_not_worn(item: Dictionary, sheet: Dictionary, classes: Array[Dictionary], me: Dictionary) -> String:
	var item_name: String = item.get("name", "")
	if not is_up(me):
		return "You can't do that while you're down."
	if not ["weapon", "armor", "helm", "boots", "ring", "necklace"].has(item.get("type", "")):
		return "You can't wear %s." % item_name
	var min_level: int = item.get("min_level", 1)
	if int(sheet.get("level", 1)) < min_level:
		return "You need to be level %d to use %s." % [min_level, item_name]
	var my_class: String = sheet.get("class", ADVENTURER)
	var wearers: PackedStringArray = String(item.get("wearers", "")).split(" and ", false)
	if item.get("type", "") == "weapon":
		var weapons_of: String = ADVENTURER_WEAPONS_OF if my_class == ADVENTURER else my_class
		if not wearers.has(weapons_of):
			return "%s characters can't use %s." % [my_class, item_name]
	var weight: String = item.get("weight", "")
	if my_class != ADVENTURER and weight != "" and not wearers.has(my_class):
		return "%ss wear %s armor, not %s." % [my_class, _class_armor(classes, sheet), weight]
	return ""


## Why drinking would be refused; "" when it would be drunk.
static func why_not_drunk(me: Dictionary) -> String:
	if not is_up(me):
		return "You can't do that while you're down."
	if float(me.get("potion_wait", 0.0)) > 0.0:
		return "You can't drink another potion yet."
	if int(me.get("hp", 0)) >= int(me.get("max_hp", 0)):
		return "You're already at full health."
	return ""


## Why taking worn gear off would be refused: it goes to the first empty bag slot.
static func why_not_taken_off(sheet: Dictionary, me: Dictionary) -> String:
	if not is_up(me):
		return "You can't do that while you're down."
	for slot: Dictionary in sheet.get("bag", []):
		if slot.is_empty():
			return ""
	return "Your bag is full."


## Why the shopkeeper would not buy a bag item.
static func why_not_sold(item: Dictionary, near_shop: bool) -> String:
	if int(item.get("value", 0)) <= 0:
		return "The shop doesn't buy %s." % item.get("name", "")
	if not near_shop:
		return "Stand by a shopkeeper to sell."
	return ""


## True when something the checks above read of the local player has changed.
static func usage_changed(before: Dictionary, now: Dictionary) -> bool:
	for key: String in ["alive", "hp", "max_hp"]:
		if before.get(key) != now.get(key):
			return true
	return (float(before.get("potion_wait", 0.0)) > 0.0) != (float(now.get("potion_wait", 0.0)) > 0.0)


static func _class_armor(classes: Array[Dictionary], sheet: Dictionary) -> String:
	for entry: Dictionary in classes:
		if entry.get("key", "") == sheet.get("class_key", ""):
			return entry.get("armor", "")
	return ""
