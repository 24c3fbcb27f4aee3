#include "script.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "json_values.hpp"

namespace engine_host_tool {
namespace {

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The first word and the rest of a line.
std::pair<std::string_view, std::string_view> split_word(std::string_view text) {
  const auto space = text.find_first_of(" \t");
  if (space == std::string_view::npos) return {text, {}};
  return {text.substr(0, space), trim(text.substr(space))};
}

class ScriptRun {
 public:
  ScriptRun(engine::Host& host, engine::ObjectId object) : host_(host), object_(object) {}

  // Empty when the line was understood; the problem otherwise.
  std::string perform(std::string_view line) {
    const auto [action, rest] = split_word(line);
    if (action == "call") return call(rest);
    if (action == "frames") return frames(rest);
    if (action == "tree") return tree(rest);
    if (action == "editor") return editor(rest);
    if (action == "echo") {
      std::cout << rest << std::endl;
      return {};
    }
    if (action == "free" && rest.empty()) {
      refused_ |= !host_.free(object_);
      return {};
    }
    return "unknown action '" + std::string(line) + "'";
  }

  bool refused() const { return refused_; }

 private:
  std::string call(std::string_view rest) {
    const auto [method, arguments_text] = split_word(rest);
    if (method.empty()) return "call needs a method";
    const auto texts = split_arguments(arguments_text);
    if (!texts) return texts.error();
    std::vector<engine::Variant> arguments;
    for (const std::string& text : *texts) {
      auto argument = parse_argument(text);
      if (!argument) return argument.error();
      arguments.push_back(std::move(*argument));
    }
    const auto result = host_.call(object_, method, arguments);
    if (result) {
      std::cout << to_json(*result).dump() << std::endl;
    } else {
      refused_ = true;
    }
    return {};
  }

  std::string frames(std::string_view rest) {
    const auto [count_text, delta_text] = split_word(rest);
    int count = 0;
    double delta = 0.0;
    const auto count_end = count_text.data() + count_text.size();
    const auto delta_end = delta_text.data() + delta_text.size();
    if (std::from_chars(count_text.data(), count_end, count).ptr != count_end || count < 0 ||
        std::from_chars(delta_text.data(), delta_end, delta).ptr != delta_end ||
        delta_text.empty() || !std::isfinite(delta) || delta < 0) {
      return "frames needs a count and a duration in seconds";
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= count; ++i) {
      host_.frame(delta);
      std::this_thread::sleep_until(start + std::chrono::duration<double>(delta * i));
    }
    return {};
  }

  std::string tree(std::string_view rest) {
    if (rest == "add") {
      refused_ |= !host_.add_to_tree(object_);
    } else if (rest == "remove") {
      refused_ |= !host_.remove_from_tree(object_);
    } else {
      return "tree needs add or remove";
    }
    return {};
  }

  std::string editor(std::string_view rest) {
    if (rest != "on" && rest != "off") return "editor needs on or off";
    host_.set_editor_mode(rest == "on");
    return {};
  }

  engine::Host& host_;
  engine::ObjectId object_;
  bool refused_ = false;
};

}  // namespace

int run_script(engine::Host& host, std::istream& script, std::string_view script_name) {
  std::optional<engine::ObjectId> object;
  for (const std::string& name : host.class_names()) {
    const auto description = host.class_description(name);
    if (description && description->instantiable) {
      auto created = host.instantiate(name);
      if (!created) {
        std::cerr << "engine-host: " << created.error() << '\n';
        return 1;
      }
      object = *created;
      break;
    }
  }
  if (!object) {
    std::cerr << "engine-host: the extension registers no class to instantiate\n";
    return 1;
  }
  ScriptRun run(host, *object);
  int line_number = 0;
  for (std::string raw; std::getline(script, raw);) {
    ++line_number;
    const auto line = trim(raw);
    if (line.empty() || line.front() == '#') continue;
    if (const std::string problem = run.perform(line); !problem.empty()) {
      std::cerr << script_name << ":" << line_number << ": " << problem << '\n';
      return 2;
    }
  }
  return run.refused() ? 1 : 0;
}

}  // namespace engine_host_tool
