// wire: decodes one captured message, given in hexadecimal, and prints it as JSON.
//
//   wire decode server HEX...   a message from the server to a client
//   wire decode client HEX...   a message from a client to the server
//
// Spaces inside HEX are allowed, so a dump can be pasted as it is.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shared/wire.hpp"

namespace {

using Json = nlohmann::ordered_json;
using shared::wire::IsArray;
using shared::wire::IsOptional;
using shared::wire::IsPair;
using shared::wire::IsVariant;
using shared::wire::IsVector;
using shared::wire::Wrapped;

template <class T>
Json to_json(const T& value);

// Collects a record's fields into an object, or the one value a variant wraps.
struct FieldCollector {
  Json out;
  bool any = false;

  template <class T>
  void operator()(std::string_view name, const T& value) {
    out[std::string(name)] = to_json(value);
    any = true;
  }
  template <class T>
  void operator()(Wrapped, const T& value) {
    out = to_json(value);
    any = true;
  }
};

// Floats print in their shortest form as 32-bit values, not widened to a double's digits. JSON
// has no number for NaN or infinity, and null would hide what the peer sent: those are strings.
Json float_json(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::strtod(std::string(text, end).c_str(), nullptr);
}

template <class T>
Json enumeration_json(T value) {
  if constexpr (std::same_as<T, shared::ItemKind> || std::same_as<T, shared::Skill> ||
                std::same_as<T, shared::MonsterKind>) {
    return std::string(value.key());
  } else {
    return std::string(shared::wire::variant_name(value));
  }
}

template <class T>
Json to_json(const T& value) {
  if constexpr (std::same_as<T, bool> || std::same_as<T, std::string>) {
    return value;
  } else if constexpr (std::integral<T>) {
    return value;
  } else if constexpr (std::same_as<T, float>) {
    return float_json(value);
  } else if constexpr (IsOptional<T>::value) {
    return value ? to_json(*value) : Json(nullptr);
  } else if constexpr ((IsVector<T>::value || IsArray<T>::value)) {
    Json out = Json::array();
    for (const auto& element : value) out.push_back(to_json(element));
    return out;
  } else if constexpr (IsPair<T>::value) {
    return Json::array({to_json(value.first), to_json(value.second)});
  } else if constexpr (IsVariant<T>::value) {
    return std::visit(
        [](const auto& alternative) {
          using Alternative = std::remove_cvref_t<decltype(alternative)>;
          FieldCollector fields;
          shared::wire::fields(fields, alternative);
          if (!fields.any) return Json(std::string(Alternative::name));
          return Json{{std::string(Alternative::name), std::move(fields.out)}};
        },
        value);
  } else if constexpr (requires {
                         T::count;
                         typename T::Value;
                       }) {
    return enumeration_json(value);
  } else {
    FieldCollector fields;
    shared::wire::fields(fields, value);
    return fields.out;
  }
}

std::optional<std::vector<std::uint8_t>> parse_hex(int count, char** words) {
  std::string digits;
  for (int i = 0; i < count; ++i) {
    for (const char* c = words[i]; *c; ++c) {
      if (*c != ' ') digits += *c;
    }
  }
  if (digits.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes(digits.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char* first = digits.data() + 2 * i;
    const auto [end, error] = std::from_chars(first, first + 2, bytes[i], 16);
    if (error != std::errc() || end != first + 2) return std::nullopt;
  }
  return bytes;
}

template <class Message>
int print_decoded(const std::vector<std::uint8_t>& bytes) {
  const auto message = shared::wire::decode<Message>(bytes);
  if (!message) {
    std::printf("error: %.*s\n", static_cast<int>(message.error().text().size()),
                message.error().text().data());
    return 1;
  }
  std::printf("%s\n", to_json(*message).dump().c_str());
  return 0;
}

int usage() {
  std::fputs("usage: wire decode server|client HEX...\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::string_view(argv[1]) != "decode") return usage();
  const std::string_view direction = argv[2];
  const auto bytes = parse_hex(argc - 3, argv + 3);
  if (!bytes) {
    std::fputs("wire: HEX must be pairs of hexadecimal digits\n", stderr);
    return 2;
  }
  if (direction == "server") return print_decoded<shared::ServerMessage>(*bytes);
  if (direction == "client") return print_decoded<shared::ClientMessage>(*bytes);
  return usage();
}
