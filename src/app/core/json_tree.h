#pragma once
// A JSON reader for replies of outside services and for stored texts whose
// member order matters (json::parse_object reads a stored object through it):
// it keeps the members of an object in the order they were written, duplicate
// names included, and treats nesting deeper than MAX_DEPTH as text that is not
// JSON (the reader itself is iterative, so no reply can exhaust the stack).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app::core::json_tree {

inline constexpr int MAX_DEPTH = 512;

struct Member;

struct Value {
    enum class Kind : std::uint8_t { Null, Bool, Integer, Unsigned, Float, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t unsigned_integer = 0;
    double number = 0;
    // The text of a string, or the number as written for a Float.
    std::string text;
    std::vector<Value> items;
    std::vector<Member> members;

    bool is_object() const { return kind == Kind::Object; }
    bool is_array() const { return kind == Kind::Array; }
    bool is_null() const { return kind == Kind::Null; }
    bool is_string() const { return kind == Kind::String; }
    bool is_number() const { return kind == Kind::Integer || kind == Kind::Unsigned || kind == Kind::Float; }
};

struct Member {
    std::string name;
    Value value;
};

// The value of `utf8`, or nullopt when it is not one whole JSON text.
std::optional<Value> parse(std::string_view utf8);

// Compact JSON text of `v` (a Float as it was written), members in order.
std::string dump(const Value& v);

}  // namespace app::core::json_tree
