// The record tree of an FBX file, read without Assimp: what the importer
// needs from a file beyond what Assimp passes on (light attribute
// properties, the order of a model's materials) lives in a few small
// records. Both encodings are read: binary (records with typed values,
// 32-bit headers before version 7500 and 64-bit from it) and ASCII
// ("Name: value, value {" blocks). Array values are skipped, not decoded:
// nothing read here needs them. Every length and offset is checked against
// the data, so a damaged file gives an error, never a read outside it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nolvar {

// One value of a record: an integer (binary Y, C, I, L; ASCII integers), a
// real (binary F, D; ASCII numbers with a point or an exponent), a string
// (binary S; ASCII quoted strings and bare words), or a skipped array or
// raw block (std::monostate), which keeps the positions of the values after
// it.
using FbxValue = std::variant<std::monostate, std::int64_t, double, std::string>;

struct FbxRecord {
    std::string name;
    std::vector<FbxValue> values;
    std::vector<FbxRecord> children;

    // The first child named `childName`, or null.
    const FbxRecord* child(std::string_view childName) const;
    // Value `index` as a string, or "" when it is missing or no string.
    std::string text(std::size_t index) const;
    // Value `index` as a number (integers converted), or empty when it is
    // missing or no number.
    std::optional<double> number(std::size_t index) const;
    // Value `index` as an integer (object ids need all 64 bits), or empty
    // when it is missing or no integer.
    std::optional<std::int64_t> integer(std::size_t index) const;
};

// The top-level records of the FBX file held in `bytes`. Empty, with the
// reason and the byte offset in `error`, when the data is not a well-formed
// FBX file.
std::optional<std::vector<FbxRecord>> parseFbxRecords(std::string_view bytes, std::string& error);

} // namespace nolvar
