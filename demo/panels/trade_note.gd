extends RefCounted
## A trade asked of the server (a sale, a purchase, a craft), to be said in the feed once the
## character sheet shows that it went through: the server answers a trade with a new sheet and
## no event, and a refusal with a notice instead.

## A sheet that comes later than this after the request is taken to be about something else.
const PATIENCE_MSEC := 3000

var _text: String = ""
var _gold: int = 0
var _asked_msec: int = 0


## Remembers the line to say and the gold the character has before the trade.
func expect(text: String, gold_before: int) -> void:
	_text = text
	_gold = gold_before
	_asked_msec = Time.get_ticks_msec()


## The line to say now that the sheet shows `gold`, once; "" while nothing has changed.
func settle(gold: int) -> String:
	if _text == "" or gold == _gold:
		if Time.get_ticks_msec() - _asked_msec > PATIENCE_MSEC:
			_text = ""
		return ""
	var line: String = _text
	_text = ""
	return line


func forget() -> void:
	_text = ""
