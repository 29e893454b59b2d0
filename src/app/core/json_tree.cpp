/*
 * Reads JSON text into a tree of Value nodes and writes such a tree back as compact text. parse
 * gives nlohmann's event reader a TreeBuilder, whose value events create nodes and put them under
 * the innermost open container. A callback that answers false stops the reader, and parse then
 * returns nullopt rather than a partial tree. dump needs no reader: it walks a finished tree
 * recursively.
 */
#include "app/core/json_tree.h"

#include <nlohmann/json.hpp>

namespace app::core::json_tree {

namespace {

// Builds the tree from nlohmann's event reader; refuses at the first level
// deeper than MAX_DEPTH.
class TreeBuilder {
public:
    using number_integer_t = std::int64_t;
    using number_unsigned_t = std::uint64_t;
    using number_float_t = double;
    using string_t = std::string;
    using binary_t = std::vector<std::uint8_t>;

    // Complete only after the reader has reported success; after a refusal it may hold a partial
    // tree.
    Value root;

    bool null() { return put(Value{}); }
    bool boolean(bool b)
    {
        Value v;
        v.kind = Value::Kind::Bool;
        v.boolean = b;
        return put(std::move(v));
    }
    bool number_integer(number_integer_t n)
    {
        Value v;
        v.kind = Value::Kind::Integer;
        v.integer = n;
        return put(std::move(v));
    }
    // The reader reports whole numbers without a minus sign here, so small ones are moved to
    // Integer and callers meet one kind for the usual range. 9223372036854775807 is still Integer,
    // 9223372036854775808 becomes Unsigned.
    bool number_unsigned(number_unsigned_t n)
    {
        Value v;
        if (n <= std::uint64_t(INT64_MAX)) {
            v.kind = Value::Kind::Integer;
            v.integer = std::int64_t(n);
        } else {
            v.kind = Value::Kind::Unsigned;
            v.unsigned_integer = n;
        }
        return put(std::move(v));
    }
    // The written text is kept beside the double because the double may have lost digits:
    // 18446744073709551616 is too large for 64 bits and arrives here, yet dump can still write it
    // exactly.
    bool number_float(number_float_t d, const string_t& written)
    {
        Value v;
        v.kind = Value::Kind::Float;
        v.number = d;
        v.text = written;
        return put(std::move(v));
    }
    bool string(string_t& s)
    {
        Value v;
        v.kind = Value::Kind::String;
        v.text = std::move(s);
        return put(std::move(v));
    }
    // JSON text has no binary values, so this is just part of the interface the reader requires.
    bool binary(binary_t&) { return false; }
    // The size argument goes unused, since JSON text does not announce how many members follow.
    bool start_object(std::size_t)
    {
        Value v;
        v.kind = Value::Kind::Object;
        // Most objects of a reply are records of a handful of members: one
        // allocation instead of a growth step for each.
        v.members.reserve(8);
        return open(std::move(v));
    }
    bool key(string_t& k)
    {
        pending_key_ = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t)
    {
        Value v;
        v.kind = Value::Kind::Array;
        return open(std::move(v));
    }
    bool end_array() { return close(); }
    // Answering false makes sax_parse report failure; the position and message are dropped.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    // The containers still open, outermost first, as pointers into the tree under root. The last
    // one receives the next value.
    std::vector<Value*> stack_;
    // The name last read, waiting for its value. One string is enough for all levels: a nested
    // object is placed, and takes its name, before its own first key arrives.
    std::string pending_key_;
    bool has_root_ = false;

    Value* place(Value&& v)
    {
        if (stack_.empty()) {
            root = std::move(v);
            has_root_ = true;
            return &root;
        }
        Value* parent = stack_.back();
        if (parent->kind == Value::Kind::Array) {
            parent->items.push_back(std::move(v));
            return &parent->items.back();
        }
        parent->members.emplace_back(std::move(pending_key_), std::move(v));
        pending_key_.clear();
        return &parent->members.back().second;
    }
    // For values that hold nothing further. They are not pushed on the stack, so they do not count
    // towards the depth.
    bool put(Value&& v)
    {
        place(std::move(v));
        return true;
    }
    bool open(Value&& v)
    {
        // Checked before the push, so 512 nested containers are accepted and the opening of the
        // 513th is refused.
        if (int(stack_.size()) >= MAX_DEPTH)
            return false;
        // The parent's vector never grows while a child is open, so the
        // pointer stays valid until the child closes.
        stack_.push_back(place(std::move(v)));
        return true;
    }
    // Needs no check for an empty stack: the reader reports an end only for a container whose
    // start was accepted.
    bool close()
    {
        stack_.pop_back();
        return true;
    }
};

void dump_string(const std::string& s, std::string& out)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : s) {
        // Without the cast, bytes of non-ASCII letters would be negative where char is signed and
        // would pass the test for control characters below.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    out += '"';
}

// Recursive, one call per level; for a tree that came from parse, MAX_DEPTH bounds this.
void dump_into(const Value& v, std::string& out)
{
    switch (v.kind) {
    case Value::Kind::Null:
        out += "null";
        break;
    case Value::Kind::Bool:
        out += v.boolean ? "true" : "false";
        break;
    case Value::Kind::Integer:
        out += std::to_string(v.integer);
        break;
    case Value::Kind::Unsigned:
        out += std::to_string(v.unsigned_integer);
        break;
    // Writes the text and ignores the number field, so a Float built by hand needs its text filled
    // in too.
    case Value::Kind::Float:
        out += v.text;
        break;
    case Value::Kind::String:
        dump_string(v.text, out);
        break;
    case Value::Kind::Array:
        out += '[';
        for (std::size_t i = 0; i < v.items.size(); ++i) {
            if (i)
                out += ',';
            dump_into(v.items[i], out);
        }
        out += ']';
        break;
    case Value::Kind::Object:
        out += '{';
        for (std::size_t i = 0; i < v.members.size(); ++i) {
            if (i)
                out += ',';
            dump_string(v.members[i].first, out);
            out += ':';
            dump_into(v.members[i].second, out);
        }
        out += '}';
        break;
    }
}

}  // namespace

std::string dump(const Value& v)
{
    std::string out;
    dump_into(v, out);
    return out;
}

std::optional<Value> parse(std::string_view utf8)
{
    TreeBuilder builder;
    bool ok = false;
    try {
        // The last argument makes the reader demand the end of the input after the value, so {}
        // followed by more text fails, as does an empty text.
        ok = nlohmann::json::sax_parse(utf8.begin(), utf8.end(), &builder, nlohmann::json::input_format_t::json, true);
    } catch (...) {
        // Whatever is thrown while building, running out of memory included, gives the same answer
        // as malformed text.
        ok = false;
    }
    if (!ok)
        return std::nullopt;
    return std::move(builder.root);
}

}  // namespace app::core::json_tree
