// The binary and ASCII FBX record readers. Both build the same tree; both
// stop at the first inconsistency with the byte offset where it was found.
#include "engine/import/FbxRecords.h"

#include "engine/gpu/DiagnosticText.h"

#include <bit>
#include <charconv>
#include <cstring>

namespace nolvar {
namespace {

// Values are copied from the data with memcpy in the host's byte order, so this check stops the
// build on a big-endian host instead of letting every binary number come out byte-swapped.
static_assert(std::endian::native == std::endian::little, "binary FBX values are read as little-endian");

// parseFbxRecords sends data that starts with these bytes to the binary reader and anything else,
// including empty or random data, to the ASCII reader.
constexpr std::string_view binaryMagic = "Kaydara FBX Binary";
// The version is read at offset 23 and is 4 bytes long, so 23 + 4 = 27 bytes must be present;
// parseFbxRecords checks this before the binary reader runs.
constexpr std::size_t binaryPreamble = 27;       // magic and padding (23 bytes), then the version (4 bytes)
constexpr std::size_t versionOffset = 23;
// At 7400 a record header is three 32-bit fields (12 bytes); at 7500 and above it is three 64-bit
// fields (24 bytes). This changes both where each record's name starts and how large the
// end-of-list null record is.
constexpr std::uint32_t wideHeaderVersion = 7500; // from this version record headers hold 64-bit fields
// Bounds how deeply readList and readRecord recurse into each other, in both readers, so the depth
// of recursion cannot be set by the file.
constexpr int maxDepth = 64;                      // nesting beyond this is damage, not content

// `what` may quote the file's bytes (a record name, a token).
std::string atOffset(std::size_t offset, const std::string& what)
{
    return "offset " + std::to_string(offset) + ": " + oneLine(what);
}

// Holds both header widths; 32-bit fields are widened on reading, so the checks below use 64-bit
// arithmetic either way.
struct RecordHeader {
    // An absolute offset into the whole data, not a length; readList compares it with the record's
    // start and its parent's end.
    std::uint64_t end = 0;           // offset just past the record
    std::uint64_t valueCount = 0;
    std::uint64_t valueBytes = 0;
};

// Every helper reads at the shared `pos` and advances it only when the bytes are there, so a
// failure message carries the offset where the reading stopped. The data is viewed, not owned;
// strings are copied out into the records.
class BinaryParser {
public:
    BinaryParser(std::string_view data, std::string& error) : bytes(data), error(error) {}

    std::optional<std::vector<FbxRecord>> parse()
    {
        // The version is read at the fixed offset even for short data; read() would fail rather
        // than read past the end.
        std::uint32_t version = 0;
        pos = versionOffset;
        if (!read(version))
            return std::nullopt;
        // Must be set before the first header is read, because readHeader picks the field width
        // from it.
        wide = version >= wideHeaderVersion;
        std::vector<FbxRecord> records;
        // Reading of records starts at offset 27, just past the version. The top-level list may
        // extend to the end of the data. Any bytes after its null record are not examined.
        if (!readList(bytes.size(), 0, records))
            return std::nullopt;
        return records;
    }

private:
    bool fail(const std::string& what)
    {
        error = atOffset(pos, what);
        return false;
    }

    template <typename T>
    bool read(T& value)
    {
        // `pos` never passes the end, because every advance is checked this way. So the remaining
        // count cannot wrap, and comparing against it avoids computing pos + size.
        if (bytes.size() - pos < sizeof(T))
            return fail("unexpected end of data");
        std::memcpy(&value, bytes.data() + pos, sizeof(T));
        pos += sizeof(T);
        return true;
    }

    bool skip(std::uint64_t count)
    {
        // `count` comes from the file and may be near 2^64. Comparing it with the remaining bytes
        // avoids the overflow that pos + count could cause.
        if (bytes.size() - pos < count)
            return fail("a value runs past the end of the data");
        pos += static_cast<std::size_t>(count);
        return true;
    }

    bool readString(std::uint64_t length, std::string& value)
    {
        const std::size_t start = pos;
        if (!skip(length))
            return false;
        // Assigning with an explicit length keeps embedded zero bytes; objectName in FileFacts.cpp
        // depends on the separator that contains them.
        value.assign(bytes.data() + start, static_cast<std::size_t>(length));
        return true;
    }

    template <typename Field>
    bool readHeaderFields(RecordHeader& header)
    {
        Field end = 0, count = 0, length = 0;
        if (!read(end) || !read(count) || !read(length))
            return false;
        header = {end, count, length};
        return true;
    }

    bool readHeader(RecordHeader& header)
    {
        return wide ? readHeaderFields<std::uint64_t>(header) : readHeaderFields<std::uint32_t>(header);
    }

    template <typename Stored, typename Kept>
    bool readScalar(FbxValue& value)
    {
        Stored stored{};
        if (!read(stored))
            return false;
        // All integer codes are kept as int64 and 'F' is widened to double, so FbxValue needs only
        // two numeric alternatives. 'C' is read unsigned: a stored 0xFF byte gives 255.
        value = static_cast<Kept>(stored);
        return true;
    }

    // Arrays: element count, encoding (0 plain, 1 zlib) and stored length in
    // bytes; only the stored length matters for skipping.
    bool skipArray()
    {
        std::uint32_t count = 0, encoding = 0, length = 0;
        // The value is left untouched, so it stays std::monostate and still takes up a position in
        // the record's values.
        return read(count) && read(encoding) && read(length) && skip(length);
    }

    bool readValue(FbxValue& value)
    {
        char type = 0;
        if (!read(type))
            return false;
        std::uint32_t length = 0;
        switch (type) {
        case 'Y': return readScalar<std::int16_t, std::int64_t>(value);
        case 'C': return readScalar<std::uint8_t, std::int64_t>(value);
        case 'I': return readScalar<std::int32_t, std::int64_t>(value);
        case 'L': return readScalar<std::int64_t, std::int64_t>(value);
        case 'F': return readScalar<float, double>(value);
        case 'D': return readScalar<double, double>(value);
        case 'f': case 'd': case 'l': case 'i': case 'b': return skipArray();
        // A raw block has a 4-byte length and then that many bytes. Like an array, it leaves the
        // value as std::monostate.
        case 'R': return read(length) && skip(length);
        case 'S': {
            std::string text;
            if (!read(length) || !readString(length, text))
                return false;
            value = std::move(text);
            return true;
        }
        default: return fail(std::string("unknown value type '") + type + "'");
        }
    }

    bool readValues(const RecordHeader& header, std::uint64_t recordEnd, FbxRecord& record)
    {
        // The pos > recordEnd test comes first so that recordEnd - pos cannot wrap. Example:
        // values stated as 10 bytes at pos 100 in a record ending at 105 fail here.
        if (pos > recordEnd || header.valueBytes > recordEnd - pos)
            return fail("the values of " + record.name + " run past the record");
        const std::uint64_t valuesEnd = pos + header.valueBytes;
        for (std::uint64_t i = 0; i < header.valueCount; ++i) {
            // Every value takes at least its one type byte, so this check also ends the loop after
            // at most valueBytes rounds, however large the stated valueCount is.
            if (pos >= valuesEnd)
                return fail("the values of " + record.name + " are fewer than stated");
            FbxValue value;
            if (!readValue(value))
                return false;
            record.values.push_back(std::move(value));
        }
        // Values that stop short of their stated length fail as well, so the children, if any,
        // always start exactly at valuesEnd.
        if (pos != valuesEnd)
            return fail("the values of " + record.name + " do not fill their stated length");
        return true;
    }

    // Records up to the null record (header fields and name length zero)
    // that ends every list, before `end`.
    bool readList(std::uint64_t end, int depth, std::vector<FbxRecord>& out)
    {
        for (;;) {
            // `end` is the parent record's end, or the data size for the top level. A list must
            // meet its null record before reaching it.
            if (pos >= end)
                return fail("a list of records has no end marker");
            const std::size_t start = pos;
            RecordHeader header;
            if (!readHeader(header))
                return false;
            // Only the end field identifies the null record; its count and length fields are not
            // checked. The null record is 13 bytes in 32-bit headers and 25 bytes in 64-bit
            // headers.
            if (header.end == 0) {
                std::uint8_t nameLength = 0; // a null record has an empty name too
                return read(nameLength);
            }
            // Requiring the end to lie past the record's start ensures that each pass through the
            // loop moves `pos` forward, because readRecord must stop exactly at that end.
            if (header.end <= start || header.end > end)
                return fail("a record ends outside its parent");
            if (!readRecord(header, depth, out))
                return false;
        }
    }

    bool readRecord(const RecordHeader& header, int depth, std::vector<FbxRecord>& out)
    {
        FbxRecord record;
        std::uint8_t nameLength = 0;
        // The name length is a single byte, so names can be at most 255 bytes long.
        if (!read(nameLength) || !readString(nameLength, record.name) || !readValues(header, header.end, record))
            return false;
        // A record has a child list only when bytes remain after its values. The depth limit is
        // checked before descending into it.
        if (pos < header.end) {
            if (depth >= maxDepth)
                return fail("records nested too deep");
            if (!readList(header.end, depth + 1, record.children))
                return false;
        }
        // This catches child lists whose null record comes before the stated end, leaving bytes
        // unread.
        if (pos != header.end)
            return fail("the record " + record.name + " does not end where its header says");
        out.push_back(std::move(record));
        return true;
    }

    std::string_view bytes;
    std::string& error;
    std::size_t pos = 0;
    bool wide = false;
};

// ASCII: "Name: value, value, ... {children}" with ';' comments; arrays are
// "*count { a: values }".
class AsciiParser {
public:
    AsciiParser(std::string_view data, std::string& error) : text(data), error(error) {}

    std::optional<std::vector<FbxRecord>> parse()
    {
        std::vector<FbxRecord> records;
        if (!readList(0, false, true, records))
            return std::nullopt;
        return records;
    }

private:
    // A Bad token carries its error message in `text` instead of bytes from the file.
    enum class Kind { End, Name, String, Number, Word, ArrayCount, Comma, Open, Close, Bad };

    struct Token {
        Kind kind = Kind::End;
        std::string_view text;
        std::size_t offset = 0;
    };

    bool fail(std::size_t offset, const std::string& what)
    {
        error = atOffset(offset, what);
        return false;
    }

    static bool isDelimiter(char c)
    {
        // A zero byte also counts as a delimiter, because strchr finds the terminator. bare() then
        // turns it into the "stray character" error.
        return std::strchr(" \t\r\n,{}\";:", c) != nullptr;
    }

    void skipSpaceAndComments()
    {
        while (pos < text.size()) {
            const char c = text[pos];
            if (c == ';') {
                const std::size_t newline = text.find('\n', pos);
                // The newline itself is left for the next pass of the loop, which consumes it as
                // whitespace.
                pos = newline == std::string_view::npos ? text.size() : newline;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++pos;
            } else {
                return;
            }
        }
    }

    Token quoted(std::size_t start)
    {
        // The first following quote ends the string. The returned text excludes both quotes.
        const std::size_t close = text.find('"', start + 1);
        if (close == std::string_view::npos)
            return {Kind::Bad, "an unterminated string", start};
        pos = close + 1;
        return {Kind::String, text.substr(start + 1, close - start - 1), start};
    }

    Token bare(std::size_t start)
    {
        while (pos < text.size() && !isDelimiter(text[pos]))
            ++pos;
        const std::string_view word = text.substr(start, pos - start);
        if (word.empty())
            return {Kind::Bad, "a stray character", start};
        // Only a colon written directly after the word makes a name. In "Name : 1", "Name" becomes
        // a Word and the lone ':' becomes a stray character.
        if (pos < text.size() && text[pos] == ':') {
            ++pos;
            return {Kind::Name, word, start};
        }
        if (word[0] == '*')
            return {Kind::ArrayCount, word, start};
        // Numbers are recognised by their first character only. "-abc" becomes a Number token and
        // is rejected later by number().
        const bool numeric = std::strchr("0123456789+-.", word[0]) != nullptr;
        return {numeric ? Kind::Number : Kind::Word, word, start};
    }

    Token scan()
    {
        skipSpaceAndComments();
        const std::size_t start = pos;
        if (pos == text.size())
            return {Kind::End, {}, start};
        switch (text[pos]) {
        case '{': ++pos; return {Kind::Open, "{", start};
        case '}': ++pos; return {Kind::Close, "}", start};
        case ',': ++pos; return {Kind::Comma, ",", start};
        case '"': return quoted(start);
        default: return bare(start);
        }
    }

    // The parser looks one token ahead: peek() scans once and caches the token, and take() hands
    // out the cached token and clears it. Token text is a view into the data, so copying a token
    // is cheap.
    const Token& peek()
    {
        if (!peeked) {
            lookahead = scan();
            peeked = true;
        }
        return lookahead;
    }

    Token take()
    {
        const Token token = peek();
        peeked = false;
        return token;
    }

    bool number(const Token& token, FbxValue& value)
    {
        const char* first = token.text.data();
        const char* last = first + token.text.size();
        // std::from_chars does not accept a leading '+', so it is skipped here.
        if (*first == '+')
            ++first;
        const bool real = token.text.find_first_of(".eE") != std::string_view::npos;
        std::int64_t integer = 0;
        // An integer that overflows int64, such as 99999999999999999999, fails this conversion and
        // is read as a double instead.
        if (!real && std::from_chars(first, last, integer).ptr == last) {
            value = integer;
            return true;
        }
        double result = 0.0;
        if (std::from_chars(first, last, result).ptr != last)
            return fail(token.offset, "a malformed number");
        value = result;
        return true;
    }

    // Values up to the next name, brace or the end; `isArray` is set when one
    // of them is an array count.
    bool readValues(bool keep, FbxRecord& record, bool& isArray)
    {
        for (;;) {
            const Kind kind = peek().kind;
            if (kind == Kind::Bad)
                return fail(peek().offset, std::string(peek().text));
            if (kind != Kind::Number && kind != Kind::String && kind != Kind::Word && kind != Kind::ArrayCount &&
                kind != Kind::Comma)
                return true;
            const Token token = take();
            FbxValue value;
            // An array count stores no number. It is pushed as std::monostate, so the values after
            // it keep their positions.
            if (kind == Kind::ArrayCount)
                isArray = true;
            else if (kind == Kind::Number && !number(token, value))
                return false;
            else if (kind == Kind::String || kind == Kind::Word)
                value = std::string(token.text);
            // Commas separate values but are never stored.
            if (keep && kind != Kind::Comma)
                record.values.push_back(std::move(value));
        }
    }

    // Records until the closing brace (`inBraces`) or the end of the text.
    // Values of records inside an array block are skipped (`keep` false).
    bool readList(int depth, bool inBraces, bool keep, std::vector<FbxRecord>& out)
    {
        for (;;) {
            const Token token = take();
            if (token.kind == Kind::End)
                return inBraces ? fail(token.offset, "a block is not closed") : true;
            if (token.kind == Kind::Close && inBraces)
                return true;
            if (token.kind == Kind::Bad)
                return fail(token.offset, std::string(token.text));
            // A closing brace at the top level, where there are no enclosing braces, is reported
            // here as a missing record name.
            if (token.kind != Kind::Name)
                return fail(token.offset, "expected a record name");
            FbxRecord record;
            record.name = std::string(token.text);
            bool isArray = false;
            if (!readValues(keep, record, isArray))
                return false;
            if (peek().kind == Kind::Open) {
                const Token open = take();
                if (depth >= maxDepth)
                    return fail(open.offset, "records nested too deep");
                // Children inside an array block are parsed for structure, but their values are
                // dropped. "Vertices: *3 { a: 1,2,3 }" gives Vertices one monostate value and a
                // child "a" that has no values.
                if (!readList(depth + 1, true, keep && !isArray, record.children))
                    return false;
            }
            out.push_back(std::move(record));
        }
    }

    std::string_view text;
    std::string& error;
    std::size_t pos = 0;
    Token lookahead;
    bool peeked = false;
};

} // namespace

// Searches the children in order and returns the first match; later children with the same name
// cannot be reached this way.
const FbxRecord* FbxRecord::child(std::string_view childName) const
{
    for (const FbxRecord& record : children)
        if (record.name == childName)
            return &record;
    return nullptr;
}

std::string FbxRecord::text(std::size_t index) const
{
    if (index >= values.size())
        return std::string();
    const auto* value = std::get_if<std::string>(&values[index]);
    return value ? *value : std::string();
}

std::optional<double> FbxRecord::number(std::size_t index) const
{
    if (index >= values.size())
        return std::nullopt;
    // An int64 above 2^53 loses precision in this conversion; integer() keeps the exact value.
    if (const auto* integer = std::get_if<std::int64_t>(&values[index]))
        return static_cast<double>(*integer);
    if (const auto* real = std::get_if<double>(&values[index]))
        return *real;
    return std::nullopt;
}

std::optional<std::int64_t> FbxRecord::integer(std::size_t index) const
{
    if (index >= values.size())
        return std::nullopt;
    if (const auto* integer = std::get_if<std::int64_t>(&values[index]))
        return *integer;
    return std::nullopt;
}

std::optional<std::vector<FbxRecord>> parseFbxRecords(std::string_view bytes, std::string& error)
{
    const bool binary = bytes.starts_with(binaryMagic);
    if (binary && bytes.size() < binaryPreamble) {
        error = atOffset(bytes.size(), "the binary header is cut short");
        return std::nullopt;
    }
    auto records = binary ? BinaryParser(bytes, error).parse() : AsciiParser(bytes, error).parse();
    // Either reader can succeed on data that holds no records: a binary file whose first record is
    // the null record, or ASCII text made only of comments and whitespace. Both cases are reported
    // here as errors.
    if (records && records->empty()) {
        error = atOffset(0, "no records");
        return std::nullopt;
    }
    return records;
}

} // namespace nolvar
