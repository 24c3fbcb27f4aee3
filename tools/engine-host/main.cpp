// engine-host: loads an extension from its .gdextension file as the engine would and drives it
// from the command line.
#include <fstream>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "engine/host.hpp"
#include "json_values.hpp"
#include "script.hpp"

namespace {

using engine_host_tool::to_json;

int usage() {
  std::cerr << "usage: engine-host EXTENSION.gdextension [--interface 4.2|4.3|4.4|newest] MODE\n"
               "  MODE: --list-methods CLASS\n"
               "        --call CLASS METHOD [ARG...]   (each ARG a JSON value)\n"
               "        --script FILE\n"
               "  --interface: the interface functions offered, those of Godot 4.2 (the default),\n"
               "  4.3 or 4.4, or those of the newest engine built without deprecated functions\n";
  return 2;
}

// Numbers the methods from 1 in the order the host returns them. An unknown class is reported and
// gives exit status 1, while a known class without methods prints nothing and gives 0.
int list_methods(const engine::Host& host, const std::string& class_name) {
  const auto methods = host.methods(class_name);
  if (!methods) {
    std::cerr << "engine-host: no class '" << class_name << "'\n";
    return 1;
  }
  for (std::size_t i = 0; i < methods->size(); ++i) {
    std::cout << i + 1 << ' ' << engine::describe((*methods)[i]) << '\n';
  }
  return 0;
}

// Parses every argument before creating the object, so malformed JSON ends with status 2 and no
// instance made. A refused instantiation or call ends with 1.
int call(engine::Host& host, const std::string& class_name, const std::string& method,
         std::span<char*> texts) {
  std::vector<engine::Variant> arguments;
  for (const char* text : texts) {
    auto argument = engine_host_tool::parse_argument(text);
    if (!argument) {
      std::cerr << "engine-host: " << argument.error() << '\n';
      return 2;
    }
    arguments.push_back(std::move(*argument));
  }
  const auto object = host.instantiate(class_name);
  if (!object) {
    std::cerr << "engine-host: " << object.error() << '\n';
    return 1;
  }
  host.add_to_tree(*object);
  const auto result = host.call(*object, method, arguments);
  if (!result) return 1;
  std::cout << to_json(*result).dump() << '\n';
  return 0;
}

int script(engine::Host& host, const std::string& path) {
  std::ifstream file(path);
  if (!file) {
    std::cerr << "engine-host: cannot read " << path << '\n';
    return 2;
  }
  return engine_host_tool::run_script(host, file, path);
}

}  // namespace

int main(int argc, char** argv) {
  // The shortest valid command has a program name, an extension, a mode and one operand.
  if (argc < 4) return usage();
  const char* extension = argv[1];
  auto interface_set = engine::InterfaceSet::godot_4_2;
  if (std::string(argv[2]) == "--interface") {
    const std::string set = argv[3];
    if (set == "newest") {
      interface_set = engine::InterfaceSet::newest;
    } else if (set == "4.3") {
      interface_set = engine::InterfaceSet::godot_4_3;
    } else if (set == "4.4") {
      interface_set = engine::InterfaceSet::godot_4_4;
    } else if (set != "4.2") {
      return usage();
    }
    // Shifting by two puts the mode back at argv[2] and its operands from argv[3] on, so the code
    // below needs no second layout. With "X --interface 4.3 --script F", argc goes from 6 to 4.
    // The extension path was read beforehand because argv[1] no longer holds it after the shift.
    argc -= 2;
    argv += 2;
    if (argc < 4) return usage();
  }
  const std::string mode = argv[2];
  // Checked before the extension is loaded, so a mistyped mode never runs extension code. Only
  // --call takes a variable number of operands.
  const bool known = (mode == "--list-methods" && argc == 4) || (mode == "--call" && argc >= 5) ||
                     (mode == "--script" && argc == 4);
  if (!known) return usage();
  auto host = engine::Host::load(extension, true, interface_set);
  if (!host) {
    std::cerr << "engine-host: " << host.error() << '\n';
    return 2;
  }
  if (mode == "--list-methods") return list_methods(**host, argv[3]);
  // With argc at 5 the span is empty and the method is called without arguments.
  if (mode == "--call") return call(**host, argv[3], argv[4], std::span(argv + 5, argv + argc));
  return script(**host, argv[3]);
}
