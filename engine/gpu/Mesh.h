// A mesh: one `Geometry` wired with the engine's attribute locations
// (ShaderInterface.h: position 0, normal 1, tangent 2, colour 3, texture
// coordinates 4), plus a `Material`. The setters build GL_FLOAT attributes
// from a vertex buffer, a byte stride and a byte offset. Scenes derive their
// own meshes (particles, curves) and keep these operations.
#pragma once

#include "engine/gpu/Geometry.h"
#include "engine/gpu/Material.h"
#include "engine/gpu/ShaderInterface.h"

#include <map>
#include <memory>
#include <utility>

namespace nolvar {

class Mesh {
public:
    int positionLocation = AttribPosition; // location last passed to setPositions
    int normalLocation = AttribNormal;     // location last passed to setNormals
    int tangentLocation = AttribTangent;   // location last passed to setTangents
    int colorLocation = AttribColor;       // location last passed to setColors
    std::map<unsigned, int> texCoordSets;  // texture-coordinate set -> location it was attached at
    int texCoordLocation = AttribTexCoord; // location for texture coordinates
    std::shared_ptr<Geometry> geometry = std::make_shared<Geometry>();
    std::shared_ptr<Material> material;

    virtual ~Mesh() = default;

    virtual void updateVertexArray();
    virtual void draw();

    // Positions: 4 floats per vertex; the default draw call covers `vertexCount` vertices.
    void setPositions(std::shared_ptr<VertexBuffer> buffer, GLsizei stride, int offset, int vertexCount,
                      GLuint location = AttribPosition);
    // Normals, tangents, colours: 4 floats per vertex.
    void setNormals(std::shared_ptr<VertexBuffer> buffer, GLsizei stride, int offset, GLuint location = AttribNormal);
    void setTangents(std::shared_ptr<VertexBuffer> buffer, GLsizei stride, int offset,
                     GLuint location = AttribTangent);
    void setColors(std::shared_ptr<VertexBuffer> buffer, GLsizei stride, int offset, GLuint location = AttribColor);
    // Texture coordinates of set `set`: 2 floats per vertex.
    void setTexCoords(std::shared_ptr<VertexBuffer> buffer, GLsizei stride, int offset, unsigned set,
                      GLuint location = AttribTexCoord);
    // Any other attribute, described completely by `attribute`.
    void setAttribute(std::shared_ptr<VertexBuffer> buffer, const VertexAttribute& attribute);
    // Sets or removes (empty pointer) the 32-bit index buffer; call it after
    // setPositions, which also sets the draw count.
    void setIndices(std::shared_ptr<IndexBuffer> indices);

    std::shared_ptr<Buffer> getPositionBuffer() const { return geometry->getAttributeBuffer(positionLocation); }
    std::shared_ptr<Buffer> getNormalBuffer() const { return geometry->getAttributeBuffer(normalLocation); }
    std::shared_ptr<Buffer> getColorBuffer() const { return geometry->getAttributeBuffer(colorLocation); }
    std::shared_ptr<Buffer> getAttributeBuffer(int location) const { return geometry->getAttributeBuffer(location); }
    std::shared_ptr<IndexBuffer> getIndexBuffer() const { return geometry->getIndexBuffer(); }

    void setMaterial(std::shared_ptr<Material> newMaterial) { material = std::move(newMaterial); }
    std::shared_ptr<Material> getMaterial() const { return material; }
};

} // namespace nolvar
