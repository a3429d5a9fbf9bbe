// The FBX record reader and the facts taken from its records: binary records
// with 32- and 64-bit headers built here byte by byte, ASCII text, damaged
// input of both kinds (an error with its offset, never a read outside the
// data), and the light properties, material slots and image paths of the
// fixtures that tools/content/fbx/scenes/importer_fixtures.py authored.
#include "ImportTestSupport.h"

#include "engine/import/FbxRecords.h"
#include "engine/import/FileFacts.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>

using namespace nolvar;

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Copies the object representation of `value` byte for byte, so the encoded fields match FBX's
// little-endian layout only on a little-endian host.
template <typename T>
std::string bytesOf(T value)
{
    std::string bytes(sizeof(T), '\0');
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// Encoded binary values.
std::string intValue(std::int32_t value) { return "I" + bytesOf(value); }
std::string doubleValue(double value) { return "D" + bytesOf(value); }
// A string value is the type code, a 32-bit byte count and the bytes, so embedded NUL bytes
// survive: "Cube\0\1Geometry" is stored with length 14.
std::string stringValue(const std::string& value)
{
    return "S" + bytesOf(static_cast<std::uint32_t>(value.size())) + value;
}
// An array value is the type code, the element count, an encoding of 0, the payload length (count
// * 8) and a payload of 0x01 bytes; for count 3 that is 1 + 12 + 24 = 37 bytes. The payload is not
// meant as real doubles: the reader keeps only a placeholder for the array.
std::string doubleArray(std::uint32_t count)
{
    return "d" + bytesOf(count) + bytesOf(std::uint32_t{0}) + bytesOf(count * 8u) + std::string(count * 8u, '\x01');
}

// Binary FBX records laid out from `start`; header fields are 32-bit
// before version 7500, 64-bit from it.
class BinaryWriter {
public:
    // The preamble is 23 bytes followed by the 4-byte version, 27 bytes in all, so the first
    // record's header starts at offset 27.
    explicit BinaryWriter(std::uint32_t version) : wide(version >= 7500)
    {
        bytes = std::string("Kaydara FBX Binary  \0\x1a\0", 23) + bytesOf(version);
    }

    // A record with encoded `values` and children written by `children`.
    template <typename Children>
    void record(const std::string& name, const std::vector<std::string>& values, Children children)
    {
        // The header's position is kept so that patchHeader can fill it in once the children, and
        // with them the end offset, are known.
        const std::size_t header = bytes.size();
        std::string encoded;
        for (const std::string& value : values)
            encoded += value;
        // Writes a zeroed header of three 8- or 4-byte fields, then a one-byte name length, the
        // name and the values.
        bytes += std::string(wide ? 24 : 12, '\0') + static_cast<char>(name.size()) + name + encoded;
        // A null record closes the child list only when `children` wrote something; a record
        // without children ends right after its values.
        const std::size_t before = bytes.size();
        children();
        if (bytes.size() != before)
            nullRecord();
        // The end offset is absolute, counted from the start of the data, and lies past the
        // children and their closing null record; count is the number of values and length their
        // encoded byte size.
        patchHeader(header, bytes.size(), values.size(), encoded.size());
    }

    void record(const std::string& name, const std::vector<std::string>& values)
    {
        record(name, values, [] {});
    }

    // A null record is a zeroed header plus a zero name length: 13 bytes for narrow headers, 25
    // for wide.
    void nullRecord() { bytes += std::string(wide ? 25 : 13, '\0'); }

    // The top-level list ends with a null record as well; the "cut before the end record" case
    // removes exactly these 13 narrow bytes.
    std::string finish()
    {
        nullRecord();
        return bytes;
    }

    std::string bytes;

private:
    // The new fields have the same width as the placeholder, so replacing them in place moves no
    // later byte and keeps every end offset already written valid.
    void patchHeader(std::size_t at, std::uint64_t end, std::uint64_t count, std::uint64_t length)
    {
        const std::string fields = wide ? bytesOf(end) + bytesOf(count) + bytesOf(length)
                                        : bytesOf(static_cast<std::uint32_t>(end)) +
                                              bytesOf(static_cast<std::uint32_t>(count)) +
                                              bytesOf(static_cast<std::uint32_t>(length));
        bytes.replace(at, fields.size(), fields);
    }

    bool wide;
};

// Objects holds a Geometry with an integer, an array and a string with embedded NUL bytes, and a
// Model nested three levels deep down to a P property; Takes is an empty top-level record.
std::string sampleBinary(std::uint32_t version)
{
    BinaryWriter writer(version);
    writer.record("Objects", {}, [&] {
        writer.record("Geometry", {intValue(7), doubleArray(3), stringValue(std::string("Cube\0\1Geometry", 14))});
        writer.record("Model", {intValue(-2), stringValue(std::string("Lamp\0\1Model", 11))}, [&] {
            writer.record("Properties70", {}, [&] {
                writer.record("P", {stringValue("Intensity"), stringValue("Number"), stringValue(""), stringValue("A"),
                                    doubleValue(250.5)});
            });
        });
    });
    writer.record("Takes", {});
    return writer.finish();
}

void expectSampleRecords(const std::vector<FbxRecord>& records)
{
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "Objects");
    EXPECT_EQ(records[1].name, "Takes");
    ASSERT_EQ(records[0].children.size(), 2u);
    const FbxRecord& geometry = records[0].children[0];
    EXPECT_EQ(geometry.integer(0), 7);
    ASSERT_EQ(geometry.values.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(geometry.values[1])) << "the array keeps its place";
    EXPECT_EQ(geometry.text(2), std::string("Cube\0\1Geometry", 14));
    const FbxRecord* model = records[0].child("Model");
    ASSERT_TRUE(model);
    // number() also reads an integer value (-2 gives -2.0), while integer() refuses a real value
    // (see the check on the P record's 250.5).
    EXPECT_EQ(model->number(0), -2.0);
    // The first child() call guards against dereferencing a null result from the second.
    const FbxRecord* property = model->child("Properties70") ? model->child("Properties70")->child("P") : nullptr;
    ASSERT_TRUE(property);
    EXPECT_EQ(property->text(0), "Intensity");
    EXPECT_EQ(property->number(4), 250.5);
    EXPECT_EQ(property->integer(4), std::nullopt) << "a real is no integer";
}

TEST(FbxRecords, BinaryRecordsWithNarrowAndWideHeaders)
{
    // 7400 is the last version with 32-bit header fields and 7500 the first with 64-bit ones,
    // following the `version >= 7500` test in BinaryWriter.
    for (std::uint32_t version : {7400u, 7500u}) {
        SCOPED_TRACE(version);
        std::string error;
        const auto records = parseFbxRecords(sampleBinary(version), error);
        ASSERT_TRUE(records) << error;
        expectSampleRecords(*records);
    }
}

TEST(FbxRecords, AsciiRecords)
{
    // Exercises ';' comments (a whole line and after a value), an array block "*3 { a: ... }",
    // signed and exponent numbers, the bare token T, and quoted strings whose "Class::Name" text
    // the reader keeps whole.
    const std::string text = "; FBX 7.4.0 project file\n"
                             "Objects:  {\n"
                             "\tGeometry: 7, \"Geometry::Cube\", \"Mesh\" {\n"
                             "\t\tVertices: *3 {\n\t\t\ta: 0.5,-1,2e3\n\t\t}\n"
                             "\t}\n"
                             "\tModel: -2, \"Model::Lamp\", \"Light\" {\n"
                             "\t\tShading: T ; a comment, not a value\n"
                             "\t\tProperties70:  {\n"
                             "\t\t\tP: \"Intensity\", \"Number\", \"\", \"A\",250.5\n"
                             "\t\t\tP: \"Color\", \"Color\", \"\", \"A\",1,+0.25,-1.5e-1\n"
                             "\t\t}\n"
                             "\t}\n"
                             "}\n";
    std::string error;
    const auto records = parseFbxRecords(text, error);
    ASSERT_TRUE(records) << error;
    ASSERT_EQ(records->size(), 1u);
    const FbxRecord& objects = (*records)[0];
    const FbxRecord* geometry = objects.child("Geometry");
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->integer(0), 7);
    EXPECT_EQ(geometry->text(1), "Geometry::Cube");
    const FbxRecord* vertices = geometry->child("Vertices");
    ASSERT_TRUE(vertices && vertices->child("a"));
    EXPECT_TRUE(vertices->child("a")->values.empty()) << "array contents are skipped";
    const FbxRecord* model = objects.child("Model");
    ASSERT_TRUE(model);
    EXPECT_EQ(model->integer(0), -2);
    EXPECT_EQ(model->child("Shading")->text(0), "T");
    EXPECT_EQ(model->child("Shading")->values.size(), 1u);
    const FbxRecord& color = model->child("Properties70")->children.at(1);
    EXPECT_EQ(color.number(4), 1.0);
    EXPECT_EQ(color.number(5), 0.25);
    // "-1.5e-1" and the literal -0.15 denote the same decimal number, so both round to the same
    // double and EXPECT_EQ can compare them exactly.
    EXPECT_EQ(color.number(6), -0.15);
}

// Gives `levels` opening "N: {" lines followed by as many closing braces; with 70 levels the
// reader must reject the nesting as too deep.
std::string deeplyNestedAscii(int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "N: {\n";
    return text + std::string(static_cast<std::size_t>(levels), '}');
}

struct DamagedCase {
    const char* what;
    std::string bytes;
};

// Each damaged input gives an error that names the offset of the damage.
TEST(FbxRecords, DamagedInputIsAnErrorAtItsOffset)
{
    // Narrow headers: the Objects record's end offset occupies bytes 27 to 30, its value count 31
    // to 34 and its value byte length 35 to 38.
    const std::string good = sampleBinary(7400);
    std::string endBeyondParent = good;
    // An end offset of 2^30 lies far beyond the few hundred bytes of the sample.
    endBeyondParent.replace(27, 4, bytesOf(std::uint32_t{1} << 30)); // "Objects" ends past the data
    std::string unknownType = good;
    // Locates the type code of Geometry's integer 7 by its code and little-endian bytes, and swaps
    // it for a code the reader does not accept.
    unknownType[unknownType.find("I\x07\0\0\0", 0, 5)] = 'Q';
    std::string shortValues = good;
    // Objects has zero values, so claiming one byte of them contradicts its count.
    shortValues.replace(27 + 8, 4, bytesOf(std::uint32_t{1})); // "Objects" claims one byte of values
    BinaryWriter deep(7400);
    // Nests 70 binary N records, the binary counterpart of deeplyNestedAscii(70).
    std::function<void(int)> nest = [&](int level) {
        if (level < 70)
            deep.record("N", {}, [&] { nest(level + 1); });
    };
    nest(0);
    // Dropping the last two characters removes "}\n", leaving the block open.
    std::string ascii = "A: 1 {\n B: 2\n}\n";
    const DamagedCase cases[] = {
        {"binary cut in a header", good.substr(0, 40)},
        {"binary cut in a value", good.substr(0, good.find("Intensity") + 3)},
        {"binary cut before the end record", good.substr(0, good.size() - 13)},
        {"binary preamble only", good.substr(0, 20)},
        {"record ending past its parent", endBeyondParent},
        {"unknown value type", unknownType},
        {"values longer than stated", shortValues},
        {"binary nested too deep", deep.finish()},
        {"ascii block left open", ascii.substr(0, ascii.size() - 2)},
        {"ascii stray brace", "}\n"},
        {"ascii unterminated string", "A: \"open\n"},
        {"ascii malformed number", "A: 1.2.3\n"},
        {"ascii value without a name", "42\n"},
        {"ascii nested too deep", deeplyNestedAscii(70)},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(parseFbxRecords(c.bytes, error));
        // Every failure must write an error that begins "offset ", whatever kind of damage caused
        // it.
        EXPECT_TRUE(error.starts_with("offset ")) << error;
    }
}

// A real file cut short either fails or, cut after its last record, gives
// the records of the whole file; a byte overwritten gives records or an
// error. Cuts and overwrites every third byte, so that every kind of field
// is hit; under AddressSanitizer any read outside the data shows.
TEST(FbxRecords, CutOrOverwrittenFilesNeverReadOutsideTheData)
{
    constexpr std::size_t step = 3;
    const std::string bytes = fileBytes(importtest::fixtureFolder + "lights-plain.fbx");
    ASSERT_GT(bytes.size(), 1000u);
    std::string error;
    const auto whole = parseFbxRecords(bytes, error);
    ASSERT_TRUE(whole) << error;
    std::size_t failures = 0;
    // A prefix that parses must hold as many top-level records as the whole file; only the count
    // is compared.
    for (std::size_t length = 0; length < bytes.size(); length += step) {
        const auto records = parseFbxRecords(std::string_view(bytes).substr(0, length), error);
        if (!records)
            ++failures;
        else
            ASSERT_EQ(records->size(), whole->size()) << "a prefix of " << length << " bytes";
    }
    // More than half of the cut lengths must fail; for a 3000-byte file that is more than 500 of
    // the 1000 prefixes, so truncation is not accepted silently.
    EXPECT_GT(failures, bytes.size() / step / 2);
    for (std::size_t offset = 0; offset < bytes.size(); offset += step) {
        std::string damaged = bytes;
        damaged[offset] = '\xff';
        // Clearing the error ensures a message left by an earlier parse is not taken for this
        // one's.
        error.clear();
        const bool parsed = parseFbxRecords(damaged, error).has_value();
        // A successful parse of the damaged bytes is allowed; only a failure without an offset
        // message fails the test.
        ASSERT_TRUE(parsed || error.starts_with("offset ")) << "byte " << offset << ": " << error;
    }
}

// lights-plain.fbx: the spot's shadow flag is not in its attribute (it is
// the template's default, on); the sun's colour neither (template white).
TEST(FileFacts, LightPropertiesFallBackOnTheTemplate)
{
    std::string error;
    const auto records = parseFbxRecords(fileBytes(importtest::fixtureFolder + "lights-plain.fbx"), error);
    ASSERT_TRUE(records) << error;
    const FbxFileFacts facts = fileFacts(*records);
    struct Expected {
        const char* model;
        bool castShadows;
        double intensity;
        aiVector3D color;
        double decayStart;
    };
    const Expected expected[] = {
        {"Spot", true, 100000.0, {0.5f, 0.45f, 0.4f}, 15.0},
        {"Lamp", false, 10000.0, {0.2f, 0.4f, 1.0f}, 5.0},
        {"Sun", true, 300.0, {1.0f, 1.0f, 1.0f}, 25.0},
    };
    // Exactly the three lights listed below are expected, with no extra entries.
    EXPECT_EQ(facts.lightsByModel.size(), std::size(expected));
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.model);
        const auto found = facts.lightsByModel.find(e.model);
        ASSERT_NE(found, facts.lightsByModel.end());
        EXPECT_EQ(found->second.castShadows, e.castShadows);
        EXPECT_NEAR(found->second.intensity, e.intensity, 1e-6);
        EXPECT_NEAR(found->second.decayStart, e.decayStart, 1e-5);
        for (unsigned c = 0; c < 3; ++c)
            EXPECT_NEAR(found->second.color[c], e.color[c], 1e-6f) << "channel " << c;
    }
}

TEST(FileFacts, MaterialSlotsInConnectionOrder)
{
    std::string error;
    const auto records = parseFbxRecords(fileBytes(importtest::fixtureFolder + "material-order.fbx"), error);
    ASSERT_TRUE(records) << error;
    const std::map<std::string, std::vector<std::string>> expected = {
        {"Strip", {"MatFirst", "MatSecond"}},
        {"Trio", {"MatA", "MatB", "MatC"}},
    };
    // Each model's material names are compared as an ordered list, so both the order and the slot
    // count must match.
    EXPECT_EQ(fileFacts(*records).materialsByModel, expected);
}

// Every path that the Texture and Video objects of `fixture` record: a
// texture's FileName and RelativeFilename, a video's Path property,
// Filename and RelativeFilename, in file order.
std::vector<std::string> recordedImagePaths(const std::string& fixture)
{
    std::string error;
    const auto records = parseFbxRecords(fileBytes(importtest::fixtureFolder + fixture), error);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void.
    EXPECT_TRUE(records) << error;
    std::vector<std::string> paths;
    if (!records)
        return paths;
    for (const FbxRecord& top : *records) {
        // Only records directly under a top-level Objects record are searched; texture and video
        // fields anywhere else are not counted.
        if (top.name != "Objects")
            continue;
        for (const FbxRecord& object : top.children) {
            if (object.name != "Texture" && object.name != "Video")
                continue;
            for (const FbxRecord& field : object.children) {
                if (field.name == "FileName" || field.name == "Filename" || field.name == "RelativeFilename")
                    paths.push_back(field.text(0));
                if (field.name == "Properties70")
                    for (const FbxRecord& property : field.children)
                        if (property.text(0) == "Path")
                            paths.push_back(property.text(4));
            }
        }
    }
    return paths;
}

// The texture fixtures name each image by its path relative to the FBX file
// in all five records (one texture and one video per image) and nowhere by
// an absolute path, which would differ between checkouts of the repository.
TEST(FileFacts, TextureFixturesRecordImagePathsRelativeToTheFile)
{
    const std::map<std::string, std::set<std::string>> expected = {
        {"textures.fbx", {"wall_diffuse.png", "wall_norm.png", "WALL_SPEC.jpg", "wall_glow.png", "missing_rough.png"}},
        {"embedded-texture.fbx", {"embedded-texture.fbm/paper.png", "embedded-texture.fbm/paper_norm.png"}},
    };
    for (const auto& [fixture, images] : expected) {
        SCOPED_TRACE(fixture);
        const std::vector<std::string> paths = recordedImagePaths(fixture);
        // Each image is named in five records (the texture's FileName and RelativeFilename, the
        // video's Path, Filename and RelativeFilename), so textures.fbx with five images must give
        // 25 paths.
        EXPECT_EQ(paths.size(), 5 * images.size());
        // The set comparison requires every recorded path to be one of the expected relative paths
        // and every expected image to appear.
        EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()), images);
    }
}

// The same facts from ASCII text: "Class::Name" names, the template after
// the attribute's own values.
TEST(FileFacts, AsciiLightAndMaterials)
{
    // The template supplies CastShadows 0 and DecayStart 7.5, which the attribute does not set;
    // the attribute sets Intensity and Color itself.
    const std::string text = "Definitions:  {\n"
                             " ObjectType: \"NodeAttribute\" {\n"
                             "  PropertyTemplate: \"FbxLight\" {\n"
                             "   Properties70:  {\n"
                             "    P: \"CastShadows\", \"bool\", \"\", \"\",0\n"
                             "    P: \"DecayStart\", \"double\", \"Number\", \"\",7.5\n"
                             "   }\n  }\n }\n}\n"
                             "Objects:  {\n"
                             " NodeAttribute: 11, \"NodeAttribute::Key\", \"Light\" {\n"
                             "  Properties70:  {\n"
                             "   P: \"Intensity\", \"Number\", \"\", \"A\",40\n"
                             "   P: \"Color\", \"Color\", \"\", \"A\",0.5,0.25,0.125\n"
                             "  }\n }\n"
                             " Model: 22, \"Model::KeyLight\", \"Light\" {\n }\n"
                             " Material: 33, \"Material::Glass\", \"\" {\n }\n"
                             " Material: 44, \"Material::Steel\", \"\" {\n }\n"
                             "}\n"
                             "Connections:  {\n"
                             " C: \"OO\",11,22\n C: \"OO\",44,22\n C: \"OO\",33,22\n C: \"OO\",33,99\n"
                             "}\n";
    std::string error;
    const auto records = parseFbxRecords(text, error);
    ASSERT_TRUE(records) << error;
    const FbxFileFacts facts = fileFacts(*records);
    // The model is looked up as "KeyLight", with the "Model::" prefix of its name removed.
    ASSERT_EQ(facts.lightsByModel.count("KeyLight"), 1u);
    const FbxLightProperties& light = facts.lightsByModel.at("KeyLight");
    EXPECT_FALSE(light.castShadows);
    EXPECT_EQ(light.intensity, 40.0);
    EXPECT_EQ(light.decayStart, 7.5);
    EXPECT_EQ(light.color, aiVector3D(0.5f, 0.25f, 0.125f));
    // Steel comes first because its connection comes first, although Glass is declared first among
    // the objects.
    EXPECT_EQ(facts.materialsByModel.at("KeyLight"), (std::vector<std::string>{"Steel", "Glass"}));
    EXPECT_EQ(facts.materialsByModel.size(), 1u) << "a connection to an unknown object adds nothing";
}

} // namespace
