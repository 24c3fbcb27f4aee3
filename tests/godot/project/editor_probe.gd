@tool
extends Node

# Opened in the editor, this scene's NetClient must stay idle: not a tool class, its frame loop
# does not run there. A connection to a local socket would send requests from the first frame,
# so an empty socket after many frames shows the loop did not run.

const FRAMES := 60

var udp := PacketPeerUDP.new()
var frames := 0


func _ready() -> void:
	if not Engine.is_editor_hint():
		return
	var client := get_node_or_null("Client") as NetClient
	print("editor probe: NetClient known: %s" % ClassDB.class_exists("NetClient"))
	print("editor probe: child is a %s" % (client.get_class() if client else "missing node"))
	udp.bind(0, "127.0.0.1")
	var key: String = client.password_key("Alice Smith", "Secret1")
	var started: bool = client.connect_to_server("127.0.0.1:%d" % udp.get_local_port(),
			"Alice Smith", key, false)
	print("editor probe: connection started: %s" % started)


func _process(_delta: float) -> void:
	if not Engine.is_editor_hint() or frames > FRAMES:
		return
	frames += 1
	OS.delay_msec(2)
	if frames == FRAMES:
		print("editor probe: packets after %d frames: %d" % [FRAMES, udp.get_available_packet_count()])
		get_node("Client").leave_server()
		get_tree().quit(0)
