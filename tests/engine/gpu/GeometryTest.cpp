// Geometry logic that needs no GL context: attribute layout over CPU copies,
// bounds, and the bookkeeping of mesh setters and index buffers.
#include "engine/gpu/Mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace nolvar;

namespace {

// Views the vector's float storage as raw bytes, the form AttributeIterator and computeBounds
// read. The pointer is only good while the vector lives and is not resized.
const std::byte* bytesOf(const std::vector<float>& values)
{
    return reinterpret_cast<const std::byte*>(values.data());
}

// Byte length of the same storage. For example, four floats give 16.
std::size_t sizeOf(const std::vector<float>& values)
{
    return values.size() * sizeof(float);
}

// A float attribute of `size` components at the given stride and offset, with the first and last
// fields left at 0. A stride of 0 means packed, so floats(4) steps 16 bytes a vertex.
VertexAttribute floats(GLint size, GLsizei stride = 0, int offset = 0)
{
    return VertexAttribute{0, size, GL_FLOAT, false, stride, offset, 0};
}

// Compares each axis with EXPECT_FLOAT_EQ, which allows a few units of rounding, so a failure
// names the axis that differs.
void expectVec3(const glm::vec3& actual, const glm::vec3& expected)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
    EXPECT_FLOAT_EQ(actual.z, expected.z);
}

} // namespace

// The step is the stride when it is non-zero, otherwise size times the bytes of one component. For
// example, 3 unsigned shorts step 3 * 2 = 6 and 3 doubles step 24. GL_HALF_FLOAT expects 0, so the
// iterator gives that type no packed size.
TEST(AttributeIterator, StepIsTheStrideOrThePackedElementSize)
{
    struct Case {
        GLint size;
        GLenum type;
        GLsizei stride;
        std::size_t step;
    };
    const Case cases[] = {
        {4, GL_FLOAT, 0, 16},         {2, GL_FLOAT, 0, 8},          {3, GL_UNSIGNED_BYTE, 0, 3},
        {4, GL_BYTE, 0, 4},           {2, GL_SHORT, 0, 4},          {3, GL_UNSIGNED_SHORT, 0, 6},
        {1, GL_INT, 0, 4},            {4, GL_UNSIGNED_INT, 0, 16},  {3, GL_DOUBLE, 0, 24},
        {4, GL_HALF_FLOAT, 0, 0},     {4, GL_FLOAT, 48, 48},        {2, GL_UNSIGNED_BYTE, 5, 5},
    };
    // A null base is enough here because only step() is asked, and it reads no data.
    for (const Case& c : cases) {
        VertexAttribute attribute{0, c.size, c.type, false, c.stride, 0, 0};
        // The type prints in hex, then std::dec switches back so the stride prints in decimal.
        EXPECT_EQ(AttributeIterator(nullptr, attribute).step(), c.step)
            << "size " << c.size << " type 0x" << std::hex << c.type << " stride " << std::dec << c.stride;
    }
}

TEST(AttributeIterator, ReadsInterleavedElementsAfterTheOffset)
{
    // Two vertices of {position xyzw, texcoord uv}: 24 bytes each.
    const std::vector<float> vertices{1, 2, 3, 1, 0.25f, 0.75f, 4, 5, 6, 1, 0.5f, 1.0f};
    // Texcoords sit 16 bytes into each 24-byte vertex, after the four position floats.
    AttributeIterator texCoords(bytesOf(vertices), floats(2, 24, 16));
    // element(i) is base + i * stride + offset: 0 + 24 + 16 = byte 40, the seventh float of the
    // second vertex... counting from float 6, that is float 10.
    EXPECT_EQ(texCoords.element(1), bytesOf(vertices) + 24 + 16);
    // read<float>(vertex, component): vertex 0, component 1 is float 16/4 + 1 = 5, which holds
    // 0.75.
    EXPECT_FLOAT_EQ(texCoords.read<float>(0, 1), 0.75f);
    // Vertex 1, component 0 is byte 40, float 10, which holds 0.5.
    EXPECT_FLOAT_EQ(texCoords.read<float>(1, 0), 0.5f);
    // Vertex 1's element starts at byte 40, so 8 bytes end at 48, exactly the 12 floats stored. 12
    // bytes would end at 52, past the copy.
    EXPECT_TRUE(texCoords.fits(1, 8, sizeOf(vertices)));
    EXPECT_FALSE(texCoords.fits(1, 12, sizeOf(vertices)));
}

TEST(Bounds, OfASingleVertexIsThatPointWithRadiusZero)
{
    const std::vector<float> vertex{1.5f, -2.0f, 3.0f, 1.0f};
    // The w of 1.0 is not part of the bounds; only x, y and z are kept.
    Bounds bounds = computeBounds(bytesOf(vertex), sizeOf(vertex), floats(4), 1);
    expectVec3(bounds.min, {1.5f, -2.0f, 3.0f});
    expectVec3(bounds.max, {1.5f, -2.0f, 3.0f});
    expectVec3(bounds.center, {1.5f, -2.0f, 3.0f});
    EXPECT_EQ(bounds.radius, 0.0f);
}

TEST(Bounds, BoxCentreAndFarthestVertexOfInterleavedPositions)
{
    // {xyzw, one extra float} per vertex, positions after a 4-byte header.
    const std::vector<float> data{99, 0, 0, 0, 1, 7, 2, 0, 0, 1, 7, 0, 4, 0, 1, 7, 1, 2, -1, 1, 7};
    // Stride 20 is five floats and offset 4 skips the 99. The positions read are (0,0,0), (2,0,0),
    // (0,4,0) and (1,2,-1). Reading the 99 or the 7s would push the max well past (2,4,0).
    Bounds bounds = computeBounds(bytesOf(data), sizeOf(data), floats(4, 20, 4), 4);
    expectVec3(bounds.min, {0, 0, -1});
    expectVec3(bounds.max, {2, 4, 0});
    expectVec3(bounds.center, {1, 2, -0.5f});
    // The farthest vertices from the centre (1,2,-0.5), for example (0,4,0), lie at sqrt(1 + 4 +
    // 0.25).
    EXPECT_FLOAT_EQ(bounds.radius, std::sqrt(1.0f + 4.0f + 0.25f));
}

TEST(Bounds, TwoComponentPositionsReadZForZ)
{
    const std::vector<float> data{0, 0, 4, 2};
    // Two-component positions leave z at 0 for every vertex, so the box is flat at z = 0.
    Bounds bounds = computeBounds(bytesOf(data), sizeOf(data), floats(2), 2);
    expectVec3(bounds.min, {0, 0, 0});
    expectVec3(bounds.max, {4, 2, 0});
}

TEST(Bounds, VerticesPastTheEndOfTheCopyAreLeftOut)
{
    // Three vertices claimed, two and a half stored.
    const std::vector<float> data{0, 0, 0, 1, 1, 1, 1, 1, 9, 9};
    // Ten floats are 40 bytes. The third vertex would start at byte 32 and need 16 bytes up to 48,
    // so it is skipped, and the 9s never reach the max.
    Bounds bounds = computeBounds(bytesOf(data), sizeOf(data), floats(4), 3);
    expectVec3(bounds.max, {1, 1, 1});
}

TEST(Bounds, NoVerticesGiveTheEmptyBox)
{
    const std::vector<float> data{1, 2, 3, 1};
    // Three ways to have no vertex: null data with a count of 5, a count of 0, and an offset of 8
    // that pushes the only 16-byte vertex to end at 24, past the 16 bytes stored.
    for (Bounds bounds : {computeBounds(nullptr, 0, floats(4), 5), computeBounds(bytesOf(data), 16, floats(4), 0),
                          computeBounds(bytesOf(data), 16, floats(4, 0, 8), 1)}) {
        // The empty box shows as min greater than max rather than as a point at the origin.
        EXPECT_GT(bounds.min.x, bounds.max.x);
        EXPECT_EQ(bounds.radius, 0.0f);
    }
}

TEST(MeshSetters, RecordLocationsAndBuildFloatAttributes)
{
    Mesh mesh;
    EXPECT_EQ(mesh.geometry->vertexCount, -1) << "a new mesh has nothing to draw";
    auto buffer = std::make_shared<VertexBuffer>(GL_STATIC_DRAW);
    // Positions give the vertex count (36) and location 5. The later setters add attributes at
    // their own locations on the same buffer.
    mesh.setPositions(buffer, 64, 0, 36, 5);
    mesh.setNormals(buffer, 64, 16, 6);
    // Texcoord set 1 goes to location 7 and is built with 2 float components, while positions get
    // 4.
    mesh.setTexCoords(buffer, 64, 48, 1, 7);

    const Geometry& geometry = *mesh.geometry;
    EXPECT_EQ(geometry.vertexCount, 36);
    EXPECT_EQ(geometry.drawCall.mode, static_cast<GLenum>(GL_TRIANGLES));
    EXPECT_EQ(geometry.drawCall.count, 36);
    EXPECT_EQ(mesh.positionLocation, 5);
    EXPECT_EQ(geometry.positionLocation, 5);
    EXPECT_EQ(mesh.normalLocation, 6);
    EXPECT_EQ(mesh.texCoordSets.at(1), 7);
    EXPECT_EQ(geometry.positionBuffer, buffer);
    EXPECT_EQ(geometry.attributes.at(6).attribute.offset, 16);
    EXPECT_EQ(geometry.attributes.at(7).attribute.size, 2);
    EXPECT_EQ(geometry.attributes.at(5).attribute.size, 4);
    EXPECT_EQ(geometry.attributes.at(5).attribute.type, static_cast<GLenum>(GL_FLOAT));
    EXPECT_EQ(mesh.getPositionBuffer(), buffer);
    EXPECT_EQ(mesh.getNormalBuffer(), buffer);
    EXPECT_EQ(mesh.getColorBuffer(), nullptr);
    // Setters only record layout. A vertex array is built at draw time, as MeshGLTest shows, so it
    // stays invalid here.
    EXPECT_FALSE(geometry.vertexArrayValid);
}

TEST(MeshSetters, ReplacingAnAttributeKeepsOneEntryAndInvalidatesTheVertexArray)
{
    Mesh mesh;
    auto first = std::make_shared<VertexBuffer>(GL_STATIC_DRAW);
    auto second = std::make_shared<VertexBuffer>(GL_STATIC_DRAW);
    mesh.setColors(first, 0, 0);
    // Pretends a vertex array was already built, so the second setColors has to clear the flag.
    mesh.geometry->vertexArrayValid = true;
    // The same location is set again, so the entry is replaced and the attribute map still holds
    // one entry.
    mesh.setColors(second, 0, 0);
    EXPECT_EQ(mesh.geometry->attributes.size(), 1u);
    EXPECT_EQ(mesh.getColorBuffer(), second);
    EXPECT_FALSE(mesh.geometry->vertexArrayValid);
}

TEST(MeshSetters, NewPositionsMakeTheBoundsStale)
{
    Mesh mesh;
    // Any non-zero serial stands for bounds computed earlier. New positions reset it to 0 so the
    // bounds are recomputed.
    mesh.geometry->boundsSerial = 12;
    mesh.setPositions(std::make_shared<VertexBuffer>(GL_STATIC_DRAW), 0, 0, 3);
    EXPECT_EQ(mesh.geometry->boundsSerial, 0);
}

TEST(MeshSetters, IndicesSetTheDrawCountAndRemovingThemFallsBackToTheVertices)
{
    Mesh mesh;
    mesh.setPositions(std::make_shared<VertexBuffer>(GL_STATIC_DRAW), 0, 0, 24);
    auto indices = std::make_shared<IndexBuffer>();
    // 144 bytes of 4-byte indices give an index count of 36.
    indices->size = 36 * 4;
    mesh.setIndices(indices);
    EXPECT_EQ(mesh.geometry->indexCount, 36);
    EXPECT_EQ(mesh.geometry->drawCall.count, 36);
    EXPECT_EQ(mesh.getIndexBuffer(), indices);

    // Null removes the index buffer. indexCount goes back to -1 and the draw count to the 24
    // positions.
    mesh.setIndices(nullptr);
    EXPECT_EQ(mesh.geometry->indexCount, -1);
    EXPECT_EQ(mesh.geometry->drawCall.count, 24);
}
