/*
 * Reads a signed JSON manifest and decides whether its signature holds. Control runs through
 * verify: parse builds the tree and refuses doubtful shapes, canonical writes the payload out
 * again in one fixed form, decode_base64 turns the signature text into bytes, and verify_ed25519
 * compares the two under the given key. The order matters, because the canonical writer relies on
 * the checks parse has made. No state is kept between calls; the result lives in the caller's
 * Parsed.
 */
#include "app/core/signed_manifest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace app::core::signed_manifest {

namespace {

// Works down the whole payload, so one float or one repeated name at any depth refuses all of it.
// Repeated names must not get through: append_canonical uses std::sort, which promises no order
// among equal names, so the signed bytes would not be settled.
bool payload_is_sound(const json_tree::Value& v)
{
    switch (v.kind) {
    case json_tree::Value::Kind::Float:
        return false;
    case json_tree::Value::Kind::Array:
        return std::all_of(v.items.begin(), v.items.end(), payload_is_sound);
    case json_tree::Value::Kind::Object: {
        std::vector<std::string_view> names;
        names.reserve(v.members.size());
        for (const json_tree::Member& m : v.members) {
            if (!payload_is_sound(m.value))
                return false;
            names.push_back(m.name);
        }
        std::sort(names.begin(), names.end());
        // Sorting has put equal names side by side, so looking at neighbours finds every repeat.
        return std::adjacent_find(names.begin(), names.end()) == names.end();
    }
    default:
        return true;
    }
}

void append_string(std::string& out, const std::string& text)
{
    // As Python's json.dumps(ensure_ascii=False): only the quote, the backslash
    // and control characters are escaped; everything else is written as it is.
    out += '"';
    for (const char ch : text) {
        // Where char is signed, a UTF-8 byte such as 0xD8 is negative and would pass the test
        // below 0x20; as unsigned it is 216 and is copied unchanged.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", unsigned(c));
                out += buffer;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

void append_canonical(std::string& out, const json_tree::Value& v)
{
    switch (v.kind) {
    case json_tree::Value::Kind::Null: out += "null"; break;
    case json_tree::Value::Kind::Bool: out += v.boolean ? "true" : "false"; break;
    case json_tree::Value::Kind::Integer: out += std::to_string(v.integer); break;
    case json_tree::Value::Kind::Unsigned: out += std::to_string(v.unsigned_integer); break;
    case json_tree::Value::Kind::Float: out += v.text; break;  // refused by parse
    case json_tree::Value::Kind::String: append_string(out, v.text); break;
    case json_tree::Value::Kind::Array:
        out += '[';
        for (size_t i = 0; i < v.items.size(); ++i) {
            if (i > 0)
                out += ',';
            append_canonical(out, v.items[i]);
        }
        out += ']';
        break;
    case json_tree::Value::Kind::Object: {
        // Pointers are sorted instead of members, so the tree stays untouched and no subtree is
        // copied.
        std::vector<const json_tree::Member*> members;
        members.reserve(v.members.size());
        for (const json_tree::Member& m : v.members)
            members.push_back(&m);
        // Names compare as unsigned bytes, which for UTF-8 is code point order. A locale-aware
        // comparison here would change the signed bytes.
        std::sort(members.begin(), members.end(),
                  [](const json_tree::Member* a, const json_tree::Member* b) { return a->name < b->name; });
        out += '{';
        for (size_t i = 0; i < members.size(); ++i) {
            if (i > 0)
                out += ',';
            append_string(out, members[i]->name);
            out += ':';
            append_canonical(out, members[i]->value);
        }
        out += '}';
        break;
    }
    }
}

int base64_value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    // Padding and blanks land here too, so decode_base64 refuses them inside the data.
    return -1;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

// Answers the first match, borrowed from `object` and valid only as long as it. In parse the first
// is the only one, since repeated names are refused beforehand.
const json_tree::Value* member(const json_tree::Value& object, std::string_view name)
{
    for (const json_tree::Member& m : object.members)
        if (m.name == name)
            return &m.value;
    return nullptr;
}

Fault parse(std::string_view bytes, Parsed& out)
{
    if (bytes.size() > CAP)
        return Fault::TooBig;
    std::optional<json_tree::Value> root = json_tree::parse(bytes);
    if (!root)
        return Fault::Unreadable;
    // The tree must reach its final place before the pointers are taken. Copying a Parsed leaves
    // the copy's pointers aimed at the source's tree. After TooBig or Unreadable `out` is as the
    // caller passed it.
    out.root = std::move(*root);
    out.payload = nullptr;
    out.sig = nullptr;
    if (!out.root.is_object())
        return Fault::BadFormat;
    // Two members of one name would leave open which payload was meant.
    std::vector<std::string_view> names;
    for (const json_tree::Member& m : out.root.members)
        names.push_back(m.name);
    std::sort(names.begin(), names.end());
    if (std::adjacent_find(names.begin(), names.end()) != names.end())
        return Fault::BadFormat;
    out.payload = member(out.root, "payload");
    out.sig = member(out.root, "sig");
    // Only the presence of `sig` is checked here; verify checks that it is a string.
    if (!out.payload || !out.sig || !out.payload->is_object() || !payload_is_sound(*out.payload))
        return Fault::BadFormat;
    return Fault::None;
}

std::string canonical(const json_tree::Value& payload)
{
    std::string out;
    append_canonical(out, payload);
    return out;
}

std::optional<std::string> decode_base64(std::string_view text)
{
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    size_t pads = 0;
    // At most two pads are taken off; a third stays in the data and is refused as a character.
    while (pads < text.size() && pads < 2 && text[text.size() - 1 - pads] == '=')
        ++pads;
    const std::string_view data = text.substr(0, text.size() - pads);
    // One character left over carries 6 bits, too few for a byte. Padding may be absent, but if
    // present it must fill the last group of four: "QUI" and "QUI=" pass, "QUI==" does not.
    if (data.size() % 4 == 1 || (pads > 0 && (data.size() + pads) % 4 != 0))
        return std::nullopt;
    std::string out;
    out.reserve(data.size() * 3 / 4);
    unsigned bits = 0;
    int held = 0;
    for (const char c : data) {
        const int v = base64_value(c);
        if (v < 0)
            return std::nullopt;
        bits = (bits << 6) | unsigned(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out += char((bits >> held) & 0xff);
        }
    }
    return out;
}

bool verify_ed25519(std::string_view public_key, std::string_view message, std::string_view signature)
{
    if (public_key.size() != 32 || signature.size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(public_key.data()), 32));
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // Ed25519 does its own hashing, so no digest is named and the message goes in whole, in a
    // single call.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // OpenSSL may answer 0 or a negative number on failure, so only exactly 1 counts as valid.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size())
           == 1;
}

Fault verify(std::string_view bytes, std::string_view public_key, Parsed& out)
{
    if (const Fault fault = parse(bytes, out); fault != Fault::None)
        return fault;
    if (!out.sig->is_string())
        return Fault::SigUnreadable;
    const std::optional<std::string> signature = decode_base64(out.sig->text);
    if (!signature)
        return Fault::SigUnreadable;
    // The signature covers the rebuilt payload, not the received bytes, so spacing and member
    // order in the file make no difference. `out` is filled even when the answer is SigInvalid;
    // its payload may be relied on only after None.
    return verify_ed25519(public_key, canonical(*out.payload), *signature) ? Fault::None : Fault::SigInvalid;
}

}  // namespace app::core::signed_manifest
