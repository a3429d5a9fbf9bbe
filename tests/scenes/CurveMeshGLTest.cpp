// Growing tubes on a real context: frames sampled along the path are
// orthonormal (also where the path is straight), a piece writes its 24
// vertices side by side in the fixed order with normals out through the corners, and grow
// at 0, in between, at 1 and above 1 writes one zero-length piece, a tip on
// the path, every piece, and nothing; growing back leaves no stale pieces.
#include "scenes/CurveMesh.h"
#include "tests/support/GlTest.h"

#include <glm/geometric.hpp>

#include <cstring>
#include <vector>

namespace {

// A planar S-curve in the xy plane: curved at its start, so the first frame
// normal is defined by the curvature.
BezierPath sCurve()
{
    BezierPath path;
    path.segments.push_back({{glm::vec3(0, 0, 0), glm::vec3(1, 0, 0), glm::vec3(2, 1, 0), glm::vec3(2, 2, 0)}});
    path.segments.push_back({{glm::vec3(2, 2, 0), glm::vec3(2, 3, 0), glm::vec3(3, 4, 0), glm::vec3(4, 4, 0)}});
    return path;
}

BezierPath straightLine()
{
    BezierPath path;
    path.segments.push_back({{glm::vec3(0, 0, 0), glm::vec3(1, 0, 0), glm::vec3(2, 0, 0), glm::vec3(3, 0, 0)}});
    return path;
}

// The CPU copy of a tube buffer as vec4s.
std::vector<glm::vec4> contents(const std::shared_ptr<nolvar::Buffer>& buffer)
{
    std::vector<glm::vec4> values(static_cast<size_t>(buffer->size) / sizeof(glm::vec4));
    std::memcpy(values.data(), buffer->data.get(), static_cast<size_t>(buffer->size));
    return values;
}

bool isZero(const glm::vec4& v)
{
    return v == glm::vec4(0.0f);
}

class CurveMeshTest : public GlTest {
protected:
    std::shared_ptr<CurveMesh> tube(const BezierPath& path)
    {
        auto mesh = std::make_shared<CurveMesh>();
        mesh->build(path);
        EXPECT_NO_GL_ERROR();
        return mesh;
    }
};

TEST_F(CurveMeshTest, BuildSamplesSixteenPerSegmentWithOrthonormalFrames)
{
    for (const BezierPath& path : {sCurve(), straightLine()}) {
        auto mesh = tube(path);
        const size_t samples = 16 * path.segments.size();
        ASSERT_EQ(mesh->positions.size(), samples);
        EXPECT_EQ(mesh->pieceCount(), int(samples) - 1);
        EXPECT_EQ(mesh->geometry->drawCall.count, (int(samples) - 1) * 24);
        EXPECT_EQ(mesh->geometry->drawCall.mode, GLenum(GL_TRIANGLES));
        EXPECT_EQ(mesh->getPositionBuffer()->size, GLsizeiptr((samples - 1) * 24 * 16));
        EXPECT_EQ(mesh->getNormalBuffer()->size, GLsizeiptr((samples - 1) * 24 * 16));
        EXPECT_EQ(mesh->getPositionBuffer()->usage, GLenum(GL_DYNAMIC_DRAW));
        for (size_t i = 0; i < samples; ++i) {
            const glm::vec3 t = mesh->tangents[i], n = mesh->normals[i], b = mesh->binormals[i];
            EXPECT_NEAR(glm::length(t), 1.0f, 1e-5f) << "tangent " << i;
            EXPECT_NEAR(glm::length(n), 1.0f, 1e-5f) << "normal " << i;
            EXPECT_NEAR(glm::dot(t, n), 0.0f, 1e-5f) << "sample " << i;
            EXPECT_LT(glm::length(b - glm::cross(t, n)), 1e-5f) << "binormal " << i;
        }
        const glm::vec3 end = path.segments.back().points[3];
        EXPECT_LT(glm::distance(mesh->positions.back(), end), 1e-5f);
    }
    // On the S-curve the first normal points into the bend (+y), the
    // binormal out of its plane.
    auto curved = tube(sCurve());
    EXPECT_LT(glm::distance(curved->normals[0], glm::vec3(0, 1, 0)), 1e-5f);
    EXPECT_LT(glm::distance(curved->binormals[0], glm::vec3(0, 0, 1)), 1e-5f);
}

TEST_F(CurveMeshTest, OnePieceHasFourSidesInOrderWithNormalsOutThroughTheCorners)
{
    auto mesh = tube(sCurve());
    mesh->grow(1.0f);
    const auto positions = contents(mesh->getPositionBuffer());
    const auto normals = contents(mesh->getNormalBuffer());
    const float r = CurveMesh::halfSide;
    const int piece = 7;
    const glm::vec3 p[2] = {mesh->positions[piece], mesh->positions[piece + 1]};
    const glm::vec3 n[2] = {mesh->normals[piece], mesh->normals[piece + 1]};
    const glm::vec3 b[2] = {mesh->binormals[piece], mesh->binormals[piece + 1]};
    // Corner = end (0 start, 1 end) + sB·B + sN·N, on the side whose axis
    // is nB·B + nN·N; the normal points from the tube's axis through the
    // corner.
    struct Vertex {
        int end;
        float sB, sN;   // corner offsets in units of r
        float nB, nN;   // the side axis's components along B and N
    };
    const Vertex expected[24] = {
        {0, -1, 1, 0, 1},  {0, 1, 1, 0, 1},   {1, 1, 1, 0, 1},    // +N: c d d'
        {0, -1, 1, 0, 1},  {1, 1, 1, 0, 1},   {1, -1, 1, 0, 1},   //     c d' c'
        {0, -1, -1, 0, -1}, {0, 1, -1, 0, -1}, {1, 1, -1, 0, -1}, // -N: a b b'
        {0, -1, -1, 0, -1}, {1, 1, -1, 0, -1}, {1, -1, -1, 0, -1}, //    a b' a'
        {1, -1, -1, -1, 0}, {0, -1, -1, -1, 0}, {0, -1, 1, -1, 0}, // -B: a' a c
        {1, -1, -1, -1, 0}, {0, -1, 1, -1, 0}, {1, -1, 1, -1, 0},  //     a' c c'
        {0, 1, -1, 1, 0},  {1, 1, -1, 1, 0},  {1, 1, 1, 1, 0},     // +B: b b' d'
        {0, 1, -1, 1, 0},  {1, 1, 1, 1, 0},   {0, 1, 1, 1, 0},     //     b d' d
    };
    for (int v = 0; v < 24; ++v) {
        const Vertex& e = expected[v];
        const int end = e.end;
        const glm::vec3 corner = p[end] + e.sB * r * b[end] + e.sN * r * n[end];
        const glm::vec3 side = e.nB * b[end] + e.nN * n[end];
        const glm::vec3 normal = glm::normalize(e.sB * b[end] + e.sN * n[end]);
        const glm::vec4 position = positions[piece * 24 + v];
        EXPECT_LT(glm::distance(glm::vec3(position), corner), 1e-5f) << "vertex " << v;
        EXPECT_EQ(position.w, 1.0f) << "vertex " << v;
        EXPECT_LT(glm::distance(glm::vec3(normals[piece * 24 + v]), normal), 1e-5f) << "normal " << v;
        EXPECT_EQ(normals[piece * 24 + v].w, 0.0f) << "normal " << v;
        // Every vertex lies on its side's plane, half a side out from the axis.
        EXPECT_NEAR(glm::dot(corner - p[end], side), r, 1e-5f) << "vertex " << v;
    }
}

TEST_F(CurveMeshTest, GrowWritesTheGrownPiecesAndLeavesTheTailDegenerate)
{
    auto mesh = tube(sCurve());
    const int pieces = mesh->pieceCount(); // 31
    struct Case {
        float fraction;
        int written;        // pieces with vertices
        glm::vec3 tip;      // centre of the last piece's end
    };
    const BezierPath path = sCurve();
    const Case cases[] = {
        {0.0f, 1, path.evaluate(0.0f)},           // one zero-length piece at the start
        {0.5f, 16, path.evaluate(0.5f)},          // 15.5 pieces: the tip inside piece 15
        {1.0f, pieces, path.evaluate(1.0f)},      // every piece from the samples
        {0.25f, 8, path.evaluate(0.25f)},         // shorter again: no stale pieces behind the tip
        {-1.0f, 1, path.evaluate(0.0f)},          // below 0 grows as 0 does
    };
    for (const Case& c : cases) {
        const int serial = mesh->getPositionBuffer()->serial;
        mesh->grow(c.fraction);
        EXPECT_NO_GL_ERROR();
        EXPECT_GT(mesh->getPositionBuffer()->serial, serial) << "fraction " << c.fraction << " uploaded nothing";
        const auto positions = contents(mesh->getPositionBuffer());
        for (int piece = 0; piece < pieces; ++piece) {
            bool zero = true;
            for (int v = 0; v < 24; ++v)
                zero = zero && isZero(positions[piece * 24 + v]);
            EXPECT_EQ(!zero, piece < c.written) << "fraction " << c.fraction << ", piece " << piece;
        }
        // The end corners of the last written piece surround the tip: the
        // +N side's vertices 2 (d') and 5 (c') average to tip + r·N'.
        const int last = c.written - 1;
        const glm::vec3 endMid = (glm::vec3(positions[last * 24 + 2]) + glm::vec3(positions[last * 24 + 5])) * 0.5f;
        const glm::vec3 oppositeMid =
            (glm::vec3(positions[last * 24 + 8]) + glm::vec3(positions[last * 24 + 11])) * 0.5f; // b', a'
        EXPECT_LT(glm::distance((endMid + oppositeMid) * 0.5f, c.tip), 1e-4f) << "fraction " << c.fraction;
    }
}

TEST_F(CurveMeshTest, GrowAboveOneChangesNothing)
{
    auto mesh = tube(sCurve());
    mesh->grow(0.6f);
    const auto before = contents(mesh->getPositionBuffer());
    const int serial = mesh->getPositionBuffer()->serial;
    mesh->grow(1.0001f);
    mesh->grow(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(mesh->getPositionBuffer()->serial, serial);
    EXPECT_EQ(contents(mesh->getPositionBuffer()), before);
    EXPECT_NO_GL_ERROR();
}

TEST_F(CurveMeshTest, GlBuffersHoldWhatGrowWrote)
{
    auto mesh = tube(sCurve());
    mesh->grow(0.7f);
    for (const auto& buffer : {mesh->getPositionBuffer(), mesh->getNormalBuffer()}) {
        std::vector<glm::vec4> uploaded(static_cast<size_t>(buffer->size) / sizeof(glm::vec4));
        glBindBuffer(GL_ARRAY_BUFFER, buffer->id);
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, buffer->size, uploaded.data());
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        EXPECT_EQ(uploaded, contents(buffer));
    }
    EXPECT_NO_GL_ERROR();
}

TEST_F(CurveMeshTest, PathWithoutSegmentsDrawsNothing)
{
    auto mesh = tube(BezierPath{});
    EXPECT_EQ(mesh->pieceCount(), 0);
    EXPECT_EQ(mesh->geometry->drawCall.count, 0);
    mesh->grow(0.5f);
    mesh->draw();
    EXPECT_NO_GL_ERROR();
}

} // namespace
