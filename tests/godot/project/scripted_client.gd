extends NetClient

# A NetClient with a script of a game's own, as games use the node: its _process and _exit_tree
# call nothing of the library, which goes on running its frame loop and leaving the server all
# the same.

var frames := 0
var exits := 0


func _process(_delta: float) -> void:
	frames += 1


func _exit_tree() -> void:
	exits += 1
