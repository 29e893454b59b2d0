#pragma once
// The maker's signed update manifest, {"payload": {...}, "sig": "..."}: its
// shape, the canonical bytes of its payload (keys sorted, no blanks, non-ASCII
// kept) that the maker signs, and the Ed25519 check of the signature. Qt-free:
// the program's updater and the root side of a package install (which checks
// the manifest again after the copy it hands to apt) share it.

#include "app/core/json_tree.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace app::core::signed_manifest {

// The most a manifest may hold.
inline constexpr std::size_t CAP = 65536;

enum class Fault { None, TooBig, Unreadable, BadFormat, SigUnreadable, SigInvalid };

// A manifest as read; `payload` and `sig` point into `root`.
struct Parsed {
    json_tree::Value root;
    const json_tree::Value* payload = nullptr;
    const json_tree::Value* sig = nullptr;
};

// Reads the shape: one JSON object no bigger than CAP, without two members of
// one name, whose `payload` is an object of no fractional number and no
// repeated name and which has a `sig`. Fills `out` and answers None, or the fault.
Fault parse(std::string_view bytes, Parsed& out);
// The canonical JSON of a payload, as the maker signs it.
std::string canonical(const json_tree::Value& payload);
// The member `name` of an object, or null.
const json_tree::Value* member(const json_tree::Value& object, std::string_view name);
// Standard Base64 with optional padding, blanks at the ends ignored; nullopt
// for any other character, a pad inside the data or a wrong length.
std::optional<std::string> decode_base64(std::string_view text);
// Whether `signature` (64 bytes) is an Ed25519 signature of `message` by the
// raw 32-byte `public_key`.
bool verify_ed25519(std::string_view public_key, std::string_view message, std::string_view signature);
// `parse`, then the signature (a Base64 text) over the canonical payload with
// `public_key`: None only for a manifest the key's holder signed.
Fault verify(std::string_view bytes, std::string_view public_key, Parsed& out);

}  // namespace app::core::signed_manifest
