extends RefCounted
## Plain-text lines for what the session prints.

## Each event type's line, said of the player and said of anyone else.
const EVENT_TEXTS := {
	"damaged": ["you take %d damage", "%s takes %d damage"],
	"defeated": ["you are defeated", "%s is defeated"],
	"dodged": ["you dodge", "%s dodges"],
	"evaded": ["you evade", "%s evades"],
	"xp": ["you gain %d XP", "%s gains %d XP"],
	"level_up": ["you reach level %d", "%s reaches level %d"],
	"healed": ["you heal %d", "%s heals %d"],
	"chest_opened": ["you open a chest", "%s opens a chest"],
	"shield_up": ["your shield goes up", "%s raises a shield"],
	"shield_broken": ["your shield breaks", "%s loses the shield"],
	"blocked": ["you block", "%s blocks"],
	"regrew": ["you grow back", "%s grows back"],
	"teleported": ["you are teleported", "%s is teleported"],
	"picked_up": ["you pick up %d %s", "%s picks up %d %s"],
	"ability": ["you use %s", "%s uses %s"],
}


## One game event; `target` names whom it happened to, "" for the player.
static func event(game_event: Dictionary, target: String) -> String:
	var type: String = String(game_event["type"])
	var amount: int = int(game_event["amount"])
	var item: String = String(game_event["item_name"])
	if type == "boss_defeated":
		return "event: %s is defeated" % item
	if type == "exploded":
		return "event: explosion of radius %d at %s" % [roundi(float(game_event["radius"])), position(game_event["pos"])]
	if not EVENT_TEXTS.has(type):
		return "event: %s (%s)" % [type, target if target != "" else "you"]
	var text: String = EVENT_TEXTS[type][0 if target == "" else 1]
	var values: Array = [] if target == "" else [target]
	if text.contains("%d"):
		values.append(amount)
	if type == "picked_up" or type == "ability":
		values.append(item)
	return "event: " + text % values


static func chat_line(line: Dictionary) -> String:
	var channel: String = String(line["channel"])
	if channel == "whisper":
		return "chat: %s whispers to %s: %s" % [line["from"], line["to"], line["text"]]
	return "chat [%s] %s: %s" % [channel, line["from"], line["text"]]


static func position(at: Vector2) -> String:
	return "(%d, %d)" % [roundi(at.x), roundi(at.y)]
