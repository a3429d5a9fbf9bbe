// A node of the scene graph: a name, a transform relative to its parent and
// the world transform derived from it. Actors (meshes, cameras, lights) hang
// on nodes; several actors may share one node. Matrices are column-major and
// act on column vectors (translation in the fourth column).
#pragma once

#include <glm/mat4x4.hpp>

#include <memory>
#include <string>
#include <vector>

namespace nolvar {

// Must be owned by a shared pointer: `addChild` hands the child a weak
// reference to this node.
class TransformNode : public std::enable_shared_from_this<TransformNode> {
public:
    std::string name;                                    // scenes find nodes by comparing it
    glm::mat4 localMatrix{1.0f};                         // relative to the parent
    glm::mat4 worldMatrix{1.0f};                         // parent world · local, after updateWorldMatrix
    std::weak_ptr<TransformNode> parent;                 // empty for a root
    std::vector<std::shared_ptr<TransformNode>> children; // in the order of addChild

    explicit TransformNode(std::string name = {}) : name(std::move(name)) {}

    // Makes this node the child's parent and appends the child. A previous
    // parent keeps its entry.
    void addChild(const std::shared_ptr<TransformNode>& child);

    // This node's world matrix = its local matrix (the parent is not
    // consulted); then, depth first in child order, each descendant's world
    // matrix = its parent's world matrix · its local matrix.
    void updateWorldMatrix();

private:
    void updateChildren();
};

} // namespace nolvar
