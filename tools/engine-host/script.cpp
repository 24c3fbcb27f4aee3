/*
 * Drives one extension object through a text script. run_script creates the object and hands each
 * trimmed line that is neither blank nor a comment to ScriptRun, which picks an action by the
 * first word and passes the rest of the line to it. Two kinds of failure stay apart: a returned
 * string means a malformed line and stops the script with 2, while a refused action or an unmet
 * until only sets refused_, which turns the final result into 1. The until and frames actions
 * share one real-time frame loop.
 */
#include "script.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>

#include "json_values.hpp"
#include "shape.hpp"

namespace engine_host_tool {
namespace {

// The carriage return is in the set so that scripts with CRLF line ends parse alike; getline has
// already removed the newline. The result is a view into the argument and must not outlive it.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The first word and the rest of a line.
std::pair<std::string_view, std::string_view> split_word(std::string_view text) {
  // Expects text without leading blanks, since a blank in front would give an empty first word.
  // Trimming the rest keeps that true when it is split again.
  const auto space = text.find_first_of(" \t");
  if (space == std::string_view::npos) return {text, {}};
  return {text.substr(0, space), trim(text.substr(space))};
}

// Holds what lasts between the lines of a script: the host, the one object and whether anything
// was refused so far. The host is kept by reference and must outlive the run.
class ScriptRun {
 public:
  ScriptRun(engine::Host& host, engine::ObjectId object) : host_(host), object_(object) {}

  // Empty when the line was understood; the problem otherwise.
  std::string perform(std::string_view line) {
    const auto [action, rest] = split_word(line);
    if (action == "call") return call(rest);
    if (action == "do") return quiet_call(rest);
    if (action == "show") return show(rest, false);
    if (action == "shape") return show(rest, true);
    if (action == "until") return until(rest, false);
    if (action == "until-changed") return until(rest, true);
    if (action == "frames") return frames(rest);
    if (action == "tree") return tree(rest);
    if (action == "editor") return editor(rest);
    if (action == "echo") {
      std::cout << rest << std::endl;
      return {};
    }
    // Text after the word makes the line an unknown action. The object's id stays in object_
    // afterwards, so later lines still pass it to the host.
    if (action == "free" && rest.empty()) {
      refused_ |= !host_.free(object_);
      return {};
    }
    return "unknown action '" + std::string(line) + "'";
  }

  bool refused() const { return refused_; }

 private:
  struct Call {
    std::string method;
    std::vector<engine::Variant> arguments;
  };

  // Turns "METHOD ARG..." into a Call without touching the host, so a line with one bad argument
  // calls nothing at all.
  static std::expected<Call, std::string> parse_call(std::string_view rest) {
    const auto [method, arguments_text] = split_word(rest);
    if (method.empty()) return std::unexpected("a method is needed");
    const auto texts = split_arguments(arguments_text);
    if (!texts) return std::unexpected(texts.error());
    Call call{std::string(method), {}};
    for (const std::string& text : *texts) {
      auto argument = parse_argument(text);
      if (!argument) return std::unexpected(argument.error());
      call.arguments.push_back(std::move(*argument));
    }
    return call;
  }

  // Nullopt means that the host refused the call, which also marks the run; a method that answers
  // nil gives an optional holding a nil Variant instead.
  std::optional<engine::Variant> perform(const Call& call) {
    auto result = host_.call(object_, call.method, call.arguments);
    if (!result) {
      refused_ = true;
      return std::nullopt;
    }
    return std::move(*result);
  }

  std::string call(std::string_view rest) {
    const auto parsed = parse_call(rest);
    if (!parsed) return parsed.error();
    // A refused call prints nothing and is no problem with the line, so the script goes on.
    if (const auto result = perform(*parsed)) std::cout << to_json(*result).dump() << std::endl;
    return {};
  }

  std::string quiet_call(std::string_view rest) {
    const auto parsed = parse_call(rest);
    if (!parsed) return parsed.error();
    perform(*parsed);
    return {};
  }

  // METHOD: the result as JSON, or its shape.
  std::string show(std::string_view rest, bool shape) {
    const auto parsed = parse_call(rest);
    if (!parsed) return parsed.error();
    if (const auto result = perform(*parsed)) {
      std::cout << parsed->method << ": " << (shape ? shape_of(*result) : to_json(*result).dump())
                << std::endl;
    }
    return {};
  }

  // until METHOD[.KEY] VALUE N DELTA: frames until the result (or its KEY) equals VALUE.
  // until-changed METHOD[.KEY] N DELTA: frames until it differs from what it was at the start.
  std::string until(std::string_view rest, bool changed) {
    const auto [target, more] = split_word(rest);
    // Splits at white space, so VALUE must be written without any: [1,2] works, while [1, 2]
    // leaves "2]" where the frame count belongs. For until-changed there is no VALUE, and
    // everything after the target is the pacing.
    auto [value_text, pacing_text] = split_word(more);
    if (changed) pacing_text = more;
    const auto pacing = parse_frames(pacing_text);
    const auto wanted =
        changed ? std::expected<engine::Variant, std::string>() : parse_argument(value_text);
    if (target.empty() || !wanted || !pacing) {
      return "until needs a method, a value (but until-changed), a frame count and a duration";
    }
    // Only the first dot separates: "state.a.b" calls state and looks up the key "a.b".
    const auto dot = target.find('.');
    const Call call{std::string(target.substr(0, dot)), {}};
    const auto key = dot == std::string_view::npos ? std::string_view() : target.substr(dot + 1);
    // Calls the method anew each time. Nullopt stands for a refused call, an answer that is no
    // dictionary although a key was given, or a missing key.
    const auto read = [&]() -> std::optional<engine::Variant> {
      const auto result = perform(call);
      if (!result || key.empty()) return result;
      const auto dictionary = result->as<engine::Dictionary>();
      const auto* value = dictionary ? dictionary->find(engine::String(key)) : nullptr;
      return value ? std::optional(*value) : std::nullopt;
    };
    // Read in both modes, so an until that never comes true over 3 frames calls the method 5
    // times: here, before each frame and once after the last.
    const auto before = read();
    const auto done = [&] {
      const auto now = read();
      // A missing value counts neither as a change nor as a match. If the first read gave nothing,
      // until-changed runs through all its frames.
      return changed ? now && before && !(*now == *before) : now && *now == *wanted;
    };
    const bool reached = run_frames(pacing->first, pacing->second, done);
    std::cout << (changed ? "until-changed " : "until ") << target << ": "
              << (reached ? "true" : "not within " + std::to_string(pacing->first) + " frames")
              << std::endl;
    refused_ |= !reached;
    return {};
  }

  // Accepts "60 0.016" but not "60 0.016s", as each number must use up its whole text. An empty
  // count would pass the pointer test, but then the duration is empty too, and that is tested. The
  // finite check is needed because from_chars also reads "inf" and "nan".
  static std::optional<std::pair<int, double>> parse_frames(std::string_view rest) {
    const auto [count_text, delta_text] = split_word(rest);
    int count = 0;
    double delta = 0.0;
    const auto count_end = count_text.data() + count_text.size();
    const auto delta_end = delta_text.data() + delta_text.size();
    if (std::from_chars(count_text.data(), count_end, count).ptr != count_end || count < 0 ||
        std::from_chars(delta_text.data(), delta_end, delta).ptr != delta_end ||
        delta_text.empty() || !std::isfinite(delta) || delta < 0) {
      return std::nullopt;
    }
    return std::pair(count, delta);
  }

  // Up to `count` frames of `delta` seconds, paced in real time, until `done`; true when done.
  template <class Done>
  bool run_frames(int count, double delta, Done done) {
    // Deadlines are counted from the start and not from the previous frame, so sleep errors do not
    // add up: at 0.5 s, frame 3 ends no earlier than 1.5 s. After a slow frame the next sleeps are
    // shorter or return at once until the pace is regained.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= count; ++i) {
      if (done()) return true;
      host_.frame(delta);
      std::this_thread::sleep_until(start + std::chrono::duration<double>(delta * i));
    }
    // Sees the effect of the last frame, and is the only check when count is 0.
    return done();
  }

  std::string frames(std::string_view rest) {
    const auto pacing = parse_frames(rest);
    if (!pacing) return "frames needs a count and a duration in seconds";
    run_frames(pacing->first, pacing->second, [] { return false; });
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
  // Takes the first instantiable class in the host's order. If creating it fails, the run ends
  // there and no later class is tried.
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
  // Nothing here adds the object to the tree; a script that needs it there has to say "tree add".
  ScriptRun run(host, *object);
  int line_number = 0;
  for (std::string raw; std::getline(script, raw);) {
    // Counts blank and comment lines too, so that the number in a message matches the file.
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
